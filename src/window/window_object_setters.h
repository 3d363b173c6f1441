#pragma once
// What MainWindow and EventsGlobal share: property writes that report a real change, model
// properties that adopt their model, and callbacks that run their handler.
#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <type_traits>
#include <utility>

namespace lro::window_objects {

// How a property keeps its value: a QObject it does not own is watched, so it reads null once gone.
template <class T>
struct Stored {
    using type = T;
};
template <class T>
requires std::is_base_of_v<QObject, T>
struct Stored<T*> {
    using type = QPointer<T>;
};
template <class T>
using stored_t = typename Stored<T>::type;

// What a setter takes: small values as they are, the rest by reference.
template <class T>
using in_t = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

// Stores value; true only when it differs from what was there.
template <class T>
bool assign(T& field, const std::type_identity_t<T>& value) {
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
