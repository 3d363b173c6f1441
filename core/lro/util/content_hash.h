#pragma once
// A fast 64-bit hash of a file's bytes, to know a file again (not against one who forges it).

#include <cstdint>
#include <string_view>

namespace lro {

// A 64-bit hash of bytes that come in pieces, the same whatever the pieces.
class ContentHash {
  public:
    void add(std::string_view bytes);
    std::uint64_t value() const;
    std::uint64_t bytes() const { return bytes_; }

  private:
    void mix(std::uint64_t word);

    std::uint64_t state_ = 0x243f6a8885a308d3ull;
    std::uint64_t bytes_ = 0;
    std::uint64_t tail_ = 0;  // the bytes of a word not yet whole, low bytes first
    unsigned tail_bytes_ = 0;
};

}  // namespace lro
