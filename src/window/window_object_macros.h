#pragma once
// One line declares a property or a callback of MainWindow and EventsGlobal; moc reads the expansion.
//
//   LRO_PROPERTY(QString, login_username)                    Q_PROPERTY login_username, its getter,
//                                                            set_login_username(), login_username_changed(),
//                                                            initial value (optional); QML may write it
//   LRO_READONLY_PROPERTY(QString, screen, QStringLiteral("login"))
//                                                            the same, but QML only reads it: the setter
//                                                            is for the C++ handlers alone
//   LRO_MODEL_PROPERTY(queue_rows, new QueueRowModel(this))  read-only too, for a QAbstractItemModel* that
//                                                            the object adopts (see adopt_model)
//   LRO_CALLBACK(sign_in)                                    Q_INVOKABLE sign_in(), installer on_sign_in()
//   LRO_CALLBACK_WITH(select_event_row, int)                 the same with one argument
//
// Each callback announces itself through the class's `invoked(const QString& name)` signal, then runs its
// handler. Every macro leaves the class in private access, as Q_OBJECT does.
#include <functional>
#include <utility>

#include "window/window_object_setters.h"

// What both property forms declare besides the Q_PROPERTY line.
#define LRO_PROPERTY_MEMBERS(Type, name, ...)                                       \
  public:                                                                           \
    Type name() const {                                                             \
        return name##_;                                                             \
    }                                                                               \
    void set_##name(::lro::window_objects::in_t<Type> value) {                      \
        if (::lro::window_objects::assign(name##_, value)) Q_EMIT name##_changed(); \
    }                                                                               \
    Q_SIGNAL void name##_changed();                                                 \
                                                                                    \
  private:                                                                          \
    ::lro::window_objects::stored_t<Type> name##_{__VA_ARGS__};

#define LRO_PROPERTY(Type, name, ...)                                      \
    Q_PROPERTY(Type name READ name WRITE set_##name NOTIFY name##_changed) \
    LRO_PROPERTY_MEMBERS(Type, name, __VA_ARGS__)

#define LRO_READONLY_PROPERTY(Type, name, ...)            \
    Q_PROPERTY(Type name READ name NOTIFY name##_changed) \
    LRO_PROPERTY_MEMBERS(Type, name, __VA_ARGS__)

#define LRO_MODEL_PROPERTY(name, ...)                                                          \
    Q_PROPERTY(QAbstractItemModel* name READ name NOTIFY name##_changed)                       \
                                                                                               \
  public:                                                                                      \
    QAbstractItemModel* name() const {                                                         \
        return name##_;                                                                        \
    }                                                                                          \
    void set_##name(QAbstractItemModel* value) {                                               \
        if (::lro::window_objects::adopt_model(this, name##_, value)) Q_EMIT name##_changed(); \
    }                                                                                          \
    Q_SIGNAL void name##_changed();                                                            \
                                                                                               \
  private:                                                                                     \
    QPointer<QAbstractItemModel> name##_{__VA_ARGS__};

#define LRO_CALLBACK(name)                           \
  public:                                            \
    Q_INVOKABLE void name() {                        \
        Q_EMIT invoked(QStringLiteral(#name));       \
        ::lro::window_objects::run(name##_handler_); \
    }                                                \
    void on_##name(std::function<void()> handler) {  \
        name##_handler_ = std::move(handler);        \
    }                                                \
                                                     \
  private:                                           \
    std::function<void()> name##_handler_;

#define LRO_CALLBACK_WITH(name, Arg)                      \
  public:                                                 \
    Q_INVOKABLE void name(Arg arg) {                      \
        Q_EMIT invoked(QStringLiteral(#name));            \
        ::lro::window_objects::run(name##_handler_, arg); \
    }                                                     \
    void on_##name(std::function<void(Arg)> handler) {    \
        name##_handler_ = std::move(handler);             \
    }                                                     \
                                                          \
  private:                                                \
    std::function<void(Arg)> name##_handler_;
