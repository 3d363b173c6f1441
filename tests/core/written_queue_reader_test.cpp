// The queue file as this program writes it is read by a reader of its own, and the rest of any other
// text by the general reader from where the text departs from that form. Whatever the text and however
// it comes in pieces, the two together accept what the general reader alone accepts and give the same
// items.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lro/queue/queue_file.h"
#include "lro/queue/queue_file_reader.h"
#include "lro/upload/item.h"

namespace lro {
namespace {

constexpr std::size_t kFilePiece = 64 * 1024;  // the largest piece a file is read in
constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

// A text handed out in pieces as a file is: each piece in the same buffer, written over by the next,
// so a piece kept beyond its turn reads wrong bytes. next_size gives each piece's size.
class Pieces {
  public:
    // The text is only viewed and must outlive this object. The buffer is never larger than the
    // text, so an empty text has an empty buffer and ends at the first call.
    Pieces(std::string_view text, std::function<std::size_t()> next_size)
        : text_(text), next_size_(std::move(next_size)), buffer_(std::min(text.size(), kFilePiece)) {}

    // The view returned holds only until the next call, which writes over the same buffer. An
    // empty view means the end of the text.
    std::string_view next() {
        // A size asked for is cut to what is left and to the buffer: ten bytes in pieces of 7 come
        // as 7, 3 and then nothing. next_size_ must give at least 1, since a zero would pass for
        // the end of the text.
        const std::size_t n = std::min({next_size_(), text_.size() - at_, buffer_.size()});
        if (n == 0) return {};
        std::memcpy(buffer_.data(), text_.data() + at_, n);
        at_ += n;
        return {buffer_.data(), n};
    }

  private:
    std::string_view text_;
    std::function<std::size_t()> next_size_;
    std::vector<char> buffer_;
    std::size_t at_ = 0;
};

struct Outcome {
    bool accepted = false;
    std::vector<Item> items;  // only when accepted
};

// The text with the first from in it replaced by to.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // The text must contain from: find would otherwise give npos and replace would throw. Only the
    // first match changes, so replacing 2048 in a plain record alters its size and leaves sent,
    // which is written later, as it was.
    text.replace(text.find(from), from.size(), to);
    return text;
}

using PiecesReader = bool (*)(const TextPieces&, const ItemSink&);

// Feeds one text to one reader and gathers what it hands to the sink. Both readers go through
// here, so their outcomes can be compared directly.
Outcome read_with(PiecesReader reader, std::string_view text, std::function<std::size_t()> next_size) {
    Pieces pieces(text, std::move(next_size));
    Outcome out;
    out.accepted =
        reader([&] { return pieces.next(); }, [&](Item& item) { out.items.push_back(std::move(item)); });
    // A reader may hand over good records before it meets the fault that refuses the text. Those
    // are dropped, so two refusals compare equal however far each reader came.
    if (!out.accepted) out.items.clear();
    return out;
}

std::function<std::size_t()> fixed_pieces(std::size_t n) {
    return [n] { return n; };
}

// Makes a text fit for a failure message: at most its first 400 bytes, with a line feed shown as
// <0a> and the bytes of letters beyond ASCII in hex too.
std::string shown(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 400)) {
        // Without the step through unsigned char a byte above 0x7f could be negative, print as
        // eight hex digits and no longer fit in hex.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02x>", b);
            out += hex;
        }
    }
    if (text.size() > 400) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

// --- generated files ----------------------------------------------------------------------------

class Generator {
  public:
    // Items, changes and the choice of piece sizes are all drawn from this one engine, so a seed
    // stands for a whole case. Adding, removing or reordering a draw changes what every seed
    // produces.
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // Gives 0 to n - 1. n must not be 0, since n - 1 would then wrap round to the largest size.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool one_in(std::size_t n) { return below(n) == 0; }

