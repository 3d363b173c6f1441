// How every request to the fake service is handled: logged, faulted on script, checked for a bearer,
// then passed to its route's handler.
#include <algorithm>
#include <cctype>

#include <httplib.h>

#include "fake_service.h"
#include "header_names.h"
#include "multipart_parse.h"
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

// Where install hides a multipart Content-Type while httplib reads the body.
constexpr const char* kHiddenContentType = "X-Fake-Hidden-Content-Type";

bool has_body(const httplib::Request& req) {
    return req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
}

}  // namespace

void FakeService::install(httplib::Server& server) {
    // httplib splits a multipart body itself and never hands over its bytes; with the type hidden
    // before the body is read, it delivers them as they arrived. The request is httplib's own
    // non-const object, handed here as const only.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        if (req.is_multipart_form_data()) {
            auto& r = const_cast<httplib::Request&>(req);
            const std::string type = r.get_header_value("Content-Type");
            r.headers.erase("Content-Type");
            r.headers.emplace(kHiddenContentType, type);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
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
    // tus PATCH bodies can be large and are stored by the route itself; a PATCH to a JSON route is
    // kept like any other body.
    const bool is_patch =
        ex.request.method == "PATCH" && !(ex.match && !ex.match->route.options.streamed_body);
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
        // Multipart bodies too arrive whole (see install) and are split here, so the log
        // keeps them byte for byte.
        std::string whole;
        const auto boundary = multipart_boundary(ex.request.header("content-type"));
        complete = (*ex.reader)([&](const char* data, std::size_t size) {
            return take(data, size, boundary ? &whole : nullptr);
        });
        if (boundary && complete && !cut) {
            if (auto parts = parse_multipart(whole, *boundary)) ex.request.parts = std::move(*parts);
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
    // Routes match the path as sent, so an encoded "/" in a slug stays inside its segment.
    const std::string raw_path = req.target.substr(0, req.target.find('?'));
    Exchange ex{req, reader, match(req.method, raw_path), std::nullopt, nullptr, {}};
    FakeRequest& request = ex.request;
    request.route = ex.match ? ex.match->route.name : std::string();
    request.method = req.method;
    request.path = req.path;
    if (const auto q = req.target.find('?'); q != std::string::npos) request.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
        if (is_pseudo_header(name)) continue;
        request.headers.emplace(name == kHiddenContentType ? std::string("content-type") : lower(name),
                                value);
    }
    if (ex.match) {
        request.params = ex.match->params;
        ex.fault = next_fault(request.route);
    }

    RecordedRequest record;
    record.route = request.route;
    record.method = request.method;
    record.path = request.path;
    record.target = req.target;
    record.query = request.query;
    record.headers = request.headers;
    record.start = Clock::now();
    ex.entry = log_.begin(std::move(record));

    FakeReply reply;
    handle(ex, reply);
    if (ex.cut) return;  // the connection is gone; httplib's answer goes nowhere
    if (ex.match && ex.match->before_answer) ex.match->before_answer(request, reply);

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
        const bool multipart = multipart_boundary(request.header("content-type")).has_value();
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
