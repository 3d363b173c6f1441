/*
 * Computes a file's SHA-256 by streaming it through OpenSSL in reads of a fixed size, so memory
 * use does not grow with the file, and turns bytes into hex or base64 text. The variant with a
 * stop token wraps it in a callback and shares the one reading loop. Read failures and
 * cancellation come back as errors.
 */
#include "upload/file_digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "upload/photo_file.h"

namespace lro {

std::string os_error_text(int err) {
    return std::strerror(err);
}

Result<std::string> file_sha256_hex(const std::string& path, std::stop_token stop) {
    return file_sha256_hex_until(path, [&stop] { return stop.stop_requested(); });
}

Result<std::string> file_sha256_hex_until(const std::string& path, const Interrupted& interrupted) {
    auto file = PhotoFile::open(path);
    if (!file) return file.error();
    const int fd = file->fd();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    // Small enough to stay in the core's own cache between the copy from the page cache and the hashing
    // (with several files hashed at once, larger reads cost more CPU per byte); not zeroed, as read fills it.
    constexpr std::size_t kReadBytes = 256 * 1024;
    const std::unique_ptr<unsigned char[]> buf(new unsigned char[kReadBytes]);
    for (;;) {
        // Asked before each read, so a cancel waits for at most one read and its hashing; with an
        // empty callback the loop runs to the end of the file.
        if (interrupted && interrupted()) return ApiError::local("cancelled");
        ssize_t n = ::read(fd, buf.get(), kReadBytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ApiError::local(os_error_text(errno));
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buf.get(), static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &len);
    return hex_lower(digest, len);
}

std::string hex_lower(const unsigned char* bytes, std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: 0xAF gives a, then f.
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 15]);
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    // Four characters for every three bytes begun: 4 bytes give 4 * (6 / 3) = 8. EVP_EncodeBlock
    // also writes a terminating zero, which falls on the string's own.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace lro
