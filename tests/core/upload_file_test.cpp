// The resumable upload of one file against the fake service: what goes on the wire, resuming with HEAD,
// how each answer moves the offset, back-off and its limit, refresh, pause and cancel, upload addresses,
// local failures and the speed limit as the service receives it.

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base64.h"
#include "fake_service.h"
#include "lro/upload/throttled_body.h"
#include "lro/upload/tus.h"
#include "lro/upload/upload_file.h"
#include "not_a_file.h"
#include "sha256.h"
#include "upload_test_support.h"

using namespace lro;
using namespace lro::test;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr char kSlug[] = "spring-run";
constexpr std::uint64_t kChunk = 4096;
constexpr std::uint64_t kMiB = 1024 * 1024;

// The tus conversation as the service saw it: "POST", "HEAD", "PATCH <offset>", "DELETE", "REFRESH",
// and "CHECK" for the event's upload check.
std::vector<std::string> trace_of(const FakeService& fake) {
    std::vector<std::string> out;
    for (const auto& r : fake.requests()) {
        if (r.route == "tus.create") {
            out.push_back("POST");
        } else if (r.route == "tus.head") {
            out.push_back("HEAD");
        } else if (r.route == "tus.patch") {
            out.push_back("PATCH " + r.header("upload-offset"));
        } else if (r.route == "tus.delete") {
            out.push_back("DELETE");
        } else if (r.route == "auth.refresh") {
            out.push_back("REFRESH");
        } else if (r.route == "uploads.check") {
            out.push_back("CHECK");
        } else {
            out.push_back(r.method + " " + r.path);
        }
    }
    return out;
}

using Trace = std::vector<std::string>;

HttpOptions http_options(std::stop_token stop) {
    HttpOptions options;
    options.stop = std::move(stop);
    return options;
}

