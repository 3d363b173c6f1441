// The open event's watermark and cover files, the watermark settings, and the saved QR code.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>

#include <QBuffer>
#include <QFile>

#include "../encoded_image.h"
#include "media_fixture.h"
#include "text/translations.h"

namespace lro::test {
namespace {

using nlohmann::json;

// The parts of a multipart body as Python's email parser reads them: [name, filename, hex of content].
json parse_multipart(const RecordedRequest& r, const fs::path& scratch) {
    {
        // The parser learns the boundary from the content type, so that header is written ahead of
        // the recorded body. The inner block closes the stream, which flushes the file before the
        // command below reads it.
        std::ofstream out(scratch, std::ios::binary);
        out << "Content-Type: " << r.header("content-type") << "\r\nMIME-Version: 1.0\r\n\r\n" << r.body;
    }
    // The script uses only double quotes because the shell command wraps it in single quotes. Each
    // part is decoded as UTF-8 text, so a part holding other bytes makes the script fail and the
    // result null.
    const std::string script =
        "import sys, json\n"
        "from email import policy\n"
        "from email.parser import BytesParser\n"
        "msg = BytesParser(policy=policy.HTTP).parsebytes(sys.stdin.buffer.read())\n"
        "parts = [[p.get_param(\"name\", header=\"content-disposition\"), p.get_filename(),\n"
        "          p.get_payload(decode=True).decode()] for p in msg.iter_parts()]\n"
        "print(json.dumps({\"defects\": len(msg.defects), \"parts\": parts}))\n";
    const std::string command = "python3 -c '" + script + "' < '" + scratch.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return nullptr;
    // The whole output is gathered before pclose waits for the child, so a result longer than the
    // buffer is neither cut nor left blocking the writer.
    std::string output;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    // A non-zero status means that the script raised, so there is no output worth parsing. The
    // caller must rule out null before it reads a field.
    if (::pclose(pipe) != 0) return nullptr;
    return json::parse(output);
}

// Adds one small file on disk for the panels to answer with. Its content is not a real image, so a
// test that uploads it checks how the bytes travel and not how they decode.
class ImagesTest : public MediaTest {
  protected:
    void SetUp() override {
        MediaTest::SetUp();
        image_file = app.data_dir() / "mark.png";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the test body starts.
        std::ofstream(image_file, std::ios::binary) << "png-bytes";
    }
    fs::path image_file;
};

// Opacity is set in percent and sent as a fraction held between 0 and 1: 35 goes out as 0.35, 140
// as 1 and -5 as 0. The position is set as an index and sent as a word, such as 3 for top-left.
TEST_F(ImagesTest, AWatermarkFileGoesWithTheChosenOpacityAndPosition) {
    const struct {
        const char* kind;
        int opacity;
        int position_index;
        const char* part;
        const char* opacity_text;
        const char* position;
    } cases[] = {
        {"wm-portrait", 35, 3, "portrait", "0.35", "top-left"},
        {"wm-landscape", 140, 7, "landscape", "1", "bottom-right"},
        {"wm-landscape", -5, 1, "landscape", "0", "bottom-left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The count and front() below must speak of this case's upload, not of one left from the
        // case before.
        fake.clear_requests();
        chosen_path = image_file.string();
        g().set_watermark_opacity(c.opacity);
        g().set_watermark_position_index(c.position_index);
        g().pick_event_image(c.kind);
        // Busy has to be set by the time the call returns. Otherwise wait_idle would succeed at
        // once, before the upload had run.
        ASSERT_TRUE(g().busy());
        ASSERT_TRUE(wait_idle());
        // The choose_file callback recorded these. Each letter is given in both cases, so a name
        // such as MARK.PNG passes the filter too.
        EXPECT_EQ(filter_name, "Photos");
        EXPECT_EQ(filter_exts, (std::vector<std::string>{"[pP][nN][gG]", "[wW][eE][bB][pP]", "[jJ][pP][gG]",
                                                         "[jJ][pP][eE][gG]"}));
        ASSERT_EQ(fake.count("watermark.upload"), 1u);
        const json parsed =
            parse_multipart(fake.requests("watermark.upload").front(), app.data_dir() / "body.eml");
        ASSERT_FALSE(parsed.is_null());
        EXPECT_EQ(parsed["defects"], 0);
        // Parts are compared in order: the file comes first, under its bare name without the
        // folder. The null file names show that opacity and position are sent as plain form
        // fields.
        EXPECT_EQ(parsed["parts"], json::array({json::array({c.part, "mark.png", "png-bytes"}),
                                                json::array({"opacity", nullptr, c.opacity_text}),
                                                json::array({"position", nullptr, c.position})}));
        EXPECT_EQ(toast(), "Saved");
    }
}

TEST_F(ImagesTest, ACancelledPanelOrAnUnknownKindSendsNothing) {
    chosen_path.reset();
    g().pick_event_image("banner");
    chosen_path = image_file.string();
    g().pick_event_image("wm-other");
    g().remove_watermark("landscape");
    // There is no event to wait for when nothing should happen. Running the loop for a while gives
    // a wrongly started request time to arrive and be counted.
    qt_spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(g().busy());
    EXPECT_EQ(fake.requests().size(), 0u);
}

// The FIFO carries an accepted extension, so only its file type gives it away. Opening it for
// plain reading would block until a writer came, and the wait below would then time out.
TEST_F(ImagesTest, AnImageThatIsNotARegularFileIsRefusedInTheUsersLanguage) {
    const fs::path fifo = app.data_dir() / "cover.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        Language lang;
        const char* toast;
    } cases[] = {
        {kEnglish, "cover.png is not a regular file"},
        {kVietnamese, "cover.png kh\u00f4ng ph\u1ea3i l\u00e0 t\u1ec7p th\u00f4ng th\u01b0\u1eddng"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        app.state->settings.set_language(c.lang);
        // Cleared so that the text read after the wait can only come from this case.
        app.window->set_toast_text("");
        chosen_path = fifo.string();
        g().pick_event_image("banner");
        ASSERT_TRUE(qt_wait_until([&] { return !g().busy(); }));
        EXPECT_EQ(toast(), QString::fromUtf8(c.toast));
    }
    // This covers both languages: the refusal comes before anything is sent.
    EXPECT_EQ(fake.requests().size(), 0u);
}

TEST_F(ImagesTest, SavedSettingsAreSentAsAFractionAndA405AsksForANewerService) {
    // Settings are sent only for an event that has a watermark. The service's record gets an empty
    // one, and the open event is then read again so that it carries it.
    fake.events().change_event("spring-run", [](json& e) { e["watermark"] = json::object(); });
    open = event("spring-run");
    const struct {
        const char* name;
        std::vector<Fault> faults;
        TextKey toast_key;
    } cases[] = {
        {"accepted", {}, TextKey::ev_saved},
        {"not offered", {Fault::error(405, "Method Not Allowed")}, TextKey::ev_wm_needs_server},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clear_requests();
        fake.script("watermark.update", c.faults);
        g().set_watermark_opacity(140);
        g().set_watermark_position_index(7);
        g().save_watermark_settings();
        ASSERT_TRUE(wait_idle());
        ASSERT_EQ(fake.count("watermark.update"), 1u);
        EXPECT_EQ(json::parse(fake.requests("watermark.update").front().body),
                  json({{"opacity", 1.0}, {"position", "bottom-right"}}));
        EXPECT_EQ(toast().toStdString(), std::string(tr(kEnglish, c.toast_key)));
    }
    // An event that never had a watermark: nothing to change.
    open->watermark.reset();
    fake.clear_requests();
    g().save_watermark_settings();
    EXPECT_FALSE(g().busy());
    EXPECT_EQ(fake.requests().size(), 0u);
}

// The name joins the slug and the event code. An empty or missing code is replaced by the slug,
// and SVG in capitals falls back to png. Slashes and spaces are dropped, so "../a" with "x/y z"
// gives "..a-xyz" and the name cannot point into another folder.
TEST_F(ImagesTest, TheProposedQrFileNameKeepsOnlySafeCharacters) {
    fake.events().add_event(event_json("../a", "Odd"));
    const struct {
        const char* slug;
        std::optional<std::string> code;
        const char* format;
        const char* proposed;
    } cases[] = {
        {"spring-run", "CODE9", "png", "lumaro-qr-spring-run-CODE9.png"},
        {"spring-run", "", "svg", "lumaro-qr-spring-run-spring-run.svg"},
        {"spring-run", std::nullopt, "SVG", "lumaro-qr-spring-run-spring-run.png"},
        {"../a", "x/y z", "png", "lumaro-qr-..a-xyz.png"},
    };
    // No path means a cancelled panel. The name has been proposed by then, but no code is fetched,
    // as the last check confirms.
    chosen_path.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        open = event(c.slug);
        // Set on the open event alone, so the code in the proposed name has to come from there and
        // not from the service.
        open->event_code = c.code;
        g().save_qr_image(c.format);
        EXPECT_EQ(proposed_name, c.proposed);
    }
    EXPECT_EQ(fake.count("events.qr"), 0u);
}

TEST_F(ImagesTest, ASavedQrFileHoldsTheServedBytesOrTheSystemSaysWhyNot) {
    // The length is explicit because the bytes contain a zero, where a C string would end: 1 for
    // \x89, 6 for PNG-qr, 1 for the zero and 5 for bytes make 13.
    fake.events().set_qr_bytes(std::string("\x89PNG-qr\0bytes", 13));
    const fs::path saved = app.data_dir() / "qr.png";
    chosen_path = saved.string();
    g().save_qr_image("png");
    // The toast marks the end of the save, whether it worked or not, so the file is read only
    // after it appears.
    ASSERT_TRUE(qt_wait_until([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast().toStdString(), "Saved " + saved.string());
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x89PNG-qr\0bytes", 13));
    ASSERT_EQ(fake.count("events.qr"), 1u);
    EXPECT_NE(fake.requests("events.qr").front().query.find("size=1024"), std::string::npos);

    // A folder that cannot take the file (its parent is a file, which even root cannot write into).
    app.window->set_toast_text("");
    chosen_path = (image_file / "qr.png").string();
    g().save_qr_image("png");
    ASSERT_TRUE(qt_wait_until([&] { return !toast().isEmpty(); }));
    // This is the system's own text for ENOTDIR, shown as it stands.
    EXPECT_EQ(toast(), "Not a directory");
}

TEST_F(ImagesTest, AQrFileIsSavedOnlyAsARegularFileAndNeverWaitsOnAFifo) {
    fake.events().set_qr_bytes("qr-bytes");
    const fs::path saved = app.data_dir() / "qr.png";
    const fs::path elsewhere = app.data_dir() / "elsewhere.png";
    // A reader keeps the FIFO of that case open, so a write to it would go through.
    int reader = -1;
    const struct {
        const char* name;
        // Puts something at the chosen name, once that name has been cleared.
        std::function<void()> place;
        const char* refusal;  // the toast when the save is refused
        const char* content;  // what is then at the chosen name when it is saved
    } cases[] = {
        {"fifo without a reader", [&] { ASSERT_EQ(::mkfifo(saved.c_str(), 0600), 0); },
         "qr.png is not a regular file", nullptr},
        {"fifo with a reader",
         [&] {
             ASSERT_EQ(::mkfifo(saved.c_str(), 0600), 0);
             // O_NONBLOCK lets the read end open at once although nobody writes yet. Without it
             // this call would wait for a writer and hang the test.
             reader = ::open(saved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(reader, 0);
         },
         "qr.png is not a regular file", nullptr},
        {"folder", [&] { fs::create_directory(saved); }, "qr.png is not a regular file", nullptr},
        // The link itself is replaced; the file it pointed to is not written through.
        {"link", [&] { fs::create_symlink(elsewhere, saved); }, "", "qr-bytes"},
        {"existing file", [&] { std::ofstream(saved) << "old and longer content"; }, "", "qr-bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also removes a folder, and removes a link without following it, so each case starts with
        // a free name.
        fs::remove_all(saved);
        // Written anew each time, so the last check of the loop speaks of this case alone.
        std::ofstream(elsewhere) << "kept";
        c.place();
        app.window->set_toast_text("");
        chosen_path = saved.string();
        g().save_qr_image("png");
        // The result is asserted only after the cleanup below. Stopping here would leave a
        // descriptor open and perhaps a blocked thread behind.
        const bool told = qt_wait_until([&] { return !toast().isEmpty(); });
        if (!told) {
            // Frees an image thread stuck opening the FIFO, so the test can end; kept open until its
            // write is done.
            const int unblock = ::open(saved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            qt_wait_until([&] { return !toast().isEmpty(); });
            if (unblock >= 0) ::close(unblock);
        }
        // The exchange puts -1 back, so a later case does not close the same descriptor again.
        if (reader >= 0) ::close(std::exchange(reader, -1));
        ASSERT_TRUE(told);
        // A null content marks a case that must be refused.
        EXPECT_EQ(toast().toStdString(), c.content ? "Saved " + saved.string() : c.refusal);
        EXPECT_EQ(fs::is_symlink(saved), false);
        if (c.content) {
            std::ifstream in(saved, std::ios::binary);
            // The comparison is exact: without truncation, the tail of the old, longer content
            // would still follow the eight new bytes.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content);
        }
        std::ifstream kept(elsewhere);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    }
}

TEST_F(ImagesTest, TheSharePreviewShowsTheServedQrCode) {
    fake.events().set_qr_bytes(solid_image_file(1024, 1024, Qt::black, "PNG"));
    g().switch_detail_tab("share");
    // Checked before the event loop has run, so the answer cannot have been taken in yet.
    EXPECT_FALSE(g().qr_ready());
    ASSERT_TRUE(qt_wait_until([&] { return g().qr_ready(); }));
    EXPECT_EQ(g().qr_image().size(), QSize(512, 512));
}

TEST_F(ImagesTest, APreviewIsFittedAndDroppedOnlyWhenAnotherEventOpens) {
    fake.events().set_image("cover.jpg", solid_image_file(1920, 1080, Qt::red, "JPEG"));
    fake.events().set_photos("spring-run", numbered_photos(2));
    const std::string url = fake.base_url() + "/images/cover.jpg";

    // A photos reload while the cover loads leaves the cover alone.
    fake.script("images", {Fault::delayed(std::chrono::milliseconds(300))});
    load_event_image(*app.window, media, EventImage::Cover, url);
    g().filter_photos();
    ASSERT_TRUE(qt_wait_until([&] { return g().has_cover(); }));
    // 1920 by 1080 is reduced to a quarter on both sides, which keeps its shape.
    EXPECT_EQ(g().cover_image().size(), QSize(480, 270));

    // Another event opening while it loads: the late image is not shown.
    fake.script("images", {Fault::delayed(std::chrono::milliseconds(300))});
    load_event_image(*app.window, media, EventImage::Cover, url);
    // A new load drops the old cover at once, so a cover seen later could only be the late one.
    EXPECT_FALSE(g().has_cover());
    // The first phase made one request, so two means that this one has reached the service. The
    // event must change between the request and its answer.
    ASSERT_TRUE(qt_wait_until([&] { return fake.count("images") == 2; }));
    // Raising the view generation tells a load in flight that another event has opened.
    app.state->session.view_generation.fetch_add(1);
    qt_spin(std::chrono::milliseconds(800));  // past the answer's delay and its decoding
    EXPECT_FALSE(g().has_cover());
    EXPECT_TRUE(g().cover_image().isNull());
}

}  // namespace
}  // namespace lro::test
