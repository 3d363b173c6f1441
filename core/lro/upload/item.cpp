/*
 * Translates item states and error kinds to and from their words, tells whether a failure came
 * from the network, and fits error text into a byte limit. Unknown words give no value, so the
 * caller decides what to do with them.
 */
#include "lro/upload/item.h"
#include "lro/util/utf8.h"

#include <array>
#include <utility>

#include "lro/util/api_error.h"

namespace lro {

namespace {

// Serves both directions, so each status and each word must appear only once: the first match
// wins.
constexpr std::array<std::pair<ItemStatus, std::string_view>, 5> kWords{{
    {ItemStatus::queued, "queued"},
    {ItemStatus::uploading, "uploading"},
    {ItemStatus::done, "done"},
    {ItemStatus::skipped, "skipped"},
    {ItemStatus::failed, "failed"},
}};

}  // namespace

std::string_view item_status_word(ItemStatus s) {
    for (const auto& [status, word] : kWords) {
        if (status == s) return word;
    }
    return "queued";
}

std::optional<ItemStatus> item_status_from_word(std::string_view word) {
    for (const auto& [status, w] : kWords) {
        if (w == word) return status;
    }
    return std::nullopt;
}

std::string_view item_error_kind_word(ItemErrorKind k) {
    return k == ItemErrorKind::network ? "network" : "other";
}

std::optional<ItemErrorKind> item_error_kind_from_word(std::string_view word) {
    if (word == "network") return ItemErrorKind::network;
    if (word == "other") return ItemErrorKind::other;
    return std::nullopt;
}

bool failed_by_network(const Item& item) {
    if (item.status != ItemStatus::failed || !item.error) return false;
    // A recorded kind decides alone; the text is examined only for items without one.
    if (item.error_kind) return *item.error_kind == ItemErrorKind::network;
    return is_network_problem_text(*item.error);
}

bool holds_file(ItemStatus status) {
    return status == ItemStatus::queued || status == ItemStatus::uploading || status == ItemStatus::done;
}

std::string item_error_text(std::string_view text) {
    std::string out = is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
    if (out.size() <= kMaxItemErrorBytes) return out;
    static constexpr std::string_view kCut = "\u2026";
    // The ellipsis takes 3 bytes in UTF-8. With a limit of 100, keep starts at 97; if byte 97
    // continues a character begun at 96, keep drops to 96 and the result has 99 bytes.
    std::size_t keep = kMaxItemErrorBytes - kCut.size();
    // Back to the first byte of a character, so the kept text stays valid UTF-8.
    while (keep > 0 && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) --keep;
    out.resize(keep);
    out += kCut;
    return out;
}

}  // namespace lro
