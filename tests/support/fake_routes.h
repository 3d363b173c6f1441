#pragma once
// The route groups of the fake service, each declared in its own file.

namespace lro::test {

class FakeService;

void register_auth_routes(FakeService& fake);     // auth.login, auth.refresh, auth.logout
void register_account_routes(FakeService& fake);  // me, events, uploads.check
void register_tus_routes(FakeService& fake);      // tus.create, tus.head, tus.patch, tus.delete
// events.get/create/update/delete, orgs.get, events.access_code/event_code, events.qr, events.banner,
// events.cover, watermark.upload/update/delete, photos.list, photos.delete, images (no token)
void register_event_routes(FakeService& fake);

}  // namespace lro::test
