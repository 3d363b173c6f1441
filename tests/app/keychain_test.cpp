// The keychain entry over a fake store, and the system keychain against a real Secret Service
// (tests/with_secret_service.sh) or against none at all.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/app_config.h"
#include "memory_keychain.h"
#include "qt_wait.h"
#include "session/keychain.h"

namespace lro {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

QString qstring(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// ---- The entry over the fake store -------------------------------------------------------------

TEST(KeychainEntry, StoreKeepsTheTokenUnderBundleIdAndServerBarUser) {
    test::MemoryKeychain store;
    EXPECT_EQ(store_keychain_entry(store, "https://photos.example/api", "anna", "r-token-1"),
              KeychainResult::ok);
    EXPECT_EQ(store.secret(BUNDLE_ID, "https://photos.example/api|anna"), "r-token-1");
    EXPECT_EQ(store.size(), 1u);
    EXPECT_EQ(load_keychain_entry(store, "https://photos.example/api", "anna"), "r-token-1");

    // The same user on another server, or another user, is another entry.
    EXPECT_EQ(load_keychain_entry(store, "https://photos.example", "anna"), std::nullopt);
    EXPECT_EQ(load_keychain_entry(store, "https://photos.example/api", "ann"), std::nullopt);

    EXPECT_EQ(store_keychain_entry(store, "https://photos.example/api", "anna", "r-token-2"),
              KeychainResult::ok);
    EXPECT_EQ(store.secret(BUNDLE_ID, "https://photos.example/api|anna"), "r-token-2");

    EXPECT_EQ(store_keychain_entry(store, "https://photos.example/api", "anna", std::nullopt),
              KeychainResult::ok);
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(load_keychain_entry(store, "https://photos.example/api", "anna"), std::nullopt);
}

TEST(KeychainEntry, LoadGivesTheSecretOnlyWhenItIsUtf8Text) {
    struct Case {
        const char* what;
        std::string secret;
        bool loads;
    };
    const Case cases[] = {
        {"ascii token", "eyJhbGciOi.J9-_x", true},
        {"empty", "", true},
        {"two-, three- and four-byte characters", "jeton-\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x99\x82", true},
        {"lone continuation byte", "abc\x80", false},
        {"0xff",
         "\xff"
         "abc",
         false},
        {"overlong slash", "\xc0\xaf", false},
        {"encoded surrogate", "\xed\xa0\x80", false},
        {"cut after the lead byte", "abc\xe2\x82", false},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::MemoryKeychain store;
        store.put(BUNDLE_ID, "https://s.example|u", c.secret);
        const std::optional<std::string> loaded = load_keychain_entry(store, "https://s.example", "u");
        if (c.loads) {
            EXPECT_EQ(loaded, c.secret);
        } else {
            EXPECT_EQ(loaded, std::nullopt);
        }
    }
}

TEST(KeychainEntry, UnavailableKeychainLoadsNothingAndStoresNothing) {
    test::MemoryKeychain store;
    store.put(BUNDLE_ID, "https://s.example|u", "kept");
    store.set_unavailable(true);
    EXPECT_EQ(load_keychain_entry(store, "https://s.example", "u"), std::nullopt);
    EXPECT_EQ(store_keychain_entry(store, "https://s.example", "u", "new"), KeychainResult::unavailable);
    EXPECT_EQ(store_keychain_entry(store, "https://s.example", "u", std::nullopt),
              KeychainResult::unavailable);
    EXPECT_EQ(store.calls(), 3);
    EXPECT_EQ(store.secret(BUNDLE_ID, "https://s.example|u"), "kept");
}

// ---- The system keychain with a real Secret Service --------------------------------------------

// What the Secret Service holds for an account, found the way another program would: QtKeychain's
// libsecret backend files the entry under the attributes server (the service) and user (the account).
struct Lookup {
    bool found = false;
    std::string secret;
};

Lookup secret_tool_lookup(const std::string& account) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), QString::fromUtf8(BUNDLE_ID),
                QStringLiteral("user"), qstring(account)});
    if (!tool.waitForFinished(15000)) {
        ADD_FAILURE() << "secret-tool did not finish";
        return {};
    }
    const QByteArray out = tool.readAllStandardOutput();
    // secret-tool exits with 1 and prints nothing when there is no such entry.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return {};
    return {true, std::string(out.constData(), size_t(out.size()))};
}

