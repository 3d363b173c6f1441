#include "settings/settings.h"

#include "lro/util/atomic_file.h"
#include "lro/util/json_text.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "lro/api/strict_json.h"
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

constexpr std::string_view kSettingsFields[] = {"server",     "username", "concurrency",
                                                "limit_kbps", "lang",     "last_event"};

// The settings record: only its own keys are typed; no top-level key may be given twice; anything under
// another key is passed over, whatever its shape and depth.
Settings decode_settings(const json& v) {
    if (!v.is_object()) throw json_in::DecodeError("expected an object");
    const json_in::RecordReader r(v,
                                  {"server", "username", "concurrency", "limit_kbps", "lang", "last_event"});
    Settings s = settings_default();
    if (const json* server = r.find("server")) s.server = json_in::as_string(*server, "server");
    s.username = r.opt_string("username");
    if (const json* n = r.find("concurrency")) s.concurrency = json_in::as_u64(*n, "concurrency");
    if (const json* n = r.find("limit_kbps")) s.limit_kbps = json_in::as_u64(*n, "limit_kbps");
    s.lang = r.opt_string("lang");
    s.last_event = r.opt_string("last_event");
    return s;
}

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

void append_value(std::string& out, const std::string& value) {
    append_json_string(out, value);
}

void append_value(std::string& out, const std::optional<std::string>& value) {
    if (value) {
        append_json_string(out, *value);
    } else {
        out += "null";
    }
}

void append_value(std::string& out, std::uint64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

// One field of the file's object on a line of its own, after the one before.
template <class T>
void append_field(std::string& out, std::string_view key, const T& value) {
    out += out.empty() ? "{\n  \"" : ",\n  \"";
    out += key;
    out += "\": ";
    append_value(out, value);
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
    // The file is at most kMaxSettingsBytes, which bounds its nesting.
    const json_in::JsonRules rules{json_in::JsonRules::Duplicates::ErrorAtTopLevel, 0, kSettingsFields};
    return json_in::decode_body(text, decode_settings, rules);
}

Settings read_settings_file(const std::filesystem::path& path) {
    std::optional<Settings> parsed;
    if (auto text = read_small_regular_file(path)) parsed = parse_settings(*text);
    Settings s = parsed ? std::move(*parsed) : settings_default();
    if (s.concurrency == 0) s.concurrency = 1;
    s.concurrency = std::min<std::uint64_t>(s.concurrency, MAX_PARALLEL_UPLOADS);
    if (trim_unicode_space(s.server).empty()) s.server = DEFAULT_SERVER;
    return s;
}

Settings read_settings() {
    return read_settings_file(settings_path());
}

std::string serialize_settings(const Settings& s) {
    std::string out;
    out.reserve(128);
    append_field(out, "server", s.server);
    append_field(out, "username", s.username);
    append_field(out, "concurrency", s.concurrency);
    append_field(out, "limit_kbps", s.limit_kbps);
    append_field(out, "lang", s.lang);
    append_field(out, "last_event", s.last_event);
    out += "\n}";
    return out;
}

Status write_settings_file(const std::filesystem::path& path, const Settings& s, const FileWriter& write) {
    return write(path, serialize_settings(s));
}

}  // namespace lro
