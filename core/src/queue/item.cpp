/*
 * Converts item states to the words stored in the queue file and back, both directions scanning
 * one table.
 */
#include "queue/item.h"

#include <array>
#include <utility>

namespace lro {

namespace {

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
    // Reached only by a value missing from kWords; the file still gets a word that reads back.
    return "queued";
}

std::optional<ItemStatus> item_status_from_word(std::string_view word) {
    for (const auto& [status, w] : kWords) {
        if (w == word) return status;
    }
    // Matching is exact, so "Done" ends here, and parse_queue then rejects the whole file.
    return std::nullopt;
}

}  // namespace lro
