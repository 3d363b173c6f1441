#include "window/events_models.h"

#include <QCoreApplication>
#include <QPointer>

#include "window/event_row_model.h"
#include "window/events_global.h"

namespace lro {

void clear_event_rows(EventsGlobal& events) {
    if (auto* rows = qobject_cast<EventRowModel*>(events.event_rows())) {
        rows->apply_rows({});
    } else {
        events.set_event_rows(new EventRowModel(&events));
    }
}

VariantRowModel* photo_rows_model() {
    // Owned by the application object, which lives on the UI thread until the end of the run.
    static QPointer<VariantRowModel> model;
    if (!model) model = new VariantRowModel({"id", "thumbnail", "has_thumb"}, QCoreApplication::instance());
    return model.data();
}

}  // namespace lro
