// The queue view built from hand-made snapshots, and the speed meter behind its detail line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "snapshot_of.h"
#include "upload/queue_view.h"

namespace lro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Name and path follow from the id: 7 gives IMG_7.jpg in /photos. A done item may keep sent at 0,
// since the view counts its full size as sent.
Item make_item(std::uint64_t id, ItemStatus status, std::uint64_t size = 1000, std::uint64_t sent = 0) {
    Item item;
    item.id = id;
    item.name = "IMG_" + std::to_string(id) + ".jpg";
    item.path = "/photos/" + item.name;
    item.size = size;
    item.status = status;
    item.sent = sent;
    return item;
}

// No error and an empty error are different inputs here; the view shows the same text for both.
Item failed_item(std::uint64_t id, std::optional<std::string> error) {
    Item item = make_item(id, ItemStatus::failed);
    item.error = std::move(error);
    return item;
}

QueueSnapshot make_snapshot(std::vector<Item> items, bool paused = false) {
    return snapshot_of(std::move(items), paused);
}

std::vector<std::int32_t> row_ids_in_order(const QueueView& v) {
    std::vector<std::int32_t> ids;
    for (const auto& row : v.rows) ids.push_back(row.id);
    return ids;
}

// With no files the progress must be 0, not the result of 0 / 0, and the speed of 5000 passed in
// must not bring up a detail line. A pause is shown even for an empty queue, and makes it active.
TEST(QueueView, EmptyQueueShowsNothingAndIsIdleUnlessPaused) {
    const QueueView idle = build_queue_view(make_snapshot({}), 5000.0, kEnglish);
    EXPECT_TRUE(idle.rows.empty());
    EXPECT_TRUE(idle.more.isEmpty());
    EXPECT_TRUE(idle.status.isEmpty());
    EXPECT_TRUE(idle.detail.isEmpty());
    EXPECT_EQ(idle.progress, 0.0f);
    EXPECT_FALSE(idle.active);
    EXPECT_FALSE(idle.paused);
    EXPECT_FALSE(idle.has_failed);

    const QueueView paused = build_queue_view(make_snapshot({}, true), 0.0, kEnglish);
    EXPECT_TRUE(paused.status.isEmpty());
    EXPECT_EQ(paused.detail, "Paused");
    EXPECT_TRUE(paused.paused);
    EXPECT_TRUE(paused.active);
}

TEST(QueueView, RowsRunUploadingQueuedFailedDoneByIdWithSkippedLeftOut) {
    // The ids are shuffled so that the expected order can come from sorting alone: first by status
    // group, then by id within the group, as 1 before 2 among the queued.
    const QueueSnapshot s = make_snapshot({
        make_item(5, ItemStatus::done),
        make_item(2, ItemStatus::queued),
        make_item(7, ItemStatus::uploading),
        make_item(3, ItemStatus::failed),
        make_item(4, ItemStatus::skipped),
        make_item(1, ItemStatus::queued),
    });
    const QueueView v = build_queue_view(s, 0.0, kEnglish);
    EXPECT_EQ(row_ids_in_order(v), (std::vector<std::int32_t>{7, 1, 2, 3, 5}));
    std::vector<QString> words;
    for (const auto& row : v.rows) words.push_back(row.status_id);
    EXPECT_EQ(words, (std::vector<QString>{"uploading", "queued", "queued", "failed", "done"}));
    // The skipped item counts neither as a file nor as bytes.
    EXPECT_EQ(v.status, QString::fromUtf8("1 of 5 files \u00b7 1000 B of 5 KB \u00b7 1 failed"));
    // The one done file gives 1000 of 5000 bytes. In the text above, 5000 / 1024 = 4.88 is rounded
    // to 5 KB, while 1000 is below 1024 and stays in bytes.
    EXPECT_FLOAT_EQ(v.progress, 0.2f);
    EXPECT_TRUE(v.active);
    EXPECT_TRUE(v.has_failed);
}

