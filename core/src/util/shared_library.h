#pragma once
// A system library opened at run time, for those the program is not linked against.

#include <dlfcn.h>

#include <initializer_list>

namespace lro {

// The first of these names that opens; null when none does. The library stays open for the life of
// the process, and its symbols are seen only through `find_function`.
inline void* open_library(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return library;
    }
    return nullptr;
}

// The library's function of that name, into `out`; false when it has none.
template <class F>
bool find_function(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

}  // namespace lro
