/*
 * Parses JSON text under a set of rules and reads typed fields out of the result. The parser sends
 * its events to a StrictBuilder, which grows the tree under root, or stores a message in error and
 * returns false to stop the parse; parse_json turns that into a DecodeError. A RecordReader then
 * maps one object or array onto named fields, and its getters pass the values to the as_
 * functions, which check the type before converting. The reader only points into the parsed value,
 * so that value must outlive it.
 */
#include "lro/api/strict_json.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace lro::json_in {

namespace {

using nlohmann::json;

// Builds the value like nlohmann's own DOM parser, but stops at a key given twice and at nesting
// deeper than the rules allow, which the DOM parser silently accepts, and keeps only the fields the
// rules name.
class StrictBuilder {
  public:
    explicit StrictBuilder(JsonRules rules) : rules_(rules) {}

    json root;
    std::string error;

    bool null() { return put(json(nullptr)); }
    bool boolean(bool v) { return put(json(v)); }
    bool number_integer(json::number_integer_t v) {
        // "-0" arrives here as a signed zero; it carries a sign, so it is a float, not an integer.
        if (v == 0) return put(json(-0.0));
        return put(json(v));
    }
    // Integers without a minus sign arrive here, so a stored signed integer is always negative;
    // as_u64 relies on this.
    bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(json(v)); }
    bool string(json::string_t& v) { return put(json(std::move(v))); }
    bool binary(json::binary_t&) {
        error = "unexpected binary value";
        return false;
    }

    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& k) {
        if (skipped_ > 0) return true;
        json& obj = *stack_.back();
        // At the top level the stack holds just the outermost object, hence the size of 1.
        const bool checked =
            rules_.duplicates == JsonRules::Duplicates::Error ||
            (rules_.duplicates == JsonRules::Duplicates::ErrorAtTopLevel && stack_.size() == 1);
        // With named fields only the top-level object is open here, and it holds only those fields.
        if (checked && (rules_.fields.empty() ? obj.contains(k) : !seen_.insert(k).second)) {
            error = "duplicate field `" + k + "`";
            return false;
        }
        // The key has already gone through the duplicate check, so a repeated field is noticed
        // even when it is not kept.
        if (!rules_.fields.empty() &&
            std::find(rules_.fields.begin(), rules_.fields.end(), k) == rules_.fields.end()) {
            skip_next_ = true;
            return true;
        }
        // Creates the entry as null, or finds the earlier one when duplicates are allowed; the
        // value that follows overwrites it, which is how the last one counts.
        slot_ = &obj[k];
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error = e.what();
        return false;
    }

  private:
    const JsonRules rules_;
    // The kept containers that are open, outermost first. The pointers stay valid because a
    // container gets no new element while one of its children is still open.
    std::vector<json*> stack_;
    // Where the value after the latest key goes; set by key() and used by place() when the
    // innermost open container is an object.
    json* slot_ = nullptr;
    std::size_t skipped_ = 0;                  // containers open inside a value that is not kept
    bool skip_next_ = false;                   // the next value belongs to a field that is not kept
    std::set<std::string, std::less<>> seen_;  // the top-level keys, with named fields

    // Places a value where the parser is and returns where it now lives.
    json* place(json v) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        *slot_ = std::move(v);
        return slot_;
    }
    // True when the value starting now is not kept.
    bool skipping() {
        // Inside an unkept container everything is dropped. Otherwise the flag is used up here, so
        // it covers exactly one value, be it a scalar or a whole container.
        if (skipped_ > 0) return true;
        const bool skip = skip_next_;
        skip_next_ = false;
        return skip;
    }
    bool put(json v) {
        if (!skipping()) place(std::move(v));
        return true;
    }
    bool open(json container) {
        // Unkept containers count as levels too, so skipping a field does not get round the limit.
        // With a limit of 128, the 128th nested container opens and the 129th fails.
        if (rules_.max_depth != 0 && stack_.size() + skipped_ >= rules_.max_depth) {
            error = "recursion limit exceeded";
            return false;
        }
        if (skipping()) {
            ++skipped_;
            return true;
        }
        // Must be worked out before the container is moved from and before the stack grows. With
        // the one field "a", {"a":[1,2],"b":{"c":3}} becomes {"a":[]}: the array is placed but its
        // elements are dropped, and "b" is never placed.
        const bool keep_open = rules_.fields.empty() || (stack_.empty() && container.is_object());
        json* at = place(std::move(container));
        if (keep_open) {
            stack_.push_back(at);
        } else {
            skipped_ = 1;  // kept, but empty
        }
        return true;
    }
    bool close() {
        // Unkept levels are always the innermost ones, so they close first; a container that was
        // kept empty is counted there and was never pushed on the stack.
        if (skipped_ > 0) {
            --skipped_;
        } else {
            stack_.pop_back();
        }
        return true;
    }
};