TEST(QueueView, AtMost250RowsAndTheRestInTheMoreText) {
    struct Case {
        std::size_t queued;
        const char* more;
    };
    // Each queue also holds one done item.
    for (const Case& c : {Case{248, ""}, Case{249, ""}, Case{250, "+ 1 more"}, Case{999, "+ 750 more"}}) {
        // A done item with the lowest id sorts last, so it is the first to be cut.
        std::vector<Item> items{make_item(1, ItemStatus::done)};
        // Ids run down from queued + 1 to 2, the reverse of the order expected in the rows, so a
        // view that kept the order of insertion would fail.
        for (std::size_t i = 0; i < c.queued; ++i)
            items.push_back(make_item(c.queued + 1 - i, ItemStatus::queued));
        const QueueView v = build_queue_view(make_snapshot(std::move(items)), 0.0, kEnglish);
        SCOPED_TRACE(c.queued);
        const std::size_t count = c.queued + 1;
        ASSERT_EQ(v.rows.size(), std::min<std::size_t>(count, 250));
        EXPECT_EQ(v.more, c.more);
        EXPECT_EQ(v.rows.front().id, 2);
        // Up to 250 items the done one, id 1, closes the list. Beyond that queued items fill all
        // the rows with ids 2 to 251 and the done one is cut: 999 queued make 1000 items, of which
        // 750 are left for the more text.
        EXPECT_EQ(v.rows.back().id, count <= 250 ? 1 : 251);
        // The id map holds the rows shown, not the items that were cut.
        EXPECT_EQ(v.row_ids.size(), v.rows.size());
    }
}

TEST(QueueView, RowProgressAndPercentText) {
    struct Case {
        ItemStatus status;
        std::uint64_t size, sent;
        const char* text;
        float progress;
    };
    // The percentage is rounded, so 455 of 1000 is 45.5 and reads 46%. A size of 0 must give 0 and
    // not a division by zero, except for a done item, which is full whatever its size and sent
    // bytes say. A waiting row shows a word but still carries its fraction, 500 / 1000 = 0.5.
    const Case cases[] = {
        {ItemStatus::uploading, 1000, 455, "46%", 0.455f},
        {ItemStatus::uploading, 1000, 0, "0%", 0.0f},
        {ItemStatus::uploading, 8, 1, "13%", 0.125f},  // 12.5 rounds away from zero
        {ItemStatus::uploading, 8, 5, "63%", 0.625f},
        {ItemStatus::uploading, 1000, 1000, "100%", 1.0f},
        {ItemStatus::uploading, 1000, 4000, "100%", 1.0f},  // sent is capped at the size
        {ItemStatus::uploading, 0, 0, "0%", 0.0f},
        {ItemStatus::queued, 1000, 500, "Waiting", 0.5f},
        {ItemStatus::queued, 0, 0, "Waiting", 0.0f},
        {ItemStatus::done, 1000, 0, "Done", 1.0f},
        {ItemStatus::done, 0, 0, "Done", 1.0f},
    };
    for (const Case& c : cases) {
        const QueueView v =
            build_queue_view(make_snapshot({make_item(9, c.status, c.size, c.sent)}), 0.0, kEnglish);
        SCOPED_TRACE(c.text);
        ASSERT_EQ(v.rows.size(), 1u);
        EXPECT_EQ(v.rows[0].status, c.text);
        EXPECT_EQ(v.rows[0].progress, c.progress);
    }
}

TEST(QueueView, FailedRowShowsItsErrorOrTheFailedText) {
    // A missing and an empty error both fall back to the general text. An error with markup
    // characters comes through unchanged, character for character.
    const QueueSnapshot s = make_snapshot({
        failed_item(1, std::nullopt),
        failed_item(2, ""),
        failed_item(3, "network problem: connection reset"),
        failed_item(4, "<b>refused</b> by the service"),
    });
    const QueueView v = build_queue_view(s, 0.0, kEnglish);
    ASSERT_EQ(v.rows.size(), 4u);
    EXPECT_EQ(v.rows[0].status, "Failed");
    EXPECT_EQ(v.rows[1].status, "Failed");
    EXPECT_EQ(v.rows[2].status, "network problem: connection reset");
    EXPECT_EQ(v.rows[3].status, "<b>refused</b> by the service");
}

TEST(QueueView, RowFieldsShowTheItem) {
    Item item = make_item(12, ItemStatus::queued, 5242880);
    item.name = "Đà Lạt.jpg";
    // The bytes ff and fe cannot occur in UTF-8, so they decode to the replacement character
    // U+FFFD while the text around them survives. The space after them also ends the hex escape,
    // which would otherwise take in any hex digits that follow.
    item.path = std::string("/photos/bad\xff\xfe name.jpg");
    const QueueView v = build_queue_view(make_snapshot({item}), 0.0, kEnglish);
    ASSERT_EQ(v.rows.size(), 1u);
    const QueueRowData& row = v.rows[0];
    EXPECT_EQ(row.name, QString::fromUtf8("Đà Lạt.jpg"));
    EXPECT_TRUE(row.path.startsWith("/photos/bad"));
    EXPECT_TRUE(row.path.endsWith(" name.jpg"));
    EXPECT_TRUE(row.path.contains(QChar(0xFFFD)));
    // 5242880 is 5 * 1024 * 1024; megabytes are shown with one decimal, unlike the whole kilobytes
    // of the status line.
    EXPECT_EQ(row.size, "5.0 MB");
    EXPECT_EQ(row.status_id, "queued");
    EXPECT_EQ(row.id, 12);
}

