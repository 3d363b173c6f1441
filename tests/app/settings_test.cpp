// The settings file: strict reading, exact writing, and where the data directory is.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "settings/settings.h"

namespace lro {

// Readable failures: the record field by field.
static void PrintTo(const Settings& s, std::ostream* os) {
    // Quotes go around present values only, so a missing value prints differently from the text
    // "null".
    auto opt = [](const std::optional<std::string>& v) { return v ? '"' + *v + '"' : std::string("null"); };
    *os << "{server \"" << s.server << "\", username " << opt(s.username) << ", concurrency " << s.concurrency
        << ", limit_kbps " << s.limit_kbps << ", lang " << opt(s.lang) << ", last_event " << opt(s.last_event)
        << "}";
}

namespace {

namespace fs = std::filesystem;

// Gives an empty string when the file cannot be opened. Binary mode keeps the bytes exactly as
// stored.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The length comes from the view, so the text needs no terminator, and bytes that are not valid
// UTF-8 reach the file unchanged.
void write_file(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
  public:
    // mkdtemp writes the chosen name over the six X's in place, so it needs a writable string, and
    // the path is taken from that string only after the call.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "lro-settings-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // The error_code overload reports failure without throwing a filesystem error, which would end
    // the process if it left a destructor.
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Sets or unsets an environment variable for the scope of a test and restores it afterwards.
class ScopedEnv {
  public:
    // A null value means unset. The old value is copied before the change, because setenv or
    // unsetenv may invalidate the pointer from getenv. The name is kept as a pointer only, so it
    // must outlive the object; the callers pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // An empty optional means the variable was not set before, which differs from set but empty,
    // so it is removed rather than set to "". This also undoes changes that a test made by calling
    // setenv directly.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Takes a plain function pointer, so the lambdas passed here cannot capture anything. Starting
// from the defaults lets a case name only the fields it expects to differ.
Settings defaults_with(void (*change)(Settings&)) {
    Settings s = settings_default();
    change(s);
    return s;
}

// An upload limit of 0 is the default, and the optional fields start out absent rather than empty.
TEST(SettingsDefault, IsTheDefaultServerThreeUploadsAndNothingElse) {
    const Settings s = settings_default();
    EXPECT_EQ(s.server, DEFAULT_SERVER);
    EXPECT_EQ(s.username, std::nullopt);
    EXPECT_EQ(s.concurrency, 3u);
    EXPECT_EQ(s.limit_kbps, 0u);
    EXPECT_EQ(s.lang, std::nullopt);
    EXPECT_EQ(s.last_event, std::nullopt);
}

class SettingsFileTest : public ::testing::Test {
  protected:
    // Must be declared before file_, whose initializer asks it for the path.
    TempDir dir_;
    fs::path file_ = dir_.path() / "settings.json";
};

TEST_F(SettingsFileTest, MissingFileGivesDefaults) {
    EXPECT_EQ(read_settings_file(file_), settings_default());
}

// Each text also carries a valid user name: no field of a rejected file may survive.
TEST_F(SettingsFileTest, DamagedFileGivesWholeDefaults) {
    // A repeated key rejects the file even when both values agree or the key is unknown. Numbers
    // must be plain unsigned integers, so 3.0, 1e2 and -0 fail, and 18446744073709551616 is one
    // more than 64 bits hold. Null is refused for the numbers and the server. Form feed is not
    // JSON white space, and a byte order mark or a stray \xff byte is refused too.
    const std::vector<std::string> texts = {
        "",
        "   \n",
        R"({"username":"ann")",
        R"({"username":"ann","concurrency":2,"concurrency":2})",
        R"({"username":"ann","username":"ann"})",
        R"({"username":"ann","extra":1,"extra":1})",
        R"({"username":"ann","concurrency":3.0})",
        R"({"username":"ann","concurrency":-1})",
        R"({"username":"ann","concurrency":-0})",
        R"({"username":"ann","concurrency":"3"})",
        R"({"username":"ann","concurrency":1e2})",
        R"({"username":"ann","concurrency":null})",
        R"({"username":"ann","limit_kbps":null})",
        R"({"username":"ann","limit_kbps":18446744073709551616})",
        R"({"username":"ann","limit_kbps":true})",
        R"({"username":"ann","server":null})",
        R"({"username":"ann","server":{}})",
        R"({"username":"ann","lang":["vi"]})",
        R"({"username":5})",
        R"({"username":"ann"} x)",
        R"({"username":"ann"} {})",
        R"({"username":"ann"},)",
        "{\"username\":\"ann\"}\f",
        "\xEF\xBB\xBF{\"username\":\"ann\"}",
        "{\"username\":\"ann\xff\"}",
        R"("ann")",
        "null",
    };
    // Every round overwrites the same file, so no text can profit from the one before it.
    for (const auto& text : texts) {
        write_file(file_, text);
        EXPECT_EQ(read_settings_file(file_), settings_default()) << text;
    }
}

// Concurrency is brought into 1 to 6, so 0 becomes 1 and 7 becomes 6, while the speed limit is
// taken as it is up to the largest 64-bit value. A server of white space alone gives the default;
// any other keeps even its outer spaces.
TEST_F(SettingsFileTest, ValidFileIsReadWithClampAndBlankServerRules) {
    struct Case {
        std::string text;
        Settings want;
    };
    const std::vector<Case> cases = {
        {"{}", settings_default()},
        {" \t\r\n{ }\r\n ", settings_default()},
        {R"({"concurrency":5})", defaults_with([](Settings& s) { s.concurrency = 5; })},
        {R"({"concurrency":0})", defaults_with([](Settings& s) { s.concurrency = 1; })},
        {R"({"concurrency":7})", defaults_with([](Settings& s) { s.concurrency = 6; })},
        {R"({"concurrency":100})", defaults_with([](Settings& s) { s.concurrency = 6; })},
        {R"({"concurrency":18446744073709551615})", defaults_with([](Settings& s) { s.concurrency = 6; })},
        {R"({"limit_kbps":18446744073709551615})",
         defaults_with([](Settings& s) { s.limit_kbps = 18446744073709551615u; })},
        {R"({"server":""})", settings_default()},
        {R"({"server":"   "})", settings_default()},
        {R"({"server":"\u3000\t"})", settings_default()},
        {R"({"server":" https://a.example/ "})",
         defaults_with([](Settings& s) { s.server = " https://a.example/ "; })},
        {R"({"lang":"fr"})", defaults_with([](Settings& s) { s.lang = "fr"; })},
        {R"({"username":null,"lang":null,"last_event":null})", settings_default()},
        {R"({"x":{"a":[1,{"b":null}],"a":2},"y":[],"z":-1.5e3,"w":"s","v":null,"concurrency":4})",
         defaults_with([](Settings& s) { s.concurrency = 4; })},
        // A value passed over may nest as deep as the file's size allows.
        {R"({"x":)" + std::string(1000, '[') + std::string(1000, ']') + R"(,"concurrency":4})",
         defaults_with([](Settings& s) { s.concurrency = 4; })},
        {R"({"last_event":"run-2024","lang":"vi","limit_kbps":2500,"concurrency":2,"username":"Ann \"B\"",)"
         R"("server":"https://b.example"})",
         Settings{"https://b.example", "Ann \"B\"", 2, 2500, "vi", "run-2024"}},
    };
    for (const auto& c : cases) {
        write_file(file_, c.text);
        EXPECT_EQ(read_settings_file(file_), c.want) << c.text;
    }
}

// Whatever stands at the settings path, start-up goes on: only a regular file of at most 1 MiB is read.
TEST_F(SettingsFileTest, OnlyASmallRegularFileIsRead) {
    // Concurrency 5 differs from the default of 3, so a file that was read can be told from one
    // that was passed over.
    const Settings five = defaults_with([](Settings& s) { s.concurrency = 5; });
    // Valid settings padded with spaces to exactly size bytes.
    auto padded = [](std::size_t size) {
        // Trailing spaces are valid JSON white space, so the padded text parses at any length and
        // only the size limit can reject it.
        std::string text = R"({"concurrency":5})";
        text.resize(size, ' ');
        return text;
    };
    // Each make function puts its own kind of entry at the path it is given, where nothing stands
    // yet.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        Settings want;
    };
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends,
    // so reading either without checking its type could hang start-up. Links are followed: what
    // counts is the target, so a link to a regular settings file is read.
    const std::vector<Case> cases = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, settings_default()},
        {"a folder holding files",
         [](const fs::path& p) {
             fs::create_directory(p);
             write_file(p / "x", "{}");
         },
         settings_default()},
        {"a FIFO with no writer", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         settings_default()},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         settings_default()},
        {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
         settings_default()},
        {"a dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone", p); },
         settings_default()},
        {"a link to a settings file",
         [&](const fs::path& p) {
             write_file(p.parent_path() / "real.json", R"({"concurrency":5})");
             fs::create_symlink(p.parent_path() / "real.json", p);
         },
         five},
        {"1 MiB exactly", [&](const fs::path& p) { write_file(p, padded(kMaxSettingsBytes)); }, five},
        {"1 MiB and one byte", [&](const fs::path& p) { write_file(p, padded(kMaxSettingsBytes + 1)); },
         settings_default()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = dir_.path() / "settings.json";
        std::error_code ignored;
        // remove_all deletes a link itself and not its target, so the device links are harmless
        // here and real.json needs its own removal. The error codes are ignored because in the
        // first round neither exists.
        fs::remove_all(at, ignored);
        fs::remove(dir_.path() / "real.json", ignored);
        c.make(at);
        EXPECT_EQ(read_settings_file(at), c.want);
    }
}

