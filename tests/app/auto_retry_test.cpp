// The automatic retry decision, driven by a fake clock ticking every 2 s as the retry timer does.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "snapshot_of.h"
#include "upload/auto_retry.h"

namespace lro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The waits are whole minutes, so a 2 s step lands on them exactly: tick 30 is 60 s after tick 0.
constexpr auto kTick = 2s;

// The id also makes the name and path distinct: id 2 gives /photos/IMG_2.jpg.
Item item_with(std::uint64_t id, ItemStatus status, std::optional<std::string> error = std::nullopt) {
    Item item;
    item.id = id;
    item.name = "IMG_" + std::to_string(id) + ".jpg";
    item.path = "/photos/" + item.name;
    item.size = 1000;
    item.status = status;
    item.error = std::move(error);
    return item;
}

// The text after the colon is arbitrary; OnlyNetworkProblemsAreRetried shows that the opening
// words decide.
Item network_failure(std::uint64_t id) {
    return item_with(id, ItemStatus::failed, "network problem: timed out");
}

QueueSnapshot make_snapshot(std::vector<Item> items) {
    return snapshot_of(std::move(items));
}

// The retry timer's state and a clock that advances one tick per call.
class AutoRetryTest : public ::testing::Test {
  protected:
    // The clock moves after the decision, so tick n of a run is judged at its start plus n times 2
    // s, and consecutive runs continue on the same clock without a gap.
    bool tick(const QueueSnapshot& s) {
        const bool due = auto_retry_due(state, s, now);
        now += kTick;
        return due;
    }
    // Ticks for the given time; returns the tick numbers (0 = the first of these) that retried.
    std::vector<int> run(const QueueSnapshot& s, std::chrono::seconds how_long) {
        std::vector<int> retried;
        // The end itself is not ticked: 190 s makes 95 ticks, 0 to 94, and a run of exactly 60 s
        // would stop just short of tick 30.
        for (int i = 0; i < how_long / kTick; ++i) {
            if (tick(s)) retried.push_back(i);
        }
        return retried;
    }
    RetryState state;
    // A fixed start keeps real time out of the results; the tests compare only differences from
    // it.
    Clock::time_point now = Clock::time_point{} + 10h;
};

TEST_F(AutoRetryTest, FirstRetryComesOnTheFirstTickAtLeast60sAfterFirstSight) {
    const QueueSnapshot s = make_snapshot({item_with(1, ItemStatus::done), network_failure(2)});
    const Clock::time_point first_sight = now;
    // Ticks 30 (60 s), 60 (120 s) and 90 (180 s): each retry restarts the wait.
    EXPECT_EQ(run(s, 190s), (std::vector<int>{30, 60, 90}));
    EXPECT_EQ(state.retry_count, 3u);
    // The mark is the time of the latest retry, not of the first sight: tick 90 is 90 × 2 s = 180
    // s.
    EXPECT_EQ(state.retry_mark, first_sight + 180s);
}

// Calls the decision directly because 2 s ticks cannot reach 59.999 s.
TEST_F(AutoRetryTest, WholeSecondsCount) {
    const QueueSnapshot s = make_snapshot({network_failure(1)});
    const Clock::time_point first_sight = now;
    EXPECT_FALSE(auto_retry_due(state, s, first_sight));
    EXPECT_FALSE(auto_retry_due(state, s, first_sight + 59999ms));
    // The call that came too early must leave the mark alone, or every tick would restart the wait
    // and no retry would ever fall due.
    EXPECT_EQ(state.retry_mark, first_sight);
    EXPECT_TRUE(auto_retry_due(state, s, first_sight + 60s));
}

TEST_F(AutoRetryTest, OnlyNetworkProblemsAreRetried) {
    struct Case {
        std::optional<std::string> error;
        bool retried;
    };
    const Case cases[] = {
        {"network problem: connection reset", true},
        {"network problem", true},  // exactly the 15 bytes
        {"network proble", false},
        {"Network problem: connection reset", false},
        {" network problem", false},
        {"file could not be read", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.value_or("(none)"));
        // Without a fresh state, the mark set by the first two cases would still be there when the
        // later ones are checked.
        state = {};
        const QueueSnapshot s = make_snapshot({item_with(1, ItemStatus::failed, c.error)});
        // 130 s is 65 ticks, enough for retries at ticks 30 and 60. The mark stays set after a
        // retry, so its presence should match the expected outcome.
        EXPECT_EQ(!run(s, 130s).empty(), c.retried);
        EXPECT_EQ(state.retry_mark.has_value(), c.retried);
    }
}

