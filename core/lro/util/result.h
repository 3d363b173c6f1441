#pragma once
// A value or an ApiError: how every service call and upload reports its outcome.

#include <utility>
#include <variant>

#include "lro/util/api_error.h"

namespace lro {

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(ApiError error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const ApiError& error() const { return std::get<1>(v_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

  private:
    std::variant<T, ApiError> v_;
};

// Success without a value.
struct Done {
    bool operator==(const Done&) const = default;
};
using Status = Result<Done>;
inline Status ok_status() {
    return Done{};
}

}  // namespace lro
