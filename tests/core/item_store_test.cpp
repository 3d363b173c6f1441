// The queue's item store against the plainest model of a queue (a list, searched and sorted whole for
// every question): random adds, changes, removals and Clears, with ids that rise as a queue's do and
// ids that do not (a hand-edited file), must leave both answering alike, across the compactions that
// drop removed entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "lro/queue/item_store.h"

namespace lro {
namespace {

// The model: items in queue order with their positions.
struct Model {
    std::vector<std::pair<std::uint64_t, Item>> items;
    // Goes up with each append and is not wound back by removals, so a position is not used twice.
    // The comparisons look only at the order of the items, not at these numbers.
    std::uint64_t next_pos = 0;

    void append(const Item& item) { items.emplace_back(next_pos++, item); }
    // With a repeated id this gives the earliest one in queue order, the same choice the store's
    // find is held to. The pointer lasts only until items is next changed.
    Item* find(std::uint64_t id) {
        for (auto& [pos, item] : items)
            if (item.id == id) return &item;
        return nullptr;
    }
    // Items whose status has no rank are left out; the rest go by rank, then by id. The sort is
    // stable, so items equal in both keep their queue order. An n of 0 gives an empty list and
    // SIZE_MAX gives them all.
    std::vector<Item> shown(std::size_t n) const {
        std::vector<std::pair<std::uint64_t, Item>> listed;
        for (const auto& p : items)
            if (shown_rank(p.second.status)) listed.push_back(p);
        std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
            // Both ranks can be dereferenced because the loop above kept only items that have one.
            const int ra = *shown_rank(a.second.status), rb = *shown_rank(b.second.status);
            return ra != rb ? ra < rb : a.second.id < b.second.id;
        });
        std::vector<Item> out;
        for (std::size_t k = 0; k < listed.size() && k < n; ++k) out.push_back(listed[k].second);
        return out;
    }
    // Added up from nothing on each call, so the expected counts carry no trace of earlier
    // changes.
    QueueCounts counts() const {
        QueueCounts c;
        for (const auto& p : items) c.add(p.second);
        return c;
    }
    std::vector<Item> all() const {
        std::vector<Item> out;
        for (const auto& p : items) out.push_back(p.second);
        return out;
    }
};

// Compares field by field; a count added to QueueCounts must be added here too, or a difference in
// it goes unnoticed.
bool same_counts(const QueueCounts& a, const QueueCounts& b) {
    return a.queued_count == b.queued_count && a.uploading_count == b.uploading_count &&
           a.done_count == b.done_count && a.skipped_count == b.skipped_count &&
           a.failed_count == b.failed_count && a.failed_network_count == b.failed_network_count &&
           a.total_bytes == b.total_bytes && a.done_bytes == b.done_bytes;
}

// Picked from with rng() % 5, so the number there has to follow the length of this list.
constexpr ItemStatus kStatuses[] = {ItemStatus::queued, ItemStatus::uploading, ItemStatus::done,
                                    ItemStatus::skipped, ItemStatus::failed};

// The size lies in 1000 to 1999 and is never zero, which the remainder for sent relies on. A draw
// of 234 gives size 1234 and sent from 0 to 1233, or exactly 1234 when done. All draws come from
// the caller's generator, so adding or moving one changes every later step of a seed.
Item make_item(std::uint64_t id, ItemStatus status, std::mt19937_64& rng) {
    Item item;
    item.id = id;
    item.path = "/photos/" + std::to_string(id) + ".jpg";
    item.name = std::to_string(id) + ".jpg";
    item.size = 1000 + rng() % 1000;
    item.sent = status == ItemStatus::done ? item.size : rng() % item.size;
    item.status = status;
    if (status == ItemStatus::failed) {
        item.error = "The network is unavailable";
        // Either kind can come up, so the count of network failures differs from the count of all
        // failures.
        item.error_kind = rng() % 2 ? ItemErrorKind::network : ItemErrorKind::other;
    }
    return item;
}

