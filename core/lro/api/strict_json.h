#pragma once
// Strict reading of the service's JSON and of the queue file: one value followed by white space only,
// nesting at most 128 levels, a key given twice is an error; records skip keys they do not know,
// require their required fields, and may also be given as an array of their fields in declared order.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lro::json_in {

// Why a text is not the expected record. Thrown and caught inside the decoders only.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How far a parse checks keys and nesting. The service's records and the queue file take the defaults;
// a file or body with looser rules of its own says which.
struct JsonRules {
    enum class Duplicates {
        Error,            // a key given twice in any object is an error
        ErrorAtTopLevel,  // only in the outermost object; deeper, the last one counts
        LastWins,         // never: the last one counts
    };
    Duplicates duplicates = Duplicates::Error;
    std::size_t max_depth = 128;  // levels of nesting; 0 for no limit
    // When not empty, only these fields of a top-level object are kept, and a container in one of them
    // is kept empty: the rest is checked but not stored, so what is kept stays small whatever the text.
    std::span<const std::string_view> fields = {};
};

// Parses the whole text as one JSON value; throws DecodeError (a duplicate key or deeper nesting than
// the rules allow, a byte order mark, trailing characters other than space, tab, line feed, carriage
// return, invalid JSON).
nlohmann::json parse_json(std::string_view text, JsonRules rules);
// parse_json with the default rules.
nlohmann::json parse_strict(std::string_view text);

// Reads the fields of one record. Throws DecodeError for a value that is neither an object nor an
// array, for an array with more elements than fields, and from the typed getters below.
class RecordReader {
  public:
    // fields: every field of the record in declared order (the array form maps onto them).
    RecordReader(const nlohmann::json& value, std::initializer_list<std::string_view> fields);

    // The field's value; nullptr when missing. JSON null is returned as a null value.
    const nlohmann::json* find(std::string_view field) const;
    // The field's value; throws "missing field `x`" when missing.
    const nlohmann::json& require(std::string_view field) const;
    // The field decoded with decode; none when missing or null.
    template <class Decode>
    auto opt(std::string_view field, Decode decode) const
        -> std::optional<decltype(decode(nlohmann::json{}))> {
        const nlohmann::json* v = find(field);
        if (v == nullptr || v->is_null()) return std::nullopt;
        return decode(*v);
    }

    std::string req_string(std::string_view field) const;
    std::optional<std::string> opt_string(std::string_view field) const;  // missing or null: none
    bool req_bool(std::string_view field) const;
    std::int64_t req_i64(std::string_view field) const;
    std::optional<std::int64_t> opt_i64(std::string_view field) const;
    std::uint64_t req_u64(std::string_view field) const;
    std::optional<double> opt_number(std::string_view field) const;

  private:
    std::vector<std::pair<std::string_view, const nlohmann::json*>> fields_;
};

// Typed conversions of one value, throwing DecodeError on a wrong type.
std::string as_string(const nlohmann::json& v, std::string_view what);
bool as_bool(const nlohmann::json& v, std::string_view what);
std::int64_t as_i64(const nlohmann::json& v, std::string_view what);   // integer, no fraction or exponent
std::uint64_t as_u64(const nlohmann::json& v, std::string_view what);  // integer 0 .. 2^64-1
double as_number(const nlohmann::json& v, std::string_view what);      // any JSON number

// The elements of a JSON array, each decoded with decode; what names the field in the error.
template <class T, class Decode>
std::vector<T> list_of(const nlohmann::json& v, std::string_view what, Decode decode) {
    if (!v.is_array()) {
        throw DecodeError("invalid type " + std::string(v.type_name()) + " for `" + std::string(what) +
                          "`, expected a sequence");
    }
    std::vector<T> out;
    out.reserve(v.size());
    for (const nlohmann::json& e : v) out.push_back(decode(e));
    return out;
}

// Parses a whole body by the rules and decodes it with decode; nullopt when it is not the record.
template <class Decode>
auto decode_body(std::string_view body, Decode decode, JsonRules rules = {})
    -> std::optional<decltype(decode(nlohmann::json{}))> {
    try {
        return decode(parse_json(body, rules));
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

}  // namespace lro::json_in