// A row id is a signed 32-bit number and can be negative or stand for a much larger id: 4294967297
// is 2^32 + 1 and becomes 1, 2^31 becomes INT32_MIN. Code that starts from a row must go through
// row_ids to get the real id back.
TEST(QueueView, RowIdIsTheLow32BitsAndMapsBackToTheFullId) {
    struct Case {
        std::uint64_t id;
        std::int32_t row_id;
    };
    for (const Case& c :
         {Case{4294967297ull, 1}, Case{4294967295ull, -1}, Case{2147483648ull, INT32_MIN}, Case{42, 42}}) {
        const QueueView v =
            build_queue_view(make_snapshot({make_item(c.id, ItemStatus::queued)}), 0.0, kEnglish);
        SCOPED_TRACE(c.id);
        ASSERT_EQ(v.rows.size(), 1u);
        EXPECT_EQ(v.rows[0].id, c.row_id);
        ASSERT_EQ(v.row_ids.count(c.row_id), 1u);
        EXPECT_EQ(v.row_ids.at(c.row_id), c.id);
    }
}

// "All files are uploaded" only when every file is; failed files are what is left to do.
TEST(QueueView, StatusAndDetailLinesSayWhatIsLeft) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        bool paused;
        const char* status;
        const char* detail;
    };
    // Skipped files leave both the count and the byte total, hence 1 of 1. Failed files stay in
    // both: with one failed and one half sent, 2000 - 500 = 1500 bytes are left, which at 250 B/s
    // is 6 s. A pause takes the detail line before the count of failures does.
    const Case cases[] = {
        {"empty", {}, false, "", ""},
        {"all done",
         {make_item(1, ItemStatus::done), make_item(2, ItemStatus::done)},
         false,
         "2 of 2 files \u00b7 2 KB of 2 KB",
         "All files are uploaded"},
        {"done and skipped",
         {make_item(1, ItemStatus::done), make_item(2, ItemStatus::skipped)},
         false,
         "1 of 1 files \u00b7 1000 B of 1000 B",
         "All files are uploaded"},
        {"one of three failed",
         {make_item(1, ItemStatus::done), failed_item(2, "network problem: timed out"),
          make_item(3, ItemStatus::done)},
         false,
         "2 of 3 files \u00b7 2 KB of 3 KB \u00b7 1 failed",
         "1 failed"},
        {"all failed",
         {failed_item(1, "network problem: timed out"), failed_item(2, std::nullopt),
          failed_item(3, "file could not be read")},
         false,
         "0 of 3 files \u00b7 0 B of 3 KB \u00b7 3 failed",
         "3 failed"},
        {"failed and still uploading",
         {failed_item(1, std::nullopt), make_item(2, ItemStatus::uploading, 1000, 500)},
         false,
         "0 of 2 files \u00b7 500 B of 2 KB \u00b7 1 failed",
         "250 B/s \u00b7 6s left"},
        {"failed and paused",
         {failed_item(1, std::nullopt), make_item(2, ItemStatus::done)},
         true,
         "1 of 2 files \u00b7 1000 B of 2 KB \u00b7 1 failed",
         "Paused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same 250 B/s goes to each case, yet it shows up just where a file is uploading.
        const QueueView v = build_queue_view(make_snapshot(c.items, c.paused), 250.0, kEnglish);
        EXPECT_EQ(v.status, QString::fromUtf8(c.status));
        EXPECT_EQ(v.detail, QString::fromUtf8(c.detail));
    }

    const QueueView vi = build_queue_view(
        make_snapshot({failed_item(1, std::nullopt), make_item(2, ItemStatus::done)}), 0.0, kVietnamese);
    EXPECT_EQ(vi.detail, QString::fromUtf8("1 lỗi"));
}

TEST(QueueView, AllFailedCountsTheFailuresAndIsIdle) {
    const QueueSnapshot s = make_snapshot({failed_item(1, std::nullopt), failed_item(2, std::nullopt)});
    // A high speed is passed on purpose: with nothing but failures the queue is idle all the same.
    const QueueView v = build_queue_view(s, 250000.0, kEnglish);
    EXPECT_TRUE(v.has_failed);
    EXPECT_FALSE(v.active);
    EXPECT_EQ(v.progress, 0.0f);
}

