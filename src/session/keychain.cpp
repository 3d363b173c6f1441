// The system keychain through QtKeychain, callable from any thread.
#include "session/keychain.h"

#include <qt6keychain/keychain.h>
#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <utility>

#include "config/app_config.h"

namespace lro {
namespace {

// QtKeychain reports a missing Secret Service or session bus as OtherError carrying the D-Bus or GIO
// text: no owner of org.freedesktop.secrets, no bus at the session address, no bus to autolaunch
// without X, or a bus that went away.
constexpr std::string_view kMissingServiceTexts[] = {
    "org.freedesktop.secrets",  "was not provided by any .service files",
    "ServiceUnknown",           "NoReply",
    "Did not receive a reply",  "Could not connect",
    "Cannot autolaunch D-Bus",  "Cannot spawn a message bus",
    "The connection is closed",
};

KeychainResult result_of(QKeychain::Error error, const QString& text) {
    switch (error) {
        case QKeychain::NoError:
            return KeychainResult::ok;
        case QKeychain::EntryNotFound:
            return KeychainResult::not_found;
        case QKeychain::NoBackendAvailable:
            return KeychainResult::unavailable;
        case QKeychain::OtherError:
            for (std::string_view marker : kMissingServiceTexts) {
                const QString needle = QString::fromUtf8(marker.data(), qsizetype(marker.size()));
                if (text.contains(needle, Qt::CaseInsensitive)) return KeychainResult::unavailable;
            }
            return KeychainResult::failed;
        default:
            return KeychainResult::failed;
    }
}

bool is_utf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder reports errors only once the text has been produced.
    const QString decoded = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

QString qstring(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// QtKeychain queues its jobs on an object that stays bound, for the life of the process, to the thread
// that ran the first job. So every store shares this one thread object: it runs while a store exists and
// a later store starts it again, which brings that queue back to life.
class KeychainThread {
  public:
    static KeychainThread& shared() {
        static KeychainThread* const instance = new KeychainThread;  // never destroyed, see above
        return *instance;
    }

    // The object whose thread runs the jobs; the thread runs until the matching release.
    QObject* acquire() {
        std::lock_guard lock(mutex_);
        if (users_++ == 0) thread_.start();
        return &context_;
    }

    void release() {
        std::lock_guard lock(mutex_);
        if (--users_ > 0) return;
        thread_.quit();
        if (QThread::currentThread() != &thread_) thread_.wait();
    }

  private:
    KeychainThread() {
        thread_.setObjectName(QStringLiteral("lro-keychain"));
        context_.moveToThread(&thread_);
    }

    std::mutex mutex_;
    int users_ = 0;
    QThread thread_;
    QObject context_;
};

struct Answer {
    QKeychain::Error error = QKeychain::NoError;
    QString text;
    QByteArray data;
};

// Shared by the waiting callers and the jobs, so a late answer or a store destroyed meanwhile harms
// nobody.
struct Waiters {
    std::mutex mutex;
    std::condition_variable answered;
    bool closed = false;
};

struct Reply {
    bool done = false;
    Answer answer;
};

class QtKeychainStore final : public KeychainStore {
  public:
    explicit QtKeychainStore(int timeout_ms)
        : timeout_(std::max(timeout_ms, 0)),
          waiters_(std::make_shared<Waiters>()),
          context_(KeychainThread::shared().acquire()) {}

    ~QtKeychainStore() override {
        {
            std::lock_guard lock(waiters_->mutex);
            waiters_->closed = true;
        }
        waiters_->answered.notify_all();
        KeychainThread::shared().release();
    }

    std::optional<std::string> read(const std::string& service, const std::string& account,
                                    KeychainResult* why) override {
        const std::optional<Answer> answer = run([service = qstring(service), account = qstring(account)] {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(account);
            return job;
        });
        const KeychainResult result =
            answer ? result_of(answer->error, answer->text) : KeychainResult::unavailable;
        if (why) *why = result;
        if (result != KeychainResult::ok) return std::nullopt;
        return std::string(answer->data.constData(), size_t(answer->data.size()));
    }

    KeychainResult write(const std::string& service, const std::string& account,
                         const std::string& secret) override {
        // Kept as text (the backend's binary mode adds base64), which cannot hold a NUL or invalid UTF-8.
        if (secret.find('\0') != std::string::npos || !is_utf8(secret)) return KeychainResult::failed;
        const std::optional<Answer> answer =
            run([service = qstring(service), account = qstring(account), secret = qstring(secret)] {
                auto* job = new QKeychain::WritePasswordJob(service);
                job->setKey(account);
                job->setTextData(secret);
                return job;
            });
        return answer ? result_of(answer->error, answer->text) : KeychainResult::unavailable;
    }

    KeychainResult remove(const std::string& service, const std::string& account) override {
        const std::optional<Answer> answer = run([service = qstring(service), account = qstring(account)] {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(account);
            return job;
        });
        return answer ? result_of(answer->error, answer->text) : KeychainResult::unavailable;
    }

  private:
    // Starts the job on the keychain thread and waits for its answer; none after the time-out or when
    // the store is being destroyed.
    template <class MakeJob>
    std::optional<Answer> run(MakeJob make_job) {
        std::shared_ptr<Waiters> waiters = waiters_;
        auto reply = std::make_shared<Reply>();
        const bool posted = QMetaObject::invokeMethod(
            context_,
            [waiters, reply, make_job = std::move(make_job)] {
                QKeychain::Job* job = make_job();
                job->setAutoDelete(false);
                job->setInsecureFallback(false);
                QObject::connect(job, &QKeychain::Job::finished, job, [waiters, reply](QKeychain::Job* done) {
                    Answer answer{done->error(), done->errorString(), {}};
                    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
                        answer.data = read->binaryData();
                    }
                    {
                        std::lock_guard lock(waiters->mutex);
                        reply->answer = std::move(answer);
                        reply->done = true;
                    }
                    waiters->answered.notify_all();
                    // Not now: QtKeychain's job queue receives this signal after us.
                    done->deleteLater();
                });
                job->start();
            },
            Qt::QueuedConnection);
        if (!posted) return std::nullopt;
        std::unique_lock lock(waiters->mutex);
        waiters->answered.wait_for(lock, timeout_, [&] { return reply->done || waiters->closed; });
        if (!reply->done) return std::nullopt;
        return std::move(reply->answer);
    }

    const std::chrono::milliseconds timeout_;
    const std::shared_ptr<Waiters> waiters_;
    QObject* const context_;
};

}  // namespace

std::shared_ptr<KeychainStore> make_system_keychain(int timeout_ms) {
    return std::make_shared<QtKeychainStore>(timeout_ms);
}

std::string keychain_account(const std::string& server, const std::string& user) {
    return server + "|" + user;
}

std::optional<std::string> load_keychain_entry(KeychainStore& store, const std::string& server,
                                               const std::string& user) {
    std::optional<std::string> secret = store.read(BUNDLE_ID, keychain_account(server, user));
    if (secret && !is_utf8(*secret)) return std::nullopt;
    return secret;
}

KeychainResult store_keychain_entry(KeychainStore& store, const std::string& server, const std::string& user,
                                    const std::optional<std::string>& value) {
    const std::string account = keychain_account(server, user);
    if (value) return store.write(BUNDLE_ID, account, *value);
    return store.remove(BUNDLE_ID, account);
}

}  // namespace lro