// Parsing returns the values as written. The clamp and the default for a blank server belong to
// read_settings_file, so callers of parse_settings must not expect a concurrency within 1 to 6.
TEST(ParseSettings, LeavesClampAndBlankServerToTheReader) {
    const auto parsed = parse_settings(R"({"concurrency":0,"server":""})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->concurrency, 0u);
    EXPECT_EQ(parsed->server, "");
}

// The fields have a fixed order, absent values are written as null instead of being left out, and
// no newline follows the closing brace.
TEST(SerializeSettings, WritesTheExactFileText) {
    const Settings s{"https://a.example", std::nullopt, 4, 2500, "vi", "run-2024"};
    EXPECT_EQ(serialize_settings(s),
              "{\n"
              "  \"server\": \"https://a.example\",\n"
              "  \"username\": null,\n"
              "  \"concurrency\": 4,\n"
              "  \"limit_kbps\": 2500,\n"
              "  \"lang\": \"vi\",\n"
              "  \"last_event\": \"run-2024\"\n"
              "}");
}

TEST(SerializeSettings, EscapesOnlyWhatJsonRequires) {
    const Settings s{"a\"b\\c\n\t\x01\x1f/\u1eef\x7f",
                     "Ng\u01b0\u1eddi",
                     18446744073709551615u,
                     0,
                     std::nullopt,
                     std::nullopt};
    const std::string text = serialize_settings(s);
    // The expected text is joined from two literals: the raw one holds the backslashes that must
    // appear in the file, the ordinary one produces the real letter and the 0x7f byte.
    EXPECT_NE(text.find(R"("server": "a\"b\\c\n\t\u0001\u001f/)"
                        "\u1eef\x7f\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"username\": \"Ng\u01b0\u1eddi\""), std::string::npos) << text;
    // Nothing is clamped on writing or parsing, so the largest 64-bit number survives the round
    // trip below.
    EXPECT_NE(text.find("\"concurrency\": 18446744073709551615,"), std::string::npos) << text;
    EXPECT_EQ(parse_settings(text), s);
}

// The old content is not even JSON, which shows that saving does not depend on what the file held.
TEST_F(SettingsFileTest, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
    write_file(file_, "old");
    const Settings s{"https://a.example", std::nullopt, 2, 0, std::nullopt, std::nullopt};
    ASSERT_TRUE(write_settings_file(file_, s));
    const std::string text = read_file(file_);
    EXPECT_EQ(text, serialize_settings(s));
    EXPECT_NE(text.find("  \"username\": null,\n"), std::string::npos);
    EXPECT_EQ(text.back(), '}');
    EXPECT_FALSE(fs::exists(dir_.path() / "settings.tmp"));
    EXPECT_EQ(read_settings_file(file_), s);
}

// The new text goes to settings.tmp first, so a failure there comes before the settings file is
// touched.
TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFile) {
    write_file(file_, R"({"concurrency":5})");
    fs::create_directory(dir_.path() / "settings.tmp");  // the temporary file cannot be created
    EXPECT_FALSE(write_settings_file(file_, settings_default()));
    EXPECT_EQ(read_file(file_), R"({"concurrency":5})");
}

