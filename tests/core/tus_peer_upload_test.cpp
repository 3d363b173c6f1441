// The resumable upload of one file against an independent tus server (@tus/server with its file store):
// the upload speaks tus as another implementation understands it, creating, resuming with HEAD and
// terminating.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "lro/upload/upload_file.h"
#include "sha256.h"
#include "tus_peer.h"
#include "upload_test_support.h"

using namespace lro;
using namespace lro::test;

namespace {

namespace fs = std::filesystem;

// Uploads real files through upload_file to a running TusPeer and compares what the peer stored
// with the bytes that were written. The fixture starts the peer, points an ApiClient at it and
// makes a temporary folder; write_item then fills the file and `data`, and upload runs the
// transfer. Tests steer a running transfer through the progress hook, which changes the state in
// `control` that upload_file obeys. Both objects outlive a single upload, so a test that uploads
// twice must reset them in between.
constexpr char kSlug[] = "spring-run";
constexpr std::uint64_t kMiB = 1024 * 1024;

class TusPeerUploadTest : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here skips the test body but not TearDown, which therefore has to cope
        // with `dir` still being empty.
        ASSERT_TRUE(peer.start());
        HttpOptions http;
        // The client and upload_file get tokens from the same stop source, so one stop request
        // would reach both.
        http.stop = stop.get_token();
        client.emplace(ApiClient::create(peer.base_url(), {}, http));
        // The peer knows one bearer token and never refreshes.
        client->set_tokens(Tokens{peer.token(), "no-refresh"});
        config.retry_base_ms = 2;
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/lro-peer-upload-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // Replaces `data` on each call, so a test must compare the stored bytes before it writes its
    // next file. The temporary stream closes at the end of its statement, which puts the bytes in
    // the file before any upload reads it. The item has no url and so starts a new upload.
    Item write_item(const std::string& name, std::size_t size, std::uint64_t seed = 1) {
        data = random_bytes(size, seed);
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        Item item;
        item.id = 1;
        item.path = path.string();
        item.name = name;
        item.size = size;
        item.event = kSlug;
        return item;
    }
    UploadResult upload(const Item& item) {
        return upload_file(*client, config, item, control, progress, stop.get_token());
    }
    // Gives a marker text when the peer has no such file, so a comparison fails instead of
    // dereferencing an empty optional.
    std::string stored(const std::string& filename) const {
        const auto file = peer.file_by_filename(filename);
        return file ? TusPeer::read_data(*file) : std::string("<none>");
    }

    TusPeer peer;
    std::stop_source stop;
    // Optional because the base URL can be asked for only once the peer has started.
    std::optional<ApiClient> client;
    UploadConfig config;
    UploadControl control;
    RecordingProgress progress;
    fs::path dir;
    std::string data;
};

TEST_F(TusPeerUploadTest, TwentyMiBArriveByteIdenticalWithThePeersFinalName) {
    const Item item = write_item("IMG_0001.jpg", 20 * kMiB, 7);

    const auto result = upload(item);

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    EXPECT_EQ(result.value(), "spring-run-IMG_0001.jpg");
    const auto files = peer.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].length, data.size());
    EXPECT_EQ(files[0].filename, "IMG_0001.jpg");
    EXPECT_EQ(files[0].sha256, sha256_hex(data));
    EXPECT_TRUE(same_bytes(TusPeer::read_data(files[0]), data));
    // One reported address means that the upload was created once and not started afresh.
    EXPECT_EQ(progress.urls().size(), 1u);
    EXPECT_EQ(progress.sent().back(), data.size());
}

// Each PATCH streams its bytes from the file; the peer stores exactly the file at every chunk boundary,
// with and without a limit.
TEST_F(TusPeerUploadTest, FilesArriveByteIdenticalAtEveryChunkBoundary) {
    const std::uint64_t chunk = UploadConfig{}.chunk_bytes;
    int n = 0;
    for (const std::uint64_t limit : {std::uint64_t{0}, 128 * kMiB}) {
        // The sizes lie on both sides of the chunk boundary; the largest needs three PATCHes, the
        // last of them carrying 3 bytes.
        for (const std::uint64_t size : {std::uint64_t{1}, chunk - 1, chunk, chunk + 1, 2 * chunk + 3}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, limit " + std::to_string(limit));
            control.limit = limit;
            // All ten cases share one peer, and the file is looked up by name, so each case needs
            // a name of its own.
            const std::string name = "edge-" + std::to_string(++n) + ".jpg";
            const Item item = write_item(name, size, size);

            const auto result = upload(item);

            ASSERT_TRUE(result.ok()) << display_api_error(result.error());
            const auto file = peer.file_by_filename(name);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->length, size);
            EXPECT_TRUE(same_bytes(TusPeer::read_data(*file), data));
        }
    }
}

TEST_F(TusPeerUploadTest, PausedUploadResumesAtThePeersOffset) {
    config.chunk_bytes = kMiB;
    Item item = write_item("resume.jpg", 3 * kMiB + 5);
    progress.progress_hook = [&](std::uint64_t sent) {
        // The condition skips reports of 0, which come before any byte is sent. The first report
        // above 0 falls within the first PATCH, so the pause takes effect after exactly one chunk.
        if (sent > 0) control.state = UploadControl::pause;
    };

    ASSERT_EQ(upload(item).error(), ApiError::paused());
    const auto paused = peer.file_by_filename("resume.jpg");
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->size, kMiB);  // the PATCH under way when the pause came was finished

    // With the address of the first run, the second call resumes that upload instead of creating
    // another.
    item.url = progress.urls().at(0);
    // The hook and the state must both be reset: the resumed run first reports 1 MiB, which is
    // above 0 and would pause it again.
    progress.progress_hook = nullptr;
    control.state = UploadControl::run;
    // The number of reports so far is also the index of the first report of the second run.
    const std::size_t reports_before = progress.sent().size();
    const auto result = upload(item);

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    EXPECT_EQ(result.value(), "spring-run-resume.jpg");
    EXPECT_EQ(progress.sent().at(reports_before), kMiB);  // HEAD's offset, before any byte was sent
    // Each run reports the address once, and it is the same one, so no second upload was created.
    EXPECT_EQ(progress.urls(), std::vector<std::string>(2, *item.url));
    EXPECT_EQ(peer.files().size(), 1u);
    EXPECT_TRUE(same_bytes(stored("resume.jpg"), data));
}

TEST_F(TusPeerUploadTest, CancelBeforeAPatchTerminatesTheUploadOnThePeer) {
    config.chunk_bytes = kMiB;
    // Two chunks, so that a second PATCH is still due when the cancel set during the first one is
    // noticed.
    const Item item = write_item("cancel.jpg", 2 * kMiB);
    progress.progress_hook = [&](std::uint64_t sent) {
        if (sent > 0) control.state = UploadControl::cancel;
    };

    ASSERT_EQ(upload(item).error(), ApiError::cancelled());

    // Shows that an upload did exist, so the empty list below means it was removed and not that it
    // was never created.
    ASSERT_EQ(progress.urls().size(), 1u);
    EXPECT_TRUE(peer.files().empty());
}

}  // namespace