// Compares every answer of the store with the model's.
void expect_alike(ItemStore& store, Model& model, std::uint64_t max_id) {
    ASSERT_EQ(store.size(), model.items.size());
    ASSERT_EQ(store.all(), model.all());
    ASSERT_TRUE(same_counts(store.counts(), model.counts()));
    // The whole list is built once, and each limit below is checked against the front part of it.
    const std::vector<Item> shown = model.shown(SIZE_MAX);
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{250}, SIZE_MAX}) {
        // The smaller of the two keeps the end iterator in range: with 3 shown items and n = 7,
        // three are wanted.
        const std::vector<Item> want(shown.begin(),
                                     shown.begin() + static_cast<long>(std::min(n, shown.size())));
        ASSERT_EQ(store.shown_rows(n), want) << n;
    }
    // emplace leaves an existing key alone, so a repeated id keeps its first item in queue order,
    // as Model::find would choose, but with one pass for all ids.
    std::map<std::uint64_t, const Item*> first_of_id;
    for (const auto& p : model.items) first_of_id.emplace(p.second.id, &p.second);
    // Ids start at 1, so 0 and max_id + 1 were never given out and must not be found; removed ids
    // in between must not be found either.
    for (std::uint64_t id = 0; id <= max_id + 1; ++id) {
        const ItemStore::Entry* got = store.find(id);
        const auto f = first_of_id.find(id);
        const Item* want = f == first_of_id.end() ? nullptr : f->second;
        // Presence is settled first, so that got can be dereferenced whenever want is set.
        ASSERT_EQ(got != nullptr, want != nullptr) << id;
        if (want) {
            ASSERT_EQ(got->item, *want) << id;
        }
    }
    // The first queued item, and the failed ones in the window's order.
    const Item* first_queued = nullptr;
    // First means earliest in the queue, which is not the smallest id when ids do not rise.
    for (const auto& p : model.items) {
        if (p.second.status == ItemStatus::queued) {
            first_queued = &p.second;
            break;
        }
    }
    const ItemStore::Entry* got_queued = store.first_queued();
    ASSERT_EQ(got_queued != nullptr, first_queued != nullptr);
    if (first_queued) {
        ASSERT_EQ(got_queued->item, *first_queued);
    }
    std::vector<Item> failed_model;
    // Failed items share one status and so one rank, which leaves them ordered by id, with repeats
    // in queue order.
    for (const Item& i : shown)
        if (i.status == ItemStatus::failed) failed_model.push_back(i);
    std::vector<Item> failed_store;
    for (const ItemStore::Entry* e : store.failed()) failed_store.push_back(e->item);
    ASSERT_EQ(failed_store, failed_model);
    // Read a piece at a time, as a fold does: every item once, in queue order.
    std::vector<Item> pieces;
    // Each call gives back the position to go on from, and an empty optional ends the loop. Pieces
    // of three make the reading resume at many places in the queue.
    std::optional<std::uint64_t> next = 0;
    while (next) {
        next = store.visit_from(*next, 3, [&](const Item& i) {
            pieces.push_back(i);
            return true;
        });
    }
    ASSERT_EQ(pieces, model.all());
}

struct Shape {
    const char* what;
    bool rising_ids;  // ids given out as a queue does, or as a hand-edited file may hold them
    unsigned ops;
};

class ItemStoreTest : public ::testing::TestWithParam<Shape> {};

