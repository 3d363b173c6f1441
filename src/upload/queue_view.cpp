/*
 * Turns a queue snapshot into the rows, text lines, progress and flags that the upload tab shows,
 * without touching the window. The speed comes from update_speed_meter, which keeps its last
 * sample between calls and has to run before build_queue_view, as its result is passed in. The
 * rest of the view is worked out from the snapshot and the language alone.
 */
#include "upload/queue_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "text/formatting.h"
#include "text/translations.h"

namespace lro {

namespace {

// Plain decimal digits, whatever the process locale says.
template <class Int>
std::string digits(Int n) {
    // The longest 64-bit value takes 20 characters, sign included, so the conversion cannot run
    // out of room. to_chars writes no terminator, hence the explicit end below.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    (void)ec;
    return std::string(buf, end);
}

QString qstr(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Done is tested before the size, so an empty file shows 1 once finished and 0 until then, and 0/0
// never arises. Capping sent at the size keeps the result within 0 to 1.
float row_progress(const Item& item) {
    if (item.status == ItemStatus::done) return 1.0f;
    if (item.size == 0) return 0.0f;
    const double sent = static_cast<double>(std::min(item.sent, item.size));
    return static_cast<float>(sent / static_cast<double>(item.size));
}

QString row_status(const Item& item, float progress, Language lang) {
    switch (item.status) {
        case ItemStatus::uploading: {
            // Rounds to the nearest whole number: 0.456 gives 46%, and 0.996 already gives 100%
            // while the item is still uploading.
            const float percent = std::round(progress * 100.0f);
            return qstr(digits(static_cast<long>(percent)) + "%");
        }
        case ItemStatus::failed:
            // The item's own error text is shown untranslated; the general word stands in when it
            // is missing or empty.
            if (item.error && !item.error->empty()) return qstr(*item.error);
            return qstr(tr(lang, TextKey::st_failed));
        case ItemStatus::queued:
            return qstr(tr(lang, TextKey::st_queued));
        case ItemStatus::done:
            return qstr(tr(lang, TextKey::st_done));
        case ItemStatus::skipped:
            return qstr(tr(lang, TextKey::st_skipped));
    }
    return {};
}

QueueRowData make_row(const Item& item, Language lang) {
    QueueRowData row;
    row.name = qstr(item.name);
    row.path = qstr(item.path);  // invalid UTF-8 comes out as U+FFFD
    row.size = qstr(format_size(item.size));
    row.status_id = qstr(item_status_word(item.status));
    row.progress = row_progress(item);
    row.status = row_status(item, row.progress, lang);
    // Keeps the low 32 bits, so 4294967301 becomes 5 and 3000000000 becomes -1294967296. The full
    // id can be found again only through row_ids.
    row.id = static_cast<std::int32_t>(static_cast<std::uint32_t>(item.id));
    return row;
}

// The order of the tests decides which text wins: paused beats everything, then an empty queue,
// then a finished one, and only a running queue shows speed and time left.
QString detail_line(const QueueSnapshot& s, double speed, Language lang) {
    if (s.paused) return qstr(tr(lang, TextKey::paused));
    const unsigned active = s.queued_count + s.uploading_count;
    if (active + s.done_count + s.failed_count == 0) return {};
    if (active == 0) {
        // Failed files still wait for a retry: all done only when none failed.
        if (s.failed_count > 0) return qstr(trf(lang, TextKey::files_failed, {digits(s.failed_count)}));
        return qstr(tr(lang, TextKey::all_done));
    }
    // Written as a negation so that NaN is refused too. It also keeps the division below away from
    // zero.
    if (!(speed > 1.0)) return {};
    // The counts are unsigned, so subtracting a larger done count would wrap to a huge number; it
    // counts as nothing left instead.
    const double left_bytes =
        s.total_bytes > s.done_bytes ? static_cast<double>(s.total_bytes - s.done_bytes) : 0.0;
    // Keep the conversion defined for absurd rates.
    const double shown = std::min(speed, 18446744073709549568.0);
    // The cap is the largest double below 2^64; converting anything larger to 64 bits would be
    // undefined.
    std::string text = format_size(static_cast<std::uint64_t>(shown));
    text += "/s \u00b7 ";
    // 10,000,000 bytes left at 2,000,000 bytes per second gives 5 seconds.
    text += trf(lang, TextKey::remaining, {format_time_left(left_bytes / speed)});
    return qstr(text);
}

}  // namespace

// Any language other than kEnglish gets the Vietnamese sentence.
std::string queue_save_failed_text(const std::string& reason, Language lang) {
    // The reason is the system's own text, so the sentence around it is not in the translation table.
    if (lang == kEnglish) return "The queue could not be saved: " + reason;
    return "Không thể lưu hàng đợi: " + reason;
}

double update_speed_meter(SpeedMeter& meter, std::chrono::steady_clock::time_point now,
                          std::uint64_t done_bytes) {
    // One sample gives no rate, so the first call only sets the starting point.
    if (!meter.sample_time) {
        meter.sample_time = now;
        meter.sample_done = done_bytes;
        return meter.speed;
    }
    double elapsed = std::chrono::duration<double>(now - *meter.sample_time).count();
    if (elapsed < 0.0) elapsed = 0.0;  // the clock went backwards
    // A call that comes too soon leaves the old sample in place, so its bytes count in the next
    // longer interval and are not lost.
    if (elapsed > 0.05) {
        // Done bytes shrink when finished items are cleared: that is no negative rate.
        const std::uint64_t gained = done_bytes > meter.sample_done ? done_bytes - meter.sample_done : 0;
        const double rate = static_cast<double>(gained) / elapsed;
        // A speed of 100 and a new rate of 200 give 0.7 * 100 + 0.3 * 200 = 130. From zero the
        // rate is taken whole, so the display need not creep up.
        meter.speed = meter.speed > 0.0 ? 0.7 * meter.speed + 0.3 * rate : rate;
        meter.sample_time = now;
        meter.sample_done = done_bytes;
    }
    return meter.speed;
}

QueueView build_queue_view(const QueueSnapshot& snapshot, double speed, Language lang) {
    QueueView view;

    // The queue hands over only the first rows, already in the order they are shown.
    const std::size_t count = snapshot.shown_count();
    const std::size_t n = std::min(snapshot.rows.size(), kMaxQueueRows);
    view.rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        view.rows.push_back(make_row(snapshot.rows[i], lang));
        // try_emplace keeps the first entry if two ids share their low 32 bits.
        view.row_ids.try_emplace(view.rows.back().id, snapshot.rows[i].id);
    }
    // Counts from the queue's full number of shown items, not from the rows handed over: 7 items
    // beyond the limit give 7.
    if (count > kMaxQueueRows) view.more = qstr(trf(lang, TextKey::more, {digits(count - kMaxQueueRows)}));

