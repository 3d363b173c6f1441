// The demo service: the tests' fake service as a program of its own on 127.0.0.1, holding the demo
// account, events and photos, so the application can be tried without the real service.
//   demo_service [--photos DIR] [--sign-in]
// --photos writes sample photos to add into DIR. --sign-in leaves the application's data folder
// (LRO_UPLOADER_DATA_DIR) signed in to this service the way the application itself leaves it: its
// settings file names the server and the demo user, and the keychain holds a refresh token the service
// issued. Prints "server http://127.0.0.1:PORT" once it serves, then serves until SIGINT or SIGTERM.
#include <signal.h>

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "demo_world.h"
#include "fake_service.h"
#include "session/keychain.h"
#include "settings/settings.h"

namespace {

// Settings and keychain entry of a sign-in of the demo user to service; false with a message on failure.
bool leave_signed_in(lro::test::FakeService& service) {
    lro::Settings settings = lro::settings_default();
    settings.server = service.base_url();
    settings.username = lro::test::kDemoUser;
    settings.last_event = lro::test::kDemoEvent;
    // 16 Mbit/s: the sample photos take long enough to upload for pausing and resuming to be seen.
    settings.limit_kbps = 16000;
    const auto saved = lro::write_settings_file(lro::settings_path(), settings);
    if (!saved) {
        std::fprintf(stderr, "demo_service: cannot write %s: %s\n", lro::settings_path().c_str(),
                     saved.error().text().c_str());
        return false;
    }
    const auto tokens = service.issue_tokens(lro::test::kDemoUser);
    const auto keychain = lro::make_system_keychain();
    const auto stored =
        lro::store_keychain_entry(*keychain, settings.server, *settings.username, tokens.refresh);
    if (stored != lro::KeychainResult::ok) {
        std::fprintf(stderr,
                     "demo_service: the keychain did not keep the sign-in (is a Secret Service running?)\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Blocked before any thread starts, so every thread leaves them to the sigwait below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    QCoreApplication app(argc, argv);
    std::optional<std::filesystem::path> photos;
    bool sign_in = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--photos" && i + 1 < argc) {
            photos = argv[++i];
        } else if (arg == "--sign-in") {
            sign_in = true;
        } else {
            std::fprintf(stderr, "usage: demo_service [--photos DIR] [--sign-in]\n");
            return 2;
        }
    }

    lro::test::FakeService service;
    lro::test::seed_demo_service(service);
    if (photos && lro::test::write_sample_photos(*photos, 40).empty()) {
        std::fprintf(stderr, "demo_service: cannot write the sample photos into %s\n", photos->c_str());
        return 1;
    }
    if (sign_in && !leave_signed_in(service)) return 1;

    std::printf("server %s\n", service.base_url().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop_signals, &received);
    return 0;
}
