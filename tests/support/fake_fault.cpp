/*
 * Builds ready-made faults, each starting from the defaults and setting only the fields it needs,
 * so the rest of the request is handled as usual.
 */
#include "fake_fault.h"

#include <nlohmann/json.hpp>

namespace lro::test {

Fault Fault::answer(int status, std::string body, HeaderPairs headers) {
    Fault f;
    f.status = status;
    f.body = std::move(body);
    f.headers = std::move(headers);
    return f;
}

Fault Fault::error(int status, const std::string& detail) {
    return answer(status, nlohmann::json{{"detail", detail}}.dump(), {{"Content-Type", "application/json"}});
}

Fault Fault::delayed(std::chrono::milliseconds delay) {
    Fault f;
    f.delay = delay;
    return f;
}

Fault Fault::cut_after_bytes(std::size_t bytes) {
    // Zero still counts as a cut, because the optional then holds a value.
    Fault f;
    f.cut_after = bytes;
    return f;
}

Fault Fault::without_header(std::string name) {
    // drop returns a reference to the temporary, which is copied into the result before it dies.
    return Fault{}.drop(std::move(name));
}

Fault Fault::with_header(std::string name, std::string value) {
    return Fault{}.set(std::move(name), std::move(value));
}

Fault Fault::losing_data_after(std::uint64_t offset) {
    Fault f;
    f.keep_first = offset;
    return f;
}

}  // namespace lro::test
