/*
 * Splits a multipart/form-data body into its parts in two steps: the boundary is taken from the
 * content type, then the body is cut at each delimiter line made from it. Each part's header lines
 * yield its name, filename and content type, and the bytes after the blank line are copied
 * unchanged. A break in the framing rejects the whole body instead of returning the parts read so
 * far.
 */
#include "multipart_parse.h"

#include <algorithm>
#include <cctype>

namespace lro::test {

namespace {

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The value of name="..." (backslash escapes undone) in a Content-Disposition value; none when absent.
std::optional<std::string> quoted_param(std::string_view header, std::string_view name) {
    // The leading "; " keeps a search for name from matching inside filename=". A value whose
    // closing quote is missing counts as absent.
    const std::string key = "; " + std::string(name) + "=\"";
    const auto at = header.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string value;
    for (std::size_t i = at + key.size(); i < header.size(); ++i) {
        if (header[i] == '\\' && i + 1 < header.size()) {
            value.push_back(header[++i]);
        } else if (header[i] == '"') {
            return value;
        } else {
            value.push_back(header[i]);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
    const std::string lowered = lower_ascii(content_type);
    if (!lowered.starts_with("multipart/form-data")) return std::nullopt;
    const auto at = lowered.find("boundary=");
    if (at == std::string::npos) return std::nullopt;
    // Only the search uses the lowered copy; the boundary is cut from the original because its
    // case matters. The 9 skips "boundary=", so boundary="aB1"; x gives aB1.
    std::string boundary(content_type.substr(at + 9));
    if (const auto end = boundary.find(';'); end != std::string::npos) boundary.resize(end);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    if (boundary.empty()) return std::nullopt;
    return boundary;
}

std::optional<std::vector<FormPart>> parse_multipart(std::string_view body, const std::string& boundary) {
    const std::string first = "--" + boundary + "\r\n";
    // The line break before a delimiter belongs to the delimiter, so it does not end up in the
    // part's content.
    const std::string next = "\r\n--" + boundary;
    if (!body.starts_with(first)) return std::nullopt;
    std::vector<FormPart> parts;
    std::size_t pos = first.size();
    while (true) {
        const auto head_end = body.find("\r\n\r\n", pos);
        if (head_end == std::string_view::npos) return std::nullopt;
        const auto end = body.find(next, head_end + 4);
        if (end == std::string_view::npos) return std::nullopt;

        FormPart part;
        std::string_view head = body.substr(pos, head_end - pos);
        while (!head.empty()) {
            const auto eol = head.find("\r\n");
            const std::string_view line = head.substr(0, eol);
            const auto colon = line.find(':');
            if (colon != std::string_view::npos) {
                const std::string name = lower_ascii(line.substr(0, colon));
                std::string_view value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
                if (name == "content-disposition") {
                    part.name = quoted_param(value, "name").value_or("");
                    part.filename = quoted_param(value, "filename").value_or("");
                } else if (name == "content-type") {
                    part.content_type = std::string(value);
                }
            }
            // The last header line has no line break left in head, so it ends the loop here.
            if (eol == std::string_view::npos) break;
            head.remove_prefix(eol + 2);
        }
        // The 4 is the blank line's "\r\n\r\n": with head_end 50 and end 60, the content is the 6
        // bytes from 54.
        part.content = std::string(body.substr(head_end + 4, end - head_end - 4));
        parts.push_back(std::move(part));

        pos = end + next.size();
        // After a delimiter, "--" closes the body and a line break opens another part; anything
        // else is refused.
        if (body.substr(pos) == "--\r\n" || body.substr(pos) == "--") return parts;
        if (!body.substr(pos).starts_with("\r\n")) return std::nullopt;
        pos += 2;
    }
}

}  // namespace lro::test
