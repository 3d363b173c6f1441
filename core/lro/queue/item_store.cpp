/*
 * Holds the items in queue order in entries_, with counts, an id lookup and two ordered sets,
 * queued_ and shown_, kept beside them. The lookup and the sets refer to an entry by its position,
 * a number that stays its own while compaction shifts the array, and at_pos turns it back into an
 * entry by binary search. A change to an item's status or size has to run between unindex and
 * index, or the counts and sets no longer match it. Erasing only marks an entry, and compact drops
 * the marked ones later.
 */
#include "lro/queue/item_store.h"

#include <algorithm>

namespace lro {

namespace {

unsigned& count_of(QueueCounts& c, ItemStatus s) {
    switch (s) {
        case ItemStatus::queued:
            return c.queued_count;
        case ItemStatus::uploading:
            return c.uploading_count;
        case ItemStatus::done:
            return c.done_count;
        case ItemStatus::skipped:
            return c.skipped_count;
        case ItemStatus::failed:
            break;
    }
    return c.failed_count;
}

// Erased entries are dropped from the array once there are this many and more than live ones: a
// removal costs no move of the rest, and "Clear" stays linear.
constexpr std::size_t kCompactAfter = 1024;

}  // namespace

void QueueCounts::add(const Item& item) {
    ++count_of(*this, item.status);
    if (failed_by_network(item)) ++failed_network_count;
    if (item.status == ItemStatus::skipped) return;
    total_bytes += item.size;
    done_bytes += item.status == ItemStatus::done ? item.size : item.sent;
}

// Needs the item just as add saw it, since the totals are undone by the same sums: size 100 with
// 40 sent takes back 40 while uploading but 100 once done.
void QueueCounts::remove(const Item& item) {
    --count_of(*this, item.status);
    if (failed_by_network(item)) --failed_network_count;
    if (item.status == ItemStatus::skipped) return;
    total_bytes -= item.size;
    done_bytes -= item.status == ItemStatus::done ? item.size : item.sent;
}

std::optional<int> shown_rank(ItemStatus status) {
    switch (status) {
        case ItemStatus::uploading:
            return 0;
        case ItemStatus::queued:
            return 1;
        case ItemStatus::failed:
            return 2;
        case ItemStatus::done:
            return 3;
        case ItemStatus::skipped:
            break;
    }
    return std::nullopt;
}

// Rank first, then id: uploading 9 comes before queued 2. Skipped items, without a rank, go last
// as 4.
bool shown_before(const Item& a, const Item& b) {
    const int ra = shown_rank(a.status).value_or(4);
    const int rb = shown_rank(b.status).value_or(4);
    return ra != rb ? ra < rb : a.id < b.id;
}

void ItemStore::reserve(std::size_t items) {
    entries_.reserve(items);
    by_id_.reserve(items);
}

ItemStore::Entry& ItemStore::append(Item&& item) {
    // Positions only rise, so entries_ stays sorted by them, as index_from needs.
    const std::uint64_t pos = next_pos_++;
    add_to_by_id(IdPos{item.id, pos});
    Entry& entry = entries_.emplace_back(Entry{std::move(item), {}, pos, false});
    index(entry);
    return entry;
}

void ItemStore::index(const Entry& entry) {
    const Item& item = entry.item;
    counts_.add(item);
    // A new item goes last in queue order, and a queue read from its file comes in rising ids: the end
    // is then the right place, found without a search (a wrong hint costs only the search).
    if (item.status == ItemStatus::queued) queued_.insert(queued_.end(), entry.pos);
    if (const auto rank = shown_rank(item.status))
        shown_.emplace_hint(shown_.end(), *rank, item.id, entry.pos);
}

void ItemStore::unindex(const Entry& entry) {
    const Item& item = entry.item;
    counts_.remove(item);
    if (item.status == ItemStatus::queued) queued_.erase(entry.pos);
    // The key is rebuilt from the item's present status and id, so this has to run before either
    // changes.
    if (const auto rank = shown_rank(item.status)) shown_.erase(ShownKey{*rank, item.id, entry.pos});
}

void ItemStore::set_sent(Entry& entry, std::uint64_t sent) {
    counts_.remove(entry.item);
    entry.item.sent = sent;
    counts_.add(entry.item);
}

void ItemStore::mark_erased(Entry& entry) {
    unindex(entry);
    // Its texts are freed now; its place goes at the next compaction.
    entry.item = Item{};
    entry.erased = true;
    ++erased_;
}

ItemStore::Entry* ItemStore::find(std::uint64_t id) {
    // Sorting waits for the first lookup after an append out of id order, so a run of appends
    // costs one sort.
    if (!by_id_sorted_) {
        std::sort(by_id_.begin(), by_id_.end());
        by_id_sorted_ = true;
    }
    // Equal ids in position order, which is queue order; erased ones are passed over.
    for (auto k = std::lower_bound(by_id_.begin(), by_id_.end(), IdPos{id, 0});
         k != by_id_.end() && k->first == id; ++k) {
        if (Entry* entry = at_pos(k->second)) return entry;
    }
    return nullptr;
}

bool ItemStore::erase_id(std::uint64_t id) {
    bool found = false;
    // An id may occur more than once; each find passes over the entry just marked.
    for (Entry* entry = find(id); entry != nullptr; entry = find(id)) {
        mark_erased(*entry);
        found = true;
    }
    compact();
    return found;
}

void ItemStore::compact() {
    // 1500 erased entries beside 2000 live ones stay; beside 1400 they go.
    if (erased_ < kCompactAfter || erased_ <= size()) return;
    // Moves entries, so no Entry pointer from before may be used after it.
    std::erase_if(entries_, [](const Entry& e) { return e.erased; });
    erased_ = 0;
    by_id_.clear();
    by_id_sorted_ = true;
    // Entries come in position order, not always id order; add_to_by_id clears the flag again if
    // an id falls.
    for (const Entry& e : entries_) add_to_by_id(IdPos{e.item.id, e.pos});
}

void ItemStore::add_to_by_id(const IdPos& key) {
    if (!by_id_.empty() && key < by_id_.back()) by_id_sorted_ = false;
    by_id_.push_back(key);
}

void ItemStore::clear() {
    // The memory of a long queue goes back too.
    *this = ItemStore{};
}

std::vector<Item> ItemStore::take_all() {
    std::vector<Item> items;
    items.reserve(size());
    for (Entry& e : entries_) {
        if (!e.erased) items.push_back(std::move(e.item));
    }
    clear();
    return items;
}

// The first entry at or after pos, or the array's size when there is none. With positions 0 and 1
// dropped, position 2 is at index 0.
std::size_t ItemStore::index_from(std::uint64_t pos) const {
    const auto k = std::lower_bound(entries_.begin(), entries_.end(), pos,
                                    [](const Entry& e, std::uint64_t p) { return e.pos < p; });
    return static_cast<std::size_t>(k - entries_.begin());
}

const ItemStore::Entry* ItemStore::at_pos(std::uint64_t pos) const {
    const std::size_t k = index_from(pos);
    if (k == entries_.size() || entries_[k].pos != pos || entries_[k].erased) return nullptr;
    return &entries_[k];
}

ItemStore::Entry* ItemStore::at_pos(std::uint64_t pos) {
    // as_const picks the const overload; without it this would call itself.
    return const_cast<Entry*>(std::as_const(*this).at_pos(pos));
}

ItemStore::Entry* ItemStore::first_queued() {
    return queued_.empty() ? nullptr : at_pos(*queued_.begin());
}

std::vector<ItemStore::Entry*> ItemStore::failed() {
    std::vector<Entry*> out;
    const int rank = *shown_rank(ItemStatus::failed);
    // shown_ sorts by rank, then id, so the failed items are one run starting at (2, 0, 0).
    for (auto k = shown_.lower_bound(ShownKey{rank, 0, 0}); k != shown_.end() && std::get<0>(*k) == rank; ++k)
        out.push_back(at_pos(std::get<2>(*k)));
    return out;
}

std::vector<Item> ItemStore::shown_rows(std::size_t n) const {
    std::vector<Item> rows;
    rows.reserve(std::min<std::size_t>(n, counts_.shown_count()));
    // at_pos finds an entry for each key here, since unindex takes the key out before its entry is
    // marked erased.
    for (auto k = shown_.begin(); k != shown_.end() && rows.size() < n; ++k)
        rows.push_back(at_pos(std::get<2>(*k))->item);
    return rows;
}

std::vector<Item> ItemStore::all() const {
    std::vector<Item> out;
    out.reserve(size());
    for (const Entry& e : entries_) {
        if (!e.erased) out.push_back(e.item);
    }
    return out;
}

}  // namespace lro