class KeychainSecretService : public ::testing::Test {
  protected:
    void SetUp() override {
        if (env("LRO_TEST_SECRET_SERVICE") != "1") {
            if (env("LRO_REQUIRE_SECRET_SERVICE") == "1") {
                FAIL() << "no Secret Service: run the tests under tests/with_secret_service.sh";
            }
            GTEST_SKIP() << "needs a Secret Service: run under tests/with_secret_service.sh";
        }
        store_ = make_system_keychain(15000);
        // Each test has its own server, so entries of one test never meet another's.
        server_ = std::string("https://") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                  ".example/api";
    }

    // The account written out by hand, as another program would look it up.
    std::string account(const std::string& user) const { return server_ + "|" + user; }

    std::shared_ptr<KeychainStore> store_;
    std::string server_;
};

TEST_F(KeychainSecretService, WriteReadReplaceDeleteRoundTrip) {
    const std::string acc = account("anna");
    ASSERT_EQ(store_->write(BUNDLE_ID, acc, "first-token"), KeychainResult::ok);
    KeychainResult why = KeychainResult::failed;
    EXPECT_EQ(store_->read(BUNDLE_ID, acc, &why), "first-token");
    EXPECT_EQ(why, KeychainResult::ok);

    ASSERT_EQ(store_->write(BUNDLE_ID, acc, "second-token"), KeychainResult::ok);
    EXPECT_EQ(store_->read(BUNDLE_ID, acc), "second-token");
    EXPECT_EQ(secret_tool_lookup(acc).secret, "second-token");

    ASSERT_EQ(store_->remove(BUNDLE_ID, acc), KeychainResult::ok);
    EXPECT_EQ(store_->read(BUNDLE_ID, acc, &why), std::nullopt);
    EXPECT_EQ(why, KeychainResult::not_found);
    EXPECT_FALSE(secret_tool_lookup(acc).found);
}

TEST_F(KeychainSecretService, EntryHoldsExactlyTheTokenAsUtf8Text) {
    const std::string tokens[] = {
        "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJhbm5hIn0.c2lnbmF0dXJl-_",
        "jeton-\xc3\xa9t\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x99\x82",
        "with inner spaces and trailing newline-free=",
        std::string(4096, 'k'),
    };
    for (const std::string& token : tokens) {
        SCOPED_TRACE(token.substr(0, 40));
        ASSERT_EQ(store_keychain_entry(*store_, server_, "anna", token), KeychainResult::ok);
        const Lookup found = secret_tool_lookup(account("anna"));
        EXPECT_TRUE(found.found);
        EXPECT_EQ(found.secret, token);
        EXPECT_EQ(load_keychain_entry(*store_, server_, "anna"), token);
    }
    EXPECT_EQ(store_keychain_entry(*store_, server_, "anna", std::nullopt), KeychainResult::ok);
    EXPECT_FALSE(secret_tool_lookup(account("anna")).found);
}

TEST_F(KeychainSecretService, SecretThatIsNotUtf8TextIsRefused) {
    EXPECT_EQ(store_->write(BUNDLE_ID, account("anna"), "bad\xff"), KeychainResult::failed);
    EXPECT_EQ(store_->write(BUNDLE_ID, account("anna"), std::string("nul\0inside", 10)),
              KeychainResult::failed);
    EXPECT_FALSE(secret_tool_lookup(account("anna")).found);
}

