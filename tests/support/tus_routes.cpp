// tus 1.0.0 upload routes of the fake service: create, offset, append, terminate.
#include <charconv>

#include "base64.h"
#include "fake_routes.h"
#include "fake_service.h"

namespace lro::test {

namespace {

constexpr char kUpload[] = R"(/api/v1/app/events/([^/]+)/uploads/([^/]+))";
// How long a PATCH waits for an earlier one on the same upload (a client resuming after a broken
// transfer may arrive before the server has noticed the break).
constexpr std::chrono::seconds kLockWait{3};

// The whole text must be a decimal number that fits 64 bits. "12" gives 12, while "", "12x", "-1"
// and a value too large all give nullopt.
std::optional<std::uint64_t> parse_number(const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "key base64,key base64,key" into decoded values; nullopt when malformed.
std::optional<std::map<std::string, std::string>> parse_metadata(const std::string& text) {
    std::map<std::string, std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(pos, end - pos);
        // Stepping past the comma also ends the loop after the last pair, where end is the text
        // size. A trailing comma is therefore accepted, but an empty pair in the middle, as in "a
        // YQ==,,b", has an empty key and is refused.
        pos = end + 1;
        while (!pair.empty() && pair.front() == ' ') pair.erase(0, 1);
        const std::size_t space = pair.find(' ');
        const std::string key = pair.substr(0, space);
        // Without a space, substr(0, npos) takes the whole pair as the key. A repeated key makes
        // the whole header invalid and does not overwrite the first value.
        if (key.empty() || out.count(key) > 0) return std::nullopt;
        if (space == std::string::npos) {
            out[key] = "";
            continue;
        }
        const auto value = base64_decode(pair.substr(space + 1));
        if (!value) return std::nullopt;
        out[key] = *value;
    }
    return out;
}

// Every tus request carries the protocol version; a client that forgets it gets 412.
bool check_version(const FakeRequest& req, FakeReply& reply) {
    // On false the reply is already filled in, so a handler must return at once.
    if (req.header("tus-resumable") == "1.0.0") return true;
    reply.error(412, "Tus-Resumable 1.0.0 required");
    reply.set_header("Tus-Version", "1.0.0");
    return false;
}

}  // namespace

// The handlers keep a reference to fake, so it must outlive the routes. In the patterns the first
// group is the event slug and the second the upload id, which arrive as params[0] and params[1].
void register_tus_routes(FakeService& fake) {
    const RouteOptions tus{.bearer = true, .answer_headers = {{"Tus-Resumable", "1.0.0"}}};
    RouteOptions streamed = tus;
    // Only PATCH uses this variant; its handler takes the body piece by piece through read_body.
    streamed.streamed_body = true;

    fake.route(
        "tus.create", "POST", R"(/api/v1/app/events/([^/]+)/uploads)",
        [&fake](FakeRequest& req, FakeReply& reply) {
            if (!check_version(req, reply)) return;
            const auto length = parse_number(req.header("upload-length"));
            if (!length) return reply.error(400, "Upload-Length required");
            const auto metadata = parse_metadata(req.header("upload-metadata"));
            if (!metadata) return reply.error(400, "Invalid Upload-Metadata");
            // Creation stores no bytes and never finishes an upload. Even one of length 0 needs a
            // PATCH at offset 0 to be marked finished.
            const TusUpload upload = fake.upload_store().create(req.params[0], *length, *metadata);
            const std::string path = "/api/v1/app/events/" + upload.slug + "/uploads/" + upload.id;
            reply.status = 201;
            reply.set_header("Location", fake.absolute_locations() ? fake.base_url() + path : path);
        },
        tus);

    fake.route(
        "tus.head", "HEAD", kUpload,
        [&fake](FakeRequest& req, FakeReply& reply) {
            if (!check_version(req, reply)) return;
            reply.set_header("Cache-Control", "no-store");
            const auto upload = fake.upload_store().find(req.params[0], req.params[1]);
            // With forgets_finished on, a finished upload looks the same to the client as one that
            // never existed.
            if (!upload || (upload->finished && fake.forgets_finished())) return reply.no_content(404);
            reply.status = 200;
            reply.set_header("Upload-Offset", std::to_string(upload->offset));
            reply.set_header("Upload-Length", std::to_string(upload->length));
        },
        tus);

    fake.route(
        "tus.patch", "PATCH", kUpload,
        [&fake](FakeRequest& req, FakeReply& reply) {
            if (!check_version(req, reply)) return;
            if (req.header("content-type") != "application/offset+octet-stream") {
                return reply.error(415, "Content-Type application/offset+octet-stream required");
            }
            const auto offset = parse_number(req.header("upload-offset"));
            if (!offset) return reply.error(400, "Upload-Offset required");
            if (const auto upload = fake.upload_store().find(req.params[0], req.params[1]);
                upload && upload->finished && fake.forgets_finished()) {
                return reply.error(404, "Upload not found");
            }
            // The writer holds the upload until the handler returns, so every early return below
            // also releases it for the next PATCH.
            std::optional<UploadStore::Writer> writer;
            switch (fake.upload_store().claim(req.params[0], req.params[1], kLockWait, writer)) {
                case UploadStore::Claim::Unknown:
                    return reply.error(404, "Upload not found");
                case UploadStore::Claim::Busy:
                    return reply.error(423, "Upload is busy");
                case UploadStore::Claim::Granted:
                    break;
            }
            // The offset is compared only once the claim is held, when no other PATCH can move it.
            // The 409 reply carries the stored offset, from which the client can resume.
            if (*offset != writer->offset()) {
                reply.error(409, "Upload-Offset does not match");
                return reply.set_header("Upload-Offset", std::to_string(writer->offset()));
            }
            // This cannot wrap below zero: the offset equals the stored one, and appends are
            // capped so that it never passes the length.
            const std::uint64_t room = writer->length() - *offset;
            // A declared size that is too large is refused before any byte is stored. A body
            // without a declared size is caught by the overflow flag while it is read.
            if (const auto size = req.content_length(); size && *size > room) {
                return reply.error(400, "Body exceeds Upload-Length");
            }
            // Bytes that arrived before a break stay stored, as a tus server keeps them.
            bool overflow = false;
            std::uint64_t taken = 0;
            const bool whole = req.read_body([&](const char* data, std::size_t size) {
                // Stores only what still fits. With length 10 and offset 4, room is 6: a chunk of
                // 4 is stored whole, then a chunk of 5 has 2 bytes stored and sets overflow.
                const std::size_t fits =
                    static_cast<std::size_t>(std::min<std::uint64_t>(size, room - taken));
                overflow = overflow || fits < size;
                writer->append(data, fits);
                taken += fits;
            });
            // Both error replies leave the upload unfinished but its offset advanced. In the
            // overflow case it already equals the length, and a later PATCH from there can still
            // complete the upload.
            if (!whole) return reply.error(400, "Incomplete body");
            if (overflow) return reply.error(400, "Body exceeds Upload-Length");

            TusUpload upload = writer->summary();
            reply.no_content();
            reply.set_header("Upload-Offset", std::to_string(upload.offset));
            if (upload.offset == upload.length) {
                // True only the first time, so a repeated PATCH at the full offset does not add
                // the file to the events again. The header below is read back from the store, so
                // such a repeat reports the name saved the first time.
                if (writer->finish_if_complete(fake.final_name_for(upload))) {
                    fake.events().add_known_file(upload.slug, {upload.filename, upload.length});
                }
                reply.set_header("x-final-name", writer->summary().final_name);
            }
        },
        streamed);

    fake.route(
        "tus.delete", "DELETE", kUpload,
        [&fake](FakeRequest& req, FakeReply& reply) {
            if (!check_version(req, reply)) return;
            // Removal does not wait for a PATCH under way. That request keeps writing to its own
            // reference, but later lookups no longer find the upload.
            if (!fake.upload_store().remove(req.params[0], req.params[1]))
                return reply.error(404, "Upload not found");
            reply.no_content();
        },
        tus);
}

}  // namespace lro::test
