// The texts the user reads for the errors the application translates itself.
#include <gtest/gtest.h>

#include "window/toast.h"

namespace lro::test {
namespace {

TEST(ErrorMessage, ANameThatNamesNothingIsToldInTheUsersLanguage) {
    const ApiError error = ApiError::unusable_name("..");
    EXPECT_EQ(error_message(error, kEnglish),
              "The service's name \"..\" cannot be part of a web address, so nothing was sent");
    EXPECT_EQ(error_message(error, kVietnamese),
              "Tên \"..\" do máy chủ đưa ra không thể dùng trong địa chỉ web nên chưa gửi gì");
}

}  // namespace
}  // namespace lro::test
