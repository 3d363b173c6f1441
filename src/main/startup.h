#pragma once
// The entry routine: start-up in a fixed order, the event loop, and shutdown in a fixed order.

namespace lro {

// Returns the process's exit status; a start-up failure prints "Error: {}" and gives 1.
int run_app(int argc, char** argv);

}  // namespace lro