TEST(QueueView, DetailLineShowsSpeedAndTimeLeftWhileUploading) {
    struct Case {
        std::uint64_t left_bytes;
        double speed;
        const char* detail;
    };
    // The time is rounded to whole seconds before it is split: 59.5 s becomes 60 and reads 1m 0s,
    // never 60s. From an hour on the seconds are dropped, and hours are not turned into days. The
    // time uses the exact speed, not the shown one: 100 / 1.5 is 67 s, where 100 / 1 would be 100
    // s. A speed of 1 or less gives no line.
    const Case cases[] = {
        {595, 10.0, "10 B/s \u00b7 1m 0s left"},      // 59.5 s
        {35994, 10.0, "10 B/s \u00b7 59m 59s left"},  // 3,599.4 s
        {36000, 10.0, "10 B/s \u00b7 1h 0m left"},
        {900000, 10.0, "10 B/s \u00b7 25h 0m left"},
        {40, 10.0, "10 B/s \u00b7 4s left"},
        {0, 10.0, "10 B/s \u00b7 \u2013 left"},     // all sent, not yet done
        {4095, 1023.9, "1023 B/s \u00b7 4s left"},  // the shown speed drops its fraction
        {100, 1.5, "1 B/s \u00b7 1m 7s left"},
        {100, 1.0, ""},
        {100, 0.5, ""},
        {100, 0.0, ""},
    };
    for (const Case& c : cases) {
        // Larger than the biggest left_bytes, 900000, so the unsigned subtraction below cannot
        // wrap. The done item adds equally to the total and to the sent bytes and leaves the
        // remainder alone.
        const std::uint64_t size = 1000000;
        const QueueSnapshot s = make_snapshot({make_item(1, ItemStatus::uploading, size, size - c.left_bytes),
                                               make_item(2, ItemStatus::done, 10)});
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(build_queue_view(s, c.speed, kEnglish).detail, QString::fromUtf8(c.detail));
    }
}

TEST(QueueView, PausedOverridesTheDetailLine) {
    // A speed is given as well, to show that the pause wins over it.
    const QueueSnapshot s =
        make_snapshot({make_item(1, ItemStatus::queued), make_item(2, ItemStatus::done)}, true);
    const QueueView v = build_queue_view(s, 5000.0, kEnglish);
    EXPECT_EQ(v.detail, "Paused");
    EXPECT_TRUE(v.paused);
    EXPECT_TRUE(v.active);
    EXPECT_EQ(v.status, QString::fromUtf8("1 of 2 files \u00b7 1000 B of 2 KB"));
}

TEST(QueueView, FlagsFollowTheSnapshot) {
    QueueSnapshot s =
        make_snapshot({make_item(1, ItemStatus::done, 3000), make_item(2, ItemStatus::done, 1000)});
    // Set on the finished snapshot, since make_snapshot takes no such flag.
    s.signed_out = true;
    const QueueView v = build_queue_view(s, 0.0, kEnglish);
    EXPECT_TRUE(v.signed_out);
    EXPECT_FALSE(v.active);
    EXPECT_FALSE(v.has_failed);
    EXPECT_EQ(v.progress, 1.0f);
    EXPECT_EQ(v.detail, "All files are uploaded");

    const QueueSnapshot third = make_snapshot({make_item(1, ItemStatus::uploading, 3000, 1000)});
    // Compared exactly, so the expected value is made the same way: a quotient in double, narrowed
    // to float.
    EXPECT_EQ(build_queue_view(third, 0.0, kEnglish).progress, static_cast<float>(1.0 / 3.0));
    EXPECT_FALSE(build_queue_view(third, 0.0, kEnglish).signed_out);
}

