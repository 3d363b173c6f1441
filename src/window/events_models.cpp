#include "window/events_models.h"

#include <QCoreApplication>
#include <QPointer>

namespace lro {

VariantRowModel* new_event_rows_model(QObject* parent) {
    return new VariantRowModel({"slug", "name", "date", "visibility", "counts", "subtitle", "can_manage"},
                               parent);
}

VariantRowModel* photo_rows_model() {
    // Owned by the application object, which lives on the UI thread until the end of the run.
    static QPointer<VariantRowModel> model;
    if (!model) model = new VariantRowModel({"id", "thumbnail", "has_thumb"}, QCoreApplication::instance());
    return model.data();
}

}  // namespace lro
