#pragma once
// The upload queue's items in queue order, with the counts and the orders the queue reads them in: by
// id, the queued ones in queue order, and the window's order. A queue may hold a hundred thousand
// items: each costs a place in two flat arrays and, when listed, a node of the window's order.
// Not thread-safe: the queue calls it under its items lock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "lro/upload/item.h"

namespace lro {

// How many items are in each status and the byte sums the window shows, kept as items come, change and
// go rather than counted over the whole queue.
struct QueueCounts {
    unsigned queued_count = 0;
    unsigned uploading_count = 0;
    unsigned done_count = 0;
    unsigned skipped_count = 0;
    unsigned failed_count = 0;
    // Failed items whose error is a network problem (they may succeed when tried again later).
    unsigned failed_network_count = 0;
    std::uint64_t total_bytes = 0;  // sizes of the items that are not skipped
    std::uint64_t done_bytes = 0;   // size of done items, sent of the others (skipped left out)

    void add(const Item& item);
    void remove(const Item& item);
    // Items the window lists: all but the skipped ones.
    unsigned shown_count() const { return queued_count + uploading_count + done_count + failed_count; }
};

// The window's order: uploading, queued, failed, then done, each by id; nullopt for a skipped item,
// which is not listed.
std::optional<int> shown_rank(ItemStatus status);
bool shown_before(const Item& a, const Item& b);

class ItemStore {
  public:
    struct Entry {
        Item item;
        // When its sent bytes last went to the journal (with its upload address at the latest).
        std::chrono::steady_clock::time_point sent_journaled{};
        std::uint64_t pos = 0;  // its place in queue order, never given to another item
        bool erased = false;
    };

    // Room for this many items, taken before a long queue is read (room never filled is never touched).
    void reserve(std::size_t items);
    // Appends the item last in queue order.
    Entry& append(Item&& item);
    // The first item with the id in queue order; nullptr when none.
    Entry* find(std::uint64_t id);
    // Lets change edit the item; the entry stays where it is.
    template <class Change>
    void change(Entry& entry, Change change) {
        unindex(entry);
        change(entry.item);
        index(entry);
    }
    // Only the sent bytes change: no order moves.
    void set_sent(Entry& entry, std::uint64_t sent);
    // Erases every item with the id; whether there was one. Every Entry reference is invalid afterwards.
    bool erase_id(std::uint64_t id);
    // Erases every item for which erase(item) is true; their ids in queue order. Linear in the queue.
    template <class Pred>
    std::vector<std::uint64_t> erase_if(Pred erase);
    void clear();
    // Every item moved out in queue order; the store is empty afterwards.
    std::vector<Item> take_all();

    std::size_t size() const { return entries_.size() - erased_; }
    const QueueCounts& counts() const { return counts_; }

    // The first queued item in queue order; nullptr when none.
    Entry* first_queued();
    // Calls visit(item) on the first queued items in queue order until it returns false or n were seen.
    template <class Visit>
    void visit_queued(std::size_t n, Visit visit) const;
    // The failed items in the window's order.
    std::vector<Entry*> failed();
    // The first n items in the window's order.
    std::vector<Item> shown_rows(std::size_t n) const;
    // Calls visit(item) on at most n items in queue order from position pos on, until it returns false;
    // the position of the next item, nullopt when the queue's end was reached.
    template <class Visit>
    std::optional<std::uint64_t> visit_from(std::uint64_t pos, std::size_t n, Visit visit) const;
    // Every item, in queue order.
    std::vector<Item> all() const;

  private:
    // An item's place in the window's order: rank, id, position.
    using ShownKey = std::tuple<int, std::uint64_t, std::uint64_t>;
    using IdPos = std::pair<std::uint64_t, std::uint64_t>;

    void index(const Entry& entry);
    void unindex(const Entry& entry);
    void mark_erased(Entry& entry);
    // Drops erased entries once they outnumber the others; positions stay.
    void compact();
    // Appends to by_id_, which stays sorted while keys come in rising order.
    void add_to_by_id(const IdPos& key);
    const Entry* at_pos(std::uint64_t pos) const;
    Entry* at_pos(std::uint64_t pos);
    // The index of the first entry at or after pos.
    std::size_t index_from(std::uint64_t pos) const;

    // Every item in queue order, positions rising; an erased one keeps its place until the array is
    // compacted.
    std::vector<Entry> entries_;
    std::size_t erased_ = 0;
    std::uint64_t next_pos_ = 0;
    // (id, position) of every entry, erased ones included, sorted when by_id_sorted_: a queue comes in
    // rising ids, so appending keeps it sorted.
    std::vector<IdPos> by_id_;
    bool by_id_sorted_ = true;
    // Positions of the queued items.
    std::set<std::uint64_t> queued_;
    // Every listed item, in the window's order.
    std::set<ShownKey> shown_;
    QueueCounts counts_;
};

template <class Pred>
std::vector<std::uint64_t> ItemStore::erase_if(Pred erase) {
    std::vector<std::uint64_t> ids;
    for (Entry& entry : entries_) {
        if (entry.erased || !erase(entry.item)) continue;
        ids.push_back(entry.item.id);
        mark_erased(entry);
    }
    compact();
    return ids;
}

template <class Visit>
void ItemStore::visit_queued(std::size_t n, Visit visit) const {
    for (const std::uint64_t pos : queued_) {
        if (n-- == 0 || !visit(at_pos(pos)->item)) return;
    }
}

template <class Visit>
std::optional<std::uint64_t> ItemStore::visit_from(std::uint64_t pos, std::size_t n, Visit visit) const {
    std::size_t k = index_from(pos);
    for (; k < entries_.size() && n > 0; ++k) {
        if (entries_[k].erased) continue;
        if (!visit(entries_[k].item)) break;
        --n;
    }
    // The next live entry, or the end.
    while (k < entries_.size() && entries_[k].erased) ++k;
    if (k == entries_.size()) return std::nullopt;
    return entries_[k].pos;
}

}  // namespace lro
