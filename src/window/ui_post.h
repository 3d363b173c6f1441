#pragma once
// Runs a closure on the UI thread's event loop from any thread. Dropped when the loop no longer runs.
#include <functional>

namespace lro {

void post_to_ui(std::function<void()> fn);

}  // namespace lro