    std::vector<Item> items(std::size_t count) {
        // Most files hold no text that is written escaped, so the form holds to their end.
        escapes_ = one_in(6);
        std::vector<Item> out(count);
        for (Item& item : out) {
            item.id = id();
            item.path = text();
            item.name = text();
            item.size = number();
            item.event = text();
            item.status = static_cast<ItemStatus>(below(5));
            item.sent = number();
            // One error in twenty is longer than kMaxItemErrorBytes, so texts beyond that limit
            // are met as well.
            if (one_in(3)) item.error = one_in(20) ? std::string(kMaxItemErrorBytes + 500, 'e') : text();
            // A kind is set only beside an error, because a record that has a kind without an
            // error is read back without the kind.
            if (item.error && !one_in(3))
                item.error_kind = one_in(2) ? ItemErrorKind::network : ItemErrorKind::other;
            if (one_in(2)) item.final_name = text();
            if (one_in(3)) item.url = text();
        }
        return out;
    }

    // One or two changes of the kinds that take a text out of the written form, or none.
    std::string mutated(std::string text) {
        // A quarter of the texts stay as written. A change can also come to nothing, when the
        // characters it looks for are absent or the byte drawn equals the one it replaces.
        if (one_in(4)) return text;
        for (std::size_t n = 1 + below(2); n > 0; --n) mutate(text);
        return text;
    }

  private:
    std::mt19937 rng_;
    bool escapes_ = false;

