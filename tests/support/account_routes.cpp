// Account routes of the fake service: the signed-in user, the events, and which files an event has.
#include "fake_routes.h"
#include "fake_service.h"

namespace lro::test {

// Every handler keeps a reference to fake, so the service object must outlive its registered
// routes. The lookups run inside the handlers, at request time, so registration order and later
// changes to the accounts or events don't matter here.
void register_account_routes(FakeService& fake) {
    fake.route("me", "GET", "/api/v1/app/me",
               [&fake](FakeRequest& req, FakeReply& reply) {
                   const auto account = fake.tokens().account(req.username);
                   // A request whose user name has no account is answered with 401, so a client
                   // never gets a 200 without a user.
                   if (!account) return reply.error(401, "Not authenticated");
                   reply.json(200, {{"user", account->user}, {"orgs", account->orgs}});
               },
               {.bearer = true});

    fake.route("events", "GET", "/api/v1/app/events",
               [&fake](FakeRequest&, FakeReply& reply) {
                   reply.json(200, {{"events", fake.events().events()}});
               },
               {.bearer = true});

    fake.route("uploads.check", "POST", R"(/api/v1/app/events/([^/]+)/uploads/check)",
               [&fake](FakeRequest& req, FakeReply& reply) {
                   const auto body = req.json();
                   // The order of these tests matters: body is const, and reading a missing key of
                   // a const json object is undefined, so contains() has to come before
                   // body["files"].
                   if (!body.is_object() || !body.contains("files") || !body["files"].is_array()) {
                       return reply.error(422, "files is required");
                   }
                   nlohmann::json known = nlohmann::json::array();
                   const auto& files = body["files"];
                   for (std::size_t i = 0; i < files.size(); ++i) {
                       const auto& f = files[i];
                       // A negative or fractional size fails is_number_unsigned(). One bad entry
                       // refuses the whole request, and the matches found so far are dropped.
                       if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
                           !f.contains("size") || !f["size"].is_number_unsigned()) {
                           return reply.error(422, "each file needs a name and a size");
                       }
                       if (fake.events().is_known(req.params[0], {f["name"].get<std::string>(),
                                                                  f["size"].get<std::uint64_t>()})) {
                           // The answer carries positions in the request, not names: if the first
                           // and third of three files are known, it is [0, 2]. A file listed twice
                           // is reported at both positions.
                           known.push_back(i);
                       }
                   }
                   reply.json(200, {{"known", known}});
               },
               {.bearer = true});
}

}  // namespace lro::test
