#include "lro/events/multipart.h"
#include "lro/util/utf8.h"

#include <openssl/rand.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <unistd.h>

#include "lro/upload/photo_file.h"
#include "lro/util/api_error.h"

namespace lro {

namespace {

void append_hex64(std::string& out, std::uint64_t v) {
    static const char* hex = "0123456789abcdef";
    for (int shift = 60; shift >= 0; shift -= 4) out.push_back(hex[(v >> shift) & 15]);
}

// CR, LF and the double quote encoded as form-data encodes them ("%0D", "%0A", "%22"), so the name can
// neither end its quotes nor its header line; a backslash is doubled, so none can escape the closing quote.
std::string quoted_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('"');
    for (char c : name) {
        if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else if (c == '"')
            out += "%22";
        else if (c == '\\')
            out += "\\\\";
        else
            out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string system_error_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

}  // namespace

std::string random_boundary() {
    std::uint64_t words[4];
    if (RAND_bytes(reinterpret_cast<unsigned char*>(words), sizeof words) != 1) {
        // OpenSSL's generator failing is next to impossible; the kernel's source still gives a boundary
        // that no file is likely to contain.
        std::random_device device;
        for (auto& w : words) w = (static_cast<std::uint64_t>(device()) << 32) | device();
    }
    std::string out;
    out.reserve(67);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) out.push_back('-');
        append_hex64(out, words[i]);
    }
    return out;
}

std::string multipart_body(std::string_view boundary, const std::vector<FilePart>& files,
                           const std::vector<FormField>& fields) {
    std::string body;
    std::size_t size = boundary.size() + 6;
    for (const auto& f : files) size += boundary.size() + f.bytes.size() + f.file_name.size() * 2 + 128;
    for (const auto& f : fields) size += boundary.size() + f.value.size() + f.name.size() + 64;
    body.reserve(size);
    auto part = [&](std::string_view header, std::string_view content) {
        body.append("--").append(boundary).append("\r\n");
        body.append(header).append("\r\n\r\n");
        body.append(content).append("\r\n");
    };
    for (const auto& f : files) {
        part("Content-Disposition: form-data; name=\"" + f.name +
                 "\"; filename=" + quoted_file_name(f.file_name) + "\r\nContent-Type: " + f.mime,
             f.bytes);
    }
    for (const auto& f : fields) part("Content-Disposition: form-data; name=\"" + f.name + "\"", f.value);
    body.append("--").append(boundary).append("--\r\n");
    return body;
}

std::string image_mime_type(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    // A name whose only dot is its first character (".png") has no extension.
    if (dot == std::string_view::npos || dot == 0) return "image/jpeg";
    const std::string ext = ascii_lower(file_name.substr(dot + 1));
    if (ext == "png") return "image/png";
    if (ext == "webp") return "image/webp";
    return "image/jpeg";
}

Result<FilePart> read_image_file(std::string field, const std::string& path) {
    // Opened as photos are: a FIFO never blocks the read and a device is refused before it is read.
    auto file = PhotoFile::open(path);
    if (!file) return file.error();
    const std::string last = std::filesystem::path(path).filename().string();
    const std::string shown = !last.empty() && is_valid_utf8(last) ? last : "the file";
    const auto too_large = [&] {
        return ApiError::file_too_large(shown, kMaxEventImageBytes / (1024 * 1024));
    };
    if (file.value().size() > kMaxEventImageBytes) return too_large();

    // One buffer of the announced size, checked as it fills: the file may grow while it is read.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file.value().size()));
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.value().fd(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ApiError::local(system_error_text(errno));
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxEventImageBytes) return too_large();
        bytes.append(buf, static_cast<std::size_t>(n));
    }

    FilePart part;
    part.name = std::move(field);
    part.file_name = !last.empty() && is_valid_utf8(last) ? last : "image.jpg";
    part.mime = image_mime_type(last);
    part.bytes = std::move(bytes);
    return part;
}

Result<HttpResponse> send_multipart(const ApiClient& client, const std::string& path,
                                    const std::vector<FilePart>& files,
                                    const std::vector<FormField>& fields) {
    const std::string url = client.api_url(path);
    return client.send_authorized([&] {
        // A new boundary per attempt: the resend after a refresh is a request of its own.
        const std::string boundary = random_boundary();
        HttpRequest r;
        r.method = "POST";
        r.url = url;
        r.body = multipart_body(boundary, files, fields);
        r.header("Content-Type", "multipart/form-data; boundary=" + boundary);
        return r;
    });
}

}  // namespace lro
