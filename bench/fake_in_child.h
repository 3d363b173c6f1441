#pragma once
// What the upload benchmarks share: the fake service in a process of its own (so its threads and memory
// never count as the engine's), and a queue file as a long-used queue holds it.

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fake_service.h"
#include "lro/queue/queue_file.h"
#include "lro/upload/item.h"
#include "lro/util/atomic_file.h"

namespace lro::bench {

struct FakeInChild {
    pid_t pid = -1;
    std::string base_url, access, refresh;
};

// Starts the fake service in a child process, before this process has any thread; it serves until its
// stdin closes or it is killed.
inline FakeInChild start_fake_in_child() {
    int to_parent[2], to_child[2];
    if (pipe(to_parent) != 0 || pipe(to_child) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(to_parent[0]);
        close(to_child[1]);
        lro::test::FakeService fake;
        fake.set_keep_data(false);  // count and hash the bytes, keep none
        const auto tokens = fake.issue_tokens("bench");
        const std::string line = fake.base_url() + " " + tokens.access + " " + tokens.refresh + "\n";
        (void)!write(to_parent[1], line.data(), line.size());
        char c;
        while (read(to_child[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(to_parent[1]);
    close(to_child[0]);
    std::string line;
    char c;
    while (read(to_parent[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    char url[256], a[256], r[256];
    if (std::sscanf(line.c_str(), "%255s %255s %255s", url, a, r) != 3) std::exit(1);
    return FakeInChild{pid, url, a, r};
}

// A queue file with `count` finished items, as a long-used queue holds them.
inline std::filesystem::path write_finished_queue(const std::filesystem::path& dir, unsigned count) {
    std::vector<Item> items;
    items.reserve(count);
    for (unsigned i = 1; i <= count; ++i) {
        Item it;
        it.id = i;
        it.name = "DSC_" + std::to_string(100000 + i) + ".jpg";
        it.path = "/home/photographer/Pictures/Events/2026/spring-run/" + it.name;
        it.size = 8'000'000 + i;
        it.event = "spring-run-2026";
        it.status = ItemStatus::done;
        it.sent = it.size;
        it.final_name = "spring-run-" + std::to_string(i) + ".jpg";
        items.push_back(std::move(it));
    }
    const std::filesystem::path file = dir / ("finished-" + std::to_string(count) + ".json");
    if (!write_file_atomically(file, *serialize_queue(items))) std::exit(1);
    return file;
}

}  // namespace lro::bench
