// The general reader of the queue file: its text read straight into items, as nlohmann's parser walks it.
// A tree of the whole file first would cost many times the file's size in small allocations, for a
// queue that can hold a hundred thousand items. The rules are those of every strict read (strict_json.h):
// one value followed by white space only, no byte order mark, nesting at most 128 levels, a key given
// twice in any object is an error, and records skip keys they do not know, whatever their value.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lro/queue/queue_file.h"
#include "lro/queue/queue_file_reader.h"
#include "lro/queue/written_queue_reader.h"
#include "lro/upload/item.h"

namespace lro {

namespace {

using nlohmann::json;

enum Field : unsigned {
    kId,
    kPath,
    kName,
    kSize,
    kEvent,
    kStatus,
    kSent,
    kError,
    kFinalName,
    kUrl,
    kErrorKind
};
constexpr unsigned kFieldCount = kErrorKind + 1;
// The array form of a record holds the ten fields before error_kind, in this order.
constexpr unsigned kArrayFields = kUrl + 1;
constexpr unsigned kSkip = kFieldCount;  // a key the record does not know
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "id", "path", "name", "size", "event", "status", "sent", "error", "final_name", "url", "error_kind"};
constexpr std::size_t kMaxDepth = 128;
// Bytes of the shortest record the queue writes, its ten keys with empty texts and null optionals.
constexpr std::size_t kShortestRecord = 100;

// Builds the items as the parser reports the file's values; any value out of place ends the parse.
class QueueSax {
  public:
    explicit QueueSax(const ItemSink& take) : take_(take) {}