    // Skipped items are not part of this sum. With 3 done, 1 uploading and 1 failed, the line
    // reads 3 of 5.
    const unsigned total =
        snapshot.queued_count + snapshot.uploading_count + snapshot.done_count + snapshot.failed_count;
    if (total > 0) {
        std::string line = trf(lang, TextKey::files_of, {digits(snapshot.done_count), digits(total)});
        line += " \u00b7 ";
        line += trf(lang, TextKey::sent_of,
                    {format_size(snapshot.done_bytes), format_size(snapshot.total_bytes)});
        if (snapshot.failed_count > 0) {
            line += " \u00b7 ";
            line += trf(lang, TextKey::files_failed, {digits(snapshot.failed_count)});
        }
        view.status = qstr(line);
    }
    view.detail = detail_line(snapshot, speed, lang);

    // With no bytes in total the progress keeps its default of 0, which avoids dividing by zero.
    if (snapshot.total_bytes > 0) {
        view.progress = static_cast<float>(static_cast<double>(snapshot.done_bytes) /
                                           static_cast<double>(snapshot.total_bytes));
    }
    view.paused = snapshot.paused;
    // A paused queue counts as active even with nothing queued or uploading.
    view.active = snapshot.queued_count + snapshot.uploading_count > 0 || snapshot.paused;
    view.has_failed = snapshot.failed_count > 0;
    // apply_queue_view looks at this flag first and, on the signed-in page, ends the session
    // without showing the rest of the view.
    view.signed_out = snapshot.signed_out;
    if (!snapshot.save_error.empty())
        view.save_notice = qstr(queue_save_failed_text(snapshot.save_error, lang));
    return view;
}

}  // namespace lro
