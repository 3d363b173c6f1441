// The written form is the one append_queue_record gives: "[", records separated by ",", "]", then
// white space only; each record with its keys in the writer's order, texts without escapes or control
// bytes, numbers without sign, fraction, exponent or leading zero. Read by hand, it costs little more
// than a look at each byte; the general parser spends most of a long queue's opening on its lexer.
//
// The moment the text departs from that form, the rest of it goes to the general reader behind a
// beginning that puts it where the departure is: "[" when no record was read yet, "[" and a stand-in
// record (whose item is dropped) once some were, "[]" after the list's end. The records read already
// are valid to that reader too and nothing in a list's next record depends on them, so what it accepts
// and the items it gives are those it would give reading the whole text itself.

#include "lro/queue/written_queue_reader.h"
#include "lro/util/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "lro/queue/queue_file_reader.h"
#include "lro/upload/item.h"
#include "lro/util/api_error.h"

namespace lro {

namespace {

// A record not ended within this many bytes goes to the general reader, which streams it: at most
// about one record and one piece are held.
constexpr std::size_t kMaxRecordBytes = 1024 * 1024;
// The most a cut record waits for before it is read again: a piece of a file.
constexpr std::size_t kGrowthBytes = 64 * 1024;

// A record of the general reader's liking, standing for those already read; its item is dropped.
constexpr std::string_view kStandInRecord =
    R"({"id":0,"path":"","name":"","size":0,"event":"","status":"queued","sent":0})";

constexpr std::string_view kWhiteSpace = " \t\n\r";

// One record of the written form, read from the text in [at, end).
class RecordScan {
  public:
    RecordScan(const char* at, const char* end) : at_(at), end_(end) {}

    // Where the record's text ended, once read.
    const char* at() const { return at_; }
    // Whether the record could not be read only because the text ended: more text may complete it.
    bool cut() const { return cut_; }

    bool record(Item& item) {
        item = Item{};
        std::string_view word;
        if (!(literal(R"({"id":)") && number(item.id) && item.id <= kMaxStoredItemId &&
              literal(R"(,"path":)") && text(item.path) && literal(R"(,"name":)") && text(item.name) &&
              literal(R"(,"size":)") && number(item.size) && literal(R"(,"event":)") && text(item.event) &&
              literal(R"(,"status":)") && text(word)))
            return false;
        const auto status = item_status_from_word(word);
        if (!status) return false;
        item.status = *status;
        if (!(literal(R"(,"sent":)") && number(item.sent) && literal(R"(,"error":)") && error(item.error) &&
              literal(R"(,"final_name":)") && optional_text(item.final_name) && literal(R"(,"url":)") &&
              optional_text(item.url)))
            return false;
        // The kind is written only beside an error.
        if (item.error && at_ != end_ && *at_ == ',') {
            if (!(literal(R"(,"error_kind":)") && text(word))) return false;
            item.error_kind = item_error_kind_from_word(word);
            if (!item.error_kind) return false;
        }
        return literal("}");
    }

  private:
    const char* at_;
    const char* end_;
    bool cut_ = false;

    bool ran_out() {
        cut_ = true;
        return false;
    }

    bool literal(std::string_view s) {
        const auto n = std::min(static_cast<std::size_t>(end_ - at_), s.size());
        if (std::memcmp(at_, s.data(), n) != 0) return false;
        if (n < s.size()) return ran_out();
        at_ += n;
        return true;
    }

    bool number(std::uint64_t& value) {
        if (at_ == end_) return ran_out();
        if (*at_ == '0') {
            // A digit after it is no longer the written form; the next literal sees to that.
            value = 0;
            ++at_;
            return true;
        }
        if (*at_ < '1' || *at_ > '9') return false;
        std::uint64_t v = 0;
        const char* p = at_;
        for (; p != end_ && *p >= '0' && *p <= '9'; ++p) {
            const auto digit = static_cast<std::uint64_t>(*p - '0');
            if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
            v = v * 10 + digit;
        }
        if (p == end_) return ran_out();
        value = v;
        at_ = p;
        return true;
    }

    bool text(std::string_view& out) {
        if (at_ == end_) return ran_out();
        if (*at_ != '"') return false;
        const char* p = at_ + 1;
        bool beyond_ascii = false;
        for (; p != end_; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') break;
            // An escape or a control byte (not valid JSON unescaped) is for the general reader.
            if (c == '\\' || c < 0x20) return false;
            beyond_ascii |= c >= 0x80;
        }
        if (p == end_) return ran_out();
        out = std::string_view(at_ + 1, static_cast<std::size_t>(p - at_ - 1));
        if (beyond_ascii && !is_valid_utf8(out)) return false;
        at_ = p + 1;
        return true;
    }

    bool text(std::string& to) {
        std::string_view v;
        if (!text(v)) return false;
        to.assign(v);
        return true;
    }