    bool null() {
        switch (target()) {
            case Target::skip:
                return true;
            case Target::tag_value:
                tag_value_seen_ = true;
                return true;
            case Target::field:
                // Only the optional fields may be null; they are then none.
                return field_ >= kError;
            case Target::none:
                break;
        }
        return false;
    }
    bool boolean(bool) { return scalar_skipped_only(); }
    bool number_integer(json::number_integer_t) { return scalar_skipped_only(); }  // negative
    bool number_float(json::number_float_t, const json::string_t&) { return scalar_skipped_only(); }
    bool number_unsigned(json::number_unsigned_t v) {
        const Target t = target();
        if (t == Target::skip) return true;
        if (t != Target::field) return false;
        switch (field_) {
            case kId:
                item_.id = v;
                return true;
            case kSize:
                item_.size = v;
                return true;
            case kSent:
                item_.sent = v;
                return true;
            default:
                return false;
        }
    }
    bool string(json::string_t& v) {
        const Target t = target();
        if (t == Target::skip) return true;
        if (t != Target::field) return false;
        switch (field_) {
            case kPath:
                return keep(item_.path, v);
            case kName:
                return keep(item_.name, v);
            case kEvent:
                return keep(item_.event, v);
            case kStatus:
                return status_word(v);
            case kError:
                // Files written before error texts were bounded may hold megabytes of one.
                item_.error = item_error_text(v);
                return true;
            case kFinalName:
                item_.final_name.emplace();
                return keep(*item_.final_name, v);
            case kUrl:
                item_.url.emplace();
                return keep(*item_.url, v);
            case kErrorKind:
                item_.error_kind = item_error_kind_from_word(v);
                return item_.error_kind.has_value();
            default:
                return false;
        }
    }
    bool binary(json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& k) {
        switch (frames_.back()) {
            case Frame::record_object: {
                unsigned f = 0;
                while (f < kFieldCount && kFieldNames[f] != k) ++f;
                field_ = f;
                if (f == kSkip) return unknown_keys_.back().insert(k).second;
                if (given_[f]) return false;
                given_[f] = true;
                return true;
            }
            case Frame::status_tag:
                // The tagged form of a word, {"done":null}: one key, the word.
                if (tag_key_seen_) return false;
                tag_key_seen_ = true;
                return status_word(k);
            case Frame::skipped_object:
                return unknown_keys_.back().insert(k).second;
            default:
                return false;
        }
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  private:
    enum class Frame : std::uint8_t {
        list,
        record_object,
        record_array,
        status_tag,
        skipped_object,
        skipped_array
    };
    // Where the value the parser reports now belongs.
    enum class Target : std::uint8_t { none, field, skip, tag_value };

    const ItemSink& take_;
    std::vector<Frame> frames_;
    bool seen_list_ = false;
    Item item_;                       // the record being read
    std::bitset<kFieldCount> given_;  // its fields given so far
    unsigned field_ = kSkip;          // the field the next value is for
    unsigned array_next_ = 0;         // the next field of a record given as an array
    bool tag_key_seen_ = false;
    bool tag_value_seen_ = false;
    // The keys of each open object whose keys are not all fields: the unknown ones of a record, those of
    // an object inside an unknown field's value. Duplicates there are errors too.
    std::vector<std::unordered_set<std::string>> unknown_keys_;

    static bool keep(std::string& to, const std::string& from) {
        // A copy sized to the text: the parser's own buffer is reused for the next string.
        to.assign(from);
        return true;
    }

    bool status_word(std::string_view word) {
        const auto s = item_status_from_word(word);
        if (s) item_.status = *s;
        return s.has_value();
    }

    bool scalar_skipped_only() { return target() == Target::skip; }

    Target target() {
        if (frames_.empty()) return Target::none;
        switch (frames_.back()) {
            case Frame::record_object:
                return field_ == kSkip ? Target::skip : Target::field;
            case Frame::record_array:
                if (array_next_ >= kArrayFields) return Target::none;
                field_ = array_next_++;
                given_[field_] = true;
                return Target::field;
            case Frame::status_tag:
                return tag_key_seen_ && !tag_value_seen_ ? Target::tag_value : Target::none;
            case Frame::skipped_object:
            case Frame::skipped_array:
                return Target::skip;
            case Frame::list:
                break;
        }
        return Target::none;
    }

    bool open(bool object) {
        if (frames_.size() >= kMaxDepth) return false;
        if (frames_.empty()) {
            // The file is one list of records, never more than one.
            if (object || seen_list_) return false;
            seen_list_ = true;
            frames_.push_back(Frame::list);
            return true;
        }
        if (frames_.back() == Frame::list) {
            item_ = Item{};
            given_.reset();
            field_ = kSkip;
            array_next_ = 0;
            frames_.push_back(object ? Frame::record_object : Frame::record_array);
            if (object) unknown_keys_.emplace_back();
            return true;
        }
        switch (target()) {
            case Target::skip:
                frames_.push_back(object ? Frame::skipped_object : Frame::skipped_array);
                if (object) unknown_keys_.emplace_back();
                return true;
            case Target::field:
                if (!object || field_ != kStatus) return false;
                tag_key_seen_ = tag_value_seen_ = false;
                frames_.push_back(Frame::status_tag);
                return true;
            case Target::tag_value:
            case Target::none:
                break;
        }
        return false;
    }

    bool close() {
        const Frame done = frames_.back();
        frames_.pop_back();
        switch (done) {
            case Frame::record_object:
                unknown_keys_.pop_back();
                return finish_record();
            case Frame::record_array:
                return finish_record();
            case Frame::status_tag:
                return tag_value_seen_;
            case Frame::skipped_object:
                unknown_keys_.pop_back();
                return true;
            case Frame::skipped_array:
            case Frame::list:
                return true;
        }
        return true;
    }

    bool finish_record() {
        for (unsigned f = kId; f <= kSent; ++f)
            if (!given_[f]) return false;
        if (item_.id > kMaxStoredItemId) return false;
        // Written only beside an error: on its own it means nothing.
        if (!item_.error) item_.error_kind.reset();
        take_(item_);
        return true;
    }
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The characters of a text that comes in pieces, for the parser: the first piece, then each next one.
class PieceIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    PieceIterator() = default;  // the end
    PieceIterator(std::string_view first, const TextPieces& next_piece) : next_piece_(&next_piece) {
        if (first.empty())
            next();
        else
            show(first);
    }
    const char& operator*() const { return *at_; }
    PieceIterator& operator++() {
        if (++at_ == end_) next();
        return *this;
    }
    PieceIterator operator++(int) {
        PieceIterator was = *this;
        ++*this;
        return was;
    }
    bool operator==(const PieceIterator& other) const { return at_ == other.at_; }

  private:
    void next() { show((*next_piece_)()); }
    void show(std::string_view piece) {
        at_ = piece.empty() ? nullptr : piece.data();
        end_ = piece.empty() ? nullptr : piece.data() + piece.size();
    }

    const TextPieces* next_piece_ = nullptr;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
};

}  // namespace

bool parse_queue_general(std::string_view first, const TextPieces& next_piece, const ItemSink& take) {
    // Enough of the beginning to tell a byte order mark, gathered only when the text may start with one.
    std::string head;
    if (first.size() < kByteOrderMark.size() && (first.empty() || first[0] == kByteOrderMark[0])) {
        head = std::string(first);
        while (head.size() < kByteOrderMark.size() && (head.empty() || head[0] == kByteOrderMark[0])) {
            const std::string_view piece = next_piece();
            if (piece.empty()) break;
            head.append(piece);
        }
        first = head;
    }
    // The parser would skip a byte order mark; a file that starts with one is not JSON here.
    if (first.starts_with(kByteOrderMark)) return false;
    QueueSax sax(take);
    return json::sax_parse(PieceIterator(first, next_piece), PieceIterator(), &sax,
                           json::input_format_t::json, true);
}

bool parse_queue_pieces_general(const TextPieces& next_piece, const ItemSink& take) {
    return parse_queue_general({}, next_piece, take);
}

// The file as this program writes it is read at memory speed (written_queue_reader.h); anything else
// goes on to the general reader, which decides.
bool parse_queue_each(std::string_view content, const ItemSink& take) {
    bool given = false;
    return read_written_queue(
        [&]() -> std::string_view {
            if (given) return {};
            given = true;
            return content;
        },
        take);
}

bool parse_queue_pieces(const TextPieces& next_piece, const ItemSink& take) {
    return read_written_queue(next_piece, take);
}

std::optional<std::vector<Item>> parse_queue(std::string_view content) {
    std::vector<Item> items;
    // No record of the file's own writing is shorter; room that is never filled is never touched either.
    items.reserve(content.size() / kShortestRecord);
    if (!parse_queue_each(content, [&items](Item& item) { items.push_back(std::move(item)); }))
        return std::nullopt;
    return items;
}

}  // namespace lro