TEST_F(KeychainSecretService, MissingEntryReadsAsNotFoundAndDeletesHarmlessly) {
    KeychainResult why = KeychainResult::ok;
    EXPECT_EQ(store_->read(BUNDLE_ID, account("nobody"), &why), std::nullopt);
    EXPECT_EQ(why, KeychainResult::not_found);
    EXPECT_EQ(load_keychain_entry(*store_, server_, "nobody"), std::nullopt);

    const KeychainResult removed = store_->remove(BUNDLE_ID, account("nobody"));
    EXPECT_TRUE(removed == KeychainResult::ok || removed == KeychainResult::not_found);
    const KeychainResult cleared = store_keychain_entry(*store_, server_, "nobody", std::nullopt);
    EXPECT_TRUE(cleared == KeychainResult::ok || cleared == KeychainResult::not_found);

    // The keychain still answers afterwards.
    EXPECT_EQ(store_->write(BUNDLE_ID, account("nobody"), "now-there"), KeychainResult::ok);
    EXPECT_EQ(store_->read(BUNDLE_ID, account("nobody")), "now-there");
    store_->remove(BUNDLE_ID, account("nobody"));
}

TEST_F(KeychainSecretService, EntriesAreSeparatePerServerAndUser) {
    const std::string other_server = server_ + "2";
    ASSERT_EQ(store_keychain_entry(*store_, server_, "anna", "anna-here"), KeychainResult::ok);
    ASSERT_EQ(store_keychain_entry(*store_, server_, "bert", "bert-here"), KeychainResult::ok);
    ASSERT_EQ(store_keychain_entry(*store_, other_server, "anna", "anna-there"), KeychainResult::ok);

    EXPECT_EQ(load_keychain_entry(*store_, server_, "anna"), "anna-here");
    EXPECT_EQ(load_keychain_entry(*store_, server_, "bert"), "bert-here");
    EXPECT_EQ(load_keychain_entry(*store_, other_server, "anna"), "anna-there");

    ASSERT_EQ(store_keychain_entry(*store_, server_, "anna", std::nullopt), KeychainResult::ok);
    EXPECT_EQ(load_keychain_entry(*store_, server_, "anna"), std::nullopt);
    EXPECT_EQ(load_keychain_entry(*store_, server_, "bert"), "bert-here");
    EXPECT_EQ(load_keychain_entry(*store_, other_server, "anna"), "anna-there");

    store_keychain_entry(*store_, server_, "bert", std::nullopt);
    store_keychain_entry(*store_, other_server, "anna", std::nullopt);
}

// A token refresh calls the keychain from a runtime thread that has no event loop, while the UI thread
// may be busy or blocked itself.
TEST_F(KeychainSecretService, PlainThreadCallsWorkWhileTheUiThreadIsBlocked) {
    std::optional<std::string> read_back;
    KeychainResult wrote = KeychainResult::failed, removed = KeychainResult::failed;
    std::thread worker([&] {
        wrote = store_keychain_entry(*store_, server_, "anna", "from-a-worker");
        read_back = load_keychain_entry(*store_, server_, "anna");
        removed = store_keychain_entry(*store_, server_, "anna", std::nullopt);
    });
    worker.join();  // the UI thread processes no events meanwhile
    EXPECT_EQ(wrote, KeychainResult::ok);
    EXPECT_EQ(read_back, "from-a-worker");
    EXPECT_EQ(removed, KeychainResult::ok);
}

// Start-up restore calls it on the UI thread before the event loop runs, and later calls may come from
// a closure that the running loop executes.
TEST_F(KeychainSecretService, UiThreadCallsWorkBeforeAndInsideTheEventLoop) {
    ASSERT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    ASSERT_EQ(store_keychain_entry(*store_, server_, "anna", "before-the-loop"), KeychainResult::ok);
    EXPECT_EQ(load_keychain_entry(*store_, server_, "anna"), "before-the-loop");

    bool ran = false;
    std::optional<std::string> inside;
    QTimer::singleShot(0, QCoreApplication::instance(), [&] {
        store_keychain_entry(*store_, server_, "anna", "inside-the-loop");
        inside = load_keychain_entry(*store_, server_, "anna");
        ran = true;
    });
    ASSERT_TRUE(test::qt_wait_until([&] { return ran; }, std::chrono::seconds(30)));
    EXPECT_EQ(inside, "inside-the-loop");
    store_keychain_entry(*store_, server_, "anna", std::nullopt);
}