class UploadFileTest : public testing::Test {
  protected:
    UploadFileTest() {
        fake.add_user("ana", "secret", {{"id", "u-1"}, {"username", "ana"}, {"role", "member"}});
        const auto pair = fake.issue_tokens("ana");
        first_access = pair.access;
        client.set_tokens(Tokens{pair.access, pair.refresh});
        config.chunk_bytes = kChunk;
        config.retry_base_ms = 2;
        char pattern[] = "/tmp/lro-upload-test-XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~UploadFileTest() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A file of random bytes in the test's folder; its bytes stay in `data`.
    std::string write_file(const std::string& name, std::size_t size, std::uint64_t seed = 1) {
        data = random_bytes(size, seed);
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        return path.string();
    }
    static Item item_for(const std::string& path, std::optional<std::string> url = std::nullopt) {
        Item item;
        item.id = 1;
        item.path = path;
        item.name = fs::path(path).filename().string();
        item.size = fs::is_regular_file(path) ? fs::file_size(path) : 0;
        item.event = kSlug;
        item.url = std::move(url);
        return item;
    }
    UploadResult upload(const Item& item) {
        return upload_file(client, config, item, control, progress, stop.get_token(), nullptr, sleep);
    }
    // From now on the back-off waits are recorded instead of waited.
    void record_backoffs() {
        sleep = [this](std::chrono::milliseconds delay) { backoffs.push_back(delay); };
    }
    std::future<UploadResult> upload_async(Item item) {
        return std::async(std::launch::async, [this, item = std::move(item)] { return upload(item); });
    }
    std::optional<std::string> stored(const std::string& filename) const {
        return fake.upload_data_by_filename(filename);
    }
    // An upload the service already has, holding the first `offset` bytes of `data`.
    std::string existing_upload(const std::string& filename, std::uint64_t length, std::uint64_t offset) {
        const TusUpload u =
            fake.upload_store().create(kSlug, length, {{"filename", filename}, {"sha256", "x"}});
        std::optional<UploadStore::Writer> writer;
        EXPECT_EQ(fake.upload_store().claim(kSlug, u.id, 1s, writer), UploadStore::Claim::Granted);
        writer->append(data.data(), offset);
        return upload_url(u.id);
    }
    std::string upload_url(const std::string& id) const {
        return fake.base_url() + "/api/v1/app/events/" + kSlug + "/uploads/" + id;
    }
    FakeService fake;
    std::stop_source stop;
    ApiClient client = ApiClient::create(fake.base_url(), {}, http_options(stop.get_token()));
    std::string first_access;
    BackoffSleep sleep;  // none: real waits
    std::vector<std::chrono::milliseconds> backoffs;
    UploadConfig config;
    UploadControl control;
    RecordingProgress progress;
    fs::path dir;
    std::string data;
};

// A chunk per PATCH, with the length the rule gives for its offset.
void expect_patch_lengths(const FakeService& fake, std::uint64_t size, std::uint64_t chunk) {
    for (const auto& r : fake.requests("tus.patch")) {
        if (r.status == 0) continue;  // cut before any answer
        const std::uint64_t offset = std::stoull(r.header("upload-offset"));
        EXPECT_EQ(r.header("content-length"), std::to_string(std::min(chunk, size - std::min(offset, size))))
            << "PATCH at " << offset;
    }
}

// The wire ---------------------------------------------------------------------------------------------

TEST_F(UploadFileTest, TwentyMiBGoInOnePostAndThreePatchesOfAtMostEightMiB) {
    config.chunk_bytes = UploadConfig{}.chunk_bytes;
    const std::string path = write_file("IMG_0001.jpg", 20 * kMiB, 7);
    fake.set_final_name("IMG_0001.jpg", "spring-run-0001.jpg");
    // A name on a PATCH that does not finish the upload is not the final name.
    fake.script("tus.patch", {Fault::with_header("x-final-name", "not-yet.jpg")});

    const auto result = upload(item_for(path));

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    EXPECT_EQ(result.value(), "spring-run-0001.jpg");
    EXPECT_EQ(trace_of(fake), (Trace{"POST", "PATCH 0", "PATCH 8388608", "PATCH 16777216"}));

    const auto post = fake.requests("tus.create").at(0);
    EXPECT_EQ(post.path, std::string("/api/v1/app/events/") + kSlug + "/uploads");
    EXPECT_EQ(post.header("tus-resumable"), "1.0.0");
    EXPECT_EQ(post.header("upload-length"), "20971520");
    EXPECT_EQ(post.header("upload-metadata"),
              "filename " + base64_encode("IMG_0001.jpg") + ",sha256 " + base64_encode(sha256_hex(data)));
    EXPECT_EQ(post.header("authorization"), "Bearer " + first_access);

    const auto patches = fake.requests("tus.patch");
    const std::vector<std::string> lengths = {"8388608", "8388608", "4194304"};
    ASSERT_EQ(patches.size(), 3u);
    for (std::size_t i = 0; i < patches.size(); ++i) {
        EXPECT_EQ(patches[i].header("content-length"), lengths[i]);
        EXPECT_EQ(patches[i].header("content-type"), "application/offset+octet-stream");
        EXPECT_EQ(patches[i].header("tus-resumable"), "1.0.0");
        EXPECT_EQ(patches[i].path, patches[0].path);
    }
    EXPECT_TRUE(same_bytes(stored("IMG_0001.jpg"), data));
    EXPECT_EQ(progress.urls(), std::vector<std::string>{fake.base_url() + patches[0].path});
    EXPECT_EQ(progress.sent().back(), data.size());
}

// Resuming with HEAD -----------------------------------------------------------------------------------

struct ResumeCase {
    const char* name;
    bool known;                // the service has the upload of the item's URL
    std::uint64_t extra;       // its Upload-Length is the file's size plus this
    std::uint64_t offset;      // the bytes it holds
    std::vector<Fault> heads;  // how the HEAD misbehaves
    Trace trace;
};
void PrintTo(const ResumeCase& c, std::ostream* os) {
    *os << c.name;
}

class ResumeTest : public UploadFileTest, public testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, ContinuesWhereTheServiceStandsOrStartsANewUpload) {
    const ResumeCase& c = GetParam();
    const std::string path = write_file("resume.jpg", 10'000);
    const std::string url =
        c.known ? existing_upload("resume.jpg", data.size() + c.extra, c.offset) : upload_url("0badc0de");
    fake.script("tus.head", c.heads);

    const auto result = upload(item_for(path, url));

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    EXPECT_TRUE(result.value().has_value());
    EXPECT_EQ(trace_of(fake), c.trace);
    expect_patch_lengths(fake, data.size(), kChunk);
    EXPECT_TRUE(same_bytes(stored("resume.jpg"), data));
    const bool resumed = std::find(c.trace.begin(), c.trace.end(), "POST") == c.trace.end();
    EXPECT_EQ(progress.urls().at(0) == url, resumed);
}

const Trace kFresh = {"HEAD", "POST", "PATCH 0", "PATCH 4096", "PATCH 8192"};
// An upload the service no longer knows: the event lacks the file, so it goes again.
const Trace kFreshAfterCheck = {"HEAD", "CHECK", "POST", "PATCH 0", "PATCH 4096", "PATCH 8192"};

INSTANTIATE_TEST_SUITE_P(
    UploadFile, ResumeTest,
    testing::Values(
        // All bytes are there: one empty PATCH completes the upload.
        ResumeCase{"AllBytesThere", true, 0, 10'000, {}, {"HEAD", "PATCH 10000"}},
        ResumeCase{"MiddleOffset", true, 0, 5'000, {}, {"HEAD", "PATCH 5000", "PATCH 9096"}},
        ResumeCase{"UnknownUpload404", false, 0, 0, {}, kFreshAfterCheck},
        ResumeCase{"Gone410", true, 0, 5'000, {Fault::error(410, "Gone")}, kFreshAfterCheck},
        ResumeCase{"NetworkFailureAtHead", true, 0, 5'000, {Fault::cut_after_bytes(0)}, kFresh},
        // An upload of another length belongs to another version of the file.
        ResumeCase{"OtherUploadLength", true, 1, 5'000, {}, kFresh},
        ResumeCase{
            "OffsetBeyondSize", true, 0, 5'000, {Fault::with_header("Upload-Offset", "10001")}, kFresh}),
    [](const auto& info) { return std::string(info.param.name); });

// An upload the service finished and moved away (its last answer lost): HEAD answers 404 or 410, and the
// event's upload check tells whether the photo must go again. A failed check never makes it done.
struct MovedAwayCase {
    const char* name;
    bool in_event;              // the event has the file
    std::vector<Fault> heads;   // how the HEAD on the item's address answers
    std::vector<Fault> checks;  // how the upload checks misbehave
    Trace trace;
    std::optional<int> failure;  // the HTTP status the upload fails with (0: a network failure)
};
void PrintTo(const MovedAwayCase& c, std::ostream* os) {
    *os << c.name;
}

class MovedAwayTest : public UploadFileTest, public testing::WithParamInterface<MovedAwayCase> {};

TEST_P(MovedAwayTest, TheEventsUploadCheckDecidesWhetherThePhotoGoesAgain) {
    const MovedAwayCase& c = GetParam();
    config.max_retries = 2;
    record_backoffs();
    const std::string path = write_file("moved.jpg", 10'000);
    if (c.in_event) fake.set_known_files(kSlug, {{"other.jpg", 10'000}, {"moved.jpg", 10'000}});
    fake.script("tus.head", c.heads);
    fake.script("uploads.check", c.checks);

    const auto result = upload(item_for(path, upload_url("0badc0de")));

    EXPECT_EQ(trace_of(fake), c.trace);
    if (c.failure) {
        ASSERT_FALSE(result.ok());
        const ApiError& e = result.error();
        EXPECT_TRUE(*c.failure == 0 ? e.is(ApiError::Kind::Network)
                                    : e.is_http_status(static_cast<std::uint16_t>(*c.failure)))
            << display_api_error(e);
        return;
    }
    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    // Done without a name the service gave: the check names none.
    if (c.in_event) {
        EXPECT_FALSE(result.value().has_value());
    }
    // The check asks about this one file, as the file is now.
    const auto checks = fake.requests("uploads.check");
    ASSERT_FALSE(checks.empty());
    const auto check = nlohmann::json::parse(checks.back().body);
    EXPECT_EQ(check, (nlohmann::json{{"files", {{{"name", "moved.jpg"}, {"size", 10'000}}}}}));
}

const Fault kBusyCheck = Fault::error(503, "Try later");
// An answer that does not decode fails as a network problem.
const Fault kGarbledCheck = Fault::answer(200, "{\"known\": [-1]}", {{"Content-Type", "application/json"}});

INSTANTIATE_TEST_SUITE_P(
    UploadFile, MovedAwayTest,
    testing::Values(
        MovedAwayCase{"InTheEvent404", true, {}, {}, {"HEAD", "CHECK"}, std::nullopt},
        MovedAwayCase{
            "InTheEvent410", true, {Fault::error(410, "Gone")}, {}, {"HEAD", "CHECK"}, std::nullopt},
        MovedAwayCase{"NotInTheEvent", false, {}, {}, kFreshAfterCheck, std::nullopt},
        // A busy service or a network problem is asked again after a back-off.
        MovedAwayCase{"CheckBusyThenInTheEvent",
                      true,
                      {},
                      {kBusyCheck, kGarbledCheck},
                      {"HEAD", "CHECK", "CHECK", "CHECK"},
                      std::nullopt},
        MovedAwayCase{"CheckBusyForGood",
                      true,
                      {},
                      {kBusyCheck, kBusyCheck, kBusyCheck},
                      {"HEAD", "CHECK", "CHECK", "CHECK"},
                      503},
        MovedAwayCase{"CheckGarbledForGood",
                      true,
                      {},
                      {kGarbledCheck, kGarbledCheck, kGarbledCheck},
                      {"HEAD", "CHECK", "CHECK", "CHECK"},
                      0},
        MovedAwayCase{"CheckRefused", true, {}, {Fault::error(403, "Not yours")}, {"HEAD", "CHECK"}, 403}),
    [](const auto& info) { return std::string(info.param.name); });

// The last PATCH's answer is lost (here: it cannot be true), and by the HEAD after the back-off the
// service has moved the finished upload away: the event has the photo, so it is done.
TEST_F(UploadFileTest, AnUploadFinishedAndMovedAwayDuringARetryIsDone) {
    const std::string path = write_file("last.jpg", 10'000);
    fake.set_forget_finished(true);
    fake.script("tus.patch", {Fault{}, Fault{}, Fault::with_header("Upload-Offset", "99999")});

    const auto result = upload(item_for(path));

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    EXPECT_EQ(trace_of(fake), (Trace{"POST", "PATCH 0", "PATCH 4096", "PATCH 8192", "HEAD", "CHECK"}));
    EXPECT_EQ(fake.uploads().size(), 1u);
    EXPECT_TRUE(same_bytes(stored("last.jpg"), data));
}

// Answers to PATCH ------------------------------------------------------------------------------------

struct AnswerCase {
    const char* name;
    std::vector<Fault> patches;  // the answers of the first PATCHes
    Trace starts_with;
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class PatchAnswerTest : public UploadFileTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(PatchAnswerTest, NextPatchStartsWhereTheAnswerSaysAndTheUploadCompletes) {
    const AnswerCase& c = GetParam();
    const std::string path = write_file("answer.jpg", 10'000);
    fake.script("tus.patch", c.patches);

    const auto result = upload(item_for(path));

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    const Trace trace = trace_of(fake);
    ASSERT_GE(trace.size(), c.starts_with.size());
    EXPECT_EQ(Trace(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(c.starts_with.size())),
              c.starts_with);
    EXPECT_TRUE(same_bytes(stored("answer.jpg"), data));
}

INSTANTIATE_TEST_SUITE_P(
    UploadFile, PatchAnswerTest,
    testing::Values(
        AnswerCase{"Conflict409WithOffset",
                   {Fault::answer(409).add("Upload-Offset", "1000")},
                   {"POST", "PATCH 0", "PATCH 1000"}},
        // An answer without an offset is checked like a failure: back-off, then HEAD.
        AnswerCase{"Conflict409WithoutOffset", {Fault::answer(409)}, {"POST", "PATCH 0", "HEAD", "PATCH 0"}},
        // The service dropped the upload: a new one, from the first byte.
        AnswerCase{"Gone410CreatesANewUpload",
                   {Fault{}, Fault::error(410, "Gone")},
                   {"POST", "PATCH 0", "PATCH 4096", "POST", "PATCH 0", "PATCH 4096", "PATCH 8192"}},
        AnswerCase{"First460CreatesANewUpload",
                   {Fault::error(460, "Expired")},
                   {"POST", "PATCH 0", "POST", "PATCH 0", "PATCH 4096", "PATCH 8192"}},
        // The bytes before the cut are stored; HEAD finds them after the back-off.
        AnswerCase{"ConnectionCutMidPatch",
                   {Fault::cut_after_bytes(1000)},
                   {"POST", "PATCH 0", "HEAD", "PATCH 1000"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An answer that cannot be true is never taken at its word: a HEAD after the back-off says where the
// service stands. On HEAD, such an answer is a failure that keeps the upload (no new one is created).
struct ImpossibleCase {
    const char* name;
    std::vector<Fault> patches;
    std::vector<Fault> heads;
    Trace trace;
};
void PrintTo(const ImpossibleCase& c, std::ostream* os) {
    *os << c.name;
}

class ImpossibleAnswerTest : public UploadFileTest, public testing::WithParamInterface<ImpossibleCase> {};

TEST_P(ImpossibleAnswerTest, IsCheckedWithHeadAndTheUploadCompletesWithEveryByte) {
    const ImpossibleCase& c = GetParam();
    const std::string path = write_file("impossible.jpg", 10'000);
    fake.script("tus.patch", c.patches);
    fake.script("tus.head", c.heads);

    const auto result = upload(item_for(path));

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    EXPECT_EQ(trace_of(fake), c.trace);
    EXPECT_TRUE(same_bytes(stored("impossible.jpg"), data));
    EXPECT_EQ(progress.sent().back(), data.size());
}

const Trace kCheckedAfterFirst = {"POST", "PATCH 0", "HEAD", "PATCH 4096", "PATCH 8192"};
const Trace kSentAgain = {"POST", "PATCH 0", "HEAD", "PATCH 0", "PATCH 4096", "PATCH 8192"};

INSTANTIATE_TEST_SUITE_P(
    UploadFile, ImpossibleAnswerTest,
    testing::Values(
        // The service stored the first chunk, but claims the whole file.
        ImpossibleCase{
            "NoContentAtTheFileSize", {Fault::with_header("Upload-Offset", "10000")}, {}, kCheckedAfterFirst},
        ImpossibleCase{"NoContentBeyondTheBytesSent",
                       {Fault::with_header("Upload-Offset", "8192")},
                       {},
                       kCheckedAfterFirst},
        ImpossibleCase{
            "NoContentWithoutOffset", {Fault::without_header("Upload-Offset")}, {}, kCheckedAfterFirst},
        ImpossibleCase{"NoContentNegativeOffset",
                       {Fault::with_header("Upload-Offset", "-4096")},
                       {},
                       kCheckedAfterFirst},
        ImpossibleCase{"NoContentNonNumericOffset",
                       {Fault::with_header("Upload-Offset", "4096 bytes")},
                       {},
                       kCheckedAfterFirst},
        // The service stored nothing, but points beyond the file.
        ImpossibleCase{
            "ConflictBeyondTheFileSize", {Fault::answer(409).add("Upload-Offset", "20000")}, {}, kSentAgain},
        ImpossibleCase{"HeadWithoutOffset",
                       {Fault::error(500, "Server busy")},
                       {Fault::without_header("Upload-Offset")},
                       kSentAgain},
        ImpossibleCase{"HeadNonNumericOffset",
                       {Fault::error(500, "Server busy")},
                       {Fault::with_header("Upload-Offset", "zero")},
                       kSentAgain}),
    [](const auto& info) { return std::string(info.param.name); });

// A service that lost bytes it had confirmed gets them again, from where it now stands; every chunk it
// takes again is progress, not a failed retry.
struct LossCase {
    const char* name;
    std::vector<Fault> patches;
    std::vector<Fault> heads;
    std::size_t patch_count;
};
void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.name;
}

class LostDataTest : public UploadFileTest, public testing::WithParamInterface<LossCase> {};

TEST_P(LostDataTest, IsSentAgainAndTheUploadCompletes) {
    const LossCase& c = GetParam();
    const std::string path = write_file("lost.jpg", 12 * kChunk);
    fake.script("tus.patch", c.patches);
    fake.script("tus.head", c.heads);

    const auto result = upload(item_for(path));

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    EXPECT_EQ(fake.count("tus.create"), 1u);
    EXPECT_EQ(fake.count("tus.patch"), c.patch_count);
    // Sent again at once: no back-off, so no HEAD beyond the one that showed the loss.
    EXPECT_EQ(fake.count("tus.head"), c.heads.size());
    EXPECT_TRUE(same_bytes(stored("lost.jpg"), data));
    EXPECT_EQ(progress.sent().back(), data.size());
}

// The first `chunks` PATCHes as the service normally answers them, then `last`.
std::vector<Fault> after_chunks(std::size_t chunks, Fault last) {
    std::vector<Fault> out(chunks);
    out.push_back(std::move(last));
    return out;
}

INSTANTIATE_TEST_SUITE_P(UploadFile, LostDataTest,
                         testing::Values(
                             // Everything lost when the last chunk comes: 409 at 0, then all twelve again.
                             LossCase{
                                 "ConflictAtTheStart", after_chunks(11, Fault::losing_data_after(0)), {}, 24},
                             // A failed chunk, then HEAD shows that all but two chunks are lost.
                             LossCase{"HeadBelowTheConfirmedOffset",
                                      after_chunks(11, Fault::error(500, "Server busy")),
                                      {Fault::losing_data_after(2 * kChunk)},
                                      22},
                             // Lost twice, at different places.
                             LossCase{"ConflictTwice",
                                      [] {
                                          auto faults = after_chunks(5, Fault::losing_data_after(kChunk));
                                          const auto more =
                                              after_chunks(8, Fault::losing_data_after(3 * kChunk));
                                          faults.insert(faults.end(), more.begin(), more.end());
                                          return faults;
                                      }(),
                                      {},
                                      5 + 1 + 8 + 1 + 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadFileTest, GoneUploadReportsTheNewAddressAndProgressStartsAgain) {
    const std::string path = write_file("gone.jpg", 10'000);
    fake.script("tus.patch", {Fault{}, Fault::error(410, "Gone")});

    ASSERT_TRUE(upload(item_for(path)).ok());

    const auto uploads = fake.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(progress.urls(),
              (std::vector<std::string>{upload_url(uploads[0].id), upload_url(uploads[1].id)}));
    const auto sent = progress.sent();
    EXPECT_NE(std::adjacent_find(sent.begin(), sent.end(), std::greater<>()), sent.end())
        << "progress never went back for the new upload";
    EXPECT_EQ(sent.back(), 10'000u);
}

TEST_F(UploadFileTest, ServerErrorsBackOffWithGrowingWaitsAndTheRetriesRestartPerChunk) {
    config.retry_base_ms = 25;
    config.max_retries = 3;
    record_backoffs();
    const std::string path = write_file("busy.jpg", 10'000);
    const Fault busy = Fault::error(500, "Server busy");
    // Each chunk uses up every retry; a count carried over to the second chunk would fail it.
    fake.script("tus.patch", {busy, busy, busy, Fault{}, busy, busy, busy});

    const auto result = upload(item_for(path));

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    EXPECT_EQ(trace_of(fake),
              (Trace{"POST", "PATCH 0", "HEAD", "PATCH 0", "HEAD", "PATCH 0", "HEAD", "PATCH 0", "PATCH 4096",
                     "HEAD", "PATCH 4096", "HEAD", "PATCH 4096", "HEAD", "PATCH 4096", "PATCH 8192"}));
    EXPECT_TRUE(same_bytes(stored("busy.jpg"), data));
    // The wait before each HEAD doubles, and starts again at the first for the second chunk.
    EXPECT_EQ(backoffs, (std::vector<std::chrono::milliseconds>{50ms, 100ms, 200ms, 50ms, 100ms, 200ms}));
}

TEST_F(UploadFileTest, ALockedUploadIsAskedAgainAfterAWait) {
    // 423: another request still holds the upload (one an ended session is finishing).
    config.retry_base_ms = 10;
    const std::string path = write_file("locked.jpg", 10'000);
    fake.script("tus.patch", {Fault::error(423, "Upload is busy"), Fault::error(423, "Upload is busy")});

    const auto result = upload(item_for(path));

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    EXPECT_EQ(trace_of(fake),
              (Trace{"POST", "PATCH 0", "HEAD", "PATCH 0", "HEAD", "PATCH 0", "PATCH 4096", "PATCH 8192"}));
    EXPECT_TRUE(same_bytes(stored("locked.jpg"), data));
}

struct FailureCase {
    const char* name;
    std::vector<Fault> patches;
    std::uint16_t status;
    const char* message;  // nullptr: not checked
    std::size_t patch_count;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class PatchFailureTest : public UploadFileTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(PatchFailureTest, UploadFailsWithTheServicesAnswer) {
    const FailureCase& c = GetParam();
    config.max_retries = 3;
    const std::string path = write_file("refused.jpg", 10'000);
    fake.script("tus.patch", c.patches);

    const auto result = upload(item_for(path));

    ASSERT_FALSE(result.ok());
    ASSERT_TRUE(result.error().is(ApiError::Kind::Http)) << display_api_error(result.error());
    EXPECT_EQ(result.error().http_error().status, c.status);
    if (c.message != nullptr) {
        EXPECT_EQ(display_api_error(result.error()), c.message);
    }
    EXPECT_EQ(fake.count("tus.patch"), c.patch_count);
    EXPECT_GT(fake.pending_faults("tus.patch"), 0u) << "the upload went on after the failure";
}

std::vector<Fault> repeated(const Fault& f, std::size_t n = 50) {
    return std::vector<Fault>(n, f);
}

// A service that takes one chunk of every new upload, then drops it.
std::vector<Fault> one_chunk_then_gone(std::size_t n = 25) {
    std::vector<Fault> out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(Fault{});
        out.push_back(Fault::error(410, "Gone"));
    }
    return out;
}

// A service that takes one chunk, then loses it when the next one comes.
std::vector<Fault> one_chunk_then_lost(std::size_t n = 25) {
    std::vector<Fault> out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(Fault{});
        out.push_back(Fault::losing_data_after(0));
    }
    return out;
}

// The upload must end within the retry limit, so the scripted answers (50 of each) must never run out.
INSTANTIATE_TEST_SUITE_P(
    UploadFile, PatchFailureTest,
    testing::Values(
        FailureCase{"BadRequest400", repeated(Fault::error(400, "Photo rejected"), 2), 400, "Photo rejected",
                    1},
        FailureCase{"Ok200IsNotSuccess", repeated(Fault::error(200, "Unexpected answer"), 2), 200,
                    "Unexpected answer", 1},
        // The first 460 recreates the upload, the second fails it.
        FailureCase{"Second460", repeated(Fault::error(460, "Upload expired"), 3), 460, "Upload expired", 2},
        // Retry limit 3: the first PATCH and three retries.
        FailureCase{"ServerError500", repeated(Fault::error(500, "Server busy")), 500, "Server busy", 4},
        FailureCase{"TooMany429", repeated(Fault::error(429, "Slow down")), 429, "Slow down", 4},
        FailureCase{"Conflict409NeverWithOffset", repeated(Fault::answer(409)), 409, nullptr, 4},
        FailureCase{"NoContent204ThatNeverAdvances",
                    repeated(Fault::answer(204, "", {{"Upload-Offset", "0"}})), 204, nullptr, 4},
        // The first 410 recreates at once; each later one, without progress between, is a retry.
        FailureCase{"Gone410Forever", repeated(Fault::error(410, "Gone")), 410, "Gone", 5},
        // A new upload lost again before it got further than the last one counts as a loss of data:
        // two PATCHes, two on the free new upload, then ten losses of two and the eleventh.
        FailureCase{"Gone410AfterEveryFirstChunk", one_chunk_then_gone(), 410,
                    "the server lost the uploaded data too often", 24},
        // Ten times the service loses what it took, the eleventh ends the upload.
        FailureCase{"LosesTheFirstChunkEveryTime", one_chunk_then_lost(), 409,
                    "the server lost the uploaded data too often", 22},
        FailureCase{"NoContentBeyondTheFileForever",
                    repeated(Fault::answer(204, "", {{"Upload-Offset", "10000"}})), 204,
                    "the server reported an impossible upload offset", 4},
        FailureCase{"Ok200WithoutABody", repeated(Fault::answer(200), 2), 200,
                    "unexpected answer from the server (HTTP 200)", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadFileTest, RefusedTokenOnAPatchRefreshesOnceAndSendsTheSameBytesAgain) {
    const std::string path = write_file("token.jpg", 10'000);
    fake.script("tus.patch", {Fault::error(401, "Not authenticated")});

    const auto result = upload(item_for(path));

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    EXPECT_EQ(trace_of(fake), (Trace{"POST", "PATCH 0", "REFRESH", "PATCH 0", "PATCH 4096", "PATCH 8192"}));
    const auto patches = fake.requests("tus.patch");
    const auto tokens = client.current_tokens();
    ASSERT_TRUE(tokens);
    EXPECT_NE(tokens->access_token, first_access);
    EXPECT_EQ(patches[0].header("authorization"), "Bearer " + first_access);
    EXPECT_EQ(patches[1].header("authorization"), "Bearer " + tokens->access_token);
    EXPECT_EQ(patches[0].body_length, kChunk);
    EXPECT_EQ(patches[1].body_length, kChunk);
    EXPECT_TRUE(same_bytes(stored("token.jpg"), data));
}

// The service going away ----------------------------------------------------------------------------

TEST_F(UploadFileTest, ServiceGoneForGoodFailsAsANetworkProblemAfterTheRetries) {
    config.max_retries = 3;
    const std::string path = write_file("gone-away.jpg", 10'000);
    // The service goes away once the upload exists, before its first PATCH.
    progress.url_hook = [&](const std::string&) { fake.stop(); };

    const auto result = upload(item_for(path));

    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().is(ApiError::Kind::Network)) << display_api_error(result.error());
    EXPECT_EQ(display_api_error(result.error()).rfind("network problem: ", 0), 0u)
        << display_api_error(result.error());
    // The start, then one report per retry after its HEAD failed too.
    EXPECT_EQ(progress.sent(), std::vector<std::uint64_t>(1 + config.max_retries, 0));
}

TEST_F(UploadFileTest, ServiceBackDuringTheBackOffFinishesTheUpload) {
    config.retry_base_ms = 50;
    const std::string path = write_file("back.jpg", 10'000);
    progress.url_hook = [&](const std::string&) { fake.stop(); };
    auto pending = upload_async(item_for(path));

    // The start and two retries that met the closed port.
    ASSERT_TRUE(progress.wait_for_reports(3));
    ASSERT_TRUE(fake.restart());
    const auto result = pending.get();

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    EXPECT_EQ(fake.count("tus.create"), 1u);
    EXPECT_TRUE(same_bytes(stored("back.jpg"), data));
}

// Pause and cancel -----------------------------------------------------------------------------------

struct StopCase {
    const char* name;
    std::uint8_t state;
    ApiError outcome;
    Trace trace;
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopRequestTest : public UploadFileTest, public testing::WithParamInterface<StopCase> {};

// The request comes while the first PATCH's body is being handed over.
TEST_P(StopRequestTest, PatchInFlightCompletesThenTheUploadStops) {
    const StopCase& c = GetParam();
    config.chunk_bytes = 4 * kSliceBytes;
    const std::string path = write_file("stop.jpg", 10 * kSliceBytes);
    progress.progress_hook = [&](std::uint64_t sent) {
        if (sent > 0) control.state = c.state;
    };

    const auto result = upload(item_for(path));

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.outcome);
    EXPECT_EQ(trace_of(fake), c.trace);
    const auto patch = fake.requests("tus.patch").at(0);
    EXPECT_EQ(patch.status, 204);
    EXPECT_EQ(patch.body_length, config.chunk_bytes);
    // Everything after the creation went to the upload's own address; a DELETE removed it.
    for (const auto& r : fake.requests()) {
        if (r.route != "tus.create") {
            EXPECT_EQ(fake.base_url() + r.path, progress.urls().at(0)) << r.method;
        }
    }
    EXPECT_EQ(fake.uploads().empty(), c.state == UploadControl::cancel);
}

INSTANTIATE_TEST_SUITE_P(
    UploadFile, StopRequestTest,
    testing::Values(
        StopCase{"Pause", UploadControl::pause, ApiError::paused(), {"POST", "PATCH 0"}},
        // Noticed before the next PATCH: the service's upload is ended too.
        StopCase{"Cancel", UploadControl::cancel, ApiError::cancelled(), {"POST", "PATCH 0", "DELETE"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadFileTest, CancelDuringTheBackOffEndsAtOnceWithoutDelete) {
    config.retry_base_ms = 10'000;  // a back-off of 20 s, which the cancel must cut short
    const std::string path = write_file("wait.jpg", 10'000);
    fake.script("tus.patch", {Fault::error(503, "Maintenance")});
    auto pending = upload_async(item_for(path));
    ASSERT_TRUE(fake.wait_until([&] {
        const auto patches = fake.requests("tus.patch");
        return !patches.empty() && patches[0].status == 503;
    }));

    control.state = UploadControl::cancel;

    ASSERT_EQ(pending.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(pending.get().error(), ApiError::cancelled());
    EXPECT_EQ(trace_of(fake), (Trace{"POST", "PATCH 0"}));
}

// Creation ------------------------------------------------------------------------------------------

// A busy, overloaded or locked service may create the upload a moment later: the creation is tried
// again like a PATCH, as often and after the same waits.
TEST_F(UploadFileTest, RefusedCreationIsTriedAgainLikeARefusedPatch) {
    config.max_retries = 3;
    struct Case {
        const char* name;
        std::vector<Fault> posts;
        std::size_t post_count;
        std::vector<std::chrono::milliseconds> waits;
        const char* failure;  // nullptr: the upload completes
    };
    const std::vector<Case> cases = {
        {"busy twice",
         {Fault::error(503, "Maintenance"), Fault::error(503, "Maintenance")},
         3,
         {4ms, 8ms},
         nullptr},
        {"too many, then locked",
         {Fault::error(429, "Slow down"), Fault::error(423, "Upload is busy")},
         3,
         {4ms, 8ms},
         nullptr},
        // As many attempts as a PATCH gets (see ServerError500): the first and three retries.
        {"busy for good", repeated(Fault::error(503, "Maintenance"), 10), 4, {4ms, 8ms, 16ms}, "Maintenance"},
    };
    record_backoffs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clear_requests();
        fake.clear_scripts();
        backoffs.clear();
        const std::string path = write_file(std::string(c.name) + ".jpg", 10'000);
        fake.script("tus.create", c.posts);

        const auto result = upload(item_for(path));

        EXPECT_EQ(fake.count("tus.create"), c.post_count);
        EXPECT_EQ(backoffs, c.waits);
        if (c.failure == nullptr) {
            ASSERT_TRUE(result.ok()) << display_api_error(result.error());
            EXPECT_EQ(fake.count("tus.patch"), 3u);
            EXPECT_TRUE(same_bytes(stored(std::string(c.name) + ".jpg"), data));
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(display_api_error(result.error()), c.failure);
            EXPECT_EQ(fake.count("tus.patch"), 0u);
        }
    }
}

// Upload addresses -----------------------------------------------------------------------------------

TEST_F(UploadFileTest, LocationPathOrLoopbackUrlBecomesTheUploadAddress) {
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute" : "path");
        fake.set_absolute_locations(absolute);
        const std::string name = absolute ? "absolute.jpg" : "path.jpg";
        const std::string path = write_file(name, 3'000);

        ASSERT_TRUE(upload(item_for(path)).ok());

        const auto upload = fake.upload_by_filename(name);
        ASSERT_TRUE(upload);
        EXPECT_EQ(progress.urls().back(), upload_url(upload->id));
        EXPECT_TRUE(same_bytes(upload->data, data));
    }
}

TEST_F(UploadFileTest, UnusableLocationFailsWithoutAnyRequestToIt) {
    const std::vector<std::pair<const char*, Fault>> cases = {
        {"missing", Fault::without_header("Location")},
        {"not visible ASCII", Fault::with_header("Location", "/api/v1/app/events/x/uploads/caf\xe9")},
        {"plain http elsewhere", Fault::with_header("Location", "http://elsewhere.example/x")},
        // Joined to the server address, these would name another host.
        {"path without a leading slash", Fault::with_header("Location", "evil.example/x")},
        {"network-path reference", Fault::with_header("Location", "//evil.example/x")},
        {"empty", Fault::with_header("Location", "")},
    };
    const std::string path = write_file("nowhere.jpg", 3'000);
    for (const auto& [name, fault] : cases) {
        SCOPED_TRACE(name);
        fake.clear_requests();
        fake.script("tus.create", {fault});

        const auto result = upload(item_for(path));

        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), ApiError::local("server gave no upload address"));
        EXPECT_EQ(trace_of(fake), Trace{"POST"});
        EXPECT_TRUE(progress.urls().empty());
    }
}

// Asked through the creation alone, so that nothing could try to reach the other host. An https upload
// address may be on another host (the token is not sent in clear); plain http elsewhere may not.
TEST_F(UploadFileTest, UploadAddressesElsewhereMustBeHttps) {
    fake.script("tus.create", {Fault::with_header("Location", "https://uploads.example/x"),
                               Fault::with_header("Location", "http://uploads.example/x")});

    const auto https = tus_create(client, kSlug, "a.jpg", sha256_hex("a"), 10);
    ASSERT_TRUE(https.ok()) << display_api_error(https.error());
    EXPECT_EQ(https.value(), "https://uploads.example/x");

    const auto http = tus_create(client, kSlug, "a.jpg", sha256_hex("a"), 10);
    ASSERT_FALSE(http.ok()) << "used " << http.value();
    EXPECT_EQ(http.error(), ApiError::local("server gave no upload address"));
}

TEST_F(UploadFileTest, SlugsArePercentEncodedInTheCreationPath) {
    httplib::Server server;
    server.set_keep_alive_max_count(1);  // so that stop() need not wait for an idle connection
    std::mutex mu;
    std::vector<std::string> targets;
    server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mu);
        targets.push_back(req.target);
        res.status = 403;
        res.set_content(R"({"detail":"No uploads here"})", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    auto raw = ApiClient::create("http://127.0.0.1:" + std::to_string(port));
    raw.set_tokens(Tokens{"access", "refresh"});
    const std::string path = write_file("slug.jpg", 100);

    const std::vector<std::pair<std::string, std::string>> slugs = {
        {"a/b", "a%2Fb"}, {"spring run", "spring%20run"}, {"plain-slug_1.x~", "plain-slug_1.x~"}};
    for (const auto& [slug, encoded] : slugs) {
        Item item = item_for(path);
        item.event = slug;
        const auto result = upload_file(raw, config, item, control, progress);
        ASSERT_FALSE(result.ok()) << slug;
        EXPECT_EQ(display_api_error(result.error()), "No uploads here") << slug;
    }

    server.stop();
    listener.join();
    EXPECT_EQ(targets, (std::vector<std::string>{"/api/v1/app/events/a%2Fb/uploads",
                                                 "/api/v1/app/events/spring%20run/uploads",
                                                 "/api/v1/app/events/plain-slug_1.x~/uploads"}));
}

// An event of ".." would create the upload at the API's root, "." at the events collection; "" there too.
TEST_F(UploadFileTest, SlugsThatNameNoEventCreateNothing) {
    const std::string path = write_file("nameless.jpg", 100);
    for (const std::string slug : {".", "..", ""}) {
        fake.clear_requests();
        Item item = item_for(path);
        item.event = slug;
        const auto result = upload(item);
        ASSERT_FALSE(result.ok()) << slug;
        EXPECT_EQ(result.error(), ApiError::unusable_name(slug));
        EXPECT_EQ(trace_of(fake), Trace{}) << slug;
        EXPECT_TRUE(progress.urls().empty()) << slug;
    }
}

// Final names ---------------------------------------------------------------------------------------

TEST_F(UploadFileTest, FinalNameIsKeptOnlyWhenItIsVisibleAscii) {
    struct Case {
        const char* name;
        Fault last;
        std::optional<std::string> final_name;
    };
    const std::vector<Case> cases = {
        {"plain", Fault{}, "plain-final.jpg"},
        {"byte above 126", Fault::with_header("x-final-name", "caf\xe9.jpg"), std::nullopt},
        {"no header", Fault::without_header("x-final-name"), std::nullopt},
    };
    fake.set_final_name("", "plain-final.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write_file(std::string(c.name) + ".jpg", 3'000);
        fake.script("tus.patch", {c.last});

        const auto result = upload(item_for(path));

        ASSERT_TRUE(result.ok()) << display_api_error(result.error());
        EXPECT_EQ(result.value(), c.final_name);
    }
}

// Local failures ------------------------------------------------------------------------------------

TEST_F(UploadFileTest, LocalProblemsFailBeforeAnyRequest) {
    const std::string empty = write_file("empty.jpg", 0);
    const std::vector<std::pair<std::string, ApiError>> cases = {
        {(dir / "missing.jpg").string(), ApiError::local("No such file or directory")},
        {empty, ApiError::local("the file is empty")},
    };
    for (const auto& [path, error] : cases) {
        const auto result = upload(item_for(path));
        ASSERT_FALSE(result.ok()) << path;
        EXPECT_EQ(result.error(), error) << path;
    }
    EXPECT_TRUE(fake.requests().empty());
}

// A FIFO would block the upload for ever, a link to /dev/zero would be read as endless zeros.
TEST_F(UploadFileTest, SomethingThatIsNotARegularFileFailsBeforeAnyRequest) {
    const fs::path path = dir / "not-a-file.jpg";
    for (const auto kind : {NotAFile::fifo, NotAFile::folder, NotAFile::link_to_dev_zero}) {
        SCOPED_TRACE(describe(kind));
        put_in_place(kind, path);

        const auto result = bounded([&] { return upload(item_for(path.string())); }, path, stop);

        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), ApiError::not_a_regular_file("not-a-file.jpg"));
    }
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(UploadFileTest, PhotoReplacedAfterHashingByWhatIsNotARegularFileFailsWithoutAPatch) {
    for (const auto kind : {NotAFile::fifo, NotAFile::folder, NotAFile::link_to_dev_zero}) {
        SCOPED_TRACE(describe(kind));
        fake.clear_requests();
        const std::string name = std::string("replaced-") + std::to_string(static_cast<int>(kind)) + ".jpg";
        const std::string path = write_file(name, 10'000);
        const Item item = item_for(path);
        progress.url_hook = [&](const std::string&) { put_in_place(kind, path); };

        const auto result = bounded([&] { return upload(item); }, path, stop);

        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), ApiError::not_a_regular_file(name));
        EXPECT_EQ(fake.count("tus.patch"), 0u);
    }
}

TEST_F(UploadFileTest, FileShortenedAfterHashingFailsWithEarlyEof) {
    const std::string path = write_file("shrinks.jpg", 10'000);
    progress.url_hook = [&](const std::string&) { fs::resize_file(path, 1'000); };

    const auto result = upload(item_for(path));

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), ApiError::local("early eof"));
    EXPECT_EQ(fake.count("tus.patch"), 0u);
}

// A PATCH streams its bytes from the file: what arrives is the file, cut at the same boundaries.
struct BoundaryCase {
    std::uint64_t size;
    std::uint64_t limit;  // bytes per second, 0 for none
};

void PrintTo(const BoundaryCase& c, std::ostream* os) {
    *os << c.size << " bytes, limit " << c.limit;
}

class PatchBoundaryTest : public UploadFileTest, public testing::WithParamInterface<BoundaryCase> {};

TEST_P(PatchBoundaryTest, EveryPatchCarriesTheFilesBytesWhole) {
    const std::uint64_t chunk = UploadConfig{}.chunk_bytes;
    config.chunk_bytes = chunk;
    control.limit = GetParam().limit;
    const std::string path = write_file("boundary.jpg", GetParam().size, GetParam().size);

    const auto result = upload(item_for(path));

    ASSERT_TRUE(result.ok()) << display_api_error(result.error());
    const auto patches = fake.requests("tus.patch");
    ASSERT_EQ(patches.size(), (GetParam().size + chunk - 1) / chunk);
    for (const auto& patch : patches) {
        EXPECT_TRUE(patch.body_complete) << "PATCH at " << patch.header("upload-offset");
        EXPECT_EQ(std::to_string(patch.body_length), patch.header("content-length"));
    }
    expect_patch_lengths(fake, data.size(), chunk);
    EXPECT_TRUE(same_bytes(stored("boundary.jpg"), data));
}

std::vector<BoundaryCase> boundary_cases() {
    const std::uint64_t chunk = UploadConfig{}.chunk_bytes;
    std::vector<BoundaryCase> out;
    for (const std::uint64_t limit : {std::uint64_t{0}, 128 * kMiB}) {
        for (const std::uint64_t size : {std::uint64_t{1}, chunk - 1, chunk, chunk + 1, 2 * chunk + 3})
            out.push_back({size, limit});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(UploadFile, PatchBoundaryTest, testing::ValuesIn(boundary_cases()),
                         [](const testing::TestParamInfo<BoundaryCase>& info) {
                             return "Bytes" + std::to_string(info.param.size) +
                                    (info.param.limit ? "Limited" : "Unlimited");
                         });

TEST_F(UploadFileTest, FileShortenedDuringAPatchAbortsItAndFailsWithEarlyEof) {
    config.chunk_bytes = 8 * kSliceBytes;
    control.limit = 1024 * 1024;
    const std::string path = write_file("shrinks-now.jpg", 8 * kSliceBytes);
    // Reported on the transfer's thread just before the third slice is read.
    progress.progress_hook = [&](std::uint64_t sent) {
        if (sent == 3 * kSliceBytes) fs::resize_file(path, kSliceBytes);
    };

    const auto result = upload(item_for(path));

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), ApiError::local("early eof"));
    ASSERT_TRUE(fake.wait_until([&] { return fake.current_patches() == 0; }));
    const auto patches = fake.requests("tus.patch");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_FALSE(patches[0].body_complete);
    EXPECT_LT(patches[0].body_length, 8 * kSliceBytes);
}

// Speed limit, as the service receives it ---------------------------------------------------------

// Moments a whole 64 KiB slice had arrived: the throttle waits before each slice, so these are the
// points between which the rate can be read without counting a slice twice.
std::vector<BodySample> slice_ends(const RecordedRequest& patch) {
    std::vector<BodySample> out;
    for (const auto& s : patch.samples) {
        if (s.bytes > 0 && s.bytes % kSliceBytes == 0) out.push_back(s);
    }
    return out;
}

double rate(const BodySample& from, const BodySample& to) {
    const double seconds = std::chrono::duration<double>(to.at - from.at).count();
    return static_cast<double>(to.bytes - from.bytes) / seconds;
}

TEST_F(UploadFileTest, SpeedLimitHoldsThePatchAtTheLimit) {
    config.chunk_bytes = UploadConfig{}.chunk_bytes;
    constexpr double kLimit = 256 * 1024;
    control.limit = static_cast<std::uint64_t>(kLimit);
    const std::string path = write_file("limited.jpg", kMiB);

    ASSERT_TRUE(upload(item_for(path)).ok());

    ASSERT_EQ(fake.count("tus.patch"), 1u);
    const auto ends = slice_ends(fake.requests("tus.patch").at(0));
    ASSERT_GE(ends.size(), 8u);
    EXPECT_TRUE(keeps_to_limit(rate(ends.front(), ends.back()), kLimit));
    EXPECT_TRUE(same_bytes(stored("limited.jpg"), data));
}

// The most bytes the service received in any one second of the PATCH.
double highest_second(const RecordedRequest& patch) {
    std::uint64_t most = 0;
    std::size_t from = 0;
    for (const auto& s : patch.samples) {
        while (patch.samples[from].at <= s.at - 1s) ++from;
        const std::uint64_t before = from == 0 ? 0 : patch.samples[from - 1].bytes;
        most = std::max(most, s.bytes - before);
    }
    return static_cast<double>(most);
}

// A small limit is kept in every second, not only on average: a whole 64 KiB slice is a third of a
// second here.
TEST_F(UploadFileTest, SpeedLimitHoldsInEverySecondOfThePatch) {
    config.chunk_bytes = UploadConfig{}.chunk_bytes;
    constexpr double kLimit = 200'000;
    control.limit = static_cast<std::uint64_t>(kLimit);
    const std::string path = write_file("every-second.jpg", 700'000);

    ASSERT_TRUE(upload(item_for(path)).ok());

    ASSERT_EQ(fake.count("tus.patch"), 1u);
    EXPECT_TRUE(keeps_to_limit(highest_second(fake.requests("tus.patch").at(0)), kLimit));
    EXPECT_TRUE(same_bytes(stored("every-second.jpg"), data));
}

TEST_F(UploadFileTest, ChangedLimitAppliesToThePatchUnderWay) {
    config.chunk_bytes = UploadConfig{}.chunk_bytes;
    constexpr double kSlow = 128 * 1024;
    constexpr double kFast = 512 * 1024;
    control.limit = static_cast<std::uint64_t>(kSlow);
    const std::string path = write_file("faster.jpg", 3 * kMiB / 2);
    auto pending = upload_async(item_for(path));
    // The service logs a body's samples only once it has arrived whole, so watch the client instead.
    ASSERT_TRUE(progress.wait_until_sent(3 * kSliceBytes));

    const auto changed = Clock::now();
    control.limit = static_cast<std::uint64_t>(kFast);
    ASSERT_TRUE(pending.get().ok());

    ASSERT_EQ(fake.count("tus.patch"), 1u);
    std::vector<BodySample> before, after;
    for (const auto& s : slice_ends(fake.requests("tus.patch").at(0))) {
        if (s.at <= changed) before.push_back(s);
        if (s.at >= changed + 1s) after.push_back(s);
    }
    ASSERT_GE(before.size(), 2u);
    ASSERT_GE(after.size(), 4u);
    EXPECT_TRUE(keeps_to_limit(rate(before.front(), before.back()), kSlow));
    EXPECT_TRUE(keeps_to_limit(rate(after.front(), after.back()), kFast));
    // Faster than the old limit lets through: the new one applies.
    EXPECT_GT(rate(after.front(), after.back()), kSlow * 1.1);
    EXPECT_TRUE(same_bytes(stored("faster.jpg"), data));
}

// Without a limit the body goes in large pieces; a limit set meanwhile still holds the rest of the PATCH.
TEST_F(UploadFileTest, LimitSetDuringAnUnlimitedPatchHoldsTheRestOfIt) {
    config.chunk_bytes = UploadConfig{}.chunk_bytes;
    constexpr double kLimit = 1024 * 1024;
    const std::string path = write_file("limited-later.jpg", 3 * kMiB);
    std::optional<Clock::time_point> changed;
    // Reported on the transfer's thread before the first piece of the body is read.
    progress.progress_hook = [&](std::uint64_t sent) {
        if (sent == 0 || changed) return;
        changed = Clock::now();
        control.limit = static_cast<std::uint64_t>(kLimit);
    };

    ASSERT_TRUE(upload(item_for(path)).ok());

    ASSERT_TRUE(changed);
    ASSERT_EQ(fake.count("tus.patch"), 1u);
    // What came before the limit arrives at once; the rest at the limit. What was read before the limit
    // can still be on its way to a service that reads slowly on a loaded machine, so the measure starts
    // a second after the change, as the other changed-limit test's does.
    std::vector<BodySample> limited;
    for (const auto& s : slice_ends(fake.requests("tus.patch").at(0))) {
        if (s.at >= *changed + 1s) limited.push_back(s);
    }
    ASSERT_GE(limited.size(), 8u);
    EXPECT_TRUE(keeps_to_limit(rate(limited.front(), limited.back()), kLimit));
    EXPECT_TRUE(same_bytes(stored("limited-later.jpg"), data));
}

}  // namespace
