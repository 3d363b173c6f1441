#include "app/link_opener.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lro/runtime/runtime.h"

extern char** environ;

namespace lro {

void open_with_system_opener(Runtime& runtime, const std::string& link) {
#ifdef __APPLE__
    const char* opener = "open";
#else
    const char* opener = "xdg-open";
#endif
    // posix_spawn starts the child without copying this process's memory map, which a fork does while
    // every other thread, the window's among them, waits on it.
    char* argv[] = {const_cast<char*>(opener), const_cast<char*>(link.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return;
    runtime.spawn_blocking([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    });
}

}  // namespace lro
