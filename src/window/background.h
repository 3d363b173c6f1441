#pragma once
// Background work started from the UI thread: the task runs on the runtime's "lro-net" pool and its
// result comes back to the UI thread, as a one-shot channel would bring it.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include "runtime/runtime.h"
#include "window/ui_post.h"

namespace lro {

// Runs task on the runtime, then done on the UI thread with its result, or with none when the task
// ended abnormally. When the runtime is shutting down the task is dropped and done never runs.
template <class T>
void run_in_background(Runtime& runtime, std::function<T()> task,
                       std::function<void(std::optional<T>)> done) {
    runtime.spawn([task = std::move(task), done = std::move(done)]() mutable {
        std::optional<T> result;
        try {
            result.emplace(task());
        } catch (...) {
            result.reset();
        }
        post_to_ui(
            [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

}  // namespace lro
