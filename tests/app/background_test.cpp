// A result of background work reaches the UI thread only while what it was for still exists: its
// context object, its session and the runtime.
#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "lro/runtime/runtime.h"
#include "qt_wait.h"
#include "threading/background.h"

namespace lro::test {
namespace {

// What happens between the start of the work and the arrival of its result.
enum class Meanwhile {
    nothing,
    context_destroyed,
    // The counter goes from 3 to 4 while the ticket still carries 3.
    session_ended,
    // The test drops its owning pointer to the counter; the result must then be dropped as for an
    // ended session.
    session_counter_gone,
    runtime_stopped_before_start,
    runtime_stops_while_task_runs,
};

// An empty seen with completion_runs set means the completion ran but was handed no value, as
// after a throw.
struct BackgroundCase {
    std::string name;
    Meanwhile meanwhile;
    bool in_session;  // the work belongs to the session that is on; else to none
    bool task_throws;
    bool completion_runs;
    std::optional<int> seen;  // what the completion is handed, when it runs
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const BackgroundCase& c, std::ostream* os) {
    *os << c.name;
}

class BackgroundRunTest : public testing::TestWithParam<BackgroundCase> {};

TEST_P(BackgroundRunTest, CompletionRunsOnlyWhileItsContextSessionAndRuntimeLast) {
    const BackgroundCase& c = GetParam();
    Runtime runtime(1);
    auto context = std::make_unique<QObject>();
    // The ticket is made with the counter's current value, 3, so it starts out valid; a default
    // ticket is tied to no counter.
    auto sessions = std::make_shared<std::atomic<std::uint64_t>>(3);
    const SessionTicket ticket =
        c.in_session ? SessionTicket(std::shared_ptr<const std::atomic<std::uint64_t>>(sessions), 3)
                     : SessionTicket();

    // The payload is released once the task and its posted result are both done with, run or dropped.
    auto payload = std::make_shared<int>(7);
    std::weak_ptr<int> released = payload;
    std::promise<void> started;
    auto task_started = started.get_future();
    // Atomic because the task sets it on a runtime thread. completion_ran and seen can be plain:
    // the completion runs on the UI thread, the same one that polls them below.
    std::atomic<bool> task_ran{false};
    bool completion_ran = false;
    std::optional<int> seen;

    if (c.meanwhile == Meanwhile::runtime_stopped_before_start) runtime.shutdown();
    run_in_background<std::shared_ptr<int>>(
        runtime, context.get(), ticket,
        [&runtime, &started, &task_ran, payload, throws = c.task_throws,
         waits = c.meanwhile == Meanwhile::runtime_stops_while_task_runs]() -> std::shared_ptr<int> {
            task_ran = true;
            // Signalled before the sleep, so that the wait in the switch below ends while the task
            // is still running.
            started.set_value();
            if (waits) runtime.sleep_for(std::chrono::seconds(30));
            if (throws) throw std::runtime_error("task failed");
            return payload;
        },
        [&](std::optional<std::shared_ptr<int>> result) {
            completion_ran = true;
            if (result) seen = **result;
        });
    // The test's own reference has to go, or released could never expire and the dropped cases
    // would time out.
    payload.reset();

    // The task may already have finished here, but its result cannot have been delivered: this
    // thread has not processed events since the work was started. Each change below therefore
    // comes before the completion.
    switch (c.meanwhile) {
        case Meanwhile::context_destroyed:
            context.reset();
            break;
        case Meanwhile::session_ended:
            sessions->fetch_add(1);
            break;
        case Meanwhile::session_counter_gone:
            sessions.reset();
            break;
        case Meanwhile::runtime_stops_while_task_runs:
            task_started.wait();
            runtime.shutdown();
            break;
        default:
            break;
    }

    if (c.completion_runs) {
        ASSERT_TRUE(qt_wait_until([&] { return completion_ran; }));
        EXPECT_EQ(seen, c.seen);
    } else {
        // A dropped result gives no signal of its own. Once the payload is gone, neither the task
        // nor a posted result holds it, so no completion can still follow.
        ASSERT_TRUE(qt_wait_until([&] { return released.expired(); }));
        EXPECT_FALSE(completion_ran);
    }
    // Dropping the result does not cancel the task: it runs in each case except the one where the
    // runtime had stopped beforehand.
    EXPECT_EQ(task_ran.load(), c.meanwhile != Meanwhile::runtime_stopped_before_start);
    // started and the other locals the closures refer to are declared after the runtime and so
    // destroyed before it; stopping it here comes while they still exist.
    runtime.shutdown();
}

// SessionEnded and NoSessionOutlivesASessionEnd go through the same event and differ only in the
// ticket. The names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundRunTest,
    testing::Values(
        BackgroundCase{"SessionUnchanged", Meanwhile::nothing, true, false, true, 7},
        BackgroundCase{"ContextDestroyed", Meanwhile::context_destroyed, true, false, false, std::nullopt},
        BackgroundCase{"SessionEnded", Meanwhile::session_ended, true, false, false, std::nullopt},
        BackgroundCase{"SessionCounterGone", Meanwhile::session_counter_gone, true, false, false,
                       std::nullopt},
        BackgroundCase{"NoSessionOutlivesASessionEnd", Meanwhile::session_ended, false, false, true, 7},
        BackgroundCase{"NoSessionStillNeedsItsContext", Meanwhile::context_destroyed, false, false, false,
                       std::nullopt},
        BackgroundCase{"TaskThrew", Meanwhile::nothing, true, true, true, std::nullopt},
        BackgroundCase{"RuntimeStoppedBeforeStart", Meanwhile::runtime_stopped_before_start, true, false,
                       false, std::nullopt},
        BackgroundCase{"RuntimeStopsWhileTaskRuns", Meanwhile::runtime_stops_while_task_runs, true, false,
                       false, std::nullopt}),
    [](const testing::TestParamInfo<BackgroundCase>& info) { return info.param.name; });

}  // namespace
}  // namespace lro::test
