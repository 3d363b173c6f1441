/*
 * Hashes a file piece by piece through OpenSSL's EVP interface and turns raw bytes into hex or
 * base64 text. Both hashing entry points share one loop: the stop token is wrapped as an interrupt
 * check, and the loop asks it before each read. Failures come back as error results, and a digest
 * is returned only after the end of the file was reached.
 */
#include "lro/upload/file_digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "lro/upload/photo_file.h"

namespace lro {

namespace {

constexpr const char* kNoDigest = "the SHA-256 of the file could not be computed";

struct DigestContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::string os_error_text(int err) {
    return std::strerror(err);
}

Result<std::string> file_sha256_hex(const std::string& path, std::stop_token stop) {
    // Capturing stop by reference is enough, since the check is used only until this call returns.
    return file_sha256_hex_until(path, [&stop] { return stop.stop_requested(); });
}

Result<std::string> file_sha256_hex_until(const std::string& path, const Interrupted& interrupted) {
    auto file = PhotoFile::open(path);
    if (!file) return file.error();
    const int fd = file->fd();
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return ApiError::local(kNoDigest);
    // Small enough to stay in the core's own cache between the copy from the page cache and the hashing
    // (with several files hashed at once, larger reads cost more CPU per byte); not zeroed, as read fills it.
    constexpr std::size_t kReadBytes = 256 * 1024;
    const std::unique_ptr<unsigned char[]> buf(new unsigned char[kReadBytes]);
    for (;;) {
        if (interrupted && interrupted()) return ApiError::local("cancelled");
        ssize_t n = ::read(fd, buf.get(), kReadBytes);
        if (n < 0) {
            // A signal cut the read short before it gave data; the retry passes the interrupt
            // check again.
            if (errno == EINTR) continue;
            return ApiError::local(os_error_text(errno));
        }
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buf.get(), static_cast<std::size_t>(n)) != 1)
            return ApiError::local(kNoDigest);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) return ApiError::local(kNoDigest);
    // SHA-256 sets size to 32, so the text has 64 digits; the rest of the buffer is unused.
    return hex_lower(digest, size);
}

std::string hex_lower(const unsigned char* bytes, std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: the byte 0xAF gives "af".
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 15]);
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounded up to whole groups of three: 4 bytes make 2 groups, so 8 characters.
    out.reserve(4 * ((bytes.size() + 2) / 3));
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Without the unsigned casts a byte from 0x80 up could be sign-extended and overwrite its
        // neighbours' bits. "Man" becomes 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(v >> shift) & 63]);
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // One or two bytes are left, and the missing low bits stay zero: "M" gives "TQ==" and "Ma"
        // gives "TWE=".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

}  // namespace lro