TEST_F(KeychainSecretService, ConcurrentCallsFromManyThreadsKeepTheirOwnEntries) {
    constexpr int kThreads = 8;
    std::mutex mutex;
    std::vector<std::string> problems;
    auto report = [&](const std::string& problem) {
        std::lock_guard lock(mutex);
        problems.push_back(problem);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const std::string user = "user" + std::to_string(i);
            for (int round = 0; round < 3; ++round) {
                const std::string token = "token-" + std::to_string(i) + "-" + std::to_string(round);
                if (store_keychain_entry(*store_, server_, user, token) != KeychainResult::ok) {
                    report(user + ": write failed");
                }
                if (load_keychain_entry(*store_, server_, user) != token) report(user + ": read other value");
            }
            if (store_keychain_entry(*store_, server_, user, std::nullopt) != KeychainResult::ok) {
                report(user + ": delete failed");
            }
            if (load_keychain_entry(*store_, server_, user)) report(user + ": entry left after delete");
        });
    }
    // The UI thread uses the keychain at the same time.
    EXPECT_EQ(store_keychain_entry(*store_, server_, "ui", "ui-token"), KeychainResult::ok);
    EXPECT_EQ(load_keychain_entry(*store_, server_, "ui"), "ui-token");
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    EXPECT_EQ(secret_tool_lookup(account("ui")).secret, "ui-token");
    store_keychain_entry(*store_, server_, "ui", std::nullopt);
}

// QtKeychain keeps its job queue on the thread that ran its first job: a store made after another was
// destroyed, or two stores side by side, must still get answers.
TEST_F(KeychainSecretService, LaterAndParallelStoresStillAnswer) {
    ASSERT_EQ(store_keychain_entry(*store_, server_, "anna", "one"), KeychainResult::ok);
    store_.reset();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto store = make_system_keychain(15000);
        EXPECT_EQ(load_keychain_entry(*store, server_, "anna"), "one");
        auto second = make_system_keychain(15000);
        EXPECT_EQ(load_keychain_entry(*second, server_, "anna"), "one");
        second.reset();
        EXPECT_EQ(store_keychain_entry(*store, server_, "bert", "two"), KeychainResult::ok);
        EXPECT_EQ(load_keychain_entry(*store, server_, "bert"), "two");
    }
    auto store = make_system_keychain(15000);
    store_keychain_entry(*store, server_, "anna", std::nullopt);
    store_keychain_entry(*store, server_, "bert", std::nullopt);
}

// ---- The system keychain with no Secret Service at all (a session bus address that leads nowhere) ---

TEST(KeychainWithoutSecretService, EveryCallAnswersUnavailable) {
    if (env("LRO_TEST_NO_SECRET_SERVICE") != "1") {
        GTEST_SKIP() << "runs with LRO_TEST_NO_SECRET_SERVICE=1 and an unreachable session bus";
    }
    // A long time-out, so an answer from the time-out (rather than from the keychain) would show.
    constexpr int kTimeoutMs = 60000;
    auto store = make_system_keychain(kTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    KeychainResult why = KeychainResult::ok;
    EXPECT_EQ(store->read(BUNDLE_ID, "https://s.example|anna", &why), std::nullopt);
    EXPECT_EQ(why, KeychainResult::unavailable);
    EXPECT_EQ(store->write(BUNDLE_ID, "https://s.example|anna", "token"), KeychainResult::unavailable);
    EXPECT_EQ(store->remove(BUNDLE_ID, "https://s.example|anna"), KeychainResult::unavailable);
    EXPECT_EQ(load_keychain_entry(*store, "https://s.example", "anna"), std::nullopt);
    EXPECT_EQ(store_keychain_entry(*store, "https://s.example", "anna", "token"),
              KeychainResult::unavailable);
    EXPECT_LT(clock.elapsed(), kTimeoutMs / 2) << "the answers came from the time-out";
}

}  // namespace
}  // namespace lro
