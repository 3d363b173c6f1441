/*
 * Ties each event row field to the role name QML reads, and hands that table to the row model.
 */
#include "window/event_row_model.h"

#include <array>

namespace lro {

namespace {

// In the order of EventRowModel::Role.
constexpr std::array kRoles{
    row_role<&EventRowData::counts>("counts"),
    row_role<&EventRowData::name>("name"),
    row_role<&EventRowData::slug>("slug"),
    row_role<&EventRowData::subtitle>("subtitle"),
    row_role<&EventRowData::visibility>("visibility"),
    row_role<&EventRowData::can_manage>("can_manage"),
};
// CanManageRole is UserRole + 6, so six entries must be listed; this checks the count, not the
// order.
static_assert(kRoles.size() == EventRowModel::CanManageRole - int(Qt::UserRole));

}  // namespace

EventRowModel::EventRowModel(QObject* parent) : RowModel(kRoles, parent) {}

}  // namespace lro
