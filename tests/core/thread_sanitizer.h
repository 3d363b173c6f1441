#pragma once
// Whether this build runs under ThreadSanitizer. Tests of single-threaded structures skip there: the
// sanitizer has no race to look for, and slows their long random walks many times over.

namespace lro::test {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

}  // namespace lro::test

// Skips the current test in a ThreadSanitizer build; the plain and AddressSanitizer runs still run it.
#define LRO_SKIP_UNDER_THREAD_SANITIZER()                                            \
    do {                                                                             \
        if (::lro::test::kThreadSanitizer)                                           \
            GTEST_SKIP() << "single-threaded: nothing for ThreadSanitizer to check"; \
    } while (false)