[[noreturn]] void fail(std::string what) {
    throw DecodeError(std::move(what));
}

[[noreturn]] void wrong_type(const json& v, std::string_view what, std::string_view expected) {
    fail("invalid type " + std::string(v.type_name()) + " for `" + std::string(what) + "`, expected " +
         std::string(expected));
}

}  // namespace

json parse_json(std::string_view text, JsonRules rules) {
    // The parser would skip a byte order mark; a body that starts with one is not JSON here.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") fail("expected value");
    StrictBuilder builder(rules);
    // The last argument makes the parser demand the end of the text after the value, so trailing
    // characters fail.
    if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true)) {
        fail(builder.error.empty() ? std::string("invalid JSON") : builder.error);
    }
    // A member is not moved implicitly on return; without the move the whole tree would be copied.
    return std::move(builder.root);
}

json parse_strict(std::string_view text) {
    return parse_json(text, JsonRules{});
}

// Stores views of the names and pointers into value, copying neither, so both must outlive the
// reader. Keys of an object that are not in fields are ignored.
RecordReader::RecordReader(const json& value, std::initializer_list<std::string_view> fields) {
    fields_.reserve(fields.size());
    if (value.is_object()) {
        for (std::string_view f : fields) {
            auto it = value.find(std::string(f));
            fields_.emplace_back(f, it == value.end() ? nullptr : &*it);
        }
    } else if (value.is_array()) {
        if (value.size() > fields.size()) {
            fail("invalid length " + std::to_string(value.size()) + ", expected at most " +
                 std::to_string(fields.size()) + " elements");
        }
        std::size_t i = 0;
        for (std::string_view f : fields) {
            // A short array leaves its last fields missing: two elements for four fields fill the
            // first two, and the others get nullptr.
            fields_.emplace_back(f, i < value.size() ? &value[i] : nullptr);
            ++i;
        }
    } else {
        fail("invalid type " + std::string(value.type_name()) + ", expected a record");
    }
}

const json* RecordReader::find(std::string_view field) const {
    for (const auto& [name, value] : fields_) {
        if (name == field) return value;
    }
    // Reached only for a name that was not given to the constructor; a listed field that is absent
    // returns its stored nullptr above.
    return nullptr;
}

const json& RecordReader::require(std::string_view field) const {
    const json* v = find(field);
    if (v == nullptr) fail("missing field `" + std::string(field) + "`");
    return *v;
}

std::string RecordReader::req_string(std::string_view field) const {
    return as_string(require(field), field);
}

std::optional<std::string> RecordReader::opt_string(std::string_view field) const {
    return opt(field, [field](const json& v) { return as_string(v, field); });
}

bool RecordReader::req_bool(std::string_view field) const {
    return as_bool(require(field), field);
}

std::int64_t RecordReader::req_i64(std::string_view field) const {
    return as_i64(require(field), field);
}

std::optional<std::int64_t> RecordReader::opt_i64(std::string_view field) const {
    return opt(field, [field](const json& v) { return as_i64(v, field); });
}

std::uint64_t RecordReader::req_u64(std::string_view field) const {
    return as_u64(require(field), field);
}

std::optional<double> RecordReader::opt_number(std::string_view field) const {
    return opt(field, [field](const json& v) { return as_number(v, field); });
}

std::string as_string(const json& v, std::string_view what) {
    if (!v.is_string()) wrong_type(v, what, "a string");
    return v.get<std::string>();
}

bool as_bool(const json& v, std::string_view what) {
    if (!v.is_boolean()) wrong_type(v, what, "a boolean");
    return v.get<bool>();
}

std::int64_t as_i64(const json& v, std::string_view what) {
    // Tested first because is_number_integer is also true for unsigned values. 9223372036854775807
    // passes, and one more is refused instead of wrapping to a negative number.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail("invalid value " + std::to_string(u) + " for `" + std::string(what) + "`, expected i64");
        }
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    // Floats end here whatever their value, so 1.0 and 1e3 are refused, as is -0, which the
    // builder stores as a float.
    wrong_type(v, what, "an integer");
}

std::uint64_t as_u64(const json& v, std::string_view what) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    // Only negative integers are left at this point, so -5 is reported as an invalid value, while
    // a float or a string is reported as a wrong type.
    if (v.is_number_integer()) {
        fail("invalid value " + std::to_string(v.get<std::int64_t>()) + " for `" + std::string(what) +
             "`, expected u64");
    }
    wrong_type(v, what, "an unsigned integer");
}

double as_number(const json& v, std::string_view what) {
    if (!v.is_number()) wrong_type(v, what, "a number");
    // Integers are converted as well; above 2^53 the result may be rounded.
    return v.get<double>();
}

}  // namespace lro::json_in