    bool optional_text(std::optional<std::string>& to) {
        if (at_ == end_) return ran_out();
        if (*at_ == 'n') return literal("null");
        return text(to.emplace());
    }

    bool error(std::optional<std::string>& to) {
        if (at_ == end_) return ran_out();
        if (*at_ == 'n') return literal("null");
        std::string_view v;
        if (!text(v)) return false;
        // Files written before error texts were bounded may hold megabytes of one.
        to = item_error_text(v);
        return true;
    }
};

class WrittenQueueReader {
  public:
    WrittenQueueReader(const TextPieces& source, const ItemSink& take) : source_(source), take_(take) {}

    bool read() {
        window_ = pull();
        if (window_.empty() || window_[0] != '[') return hand_over({}, false);
        mark_ = 1;
        for (;;) {
            switch (step()) {
                case Step::record:
                    take_(item_);
                    ++records_;
                    break;
                case Step::list_end:
                    return rest_is_white_space();
                case Step::cut:
                    if (!more()) return hand_over_in_list();
                    break;
                case Step::departs:
                    return hand_over_in_list();
            }
        }
    }

  private:
    enum class Step { record, list_end, cut, departs };

    const TextPieces& source_;
    const ItemSink& take_;
    bool source_ended_ = false;
    // The text at hand: a piece of the source, or carry_ when a record crossed into the next piece.
    std::string_view window_;
    bool window_in_carry_ = false;
    std::string carry_;
    std::size_t mark_ = 0;  // in window_, the start of what is not read yet
    std::size_t records_ = 0;
    Item item_;

    std::string_view pull() {
        if (source_ended_) return {};
        const std::string_view piece = source_();
        source_ended_ = piece.empty();
        return piece;
    }

    // The window from the mark on with more text after it; false at the text's end, or when a record
    // has grown too long to hold.
    bool more() {
        const std::size_t kept = window_.size() - mark_;
        if (kept > kMaxRecordBytes) return false;
        if (kept == 0) {
            mark_ = 0;
            window_ = pull();
            window_in_carry_ = false;
            return !window_.empty();
        }
        // Kept before more is asked for: the source may reuse the last piece's memory.
        if (window_in_carry_)
            carry_.erase(0, mark_);
        else
            carry_.assign(window_.substr(mark_));
        mark_ = 0;
        window_ = carry_;
        window_in_carry_ = true;
        // The record is read again from its start: at least as much text again as it has (up to a
        // piece of a file) comes first, so small pieces do not make a long record cost the square of
        // its length.
        const std::size_t wanted = kept + std::min(kept, kGrowthBytes);
        while (carry_.size() < wanted) {
            const std::string_view piece = pull();
            if (piece.empty()) break;
            carry_.append(piece);
        }
        window_ = carry_;
        return carry_.size() > kept;
    }

    // At the mark: the list's end, or the next record (after its comma).
    Step step() {
        const char* begin = window_.data();
        const char* at = begin + mark_;
        const char* end = begin + window_.size();
        if (at == end) return Step::cut;
        if (*at == ']') {
            ++mark_;
            return Step::list_end;
        }
        if (records_ > 0) {
            if (*at != ',') return Step::departs;
            ++at;
        }
        RecordScan scan(at, end);
        if (!scan.record(item_)) return scan.cut() ? Step::cut : Step::departs;
        mark_ = static_cast<std::size_t>(scan.at() - begin);
        return Step::record;
    }

    bool rest_is_white_space() {
        for (;;) {
            if (window_.find_first_not_of(kWhiteSpace, mark_) != std::string_view::npos)
                return hand_over("[]", false);
            mark_ = window_.size();
            if (!more()) return true;
        }
    }

    bool hand_over_in_list() {
        if (records_ == 0) return hand_over("[", false);
        return hand_over("[" + std::string(kStandInRecord), true);
    }

    // The general reader goes on from the mark, behind the beginning given.
    bool hand_over(const std::string& beginning, bool stand_in) {
        const std::string_view rest = window_.substr(mark_);
        const TextPieces from_source = [this] { return pull(); };
        if (beginning.empty()) return parse_queue_general(rest, from_source, take_);
        bool rest_given = rest.empty();
        const TextPieces after = [&]() -> std::string_view {
            if (rest_given) return pull();
            rest_given = true;
            return rest;
        };
        if (!stand_in) return parse_queue_general(beginning, after, take_);
        bool stand_in_seen = false;
        const ItemSink take_after_stand_in = [&](Item& item) {
            if (stand_in_seen) take_(item);
            stand_in_seen = true;
        };
        return parse_queue_general(beginning, after, take_after_stand_in);
    }
};

}  // namespace

bool read_written_queue(const TextPieces& next_piece, const ItemSink& take) {
    return WrittenQueueReader(next_piece, take).read();
}

}  // namespace lro
