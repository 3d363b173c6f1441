/*
 * Checks the window and the view generation first, then searches the photo rows for the id; an id
 * that is not found changes nothing.
 */
#include "events/thumbnails.h"

#include "window/events_models.h"
#include "window/main_window.h"

namespace lro {

void apply_thumbnail(const QString& photo_id, const QImage& image, std::uint64_t generation,
                     const std::shared_ptr<AppState>& state, QPointer<MainWindow> window) {
    if (!window) return;
    if (state->view_generation.load() != generation) return;
    VariantRowModel* rows = photo_rows_model();
    if (!rows) return;
    for (int i = 0; i < rows->count(); ++i) {
        QVariantMap row = rows->row(i);
        if (row.value(QStringLiteral("id")).toString() != photo_id) continue;
        row.insert(QStringLiteral("thumbnail"), image);
        row.insert(QStringLiteral("has_thumb"), true);
        // The row was changed as a copy, so the model sees it only through this call.
        rows->set_row(i, row);
        return;
    }
}

}  // namespace lro
