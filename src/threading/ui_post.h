#pragma once
// Runs a closure on the UI thread's event loop from any thread. Dropped when the loop no longer runs.
#include <QObject>
#include <QPointer>
#include <functional>
#include "threading/session_ticket.h"

namespace lro {

void post_to_ui(std::function<void()> fn);

// Runs fn on the UI thread, unless by then the context is destroyed or the session has ended. The
// context is taken as a QPointer made on the UI thread, so a worker thread may pass it on.
template <class Context>
void post_to_context(QPointer<Context> context, SessionTicket session, std::function<void()> fn) {
    post_to_ui([context = std::move(context), session = std::move(session), fn = std::move(fn)] {
        if (!context || !session.current()) return;
        fn();
    });
}

}  // namespace lro