    std::uint64_t id() {
        switch (below(6)) {
            case 0:
                return 0;
            case 1:
                return kMaxStoredItemId;
            case 2:
                // Not given out by any queue: the whole file is refused.
                return one_in(10) ? kMaxStoredItemId + 1 : 1;
            default:
                // The case above goes beyond the highest id in one of sixty draws, which touches
                // about one file in eight when it has eight items. Its usual answer is 1, so ids
                // also repeat within a file.
                return 1 + below(100'000);
        }
    }

    // Half of the draws are the ends of the 64-bit range: 0, the highest value and the one below
    // it. The rest are either spread over the whole range or below ten million, so the count of
    // digits varies too.
    std::uint64_t number() {
        switch (below(6)) {
            case 0:
                return 0;
            case 1:
                return kTop;
            case 2:
                return kTop - 1;
            case 3:
                return std::uniform_int_distribution<std::uint64_t>()(rng_);
            default:
                return below(10'000'000);
        }
    }

    std::string text() {
        // Texts that read like the file's structure, letters beyond ASCII, a DEL.
        static constexpr std::string_view kPlain[] = {"a",
                                                      "DSC_0001.jpg",
                                                      "/home/ann/Pictures/",
                                                      "spring-run",
                                                      " ",
                                                      "Đà Lạt",
                                                      "ảnh cưới",
                                                      "📷",
                                                      "é",
                                                      "}",
                                                      "]",
                                                      ",",
                                                      ":",
                                                      "null",
                                                      "{id:1}",
                                                      "\x7f"};
        // Written escaped: the file then leaves the written form.
        static constexpr std::string_view kEscaped[] = {"\"", "\\",   "\n",
                                                        "\t", "\x01", std::string_view("\0", 1)};
        // Joins up to five fragments, and none gives an empty text. Only in a file for which
        // items() has set escapes_ is a fragment taken from kEscaped, about one in ten.
        std::string out;
        for (std::size_t n = below(6); n > 0; --n) {
            if (escapes_ && one_in(10))
                out += kEscaped[below(std::size(kEscaped))];
            else
                out += kPlain[below(std::size(kPlain))];
        }
        return out;
    }

    // Anywhere, or (as often) beside a character of the list's or a record's structure.
    std::size_t somewhere(const std::string& text) {
        // The end of the text counts as a place, hence the + 1. Near a mark the answer is just
        // before or just after it, so it never passes the end and can go straight to insert.
        const std::size_t p = below(text.size() + 1);
        if (one_in(2)) return p;
        const std::size_t mark = text.find_first_of("[]{},:\"", p);
        if (mark == std::string::npos) return p;
        return mark + below(2);
    }

    // Where after a random occurrence of what, or npos.
    std::size_t after_one_of(const std::string& text, std::string_view what) {
        // Collects the position behind every match and draws one of them evenly. A match inside a
        // name or path counts as well, since the search knows nothing of the JSON around it.
        std::vector<std::size_t> at;
        for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            at.push_back(p + what.size());
        return at.empty() ? std::string::npos : at[below(at.size())];
    }

    void insert_after(std::string& text, std::string_view what, std::string_view insert) {
        // A text without the anchor stays as it is: an empty list, for example, has no brace to
        // insert after.
        const std::size_t p = after_one_of(text, what);
        if (p != std::string::npos) text.insert(p, insert);
    }

    void mutate(std::string& text) {
        static constexpr std::string_view kTokens[] = {"\\",
                                                       "\"",
                                                       " ",
                                                       ",",
                                                       "]",
                                                       "[",
                                                       "{",
                                                       "}",
                                                       ":",
                                                       "\x01",
                                                       "\xFF",
                                                       "\xC3",
                                                       "\xED\xA0\x80",
                                                       "\xF4\x90\x80\x80",
                                                       "-",
                                                       ".5",
                                                       "e3",
                                                       "0",
                                                       "n",
                                                       "null",
                                                       "\t",
                                                       "\r\n"};
        static constexpr std::string_view kNumberStarts[] = {
            "-", "0", "00", "+", "12345678901234567890", "99999999999999999999", "184467440737095516"};
        static constexpr std::string_view kNumberEnds[] = {".5", "e3", "E+1", ".0", "0"};
        static constexpr std::string_view kKeys[] = {"\"sent\":0,", "\"id\":1,", "\"note\":1,",
                                                     "\"error_kind\":\"other\",", "\"x\":{\"a\":1,\"a\":2},"};
        switch (below(12)) {
            case 0:
                // The text can be empty here when an earlier change cut it to nothing, and
                // below(0) is not allowed.
                if (!text.empty()) text[below(text.size())] = static_cast<char>(below(256));
                break;
            case 1:
                text.insert(somewhere(text), kTokens[below(std::size(kTokens))]);
                break;
            case 2:
                // Cuts the text at any length from nothing to the whole, so it can end inside a
                // key, a number, a letter of several bytes or right after a record.
                text.resize(below(text.size() + 1));
                break;
            case 3:
                // A key given twice, one the records do not know, one out of its place: first or last.
                if (one_in(2)) {
                    insert_after(text, "{", kKeys[below(std::size(kKeys))]);
                } else {
                    const std::string_view key = kKeys[below(std::size(kKeys))];
                    // The keys end in a comma, which suits the first place in a record. For a
                    // place behind a value the comma moves to the front: null becomes
                    // null,"sent":0.
                    insert_after(text, "null", "," + std::string(key.substr(0, key.size() - 1)));
                }
                break;
            case 4:
                move_id_to_the_end(text);
                break;
            case 5: {
                static constexpr std::string_view kNumberKeys[] = {"\"id\":", "\"size\":", "\"sent\":"};
                // The start is put before the digits already there: 0 makes 2048 into 02048. The
                // 18-digit start reaches the edge of 64 bits with two digits more: followed by 15
                // it is the highest value, followed by 16 it is one too many.
                insert_after(text, kNumberKeys[below(std::size(kNumberKeys))],
                             kNumberStarts[below(std::size(kNumberStarts))]);
                break;
            }
            case 6:
                // Picks one digit and one of its occurrences, so the ending can fall inside a
                // number as well as behind it: 2048 may become 2048.5 or 2.5048.
                insert_after(text, std::string_view("0123456789").substr(below(10), 1),
                             kNumberEnds[below(std::size(kNumberEnds))]);
                break;
            case 7: {
                static constexpr std::string_view kAfter[] = {"[", ",", ":", "}"};
                // White space behind a structural character is still valid JSON, but the same
                // characters also stand inside texts, where a bare line feed is not allowed.
                insert_after(text, kAfter[below(std::size(kAfter))], one_in(2) ? " " : "\n");
                break;
            }
            case 8: {
                static constexpr std::string_view kEnds[] = {" ",  "\n", "x",
                                                             "[]", ",",  std::string_view("\0", 1)};
                // White space after the list is still accepted, while the other endings make the
                // text one to refuse. The NUL needs its length given, as a literal alone would
                // count as empty.
                text.append(kEnds[below(std::size(kEnds))]);
                break;
            }
            case 9:
                text.insert(0, one_in(2) ? std::string_view("\xEF\xBB\xBF") : std::string_view(" "));
                break;
            case 11: {
                // At the list's ends, where an empty list, the last record and the list's end meet.
                static constexpr std::string_view kInList[] = {",",   " ",     "]",   "[", "{}",
                                                               ",{}", ",null", ",[]", ""};
                const std::size_t at = one_in(2) ? text.rfind(']') : text.find('[');
                if (at == std::string::npos) break;
                // Goes in just behind an opening bracket or just before a closing one: a comma put
                // into [] gives [,] from either side. After an earlier cut the last closing
                // bracket may belong to a text or a nested value instead.
                text.insert(at + (text[at] == '[' ? 1 : 0), kInList[below(std::size(kInList))]);
                break;
            }
            case 10: {
                // Nested values in an unknown key: 126 levels fit inside a record, 127 do not.
                const std::size_t depth = 126 + below(2);
                // The list and the record are two levels themselves, so 126 brackets reach 128
                // levels, which are accepted, and 127 reach 129, which are refused.
                insert_after(text, "{", "\"x\":" + std::string(depth, '[') + std::string(depth, ']') + ",");
                break;
            }
        }
    }

    // {"id":7,"path":... becomes {"path":...,"id":7} in one record.
    void move_id_to_the_end(std::string& text) {
        // Traced on {"id":7,"path":"a"}: start is at the 7 and key at the quote before id. Erasing
        // through the comma leaves {"path":"a"}, and the saved number then goes in before the
        // brace.
        const std::size_t start = after_one_of(text, "{\"id\":");
        if (start == std::string::npos) return;
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) return;
        const std::string number = text.substr(start, comma - start);
        const std::size_t key = start - std::strlen("\"id\":");
        text.erase(key, comma + 1 - key);
        // The first closing brace may stand inside a name or path, in which case the id lands in
        // that text and breaks it. If an earlier change cut the brace off, the id is simply gone.
        // Either result will do, as the two readers are only compared with each other.
        const std::size_t close = text.find('}', key);
        if (close == std::string::npos) return;
        text.insert(close, ",\"id\":" + number);
    }
};

