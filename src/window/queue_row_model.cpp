/*
 * Supplies the role table of the queue list; RowModel reads and compares the rows through it.
 */
#include "window/queue_row_model.h"

#include <array>

namespace lro {

namespace {

// In the order of QueueRowModel::Role.
constexpr std::array kRoles{
    row_role<&QueueRowData::name>("name"),         row_role<&QueueRowData::path>("path"),
    row_role<&QueueRowData::size>("size"),         row_role<&QueueRowData::status_id>("status_id"),
    row_role<&QueueRowData::status>("status"),     row_role<&QueueRowData::id>("id"),
    row_role<&QueueRowData::progress>("progress"),
};
// ProgressRole is Qt::UserRole + 7, so the table needs 7 entries; two swapped ones would still
// pass.
static_assert(kRoles.size() == QueueRowModel::ProgressRole - int(Qt::UserRole));

}  // namespace

QueueRowModel::QueueRowModel(QObject* parent) : RowModel(kRoles, parent) {}

}  // namespace lro
