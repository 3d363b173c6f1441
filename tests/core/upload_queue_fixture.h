#pragma once
// What the upload queue tests share: a signed-in client of the fake service, a queue whose snapshots
// are recorded thread-safely, photo files in a temporary folder and the queue file read back.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_service.h"
#include "lro/api/api_client.h"
#include "lro/queue/queue_file.h"
#include "lro/queue/upload_queue.h"
#include "lro/runtime/runtime.h"
#include "lro/upload/item.h"
#include "lro/upload/upload_config.h"
#include "queue_test_hook.h"
#include "saved_queue.h"

namespace lro::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline std::string payload(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (auto& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return data;
}

inline std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const fs::path& file, const std::string& data) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << data;
}

// Every snapshot the listener received, in arrival order. The listener is called from the dispatcher,
// the upload threads and the test thread at once.
class SnapshotLog {
  public:
    QueueListener listener() {
        return [this](const QueueSnapshot& s) {
            {
                std::lock_guard lock(mu_);
                seen_.push_back(s);
            }
            cv_.notify_all();
        };
    }

    std::vector<QueueSnapshot> all() const {
        std::lock_guard lock(mu_);
        return seen_;
    }
    std::size_t count() const {
        std::lock_guard lock(mu_);
        return seen_.size();
    }

    // Evaluates pred (without the log's lock) after every snapshot and at least every 20 ms.
    bool wait(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(mu_);
        for (;;) {
            const std::size_t seen = seen_.size();
            lock.unlock();
            if (pred()) return true;
            lock.lock();
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return false;
            cv_.wait_until(lock, std::min(deadline, now + 20ms), [&] { return seen_.size() != seen; });
        }
    }

  private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<QueueSnapshot> seen_;
};

// Client settings whose transfers end when the runtime shuts down.
inline HttpOptions aborted_by(const Runtime& runtime) {
    HttpOptions options;
    options.stop = runtime.stop_token();
    return options;
}

class UploadQueueFixture : public testing::Test {
  protected:
    static constexpr std::uint64_t kChunk = 256 * 1024;

    UploadQueueFixture() {
        fake.add_user("ann", "pw",
                      {{"id", "u-1"}, {"username", "ann"}, {"email", nullptr}, {"role", "member"}});
        const TokenPair pair = fake.issue_tokens("ann");
        client.set_tokens(Tokens{pair.access, pair.refresh});
        std::string pattern = (fs::temp_directory_path() / "lro-queue-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        dir = pattern;
        queue_file = dir / "queue-ann.json";
    }
    // Ends every upload and the dispatcher before the fake and the folder go away.
    ~UploadQueueFixture() override {
        runtime.shutdown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A photo of size bytes in the temporary folder and its item, ready to be enqueued.
    Item photo(const std::string& name, std::size_t size, unsigned seed = 1) {
        write_bytes(dir / name, payload(size, seed));
        Item item;
        item.path = (dir / name).string();
        item.name = name;
        item.size = size;
        item.event = "ev";
        return item;
    }

    std::shared_ptr<UploadQueue> open(std::optional<fs::path> file, bool start) {
        queue = UploadQueue::open_queue(runtime, client, std::move(file), log.listener(), config);
        if (start) queue->start_dispatcher();
        return queue;
    }

    // Waits until the queue's present state satisfies pred, looking again after every snapshot.
    bool wait_for(const std::function<bool(const QueueSnapshot&)>& pred,
                  std::chrono::milliseconds timeout = 30s) {
        return log.wait([&] { return pred(queue->snapshot_queue()); }, timeout);
    }

    std::optional<Item> item_with_id(std::uint64_t id) const {
        for (const Item& i : queue->queue_items()) {
            if (i.id == id) return i;
        }
        return std::nullopt;
    }

    void write_queue_file(const std::vector<Item>& items) {
        ASSERT_TRUE(write_file_atomically(queue_file, serialize_queue(items).value()));
    }
    // The items in the queue file once the queue has written what it has not saved yet, with the
    // upload addresses of its journal: what a queue opened now would find.
    std::vector<Item> queue_file_items() const {
        if (queue) QueueTestHook::save_pending(*queue);
        return saved_queue_items(queue_file);
    }

    // The path of an upload URL on the fake.
    std::string path_of(const std::string& url) const { return url.substr(fake.base_url().size()); }
    std::uint64_t last_seq() const {
        const auto all = fake.requests();
        return all.empty() ? 0 : all.back().seq;
    }
    // The requests on one upload URL that came after seq, in order.
    std::vector<RecordedRequest> requests_on(const std::string& url, std::uint64_t after_seq) const {
        std::vector<RecordedRequest> out;
        for (auto& r : fake.requests()) {
            if (r.seq > after_seq && r.path == path_of(url)) out.push_back(std::move(r));
        }
        return out;
    }
    std::size_t count_status(const std::string& route, int status) const {
        std::size_t n = 0;
        for (const auto& r : fake.requests(route)) n += r.status == status ? 1 : 0;
        return n;
    }
    // The bytes the fake holds for a file name, or "<none>".
    std::string stored(const Item& item) const {
        return fake.upload_data_by_filename(item.name).value_or("<none>");
    }

    FakeService fake;
    Runtime runtime;
    ApiClient client = ApiClient::create(fake.base_url(), {}, aborted_by(runtime));
    UploadConfig config{.chunk_bytes = kChunk, .retry_base_ms = 10, .max_retries = 8};
    SnapshotLog log;
    fs::path dir;
    fs::path queue_file;
    std::shared_ptr<UploadQueue> queue;
};

inline std::vector<ItemStatus> statuses(const std::vector<Item>& items) {
    std::vector<ItemStatus> out;
    for (const Item& i : items) out.push_back(i.status);
    return out;
}

}  // namespace lro::test