// Here the temporary file is written in full and only the last step, putting it in the settings
// file's place, fails. The call still returns false, and the new settings remain readable in
// settings.tmp.
TEST_F(SettingsFileTest, FailedRenameKeepsTheWrittenTemporaryFile) {
    fs::create_directories(file_ / "occupied");  // a non-empty directory cannot be replaced by a file
    const Settings s = defaults_with([](Settings& x) { x.concurrency = 2; });
    EXPECT_FALSE(write_settings_file(file_, s));
    EXPECT_TRUE(fs::is_directory(file_));
    EXPECT_EQ(read_file(dir_.path() / "settings.tmp"), serialize_settings(s));
}

// Every test starts from its own environment and leaves the process's as it found it.
class DataDirTest : public ::testing::Test {
  protected:
    // Declared first and so destroyed last: the environment is restored before the folder it may
    // point to is removed.
    TempDir dir_;
    // Null unsets the variable for the test. The original value is saved at this point, so a test
    // may call setenv freely and still leave no trace.
    ScopedEnv data_env_{"LRO_UPLOADER_DATA_DIR", nullptr};
    ScopedEnv home_env_{"HOME", nullptr};
};

// Neither "a" nor "b" exists, so the missing parents have to be created as well. HOME names a
// folder that must stay absent, which shows that the configured directory wins without HOME being
// touched.
TEST_F(DataDirTest, ConfiguredDirectoryIsUsedUnchangedAndCreated) {
    const fs::path configured = dir_.path() / "a" / "b";
    setenv("LRO_UPLOADER_DATA_DIR", configured.c_str(), 1);
    setenv("HOME", (dir_.path() / "home").c_str(), 1);
    EXPECT_EQ(data_dir(), configured);
    EXPECT_TRUE(fs::is_directory(configured));
    EXPECT_EQ(settings_path(), configured / "settings.json");
    EXPECT_FALSE(fs::exists(dir_.path() / "home"));
}

