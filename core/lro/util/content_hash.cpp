/*
 * Hashes a stream of bytes in words of eight. Each full word is folded into the running state, and
 * a part word waits in the tail for the next piece, so where the pieces are cut does not matter.
 * Reading the value works on a copy, so more bytes can be added afterwards.
 */
#include "lro/util/content_hash.h"

#include <bit>
#include <cstring>

namespace lro {

namespace {

constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;

std::uint64_t avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace

void ContentHash::mix(std::uint64_t word) {
    state_ = (state_ ^ word) * kMultiplier;
    state_ ^= state_ >> 29;
}

void ContentHash::add(std::string_view bytes) {
    bytes_ += bytes.size();
    // A word a piece left unfinished is finished first; whole words are then read straight.
    while (tail_bytes_ != 0 && !bytes.empty()) {
        tail_ |= std::uint64_t{static_cast<unsigned char>(bytes.front())} << (8 * tail_bytes_);
        bytes.remove_prefix(1);
        if (++tail_bytes_ == 8) {
            mix(tail_);
            tail_ = 0;
            tail_bytes_ = 0;
        }
    }
    while (bytes.size() >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data(), 8);
        // Matches the tail's low-byte-first order, or the cuts would change the hash.
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        mix(word);
        bytes.remove_prefix(8);
    }
    // At most 7 bytes remain, and the tail is empty if any do.
    for (const char c : bytes) tail_ |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * tail_bytes_++);
}

std::uint64_t ContentHash::value() const {
    ContentHash whole = *this;
    if (whole.tail_bytes_ != 0) whole.mix(whole.tail_);
    // The length separates "a" from "a" plus a zero byte, whose tail words are equal.
    return avalanche(whole.state_ ^ bytes_);
}

}  // namespace lro
