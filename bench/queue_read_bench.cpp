// The reading of a long queue file alone: its text, in memory and handed out in pieces of 64 KiB as a
// file is read, turned into items by the engine's reader; against the general reader doing the same work
// (the same text, the same pieces, the same items), and against the same text with one character of its
// first record written escaped ("\u005f" for "_", the same items), which the engine reads with the
// general reader from that record on. Items go into a list reserved ahead, so the time is the reading's,
// not the queue's filing of them.
//
// Rounds are interleaved: each round runs every variant once, in an order that rotates from round to
// round; figures are min / median / max over the rounds.
//
// Usage: queue_read_bench [--rounds=7] [--items=100000]

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench_util.h"
#include "fake_in_child.h"
#include "lro/queue/queue_file.h"
#include "lro/queue/queue_file_reader.h"

using namespace lro;
using namespace lro::bench;

namespace {

constexpr std::size_t kPiece = 64 * 1024;

struct Variant {
    const char* name;
    const std::string* text;
    bool (*read)(const TextPieces&, const ItemSink&);
    std::vector<double> ms;
};

// Milliseconds to read the text into items; exits when the text is refused or an item is missing.
double time_reading(const Variant& v, std::size_t expected) {
    std::vector<Item> items;
    items.reserve(expected);
    std::size_t at = 0;
    const std::string_view text = *v.text;
    const TextPieces pieces = [&] {
        const std::string_view piece = text.substr(at, kPiece);
        at += piece.size();
        return piece;
    };
    const auto start = std::chrono::steady_clock::now();
    const bool ok = v.read(pieces, [&](Item& item) { items.push_back(std::move(item)); });
    const double ms = seconds_since(start) * 1000;
    if (!ok || items.size() != expected) {
        std::fprintf(stderr, "%s: the file was not read whole\n", v.name);
        std::exit(1);
    }
    return ms;
}

std::string spread_text(const std::vector<double>& v) {
    const Spread s = spread_of(v);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.1f / %.1f / %.1f", s.min, s.median, s.max);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned rounds = 7, count = 100'000;
    read_options(argc, argv, [&](const std::string& key, const std::string& value) {
        if (key == "--rounds")
            rounds = parse_unsigned(value);
        else if (key == "--items")
            count = parse_unsigned(value);
        else
            return false;
        return true;
    });

    const auto dir = scratch_dir("queue-read");
    const auto file = write_finished_queue(dir, count);
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(dir);
    std::string escaped = written;
    const std::size_t underscore = escaped.find("DSC_");
    if (underscore == std::string::npos) return 1;
    escaped.replace(underscore + 3, 1, "\\u005f");

    std::vector<Variant> variants = {
        {"the engine's reader", &written, &parse_queue_pieces, {}},
        {"the general reader (baseline)", &written, &parse_queue_pieces_general, {}},
        {"the engine's reader, an escape in the first record", &escaped, &parse_queue_pieces, {}},
    };
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "%u finished items, %zu bytes, in pieces of %zu bytes; %u rounds; load average at start "
        "%.2f %.2f %.2f\n",
        count, written.size(), kPiece, rounds, load[0], load[1], load[2]);
    for (unsigned round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < variants.size(); ++i) {
            Variant& v = variants[(i + round) % variants.size()];
            v.ms.push_back(time_reading(v, count));
        }

    std::printf("\nreading ms, min / median / max over %u rounds\n", rounds);
    for (const Variant& v : variants) std::printf("  %-52s %s\n", v.name, spread_text(v.ms).c_str());
    const double ratio = spread_of(variants[1].ms).median / spread_of(variants[0].ms).median;
    std::printf("the general reader takes %.1f times as long as the engine's (medians)\n", ratio);
    return 0;
}
