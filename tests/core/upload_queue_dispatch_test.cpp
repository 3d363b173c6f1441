// The upload queue's dispatcher against the fake service: queue order, how many uploads run at once,
// service calls answering while they run, and items removed while their upload is being started.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>

#include "lro/api/account_calls.h"
#include "lro/api/auth_calls.h"
#include "upload_queue_fixture.h"

namespace lro::test {
namespace {

using std::chrono::steady_clock;

// Spins for a few microseconds, different each round, so that a command given right after an enqueue
// lands anywhere in the dispatcher's start of that item.
void jitter(std::uint64_t round) {
    const auto until = steady_clock::now() + std::chrono::microseconds(round * 7 % 120);
    while (steady_clock::now() < until) {
    }
}

class UploadQueueDispatchTest : public UploadQueueFixture {
  protected:
    // Runs call on the runtime's pool for service calls, as the application does; true when it
    // succeeded within 3 s. A call held back until a running upload ends would wait about 6 s.
    bool answers_while_uploads_run(std::function<bool()> call) {
        auto result = std::make_shared<std::promise<bool>>();
        auto answered = result->get_future();
        const auto start = steady_clock::now();
        runtime.spawn([call = std::move(call), result] { result->set_value(call()); });
        if (answered.wait_until(start + 3s) != std::future_status::ready) return false;
        return answered.get();
    }
};

TEST_F(UploadQueueDispatchTest, AtConcurrencyOneItemsRunOneAfterAnotherWithASnapshotAtEachStartAndEnd) {
    open(std::nullopt, false);
    queue->set_concurrency(1);
    // Small files: an upload takes a few milliseconds, so progress snapshots (at most one per 160 ms)
    // cannot stand in for the forced ones looked for here.
    const std::vector<Item> items = {photo("a.jpg", 1000, 1), photo("b.jpg", 1000, 2),
                                     photo("c.jpg", 1000, 3)};
    // Added before the dispatcher runs: a dispatcher already running may start the first file between
    // the add and the add's snapshot, which then shows it uploading.
    queue->enqueue_items(items, {false, false, false});
    queue->start_dispatcher();
    // The last completion's snapshot reaches the listener just after the list has changed.
    ASSERT_TRUE(log.wait(
        [&] {
            const auto all = log.all();
            return std::any_of(all.begin(), all.end(),
                               [](const QueueSnapshot& s) { return s.done_count == 3; });
        },
        30s));

    using S = ItemStatus;
    const S Q = S::queued, U = S::uploading, D = S::done;
    std::set<std::vector<S>> seen;
    for (const QueueSnapshot& s : log.all()) {
        EXPECT_LE(s.uploading_count, 1u);
        // Rows come in the window's order; the items' ids give their queue order.
        std::vector<Item> rows = s.rows;
        std::sort(rows.begin(), rows.end(), [](const Item& a, const Item& b) { return a.id < b.id; });
        seen.insert(statuses(rows));
    }
    for (const auto& expected : std::vector<std::vector<S>>{
             {Q, Q, Q}, {U, Q, Q}, {D, Q, Q}, {D, U, Q}, {D, D, Q}, {D, D, U}, {D, D, D}}) {
        EXPECT_TRUE(seen.count(expected))
            << "a state with " << std::count(expected.begin(), expected.end(), D) << " done and "
            << std::count(expected.begin(), expected.end(), U) << " uploading was never reported";
    }

    // On the wire: each upload is created and sent before the next one is created.
    const auto uploads = fake.uploads();
    ASSERT_EQ(uploads.size(), 3u);
    std::vector<std::string> order;
    for (const auto& r : fake.requests()) {
        if (r.route == "tus.create") order.push_back("create");
        if (r.route != "tus.patch") continue;
        for (const auto& u : uploads) {
            if (r.path.ends_with("/" + u.id)) order.push_back("patch " + u.filename);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"create", "patch a.jpg", "create", "patch b.jpg", "create",
                                               "patch c.jpg"}));
    for (const Item& i : items) EXPECT_TRUE(stored(i) == read_bytes(i.path)) << i.name;
}

// An upload that ends takes the next queued file itself: the files of a queue follow one another
// without the dispatcher, which would cost a hand-over to two other threads for every file.
TEST_F(UploadQueueDispatchTest, AnUploadThatEndsStartsTheNextQueuedFileItself) {
    open(std::nullopt, false);
    queue->set_concurrency(1);
    std::vector<Item> items;
    for (unsigned i = 0; i < 3; ++i) items.push_back(photo("n" + std::to_string(i) + ".jpg", 20'000, i + 1));
    queue->enqueue_items(items, std::vector<bool>(items.size(), false));

    // Only the first is started, as the dispatcher would start it; no dispatcher runs.
    ASSERT_TRUE(QueueTestHook::start_next(*queue));

    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 3; }, 10s))
        << queue->snapshot_queue().done_count << " of 3 done";
    for (const Item& i : items) EXPECT_TRUE(stored(i) == read_bytes(i.path)) << i.name;
}

