// Multipart bodies as they go on the wire, the image files they carry, and the watermark opacity text.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "lro/events/multipart.h"
#include "lro/events/watermark_values.h"
#include "not_a_file.h"

using namespace lro;
namespace fs = std::filesystem;

namespace {

// Owns a fresh folder for as long as the object lives and removes it with its contents at the end,
// so tests share no files.
class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/lro-multipart-XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    ~TempDir() {
        // With an error code the removal reports failure there instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        const fs::path p = dir_ / name;
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    const fs::path& path() const { return dir_; }

  private:
    fs::path dir_;
};

}  // namespace

TEST(Multipart, BoundaryIsFourRandomHexWords) {
    const std::regex pattern("^[0-9a-f]{16}(-[0-9a-f]{16}){3}$");
    // A repeated boundary would leave the set smaller than the number of rounds.
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string b = random_boundary();
        EXPECT_TRUE(std::regex_match(b, pattern)) << b;
        seen.insert(b);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(Multipart, BodyLayout) {
    // The name holds a quote, a backslash and a line break together. The content has a zero byte
    // inside, so its length of 6 is given.
    const std::vector<FilePart> files = {
        {"portrait", "we\"ird\\na\r\nme.png", std::string("\x89PNG\0\x01", 6), "image/png"}};
    const std::vector<FormField> fields = {{"opacity", "0.35"}, {"position", "top-left"}};
    const std::string body = multipart_body("B", files, fields);
    // Files come before fields, in the order given. Each part is a delimiter line, its headers, an
    // empty line, the content and a line break; the last delimiter ends in two more dashes. The
    // four backslashes in the literal are two in the body, for the one in the name.
    const std::string want = std::string(
                                 "--B\r\n"
                                 "Content-Disposition: form-data; name=\"portrait\"; "
                                 "filename=\"we%22ird\\\\na%0D%0Ame.png\"\r\n"
                                 "Content-Type: image/png\r\n\r\n") +
                             std::string("\x89PNG\0\x01", 6) +
                             "\r\n"
                             "--B\r\n"
                             "Content-Disposition: form-data; name=\"opacity\"\r\n\r\n"
                             "0.35\r\n"
                             "--B\r\n"
                             "Content-Disposition: form-data; name=\"position\"\r\n\r\n"
                             "top-left\r\n"
                             "--B--\r\n";
    EXPECT_EQ(body, want);
}

// A line break in a file name would end the part header there, and what follows would become the start
// of the image; a double quote would end the name. They are encoded as form-data encodes them.
TEST(Multipart, FileNamesStayInsideTheirQuotesAndTheirHeaderLine) {
    // A percent sign is left as it is, so a name with a real line feed and one with the text %0A
    // are announced alike.
    const std::pair<std::string, std::string> cases[] = {
        {"a\rb.png", "a%0Db.png"},
        {"a\nb.png", "a%0Ab.png"},
        {"x\r\nContent-Type: text/html\r\n\r\n<p>.png", "x%0D%0AContent-Type: text/html%0D%0A%0D%0A<p>.png"},
        {"say \"cheese\".jpg", "say %22cheese%22.jpg"},
        {"end\\", "end\\\\"},  // a backslash cannot escape the closing quote
        {"%0A.png", "%0A.png"},
    };
    const std::string bytes("\xff\xd8 image", 8);
    for (const auto& [name, announced] : cases) {
        const std::string body = multipart_body("B", {{"file", name, bytes, "image/png"}}, {});
        EXPECT_EQ(body, "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + announced +
                            "\"\r\nContent-Type: image/png\r\n\r\n" + bytes + "\r\n--B--\r\n")
            << name;
    }
}

TEST(Multipart, EmptyFileIsAPartWithEmptyContent) {
    // The empty line that ends the headers is followed directly by the line break before the
    // closing delimiter.
    const std::string body = multipart_body("B", {{"file", "e.jpg", "", "image/jpeg"}}, {});
    EXPECT_EQ(body,
              "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"e.jpg\"\r\n"
              "Content-Type: image/jpeg\r\n\r\n\r\n--B--\r\n");
}

TEST(Multipart, MimeTypeByExtension) {
    // Only the last extension counts, in upper or lower case: a.png.jpg is a JPEG. No extension or
    // one not known, gif among them, falls back to image/jpeg, and .png alone is a name without an
    // extension.
    const std::pair<const char*, const char*> cases[] = {
        {"Cover.PNG", "image/png"},    {"cover.webp", "image/webp"}, {"cover.WebP", "image/webp"},
        {"cover.jpeg", "image/jpeg"},  {"cover.gif", "image/jpeg"},  {"cover", "image/jpeg"},
        {".png", "image/jpeg"},        {"a.b.png", "image/png"},     {"a.png.jpg", "image/jpeg"},
        {"\xff\xfe.png", "image/png"}, {"x.\xffpng", "image/jpeg"},
    };
    for (const auto& [name, mime] : cases) EXPECT_EQ(image_mime_type(name), mime) << name;
}

TEST(Multipart, ReadImageFile) {
    TempDir dir;
    const std::string bytes("\xff\xd8\xff\0jpeg", 8);
    auto part = read_image_file("file", dir.write("Cover.PNG", bytes));
    ASSERT_TRUE(part) << part.error().text();
    // The part carries the last component of the path, not the path, and the bytes unchanged, zero
    // byte included.
    EXPECT_EQ(part.value(), (FilePart{"file", "Cover.PNG", bytes, "image/png"}));

    auto empty = read_image_file("landscape", dir.write("empty.webp", ""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.value(), (FilePart{"landscape", "empty.webp", "", "image/webp"}));

    // A name that is not UTF-8 is announced as image.jpg; its extension still gives the type.
    auto odd = read_image_file("file", dir.write("\xff\xfe.png", "x"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd.value().file_name, "image.jpg");
    EXPECT_EQ(odd.value().mime, "image/png");
}

TEST(Multipart, UnreadableFileIsLocalWithTheSystemText) {
    TempDir dir;
    // The second path goes through a folder that does not exist, which the system reports with the
    // same text.
    const std::pair<std::string, std::string> cases[] = {
        {(dir.path() / "missing.jpg").string(), "No such file or directory"},
        {(dir.path() / "missing.jpg" / "x.png").string(), "No such file or directory"},
    };
    for (const auto& [path, text] : cases) {
        auto part = read_image_file("file", path);
        ASSERT_FALSE(part) << path;
        EXPECT_TRUE(part.error().is(ApiError::Kind::Local)) << path;
        EXPECT_EQ(part.error().text(), text) << path;
    }
}

class ImageFileNotAFile : public testing::TestWithParam<test::NotAFile> {};

TEST_P(ImageFileNotAFile, IsRefusedAtOnceWithoutReadingIt) {
    TempDir dir;
    const fs::path path = dir.path() / "cover.png";
    test::put_in_place(GetParam(), path);
    std::stop_source stop;
    // Opening a FIFO for reading can block until a writer comes, so the read runs on its own
    // thread under a time limit. It takes no stop token, so after the limit only the opening of
    // the FIFO by bounded can release it.
    auto part = test::bounded([&] { return read_image_file("file", path.string()); }, path, stop);
    ASSERT_FALSE(part);
    EXPECT_EQ(part.error(), ApiError::not_a_regular_file("cover.png"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImageFileNotAFile,
                         testing::Values(test::NotAFile::fifo, test::NotAFile::folder,
                                         test::NotAFile::link_to_dev_zero),
                         [](const auto& info) {
                             // "link to /dev/zero" becomes link_to__dev_zero, since test names
                             // allow no spaces or slashes. The cast is needed because isalnum is
                             // undefined for negative values.
                             std::string name = test::describe(info.param);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(Multipart, AnImageFileOverFiftyMegabytesIsRefused) {
    TempDir dir;
    // The limit itself is still allowed: a file of exactly kMaxEventImageBytes is read, and one
    // byte more is refused.
    const struct {
        std::uint64_t size;
        bool read;
    } cases[] = {{kMaxEventImageBytes, true}, {kMaxEventImageBytes + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Sparse: no disk is spent on the zeros.
        const fs::path path = dir.write("big.jpg", "");
        fs::resize_file(path, c.size);
        auto part = read_image_file("file", path.string());
        if (c.read) {
            ASSERT_TRUE(part) << part.error().text();
            EXPECT_EQ(part.value().bytes.size(), c.size);
        } else {
            ASSERT_FALSE(part);
            EXPECT_EQ(part.error(), ApiError::file_too_large("big.jpg", 50));
            EXPECT_EQ(part.error().text(), "big.jpg is larger than 50 MB");
        }
    }
}

TEST(WatermarkValues, OpacityFieldText) {
    // The value is held to 0 to 1, rounded to two decimals and written without trailing zeros:
    // 0.349 gives 0.35, 0.996 rounds to 1.00 and gives 1, 1.7 gives 1. NaN counts as 0.
    const std::pair<float, const char*> cases[] = {
        {0.349f, "0.35"}, {0.35f, "0.35"},  {1.0f, "1"},   {1.7f, "1"},   {-0.2f, "0"}, {0.0f, "0"},
        {0.5f, "0.5"},    {0.994f, "0.99"}, {0.996f, "1"}, {0.1f, "0.1"}, {NAN, "0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(opacity_field_text(value), text) << value;
}

TEST(WatermarkValues, OpacityJsonValue) {
    // The comparison is exact in double. 0.35f merely widened is about 0.34999999, so the rounding
    // has to end in the double nearest 0.35.
    const std::pair<float, double> cases[] = {
        {0.5f, 0.5}, {1.0f, 1.0}, {0.349f, 0.35}, {0.35f, 0.35}, {2.0f, 1.0}, {-1.0f, 0.0},
    };
    for (const auto& [value, want] : cases) EXPECT_EQ(opacity_json_value(value), want) << value;
}
