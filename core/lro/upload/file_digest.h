#pragma once
// SHA-256 of a whole file and the base64 form used in tus metadata.

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

#include "lro/upload/file_hasher.h"
#include "lro/util/result.h"

namespace lro {

// 64 lower-case hex digits of the file's SHA-256, read in 256 KiB pieces; only a regular file is read
// (PhotoFile). A read error gives Local with the system's text; a stop request ends it early with Local
// "cancelled".
Result<std::string> file_sha256_hex(const std::string& path, std::stop_token stop = {});

// Lower-case hexadecimal digits of the bytes.
std::string hex_lower(const unsigned char* bytes, std::size_t size);

// Standard base64 alphabet, padded with "=".
std::string base64_encode(std::string_view bytes);

// The system's text for an errno value ("No such file or directory").
std::string os_error_text(int err);

}  // namespace lro