TEST(QueueView, VietnameseTexts) {
    std::vector<Item> items{failed_item(1, std::nullopt), make_item(2, ItemStatus::done)};
    // Adds 249 queued items, for 251 in all. They fill rows 0 to 248, the failed one takes row
    // 249, and the done one is cut.
    for (std::uint64_t id = 3; id <= 251; ++id) items.push_back(make_item(id, ItemStatus::queued));
    const QueueView v = build_queue_view(make_snapshot(std::move(items), true), 0.0, kVietnamese);
    ASSERT_EQ(v.rows.size(), 250u);
    EXPECT_EQ(v.rows[0].status, QString::fromUtf8("Đang chờ"));
    EXPECT_EQ(v.rows[249].status, QString::fromUtf8("Lỗi"));
    EXPECT_EQ(v.more, QString::fromUtf8("+ 1 ảnh nữa"));
    // 251 files of 1000 bytes are 251000 / 1024 = 245.1, shown as 245 KB.
    EXPECT_EQ(v.status, QString::fromUtf8("1 / 251 ảnh \u00b7 1000 B / 245 KB \u00b7 1 lỗi"));
    EXPECT_EQ(v.detail, QString::fromUtf8("Đã tạm dừng"));

    const QueueView done =
        build_queue_view(make_snapshot({make_item(1, ItemStatus::done)}), 0.0, kVietnamese);
    EXPECT_EQ(done.rows[0].status, QString::fromUtf8("Xong"));
    EXPECT_EQ(done.detail, QString::fromUtf8("Đã tải lên tất cả ảnh"));

    const QueueView up =
        build_queue_view(make_snapshot({make_item(1, ItemStatus::uploading, 100, 10)}), 9.0, kVietnamese);
    // 90 bytes are left at 9 B/s, which is 10 s.
    EXPECT_EQ(up.detail, QString::fromUtf8("9 B/s \u00b7 còn 10s"));
}

// Feeds the meter made-up times, so no test has to sleep. The meter carries its state from one
// sample to the next within a test, and each test starts with a new one.
class SpeedMeterTest : public ::testing::Test {
  protected:
    double sample(Clock::duration at, std::uint64_t done) { return update_speed_meter(meter, t0 + at, done); }
    SpeedMeter meter;
    // An hour past the clock's epoch, so a sample time of t0 cannot be mistaken for a default time
    // point.
    const Clock::time_point t0 = Clock::time_point{} + 1h;
};

TEST_F(SpeedMeterTest, FirstSampleOnlyRemembersWhereItStarted) {
    // One sample has nothing to be compared with, so the speed stays 0 while its time and bytes
    // are kept for the next.
    EXPECT_EQ(sample(0s, 5000), 0.0);
    ASSERT_TRUE(meter.sample_time.has_value());
    EXPECT_EQ(*meter.sample_time, t0);
    EXPECT_EQ(meter.sample_done, 5000u);
    // The first rate is taken as it is, not smoothed against zero.
    EXPECT_DOUBLE_EQ(sample(2s, 7000), 1000.0);
}

TEST_F(SpeedMeterTest, SamplesWithin50msAreIgnored) {
    sample(0s, 0);
    EXPECT_EQ(sample(40ms, 900), 0.0);
    // The limit itself is still ignored: a sample counts only when more than 50 ms have passed
    // since the kept one.
    EXPECT_EQ(sample(50ms, 950), 0.0);
    EXPECT_EQ(*meter.sample_time, t0);
    EXPECT_EQ(meter.sample_done, 0u);
    // Measured from the kept sample, not from the ignored ones.
    EXPECT_DOUBLE_EQ(sample(100ms, 1000), 10000.0);
    EXPECT_EQ(*meter.sample_time, t0 + 100ms);
}

TEST_F(SpeedMeterTest, NewRatesAreSmoothedAndIdleTimeDecaysTheSpeed) {
    sample(0s, 0);
    sample(1s, 1000);
    // The old speed weighs 0.7 and the new rate 0.3: 700 + 600 = 1300.
    EXPECT_DOUBLE_EQ(sample(2s, 3000), 0.7 * 1000 + 0.3 * 2000);
    double expected = 1300.0;
    for (int i = 0; i < 3; ++i) {
        // No new bytes means a rate of 0, so just the old share remains: 910, then 637, then
        // 445.9.
        expected *= 0.7;
        EXPECT_DOUBLE_EQ(sample(3s + i * 1s, 3000), expected);
    }
}

TEST_F(SpeedMeterTest, ShrinkingDoneBytesAndABackwardClockGiveNoBogusRate) {
    sample(0s, 0);
    sample(1s, 10000);
    // Cleared items take their bytes out of the sum: a rate of 0, not a wrapped-around one.
    EXPECT_DOUBLE_EQ(sample(2s, 4000), 7000.0);
    // The smaller sum becomes the new base, so later growth is measured from 4000 and not from the
    // old 10000.
    EXPECT_EQ(meter.sample_done, 4000u);
    // A time before the kept sample is ignored like one that comes too soon: the speed is returned
    // as it was, and neither the time nor the bytes move.
    EXPECT_DOUBLE_EQ(sample(1s, 9000), 7000.0);
    EXPECT_EQ(*meter.sample_time, t0 + 2s);
    EXPECT_EQ(meter.sample_done, 4000u);
}

}  // namespace
}  // namespace lro
