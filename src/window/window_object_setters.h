#pragma once
// What MainWindow and EventsGlobal share: property writes that report a real change, model
// properties that adopt their model, and callbacks that run their handler.
#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <utility>

namespace lro::window_objects {

// Stores value; true only when it differs from what was there.
template <class T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

// The owner adopts the incoming model; the one it owned before is deleted once control returns to the
// event loop, as a view may still be reading it.
inline bool adopt_model(QObject* owner, QPointer<QAbstractItemModel>& field, QAbstractItemModel* model) {
    if (field == model) return false;
    if (field && field->parent() == owner) field->deleteLater();
    if (model) model->setParent(owner);
    field = model;
    return true;
}

// Runs a copy of the handler, so a handler that installs its own replacement finishes intact.
template <class F, class... A>
void run(const F& handler, A&&... args) {
    if (!handler) return;
    F copy = handler;
    copy(std::forward<A>(args)...);
}

}  // namespace lro::window_objects
