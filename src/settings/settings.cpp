#include "settings/settings.h"

#include "util/atomic_file.h"
#include "util/json_text.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <set>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "text/formatting.h"

namespace lro {

namespace {

using nlohmann::json;

std::optional<std::string> env_value(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

std::optional<std::string> user_database_home() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(suggested < 0 ? 512 : static_cast<std::size_t>(suggested));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
    return std::string(found->pw_dir);
}

// Reads the top-level object of the settings file from the parser's events. Only the record's own
// keys are typed; anything under another key is passed over, whatever its shape.
class SettingsReader {
  public:
    Settings settings = settings_default();

    bool null() {
        if (depth_ != 1) return depth_ > 1;
        switch (field_) {
            case Field::kUsername:
                settings.username.reset();
                return true;
            case Field::kLang:
                settings.lang.reset();
                return true;
            case Field::kLastEvent:
                settings.last_event.reset();
                return true;
            case Field::kOther:
                return true;
            default:
                return false;
        }
    }
    bool boolean(bool) { return scalar(); }
    // Signed events carry a "-": only unsigned integers are counts here.
    bool number_integer(json::number_integer_t) { return scalar(); }
    bool number_float(json::number_float_t, const json::string_t&) { return scalar(); }
    bool number_unsigned(json::number_unsigned_t v) {
        if (depth_ != 1) return depth_ > 1;
        switch (field_) {
            case Field::kConcurrency:
                settings.concurrency = v;
                return true;
            case Field::kLimitKbps:
                settings.limit_kbps = v;
                return true;
            default:
                return field_ == Field::kOther;
        }
    }
    bool string(json::string_t& v) {
        if (depth_ != 1) return depth_ > 1;
        switch (field_) {
            case Field::kServer:
                settings.server = std::move(v);
                return true;
            case Field::kUsername:
                settings.username = std::move(v);
                return true;
            case Field::kLang:
                settings.lang = std::move(v);
                return true;
            case Field::kLastEvent:
                settings.last_event = std::move(v);
                return true;
            default:
                return field_ == Field::kOther;
        }
    }
    bool binary(json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& k) {
        if (depth_ != 1) return true;
        if (!seen_.insert(k).second) return false;
        field_ = k == "server"        ? Field::kServer
                 : k == "username"    ? Field::kUsername
                 : k == "concurrency" ? Field::kConcurrency
                 : k == "limit_kbps"  ? Field::kLimitKbps
                 : k == "lang"        ? Field::kLang
                 : k == "last_event"  ? Field::kLastEvent
                                      : Field::kOther;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  private:
    enum class Field { kServer, kUsername, kConcurrency, kLimitKbps, kLang, kLastEvent, kOther };

    std::size_t depth_ = 0;
    Field field_ = Field::kOther;
    std::set<std::string, std::less<>> seen_;

    // A scalar is allowed only inside a value that is skipped or under an unknown key.
    bool scalar() const { return depth_ > 1 || (depth_ == 1 && field_ == Field::kOther); }

    bool open(bool object) {
        if (depth_ == 0 && !object) return false;  // the file must be an object
        if (depth_ == 1 && field_ != Field::kOther) return false;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
};

// The whole file when it is a regular file of at most kMaxSettingsBytes. Opened without blocking, so a
// FIFO put in its place cannot hold up start-up; anything else (a folder, a device) is no settings file.
std::optional<std::string> read_small_regular_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string buf;
        buf.resize(kMaxSettingsBytes + 1);
        std::size_t got = 0;
        bool failed = false;
        // One byte past the limit is read, so a larger file shows without trusting its recorded size.
        while (got < buf.size()) {
            const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (!failed && got <= kMaxSettingsBytes) {
            buf.resize(got);
            text = std::move(buf);
        }
    }
    ::close(fd);
    return text;
}

void append_optional(std::string& out, const std::optional<std::string>& value) {
    if (value) {
        append_json_string(out, *value);
    } else {
        out += "null";
    }
}

void append_number(std::string& out, std::uint64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

}  // namespace

Settings settings_default() {
    Settings s;
    s.server = DEFAULT_SERVER;
    return s;
}

std::filesystem::path data_dir() {
    std::filesystem::path dir;
    if (auto configured = env_value("LRO_UPLOADER_DATA_DIR")) {
        dir = *configured;
    } else {
        std::optional<std::string> home = env_value("HOME");
        if (!home) home = user_database_home();
        dir = home ? std::filesystem::path(*home) / "Library" / "Application Support" / BUNDLE_ID
                   : std::filesystem::path(".") / BUNDLE_ID;
    }
    // Only this user may read the settings and the queues: the folder itself is made 0700, its missing
    // parents as usual.
    std::error_code ignored;
    const std::filesystem::path folder = dir.has_filename() ? dir : dir.parent_path();  // "a/b/" is "a/b"
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ignored);
    ::mkdir(folder.c_str(), 0700);
    return dir;
}

std::filesystem::path settings_path() {
    return data_dir() / "settings.json";
}

std::optional<Settings> parse_settings(std::string_view text) {
    // The parser would skip a byte order mark, which is not JSON text.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    SettingsReader reader;
    if (!json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true)) {
        return std::nullopt;
    }
    return std::move(reader.settings);
}

Settings read_settings_file(const std::filesystem::path& path) {
    std::optional<Settings> parsed;
    if (auto text = read_small_regular_file(path)) parsed = parse_settings(*text);
    Settings s = parsed ? std::move(*parsed) : settings_default();
    if (s.concurrency == 0) s.concurrency = 1;
    if (s.concurrency > 6) s.concurrency = 6;
    if (trim_unicode_space(s.server).empty()) s.server = DEFAULT_SERVER;
    return s;
}

Settings read_settings() {
    return read_settings_file(settings_path());
}

std::string serialize_settings(const Settings& s) {
    std::string out;
    out.reserve(128);
    out += "{\n  \"server\": ";
    append_json_string(out, s.server);
    out += ",\n  \"username\": ";
    append_optional(out, s.username);
    out += ",\n  \"concurrency\": ";
    append_number(out, s.concurrency);
    out += ",\n  \"limit_kbps\": ";
    append_number(out, s.limit_kbps);
    out += ",\n  \"lang\": ";
    append_optional(out, s.lang);
    out += ",\n  \"last_event\": ";
    append_optional(out, s.last_event);
    out += "\n}";
    return out;
}

Status write_settings_file(const std::filesystem::path& path, const Settings& s, const FileWriter& write) {
    return write(path, serialize_settings(s));
}

}  // namespace lro