TEST_F(UploadQueueDispatchTest, RaisingConcurrencyStartsMoreUploadsAtOnce) {
    open(std::nullopt, false);
    queue->set_concurrency(1);
    queue->set_speed_limit(32 * 1024);  // no upload ends during the test
    queue->start_dispatcher();
    queue->enqueue_items(
        {photo("a.jpg", 256 * 1024, 1), photo("b.jpg", 256 * 1024, 2), photo("c.jpg", 256 * 1024, 3)},
        {false, false, false});
    // Once the first upload is sending, the dispatcher's pass is over and it sleeps.
    ASSERT_TRUE(fake.wait_until([&] { return fake.current_patches() == 1; }));
    ASSERT_EQ(queue->snapshot_queue().uploading_count, 1u);

    // The dispatcher is woken at once, not at its next two-second round.
    queue->set_concurrency(3);
    EXPECT_TRUE(wait_for([](const QueueSnapshot& s) { return s.uploading_count == 3; }, 1s));
    EXPECT_TRUE(fake.wait_until([&] { return fake.current_patches() == 3; }, 30s));
}

TEST_F(UploadQueueDispatchTest, SixUploadsRunAtOnceAndServiceCallsStillAnswer) {
    open(std::nullopt, false);
    queue->set_concurrency(6);
    // The six share the limit: each PATCH takes about six seconds, so they overlap.
    queue->set_speed_limit(128 * 1024);
    queue->start_dispatcher();
    std::vector<Item> items;
    for (unsigned k = 0; k < 10; ++k) items.push_back(photo("p" + std::to_string(k) + ".jpg", 128 * 1024, k));
    queue->enqueue_items(items, std::vector<bool>(items.size(), false));

    ASSERT_TRUE(fake.wait_until([&] { return fake.current_patches() == 6; }));
    EXPECT_TRUE(answers_while_uploads_run([&] { return fetch_events(client).ok(); })) << "events";
    EXPECT_TRUE(answers_while_uploads_run([&] { return request_login(client, "ann", "pw").ok(); }))
        << "login";

    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 10; }, 20s));
    EXPECT_EQ(fake.peak_concurrent_patches(), 6);
    for (const Item& i : items) EXPECT_TRUE(stored(i) == read_bytes(i.path)) << i.name;
}

TEST_F(UploadQueueDispatchTest, ItemRemovedWhileItsUploadStartsIsNeverSent) {
    constexpr std::uint64_t kRounds = 300;
    open(std::nullopt, true);
    queue->set_concurrency(8);
    // Creations answer late: an upload that was started for a removed item would reach its PATCH, while
    // a removal given in time is always noticed before that PATCH. A second is more than a busy machine
    // keeps this thread from giving the removal; few uploads start at all, so the wait costs little.
    fake.script("tus.create", std::vector<Fault>(kRounds, Fault::delayed(1000ms)));
    for (std::uint64_t id = 1; id <= kRounds; ++id) {
        // A photo of its own each round: the queue holds one entry per photo, and the last one may still
        // be stopping.
        queue->enqueue_items({photo("r" + std::to_string(id) + ".jpg", 4096)}, {false});
        jitter(id);
        queue->remove_item(id);
    }
    // A removed item leaves the list at once, or when its cancelled upload has ended.
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.shown_count() + s.skipped_count == 0; }));
    EXPECT_EQ(fake.count("tus.patch"), 0u);
    // An upload created before the removal was noticed is terminated.
    EXPECT_EQ(fake.count("tus.delete"), fake.count("tus.create"));
    EXPECT_TRUE(fake.uploads().empty());
}

TEST_F(UploadQueueDispatchTest, PauseGivenWhileAnUploadStartsStillStopsItBeforeAnyPatch) {
    constexpr std::uint64_t kRounds = 300;
    open(std::nullopt, true);
    // Creations answer late, so an upload that missed the pause would only reach its PATCH after it:
    // later than a busy machine keeps this thread from giving the pause.
    fake.script("tus.create", std::vector<Fault>(kRounds, Fault::delayed(500ms)));
    const Item item = photo("p.jpg", 4096);
    for (std::uint64_t id = 1; id <= kRounds; ++id) {
        queue->resume_queue();
        queue->enqueue_items({item}, {false});
        jitter(id);
        queue->pause_queue();
        // An upload that missed the pause would stay until after its PATCH.
        ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.uploading_count == 0; }));
        queue->remove_item(id);
    }
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.shown_count() + s.skipped_count == 0; }));
    EXPECT_EQ(fake.count("tus.patch"), 0u);
}

}  // namespace
}  // namespace lro::test
