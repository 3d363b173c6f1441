#pragma once
// SHA-256 and random bytes from OpenSSL's libcrypto, opened when first needed (a file hashed, a form
// boundary drawn) rather than when the program starts: nothing is hashed before the first window, and
// loading the library and resolving its symbols would delay it.

#include <cstddef>
#include <string>

namespace lro {

// One SHA-256 computation. When libcrypto cannot be opened, `ready()` is false and nothing is hashed.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    bool ready() const { return ctx_ != nullptr; }
    void update(const void* data, std::size_t size);
    // The 32 bytes of the digest; called once, after the last update.
    std::string finish();

  private:
    void* ctx_ = nullptr;
};

// Fills `out` from OpenSSL's generator; false when it failed or libcrypto cannot be opened.
bool random_bytes(unsigned char* out, std::size_t size);

// The text given when libcrypto cannot be opened.
inline constexpr const char* kNoCryptoLibrary =
    "the system's cryptography library (libcrypto) could not be loaded";

}  // namespace lro
