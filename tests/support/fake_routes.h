#pragma once
// The route groups of the fake service, each declared in its own file.

namespace lro::test {

class FakeService;

void register_auth_routes(FakeService& fake);     // auth.login, auth.refresh, auth.logout
void register_account_routes(FakeService& fake);  // me, events, uploads.check
void register_tus_routes(FakeService& fake);      // tus.create, tus.head, tus.patch, tus.delete

}  // namespace lro::test
