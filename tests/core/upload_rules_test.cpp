// The small rules of one upload: back-off delays, PATCH sizes under a limit, file names, digests,
// metadata, and which upload addresses may receive the token.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "lro/upload/file_digest.h"
#include "lro/upload/tus.h"
#include "lro/upload/upload_file.h"
#include "not_a_file.h"

using namespace lro;

TEST(UploadRules, BackoffDoublesFromTwoSecondsUpToThirty) {
    UploadConfig config;
    // The delay is 2000 ms doubled once per further retry: the fourth gives 16000, and the fifth
    // would give 32000 but is held at 30000. Retries are counted from 1, hence the retry - 1 in
    // the index below.
    const std::uint64_t expected[] = {2000, 4000, 8000, 16000, 30000, 30000, 30000, 30000};
    for (std::uint32_t retry = 1; retry <= 8; ++retry)
        EXPECT_EQ(backoff_delay(config, retry).count(), static_cast<long>(expected[retry - 1])) << retry;
}

TEST(UploadRules, PatchCarriesAtMostFourMinutesAtTheLimit) {
    UploadConfig config;
    EXPECT_EQ(patch_size_limit(config, 0), 8u * 1024 * 1024);           // no limit: the whole chunk
    EXPECT_EQ(patch_size_limit(config, 1), 64u * 1024);                 // never below one slice
    // 10'000 times 240 lies between the floor of 65'536 and the chunk of 8'388'608, so neither
    // bound changes it. At 1 byte per second the product would be 240, which the floor raises.
    EXPECT_EQ(patch_size_limit(config, 10'000), 2'400'000u);            // 240 s at 10 kB/s
    EXPECT_EQ(patch_size_limit(config, 1'000'000), 8u * 1024 * 1024);   // capped by the chunk
    EXPECT_EQ(patch_size_limit(config, UINT64_MAX), 8u * 1024 * 1024);  // no overflow
}

TEST(UploadRules, FileNameIsTheLastComponentInUtf8) {
    EXPECT_EQ(upload_file_name("/photos/a.jpg"), "a.jpg");
    EXPECT_EQ(upload_file_name("/photos/\xC3\xA9t\xC3\xA9.png"), "\xC3\xA9t\xC3\xA9.png");
    EXPECT_EQ(upload_file_name("a.jpg"), "a.jpg");
    // A path that ends in the root or in dot-dot names no file, and the byte 0xFF cannot occur in
    // UTF-8, so all three give no name instead of a repaired one.
    EXPECT_EQ(upload_file_name("/"), std::nullopt);
    EXPECT_EQ(upload_file_name("/photos/.."), std::nullopt);
    EXPECT_EQ(upload_file_name("/photos/\xFF.jpg"), std::nullopt);
}

TEST(UploadRules, MetadataCarriesBase64OfNameAndDigest) {
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("a"), "YQ==");
    EXPECT_EQ(base64_encode("ab"), "YWI=");
    EXPECT_EQ(base64_encode("abc"), "YWJj");
    // Key and value are parted by a space and pairs by a bare comma. The digest is encoded as the
    // text it is given as, not turned back into bytes first.
    EXPECT_EQ(tus_metadata("a.jpg", "ab"), "filename YS5qcGc=,sha256 YWI=");
}

TEST(UploadRules, DigestMatchesOpenSslAcrossBufferBoundaries) {
    auto path = std::filesystem::temp_directory_path() / "lro-digest-test.bin";
    // The length is odd, so a read buffer of any even size ends on a partly filled read.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    std::mt19937 rng(7);
    for (char& c : data) c = static_cast<char>(rng());
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // openssl and the hashing function open the file.
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));

    // With -r the line starts with the digest, so its first 64 characters are the hex digits and
    // the file name after them is left unread.
    std::string cmd = "openssl dgst -sha256 -r " + path.string();
    std::string expected(64, '\0');
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(fread(expected.data(), 1, 64, p), 64u);
    pclose(p);

    auto digest = file_sha256_hex(path.string());
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(digest.value(), expected);
    std::filesystem::remove(path);

    auto missing = file_sha256_hex("/nonexistent/file.jpg");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), ApiError::local("No such file or directory"));
}

// A FIFO would block the hashing thread (and the quit waiting for it), /dev/zero would feed it for ever.
TEST(UploadRules, DigestOfSomethingThatIsNotARegularFileFailsAtOnce) {
    const auto path =
        std::filesystem::temp_directory_path() / ("lro-not-a-file-" + std::to_string(::getpid()));
    for (const auto kind : {test::NotAFile::fifo, test::NotAFile::folder, test::NotAFile::link_to_dev_zero}) {
        SCOPED_TRACE(test::describe(kind));
        test::put_in_place(kind, path);
        // A stop once requested cannot be taken back, so each kind gets a source of its own.
        std::stop_source stop;

        const auto digest =
            test::bounded([&] { return file_sha256_hex(path.string(), stop.get_token()); }, path, stop);

        ASSERT_FALSE(digest.ok()) << digest.value();
        // The error names only the last component of the path, not the folder it stands in.
        EXPECT_EQ(digest.error(), ApiError::not_a_regular_file(path.filename().string()));
    }
    std::filesystem::remove_all(path);
}

TEST(UploadRules, TokenGoesOnlyToHttpsOrLoopbackHttpFromALoopbackServer) {
    auto local = ApiClient::create("http://127.0.0.1:8080");
    auto remote = ApiClient::create("https://api.example.com");
    auto plain_remote = ApiClient::create("http://api.example.com");
    // With https the upload host may differ from the server's; plain http needs loopback on both
    // sides, so the same host as the server is not enough in the last case.
    EXPECT_TRUE(is_usable_upload_url(remote, "https://uploads.example.com/u/1"));
    EXPECT_FALSE(is_usable_upload_url(remote, "http://api.example.com/u/1"));
    EXPECT_FALSE(is_usable_upload_url(remote, "ftp://api.example.com/u/1"));
    EXPECT_TRUE(is_usable_upload_url(local, "http://127.0.0.1:8080/u/1"));
    EXPECT_FALSE(is_usable_upload_url(local, "http://elsewhere.example.com/u/1"));
    EXPECT_FALSE(is_usable_upload_url(plain_remote, "http://api.example.com/u/1"));
}
