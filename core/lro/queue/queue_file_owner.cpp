/*
 * Maps each normalized file path to the queue that may write it and to the mutex its saves take,
 * for the whole process, with one registry mutex around every lookup.
 */
#include "lro/queue/queue_file_owner.h"

#include <map>
#include <string>

namespace lro {

namespace {

struct Entry {
    // Weak, so being registered does not keep a closed queue alive.
    std::weak_ptr<void> owner;
    // Made once with the entry; a new claim leaves it, so old and new owners lock the same mutex.
    std::shared_ptr<std::mutex> save_mutex = std::make_shared<std::mutex>();
};

std::mutex registry_mutex;
std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> entries;
    return entries;
}

// Lexical only: "/a/b/../q" and "/a/q" share a key, without reading links.
std::string key_of(const std::filesystem::path& file) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(file, ec);
    return (ec ? file : absolute).lexically_normal().string();
}

}  // namespace

std::shared_ptr<std::mutex> QueueFileOwner::save_lock(const std::filesystem::path& file) {
    std::lock_guard lock(registry_mutex);
    return registry()[key_of(file)].save_mutex;
}

void QueueFileOwner::claim(const std::filesystem::path& file, std::shared_ptr<void> owner) {
    std::lock_guard lock(registry_mutex);
    registry()[key_of(file)].owner = owner;
}

std::shared_ptr<void> QueueFileOwner::owner(const std::filesystem::path& file) {
    std::lock_guard lock(registry_mutex);
    auto it = registry().find(key_of(file));
    return it == registry().end() ? nullptr : it->second.owner.lock();
}

bool QueueFileOwner::is_owner(const std::filesystem::path& file, const void* owner) {
    std::lock_guard lock(registry_mutex);
    auto it = registry().find(key_of(file));
    if (it == registry().end()) return false;
    auto current = it->second.owner.lock();
    // The null test keeps an expired owner from matching a null argument.
    return current && current.get() == owner;
}

}  // namespace lro