TEST_F(DataDirTest, TheDataFolderIsCreatedForItsOwnerAlone) {
    // A path ending in a slash has an empty last component, so code that handles the last
    // component specially could miss the real folder. Both spellings must give the same
    // permissions.
    for (const char* tail : {"private", "private-slash/"}) {
        SCOPED_TRACE(tail);
        const fs::path configured = dir_.path() / "parent" / tail;
        setenv("LRO_UPLOADER_DATA_DIR", configured.c_str(), 1);
        // Called for its side effect of creating the folder.
        data_dir();
        // The mask leaves the nine permission bits, which must be 0700: everything for the owner,
        // nothing for group or others.
        EXPECT_EQ(fs::status(configured).permissions() & fs::perms::all, fs::perms::owner_all);
    }
}

TEST_F(DataDirTest, RelativeConfiguredDirectoryIsUnderTheCurrentDirectory) {
    // The current directory belongs to the whole process, so it is put back before the checks, and
    // before the temporary folder is removed.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_.path());
    setenv("LRO_UPLOADER_DATA_DIR", "rel/x", 1);
    const fs::path got = data_dir();
    fs::current_path(cwd);
    // The path comes back still relative, so it means this folder only while the current directory
    // stays the same. The next check therefore uses the absolute path.
    EXPECT_EQ(got, fs::path("rel/x"));
    EXPECT_TRUE(fs::is_directory(dir_.path() / "rel" / "x"));
}