// One failure of another kind holds back the network failure beside it. The queued item is not the
// cause: StopsAfter60RetriesUntilTheDoneCountChanges retries with one present.
TEST_F(AutoRetryTest, MixedFailuresAreNeverRetried) {
    const QueueSnapshot s = make_snapshot({network_failure(1), item_with(2, ItemStatus::queued),
                                           item_with(3, ItemStatus::failed, "file could not be read")});
    EXPECT_TRUE(run(s, 600s).empty());
    EXPECT_FALSE(state.retry_mark.has_value());
}

// Neither flag lets the wait begin, so no mark is left behind that could make a retry due as soon
// as the queue runs again.
TEST_F(AutoRetryTest, PausedOrSignedOutQueueIsNeverRetried) {
    struct Case {
        bool paused, signed_out;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.paused ? "paused " : "") + (c.signed_out ? "signed out" : ""));
        state = {};
        QueueSnapshot s = make_snapshot({network_failure(1)});
        s.paused = c.paused;
        s.signed_out = c.signed_out;
        EXPECT_TRUE(run(s, 600s).empty());
        EXPECT_FALSE(state.retry_mark.has_value());
    }
}

TEST_F(AutoRetryTest, ANewRunOfFailuresWaitsFromItsOwnFirstSight) {
    const QueueSnapshot failing = make_snapshot({network_failure(1)});
    QueueSnapshot paused = failing;
    paused.paused = true;
    const QueueSnapshot healthy = make_snapshot({item_with(1, ItemStatus::queued)});
    // as_const gives both pointers the same type, which the braced list needs to be deduced.
    for (const QueueSnapshot* gap : {&std::as_const(paused), &healthy}) {
        state = {};
        EXPECT_TRUE(run(failing, 50s).empty());
        tick(*gap);  // forgets the first sight
        // If the first sight had survived the gap, the retry would come at tick 4: 25 ticks of the
        // first run and the gap tick would already count towards the 30.
        EXPECT_EQ(run(failing, 62s), (std::vector<int>{30}));
    }
}

// Two hours are 3600 ticks, room for 119 retries, so the limit is what stops them: the 60th comes
// at tick 1800, one hour in.
TEST_F(AutoRetryTest, StopsAfter60RetriesUntilTheDoneCountChanges) {
    const QueueSnapshot s = make_snapshot({item_with(1, ItemStatus::queued), network_failure(2)});
    // First sight, then one retry a minute for an hour, then nothing.
    EXPECT_EQ(run(s, 2h).size(), 60u);
    EXPECT_EQ(state.retry_count, 60u);

    // Another item finished: the count starts again, and the mark is long past.
    const QueueSnapshot finished = make_snapshot({item_with(1, ItemStatus::done), network_failure(2)});
    EXPECT_TRUE(tick(finished));
    // The count goes back to 0 and this retry is then counted, which leaves 59 for the next run.
    EXPECT_EQ(state.retry_count, 1u);
    EXPECT_EQ(state.retry_done_seen, 1u);
    EXPECT_EQ(run(finished, 2h).size(), 59u);

    // Clearing the done item changes the count too.
    EXPECT_TRUE(tick(make_snapshot({network_failure(2)})));
    EXPECT_EQ(state.retry_done_seen, 0u);
}

// The reset does not depend on a retry being possible: a used-up allowance of 60 is restored by
// one finished item, while the mark stays empty as there is no failure to wait for.
TEST_F(AutoRetryTest, DoneCountChangeResetsTheCountEvenWithoutFailures) {
    state.retry_count = 60;
    EXPECT_FALSE(tick(make_snapshot({item_with(1, ItemStatus::done)})));
    EXPECT_EQ(state.retry_count, 0u);
    EXPECT_EQ(state.retry_done_seen, 1u);
    EXPECT_FALSE(state.retry_mark.has_value());
}

}  // namespace
}  // namespace lro