// How a case's text comes: in pieces of one size, or of sizes drawn anew for each piece.
std::function<std::size_t()> piece_sizes(Generator& gen, std::uint32_t seed) {
    static constexpr std::size_t kSizes[] = {1, 2, 3, 7, 64, 4096, kFilePiece};
    if (gen.one_in(3)) {
        // Copies of a std::function share this engine. The second read of a case therefore goes on
        // with the sizes where the first stopped, and the two readers get the same text cut in
        // different places.
        auto rng = std::make_shared<std::mt19937>(seed);
        // The upper bound is either 16, which makes for many cuts inside a record, or the full
        // piece. The lower bound stays at 1 because an empty piece means the end.
        const std::size_t most = gen.one_in(2) ? 16 : kFilePiece;
        return [rng, most] { return std::uniform_int_distribution<std::size_t>(1, most)(*rng); };
    }
    return fixed_pieces(kSizes[gen.below(std::size(kSizes))]);
}

TEST(WrittenQueueReaderTest, AgreesWithTheGeneralReaderOnEveryText) {
    std::size_t accepted = 0;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        Generator gen(seed);
        // Now and then a file of several pieces of 64 KiB.
        const bool long_file = seed % 100 == 0;
        const auto text = serialize_queue(gen.items(long_file ? 500 : gen.below(9)));
        ASSERT_TRUE(text);
        const std::string content = gen.mutated(*text);
        auto sizes = piece_sizes(gen, seed);
        // Replaces whatever piece_sizes chose for the long files. The call above still has to be
        // made before this draw, or the seed would give another case.
        if (long_file) sizes = fixed_pieces(gen.one_in(2) ? kFilePiece : 1000);
        const Outcome general = read_with(&parse_queue_pieces_general, content, sizes);
        const Outcome read = read_with(&parse_queue_pieces, content, sizes);
        // The first difference ends the test. The seed in the message is enough to build the same
        // case again, while the text shown may be shortened.
        ASSERT_EQ(read.accepted, general.accepted) << "seed " << seed << ": " << shown(content);
        ASSERT_EQ(read.items, general.items) << "seed " << seed << ": " << shown(content);
        accepted += general.accepted;
    }
    // The cases reach both ends: many texts accepted, many refused.
    EXPECT_GT(accepted, 1000u);
    // Two readers that refused everything, or accepted everything, would agree on each text and
    // prove little. The bounds rule that out, so a change to the generator or to the number of
    // seeds may need them counted afresh.
    EXPECT_LT(accepted, 2500u);
}