// Of a hundred draws about 55 append, 25 change a status, 8 set the bytes sent, 9 remove an id and
// 3 clear. Each step is done to both sides, and the seed in the trace is enough to repeat a
// failing run.
TEST_P(ItemStoreTest, AnswersAsAPlainListWouldThroughAddsChangesRemovalsAndClears) {
    const Shape shape = GetParam();
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 rng(seed);
        ItemStore store;
        Model model;
        std::uint64_t next_id = 1;
        std::uint64_t max_id = 0;
        for (unsigned op = 0; op < shape.ops; ++op) {
            const unsigned pick = rng() % 100;
            if (pick < 55) {
                // Many at once, as an add or a file read does: enough for removals to be compacted away.
                const unsigned n = 1 + rng() % 300;
                for (unsigned k = 0; k < n; ++k) {
                    // Rising ids are unique; the others fall in 1 to 600, so repeats turn up after
                    // a few appends.
                    const std::uint64_t id = shape.rising_ids ? next_id++ : 1 + rng() % 600;
                    max_id = std::max(max_id, id);
                    const Item item = make_item(id, kStatuses[rng() % 5], rng);
                    store.append(Item(item));
                    model.append(item);
                }
            } else if (pick < 80) {
                // Reaches one past the highest id so far, and max_id does not fall on removal, so
                // some draws name an id that is not there.
                const std::uint64_t id = 1 + rng() % (max_id + 1);
                const ItemStatus to = kStatuses[rng() % 5];
                if (ItemStore::Entry* e = store.find(id)) {
                    // Only the status changes, so a done item may have sent less than its size,
                    // and a failed one may have no error text. Counts and shown order have to
                    // follow the status alone.
                    store.change(*e, [&](Item& i) { i.status = to; });
                    model.find(id)->status = to;
                }
            } else if (pick < 88) {
                const std::uint64_t id = 1 + rng() % (max_id + 1);
                if (ItemStore::Entry* e = store.find(id)) {
                    // The full size is included: for 1234 bytes the draw is 0 to 1234.
                    const std::uint64_t sent = rng() % (e->item.size + 1);
                    store.set_sent(*e, sent);
                    model.find(id)->sent = sent;
                }
            } else if (pick < 97) {
                const std::uint64_t id = 1 + rng() % (max_id + 1);
                // Read before the removal below, which takes out every item with the id; the store
                // must do the same and tell whether there was one.
                const bool had = model.find(id) != nullptr;
                std::erase_if(model.items, [id](const auto& p) { return p.second.id == id; });
                ASSERT_EQ(store.erase_id(id), had);
            } else {
                // Clear: the finished ones go.
                const auto finished = [](const Item& i) {
                    return i.status == ItemStatus::done || i.status == ItemStatus::skipped ||
                           i.status == ItemStatus::failed;
                };
                // Collected before the model is cleared, in queue order and with repeated ids
                // repeated, which is how the store must report what it removed.
                std::vector<std::uint64_t> want;
                for (const auto& p : model.items)
                    if (finished(p.second)) want.push_back(p.second.id);
                std::erase_if(model.items, [&](const auto& p) { return finished(p.second); });
                ASSERT_EQ(store.erase_if(finished), want);
            }
            // A full comparison walks all items and ids, so it runs at steps 0, 10, 20 and so on;
            // the one after the loop covers the last steps.
            if (op % 10 == 0) expect_alike(store, model, max_id);
        }
        expect_alike(store, model, max_id);
        // Taken out whole, in queue order, as the journal's replay needs them.
        ASSERT_EQ(store.take_all(), model.all());
        ASSERT_EQ(store.size(), 0u);
        ASSERT_EQ(store.first_queued(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, ItemStoreTest,
                         ::testing::Values(Shape{"rising", true, 160},
                                           Shape{"any order, repeated", false, 160}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // text in what, with its spaces and comma, cannot be used here.
                             return info.param.rising_ids ? "Rising" : "AnyOrderRepeated";
                         });

TEST(ItemStoreTest, ClearingAHundredThousandFinishedItemsLeavesTheQueuedOnesInOrder) {
    ItemStore store;
    std::mt19937_64 rng(7);
    std::vector<std::uint64_t> queued;
    for (std::uint64_t id = 1; id <= 100'000; ++id) {
        // Keeps 997, 1994 and so on up to 99,700: 100 queued items spread among 99,900 finished
        // ones.
        const bool keep = id % 997 == 0;
        store.append(make_item(id, keep ? ItemStatus::queued : ItemStatus::done, rng));
        if (keep) queued.push_back(id);
    }
    const auto removed = store.erase_if([](const Item& i) { return i.status == ItemStatus::done; });
    EXPECT_EQ(removed.size(), 100'000 - queued.size());
    std::vector<std::uint64_t> left;
    for (const Item& i : store.all()) left.push_back(i.id);
    EXPECT_EQ(left, queued);
    EXPECT_EQ(store.counts().done_count, 0u);
    // Lookup by id must still reach the last kept item, 99,700, after nearly everything before it
    // has gone.
    EXPECT_EQ(store.find(queued.back())->item.id, queued.back());
    EXPECT_EQ(store.find(1), nullptr);
}

}  // namespace
}  // namespace lro
