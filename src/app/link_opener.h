#pragma once
// Hands a link to the system's opener ("open" on macOS, "xdg-open" elsewhere) without waiting for it.
#include <string>

namespace lro {

class Runtime;

// Starts the opener with the link as its one argument; the child is reaped on a blocking thread of the
// runtime. Nothing is reported: a browser that does not come up is the system's to show.
void open_with_system_opener(Runtime& runtime, const std::string& link);

}  // namespace lro