// --- the hand-over, case by case ----------------------------------------------------------------

Item plain_item(std::uint64_t id) {
    // Nothing in these texts needs an escape, so the record keeps to the written form, and two
    // such items differ only in their id. Size and sent are both 2048, which the cases that
    // replace a number by its text rely on.
    Item item;
    item.id = id;
    item.path = "/photos/a.jpg";
    item.name = "a.jpg";
    item.size = 2048;
    item.event = "spring-run";
    item.status = ItemStatus::done;
    item.sent = 2048;
    item.final_name = "a (1).jpg";
    return item;
}

std::string written(const Item& item) {
    std::string out;
    // A failure here is noted but does not leave the function, since the ASSERT macros cannot be
    // used where a value is returned.
    EXPECT_TRUE(append_queue_record(out, item));
    return out;
}

TEST(WrittenQueueReaderTest, LeavesTheFormWhereverTheGeneralReaderDecidesTheSame) {
    const Item a = plain_item(1), b = plain_item(2), c = plain_item(3);
    const std::string ra = written(a), rb = written(b), rc = written(c);
    Item quoted = plain_item(4);
    quoted.name = "say \"cheese\".jpg";
    Item kind_dropped = plain_item(4);
    std::string record_4 = written(kind_dropped);
    // The insertion goes just before the last character, so it relies on a record ending in its
    // closing brace with nothing after it.
    record_4.insert(record_4.size() - 1, R"(,"error_kind":"network")");
    Item long_error = plain_item(4);
    long_error.error = std::string(2 * 1024 * 1024, 'e');
    // Ends in a comma and leaves the list open: each case adds a fourth record and the closing
    // bracket. The three plain records come first, so the items read before the form is left must
    // be kept, once each and in order.
    const std::string three = "[" + ra + "," + rb + "," + rc + ",";
    // The fourth record with something before its end.
    const auto fourth_with = [&](const std::string& more) {
        std::string r = written(plain_item(4));
        r.insert(r.size() - 1, more);
        return three + r + "]";
    };
    // The error of 2 MiB spans many pieces even at 64 KiB each. What is expected back is the text
    // item_error_text makes of it, not the one put in.
    Item cut_error = long_error;
    cut_error.error = item_error_text(*long_error.error);

    const struct {
        const char* what;
        std::string text;
        std::optional<std::vector<Item>> items;  // none: refused
    } cases[] = {
        {"an empty list", "[]", std::vector<Item>{}},
        {"white space in an empty list", "[ ]", std::vector<Item>{}},
        {"white space before the list", " []", std::vector<Item>{}},
        {"white space after the list", "[" + ra + "]\n", std::vector<Item>{a}},
        {"white space between records", "[" + ra + " ,\n" + rb + "]", std::vector<Item>{a, b}},
        {"a comma before the end", "[" + ra + ",]", std::nullopt},
        {"a comma before the end of an empty list", "[,]", std::nullopt},
        {"text after the list", "[" + ra + "] x", std::nullopt},
        {"a second list", "[" + ra + "][]", std::nullopt},
        {"a byte order mark", "\xEF\xBB\xBF[" + ra + "]", std::nullopt},
        {"nothing", "", std::nullopt},
        {"white space only", " \n", std::nullopt},
        {"the list not closed", "[" + ra + "," + rb, std::nullopt},
        {"a record cut short", "[" + ra + "," + rb.substr(0, rb.size() - 4), std::nullopt},
        {"an escape after three records", three + written(quoted) + "]", std::vector<Item>{a, b, c, quoted}},
        {"an unknown key in the second record",
         "[" + ra + "," + rb.substr(0, rb.size() - 1) + R"(,"note":{"a":[1]}})" + "]",
         std::vector<Item>{a, b}},
        {"keys in another order in the second record",
         "[" + ra +
             R"(,{"path":"/photos/a.jpg","id":2,"name":"a.jpg","size":2048,"event":"spring-run",)"
             R"("status":"done","sent":2048,"final_name":"a (1).jpg"}])",
         std::vector<Item>{a, b}},
        {"128 levels of nesting after three records",
         fourth_with(",\"x\":" + std::string(126, '[') + std::string(126, ']')),
         std::vector<Item>{a, b, c, plain_item(4)}},
        {"129 levels of nesting after three records",
         fourth_with(",\"x\":" + std::string(127, '[') + std::string(127, ']')), std::nullopt},
        {"a key given twice after three records", fourth_with(R"(,"sent":0)"), std::nullopt},
        {"an unknown key given twice after three records", fourth_with(R"(,"x":1,"x":1)"), std::nullopt},
        {"an id no queue gives out after three records",
         three + written(plain_item(kMaxStoredItemId + 1)) + "]", std::nullopt},
        {"the highest id a queue gives out", "[" + written(plain_item(kMaxStoredItemId)) + "]",
         std::vector<Item>{plain_item(kMaxStoredItemId)}},
        {"an error kind without an error", three + record_4 + "]", std::vector<Item>{a, b, c, kind_dropped}},
        {"a record of megabytes after three records", three + written(long_error) + "]",
         std::vector<Item>{a, b, c, cut_error}},
        {"a size with a leading zero", "[" + ra + "," + replaced(rb, "2048", "02048") + "]", std::nullopt},
        {"a size beyond 64 bits", "[" + replaced(ra, "2048", "18446744073709551616") + "]", std::nullopt},
        {"a sent of minus zero", "[" + replaced(ra, "\"sent\":2048", "\"sent\":-0") + "]", std::nullopt},
    };
    // Pieces of one byte put a cut between every two bytes, 3 and 7 let the cuts fall at changing
    // places in the records, and the largest gives all but the record of megabytes in a single
    // piece.
    const std::size_t sizes[] = {1, 3, 7, kFilePiece};
    for (const auto& c : cases) {
        for (const std::size_t size : sizes) {
            const Outcome read = read_with(&parse_queue_pieces, c.text, fixed_pieces(size));
            // Acceptance is asserted before the items are compared, so a wrong verdict is reported
            // as such and not as a difference of lists.
            ASSERT_EQ(read.accepted, c.items.has_value()) << c.what << ", pieces of " << size;
            if (c.items) {
                EXPECT_EQ(read.items, *c.items) << c.what << ", pieces of " << size;
            }
        }
        // Read whole, as the journal's texts are.
        const auto whole = parse_queue(c.text);
        // This must stay an ASSERT: the comparison below dereferences whole, which holds a value
        // only when the verdict matched.
        ASSERT_EQ(whole.has_value(), c.items.has_value()) << c.what << ", whole";
        if (c.items) {
            EXPECT_EQ(*whole, *c.items) << c.what << ", whole";
        }
    }
}

}  // namespace
}  // namespace lro
