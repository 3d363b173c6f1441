#pragma once
// The signed-in calls made before uploading: the account, the event list and the upload check.

#include <cstdint>
#include <string>
#include <vector>

#include "lro/api/api_client.h"
#include "lro/api/records.h"

namespace lro {

// GET "/me".
Result<Login> fetch_account(const ApiClient& client);

// GET "/events": the events the user can see, in the service's order.
Result<std::vector<Event>> fetch_events(const ApiClient& client);

// POST "/events/{slug}/uploads/check": positions, in files, of those the event already has. A slug that
// is no path segment ("", "." or "..") is UnusableName, sent nowhere.
Result<std::vector<std::uint64_t>> check_uploads(const ApiClient& client, const std::string& event_slug,
                                                 const std::vector<UploadCheckFile>& files);

}  // namespace lro
