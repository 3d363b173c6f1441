#pragma once
// multipart/form-data uploads of image files: reading the file, writing the body, and sending it with
// the bearer token (a new body and boundary for each attempt).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lro/api/api_client.h"
#include "lro/util/result.h"

namespace lro {

// One file of a multipart body.
struct FilePart {
    std::string name;       // the form field: "file", "landscape" or "portrait"
    std::string file_name;  // announced to the service
    std::string bytes;
    std::string mime;  // "image/jpeg", "image/png" or "image/webp"
    bool operator==(const FilePart&) const = default;
};

// One text field of a multipart body.
struct FormField {
    std::string name;
    std::string value;
    bool operator==(const FormField&) const = default;
};

// Four random 64-bit numbers as 16 lower-case hex digits each, joined by "-" (67 characters).
std::string random_boundary();

// The whole body: every file part, then every field, then the closing line.
std::string multipart_body(std::string_view boundary, const std::vector<FilePart>& files,
                           const std::vector<FormField>& fields);

// The type announced for a file name, by its extension in any case: png, webp, else image/jpeg.
std::string image_mime_type(std::string_view file_name);

// The largest cover or watermark file, as for photos: 50 MiB.
inline constexpr std::uint64_t kMaxEventImageBytes = 52428800;

// Reads the whole file into a part named field. Only a regular file is read, and without ever blocking
// (a FIFO, a folder or a device gives not_a_regular_file); one over kMaxEventImageBytes, or growing past
// it while read, gives file_too_large; any other failure is Local with the system's text.
Result<FilePart> read_image_file(std::string field, const std::string& path);

// POSTs the parts to api_url(path) with the bearer, one refresh after a first 401 (shared with other
// requests) and SignedOut after a second. Returns the answer whatever its status.
Result<HttpResponse> send_multipart(const ApiClient& client, const std::string& path,
                                    const std::vector<FilePart>& files, const std::vector<FormField>& fields);

}  // namespace lro
