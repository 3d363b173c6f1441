// How every request to the fake service is handled: logged, faulted on script, checked for a bearer,
// then passed to its route's handler.
#include <algorithm>
#include <cctype>

#include <httplib.h>

#include "fake_service.h"
#include "header_names.h"
#include "socket_cut.h"

namespace lro::test {

struct FakeService::Exchange {
    const httplib::Request& http;
    const httplib::ContentReader* reader;
    std::optional<Match> match;
    std::optional<Fault> fault;
    std::shared_ptr<RecordedRequest> entry;
    FakeRequest request;
    bool body_received = false;  // receive_body ran
    bool cut = false;
};

namespace {

// httplib adds the connection's addresses as pseudo headers; they were not sent.
bool is_pseudo_header(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

bool has_body(const httplib::Request& req) {
    return req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
}

}  // namespace

void FakeService::install(httplib::Server& server) {
    auto plain = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res, nullptr); };
    auto with_body = [this](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) { dispatch(req, res, &reader); };
    // Catch-all handlers: matching is ours, so routes can be added while the server runs and unknown
    // paths are logged too. Bodies always come through a reader so that the fake controls their arrival.
    server.Get(".*", plain);  // GET and HEAD
    server.Options(".*", plain);
    server.Post(".*", with_body);
    server.Put(".*", with_body);
    server.Patch(".*", with_body);
    server.Delete(".*", with_body);
}

bool FakeService::receive_body(Exchange& ex, const BodySink& sink) {
    ex.body_received = true;
    const bool is_patch = ex.request.method == "PATCH";
    const std::optional<std::size_t> cut_after = ex.fault ? ex.fault->cut_after : std::nullopt;
    std::uint64_t got = 0;
    std::string kept;  // the body for the log, except for PATCH
    std::vector<BodySample> samples;
    bool cut = false;

    auto take = [&](const char* data, std::size_t size, std::string* part) {
        if (cut_after && got + size >= *cut_after) {
            size = static_cast<std::size_t>(*cut_after - got);
            cut = true;
        }
        if (size > 0) sink(data, size);
        if (part != nullptr) part->append(data, size);
        got += size;
        if (is_patch) {
            samples.push_back({Clock::now(), got});
        } else {
            kept.append(data, size);
        }
        return !cut;
    };

    if (is_patch) log_.patch_body_started();
    bool complete = true;
    if (ex.reader != nullptr && has_body(ex.http)) {
        if (ex.http.is_multipart_form_data()) {
            auto& parts = ex.request.parts;
            complete = (*ex.reader)(
                [&](const httplib::MultipartFormData& header) {
                    parts.push_back({header.name, header.filename, header.content_type, {}});
                    return true;
                },
                [&](const char* data, std::size_t size) { return take(data, size, &parts.back().content); });
        } else {
            complete =
                (*ex.reader)([&](const char* data, std::size_t size) { return take(data, size, nullptr); });
        }
    }
    // A cut at or past the body's end still cuts: such a fault means "no answer".
    if (cut_after && !cut) cut = true;
    if (cut) cut_connections(port_, ex.http.remote_port);
    if (is_patch) log_.patch_body_ended();

    ex.cut = cut;
    log_.update(ex.entry, [&](RecordedRequest& r) {
        r.body_length = got;
        r.body = std::move(kept);
        r.samples = std::move(samples);
        r.end = Clock::now();
        r.body_complete = complete && !cut;
        r.cut = cut;
    });
    if (!cut && ex.fault && ex.fault->delay.count() > 0) pause(ex.fault->delay);
    return complete && !cut;
}

void FakeService::dispatch(const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader* reader) {
    Exchange ex{req, reader, match(req.method, req.path), std::nullopt, nullptr, {}};
    FakeRequest& request = ex.request;
    request.route = ex.match ? ex.match->route.name : std::string();
    request.method = req.method;
    request.path = req.path;
    if (const auto q = req.target.find('?'); q != std::string::npos) request.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
        if (!is_pseudo_header(name)) request.headers.emplace(lower(name), value);
    }
    if (ex.match) {
        request.params = ex.match->params;
        ex.fault = next_fault(request.route);
    }

    RecordedRequest record;
    record.route = request.route;
    record.method = request.method;
    record.path = request.path;
    record.query = request.query;
    record.headers = request.headers;
    record.start = Clock::now();
    ex.entry = log_.begin(std::move(record));

    FakeReply reply;
    handle(ex, reply);
    if (ex.cut) return;  // the connection is gone; httplib's answer goes nowhere

    // Headers the route always sends, then what the fault changes.
    if (ex.match) {
        for (const auto& [name, value] : ex.match->route.options.answer_headers) {
            if (!reply.header(name)) reply.add_header(name, value);
        }
    }
    if (ex.fault) {
        for (const auto& [name, value] : ex.fault->headers) reply.add_header(name, value);
        for (const auto& name : ex.fault->drop_headers) reply.remove_header(name);
        for (const auto& [name, value] : ex.fault->set_headers) reply.set_header(name, value);
    }

    res.status = reply.status;
    res.body = std::move(reply.body);
    for (auto& [name, value] : reply.headers) res.headers.emplace(name, std::move(value));
    log_.update(ex.entry, [&](RecordedRequest& r) { r.status = res.status; });
}

void FakeService::handle(Exchange& ex, FakeReply& reply) {
    FakeRequest& request = ex.request;
    auto discard = [](const char*, std::size_t) {};
    const bool streamed = ex.match && ex.match->route.options.streamed_body;

    if (ex.fault && ex.fault->status != 0) {
        // The scripted answer replaces the handler; the body is still read so the connection stays usable.
        receive_body(ex, discard);
        reply.status = ex.fault->status;
        reply.body = ex.fault->body;
        return;
    }
    if (!streamed) {
        // A multipart body arrives split into request.parts instead.
        const bool multipart = ex.http.is_multipart_form_data();
        const bool whole = receive_body(ex, [&](const char* data, std::size_t size) {
            if (!multipart) request.body.append(data, size);
        });
        if (!whole) return reply.error(400, "Incomplete body");
    }
    if (!ex.match) {
        if (!ex.body_received) receive_body(ex, discard);
        return reply.error(404, "Not Found");
    }
    if (ex.match->route.options.bearer) {
        const std::string auth = request.header("authorization");
        const std::string prefix = "Bearer ";
        std::optional<std::string> user;
        if (auth.compare(0, prefix.size(), prefix) == 0) user = tokens_.user_of(auth.substr(prefix.size()));
        if (!user) {
            if (!ex.body_received) receive_body(ex, discard);
            return reply.error(401, "Not authenticated");
        }
        request.username = *user;
    }
    if (ex.fault && ex.fault->keep_first && request.params.size() == 2) {
        uploads_.truncate(request.params[0], request.params[1], *ex.fault->keep_first);
    }
    if (streamed) {
        request.body_reader = [this, &ex](const BodySink& sink) { return receive_body(ex, sink); };
    }
    ex.match->route.handler(request, reply);
    // A handler that answered without reading (404, 409) still drains the body, as a tus server would
    // before answering on a connection it keeps.
    if (!ex.body_received) receive_body(ex, discard);
}

}  // namespace lro::test