// An empty variable counts as unset; taken literally, it would name no directory at all.
TEST_F(DataDirTest, UnsetOrEmptyConfiguredDirectoryUsesHome) {
    const fs::path home = dir_.path() / "home";
    setenv("HOME", home.c_str(), 1);
    const fs::path want = home / "Library" / "Application Support" / BUNDLE_ID;
    // The cast gives both list elements the type const char*, without which the list's type could
    // not be deduced.
    for (const char* configured : {static_cast<const char*>(nullptr), ""}) {
        if (configured) {
            setenv("LRO_UPLOADER_DATA_DIR", configured, 1);
        } else {
            unsetenv("LRO_UPLOADER_DATA_DIR");
        }
        EXPECT_EQ(data_dir(), want);
        EXPECT_TRUE(fs::is_directory(want));
        // Removing the home makes the second round create the whole chain again instead of finding
        // the first round's folders.
        fs::remove_all(home);
    }
}

// With HOME unset or empty, the home comes from the user database, so this test works in the real
// home folder and has to clean up after itself.
TEST_F(DataDirTest, UnsetOrEmptyHomeUsesTheUserDatabase) {
    passwd entry{};
    passwd* found = nullptr;
    // The strings that entry points to lie in this buffer, so it must live until pw_dir has been
    // copied.
    std::vector<char> buf(16384);
    ASSERT_EQ(getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found), 0);
    // getpwuid_r returns 0 with a null result when the user has no entry, so success alone does
    // not prove that there is a home.
    if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
        GTEST_SKIP() << "this user has no home in the user database";
    }
    const fs::path home = found->pw_dir;
    const std::vector<fs::path> levels = {home / "Library", home / "Library" / "Application Support",
                                          home / "Library" / "Application Support" / BUNDLE_ID};
    // Recorded before the first data_dir call, since afterwards the test's own folders could not
    // be told from the user's.
    std::vector<bool> existed;
    for (const auto& p : levels) existed.push_back(fs::exists(p));

    for (const char* home_value : {static_cast<const char*>(nullptr), ""}) {
        if (home_value) {
            setenv("HOME", home_value, 1);
        } else {
            unsetenv("HOME");
        }
        EXPECT_EQ(data_dir(), levels.back());
        EXPECT_TRUE(fs::is_directory(levels.back()));
    }

    // Take back what the test created in the real home, deepest first, and only while empty.
    for (std::size_t i = levels.size(); i-- > 0;) {
        std::error_code ignored;
        // fs::remove, unlike remove_all, refuses a folder that is not empty, so anything another
        // program has put there since is kept.
        if (!existed[i]) fs::remove(levels[i], ignored);
    }
}

// Checks the whole chain: the variable picks the folder, settings.json in it is read, and fields
// not in the file keep their defaults.
TEST_F(DataDirTest, ReadSettingsUsesTheSettingsFileOfTheDataDirectory) {
    setenv("LRO_UPLOADER_DATA_DIR", dir_.path().c_str(), 1);
    write_file(dir_.path() / "settings.json", R"({"concurrency":5,"lang":"vi"})");
    EXPECT_EQ(read_settings(), defaults_with([](Settings& s) {
                  s.concurrency = 5;
                  s.lang = "vi";
              }));
}

}  // namespace
}  // namespace lro
