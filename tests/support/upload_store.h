#pragma once
// The tus uploads of the fake service: what each was created with, the bytes received so far (or just
// their running SHA-256), and one PATCH at a time per upload.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lro::test {

struct TusUpload {
    std::string id;
    std::string slug;
    std::uint64_t length = 0;
    std::uint64_t offset = 0;
    std::map<std::string, std::string> metadata;  // decoded values
    std::string filename;                         // metadata "filename"
    std::string sha256;                           // metadata "sha256"
    std::string data;                             // bytes received; empty when data is not kept
    std::string received_sha256;                  // hex SHA-256 of the bytes received
    bool finished = false;
    std::string final_name;
};

class UploadStore {
    struct Slot;

  public:
    // The exclusive right of one PATCH to append to an upload; released on destruction.
    class Writer {
      public:
        explicit Writer(std::shared_ptr<Slot> slot);
        ~Writer();
        Writer(Writer&&) = default;
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        std::uint64_t offset() const;
        std::uint64_t length() const;
        void append(const char* data, std::size_t size);
        // Marks the upload finished when every byte is there; true only for that first time.
        bool finish_if_complete(const std::string& final_name);
        // The upload's state without its data (cheap at any size).
        TusUpload summary() const;

      private:
        std::shared_ptr<Slot> slot_;
    };

    enum class Claim { Granted, Unknown, Busy };

    UploadStore();
    ~UploadStore();

    // When false, PATCH bytes are only counted and hashed (for large benchmarks).
    void set_keep_data(bool keep);
    TusUpload create(const std::string& slug, std::uint64_t length,
                     std::map<std::string, std::string> metadata);
    // Waits up to `wait` for another PATCH on the same upload to end.
    Claim claim(const std::string& slug, const std::string& id, std::chrono::milliseconds wait,
                std::optional<Writer>& writer);
    std::optional<TusUpload> find(const std::string& slug, const std::string& id) const;
    bool remove(const std::string& slug, const std::string& id);
    // Drops every byte from offset on, as a service that lost data; waits for a PATCH under way.
    void truncate(const std::string& slug, const std::string& id, std::uint64_t offset);
    std::vector<TusUpload> all() const;

  private:
    std::shared_ptr<Slot> slot(const std::string& slug, const std::string& id) const;

    mutable std::mutex mu_;
    std::vector<std::shared_ptr<Slot>> slots_;  // in creation order
    std::uint64_t counter_ = 0;
    bool keep_data_ = true;
};

}  // namespace lro::test
