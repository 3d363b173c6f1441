#pragma once
// The sign-in kept in the system keychain: one generic password per server and user, service BUNDLE_ID,
// account "{server}|{user}", the refresh token alone as UTF-8 text.
#include <memory>
#include <optional>
#include <string>

namespace lro {

enum class KeychainResult {
    ok,
    not_found,    // no entry (reading or deleting)
    unavailable,  // no keychain service at all, or it did not answer
    failed,       // any other refusal
};

class KeychainStore {
  public:
    virtual ~KeychainStore() = default;
    // The secret of service/account; none with the reason when it cannot be read.
    virtual std::optional<std::string> read(const std::string& service, const std::string& account,
                                            KeychainResult* why = nullptr) = 0;
    virtual KeychainResult write(const std::string& service, const std::string& account,
                                 const std::string& secret) = 0;
    virtual KeychainResult remove(const std::string& service, const std::string& account) = 0;
};

// The system keychain through QtKeychain. Its calls block the calling thread (any thread, also one
// without an event loop) until the keychain answers, at most timeout_ms.
std::shared_ptr<KeychainStore> make_system_keychain(int timeout_ms = 20000);

// "{server}|{user}".
std::string keychain_account(const std::string& server, const std::string& user);

// The refresh token kept for that server and user; none when there is none or it cannot be read, or it
// is not valid UTF-8.
std::optional<std::string> load_keychain_entry(KeychainStore& store, const std::string& server,
                                               const std::string& user);
// Writes the value, or deletes the entry when there is none. Failures are not reported to the user;
// the result says what happened.
KeychainResult store_keychain_entry(KeychainStore& store, const std::string& server, const std::string& user,
                                    const std::optional<std::string>& value);

}  // namespace lro
