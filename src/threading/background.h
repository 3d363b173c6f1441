#pragma once
// Background work started from the UI thread: the task runs on the runtime's "lro-net" pool and its
// result comes back to the UI thread, as a one-shot channel would bring it. A result that outlives
// what it was for is dropped there: the context object it was started with is gone, or its session
// has ended.
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include "lro/runtime/runtime.h"
#include "threading/session_ticket.h"
#include "threading/ui_post.h"

namespace lro {

// Runs task on the runtime, then done on the UI thread with its result, or with none when the task
// ended abnormally. done never runs when the context is destroyed or the session ends before the result
// arrives, nor when the runtime is shutting down. Called on the UI thread.
template <class T>
void run_in_background(Runtime& runtime, QObject* context, SessionTicket session, std::function<T()> task,
                       std::function<void(std::optional<T>)> done) {
    runtime.spawn([&runtime, context = QPointer<QObject>(context), session = std::move(session),
                   task = std::move(task), done = std::move(done)]() mutable {
        std::optional<T> result;
        try {
            result.emplace(task());
        } catch (...) {
            result.reset();
        }
        // A task cut short by shutdown has nobody left to tell.
        if (runtime.stopping()) return;
        post_to_context(
            std::move(context), std::move(session),
            [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

}  // namespace lro
