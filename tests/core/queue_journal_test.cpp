// The journal beside the queue file: what its lines (adds, changed records, removals, and the addresses
// earlier versions wrote) do to the items when a queue is opened, what a fold of the queue file drops,
// when it asks for a fold, a line cut by a crash, and what stands at its name.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "lro/queue/fold_record.h"
#include "lro/queue/queue_file.h"
#include "lro/queue/queue_journal.h"

namespace lro {
namespace {

namespace fs = std::filesystem;

// The queue whose file stands beside the journal, holding none of its lines yet.
const FoldBase kBase{"0123456789abcdef0123456789abcdef", 0};

class QueueJournalTest : public testing::Test {
  protected:
    QueueJournalTest() {
        std::string pattern = (fs::temp_directory_path() / "lro-journal-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        dir_ = pattern;
        queue_file_ = dir_ / "queue-ann.json";
        journal_file_ = QueueJournal::path_for(queue_file_);
    }
    ~QueueJournalTest() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static Item item(std::uint64_t id, std::string path, std::uint64_t size = 100,
                     ItemStatus status = ItemStatus::queued) {
        Item it;
        it.id = id;
        it.path = std::move(path);
        it.name = fs::path(it.path).filename().string();
        it.size = size;
        it.event = "ev";
        it.status = status;
        return it;
    }
    static Item with_url(Item it, std::string url) {
        it.url = std::move(url);
        return it;
    }
    void write_journal(const std::string& bytes) { std::ofstream(journal_file_, std::ios::binary) << bytes; }
    // An upload's address alone, as earlier versions journaled it.
    static std::string address_line(const Item& it) {
        return "{\"id\":" + std::to_string(it.id) + ",\"path\":\"" + it.path +
               "\",\"size\":" + std::to_string(it.size) + ",\"url\":\"" + it.url.value_or("") + "\"}\n";
    }
    // Stages the item's changed record and writes it, as the queue does.
    static bool journal_change(QueueJournal& journal, const Item& it) {
        return journal.stage_changed({&it}) && journal.write_staged(false).ok();
    }
    std::string journal_bytes() const {
        std::ifstream in(journal_file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The addresses a queue opened now would give these items, the file being base's (none: a file
    // of an earlier version).
    std::vector<std::optional<std::string>> urls_after_opening(
        std::vector<Item> items, const std::optional<FoldBase>& base = {}) const {
        QueueJournal(queue_file_).load_into(items, base);
        std::vector<std::optional<std::string>> urls;
        for (const Item& it : items) urls.push_back(it.url);
        return urls;
    }

    fs::path dir_;
    fs::path queue_file_;
    fs::path journal_file_;
};

TEST_F(QueueJournalTest, AnEarlierVersionsAddressGoesOnlyToTheUnfinishedItemItWasWrittenFor) {
    std::vector<Item> items = {item(1, "/p/a.jpg"),
                               item(2, "/p/b.jpg"),
                               item(3, "/p/c.jpg", 100, ItemStatus::done),
                               item(4, "/p/d.jpg", 100, ItemStatus::skipped),
                               item(5, "/p/e.jpg", 100, ItemStatus::failed),
                               item(6, "/p/f.jpg"),
                               with_url(item(7, "/p/g.jpg"), "https://u/old-7")};
    {
        const std::vector<Item> written = {
            with_url(item(1, "/p/a.jpg"), "https://u/1"),
            with_url(item(2, "/p/b.jpg"), "https://u/2-first"),
            with_url(item(2, "/p/b.jpg"), "https://u/2-later"),  // the later line wins
            with_url(item(3, "/p/c.jpg"), "https://u/3"),        // done since
            with_url(item(4, "/p/d.jpg"), "https://u/4"),        // skipped
            with_url(item(5, "/p/e.jpg"), "https://u/5"),        // failed: kept for a retry
            with_url(item(6, "/p/other.jpg"), "https://u/6"),    // the id now names another file
            with_url(item(6, "/p/f.jpg", 99), "https://u/6b"),   // or another size
            with_url(item(9, "/p/z.jpg"), "https://u/9"),        // no such item
            with_url(item(7, "/p/g.jpg"), "https://u/7"),
        };
        std::string lines;
        for (const Item& it : written) lines += address_line(it);
        write_journal(lines);
    }
    using U = std::optional<std::string>;
    EXPECT_EQ(urls_after_opening(items),
              (std::vector<U>{"https://u/1", "https://u/2-later", std::nullopt, std::nullopt, "https://u/5",
                              std::nullopt, "https://u/7"}));
}

TEST_F(QueueJournalTest, LinesThatAreNotAddressesAreSkipped) {
    const std::vector<Item> items = {item(1, "/p/a.jpg"), item(2, "/p/b.jpg"), item(3, "/p/c.jpg")};
    write_journal(
        "{\"id\":1,\"path\":\"/p/a.jpg\",\"size\":100,\"url\":\"https://u/1\"}\n"
        "not json\n"
        "{\"id\":2,\"path\":\"/p/b.jpg\",\"size\":100,\"url\":7}\n"
        "{\"id\":-2,\"path\":\"/p/b.jpg\",\"size\":100,\"url\":\"https://u/neg\"}\n"
        "{\"id\":2,\"path\":\"/p/b.jpg\",\"size\":100,\"url\":\"\"}\n"
        "[1,2]\n"
        "{\"id\":3,\"path\":\"/p/c.jpg\",\"size\":100,\"url\":\"https://u/3\"}\n"
        // Cut by a crash while it was written: its upload never got a byte.
        "{\"id\":2,\"path\":\"/p/b.jpg\",\"size\":100,\"url\":\"https://u/cu");
    using U = std::optional<std::string>;
    EXPECT_EQ(urls_after_opening(items), (std::vector<U>{"https://u/1", std::nullopt, "https://u/3"}));
}

TEST_F(QueueJournalTest, ASaveDropsTheLinesBeforeItsMarkAndKeepsThoseThatCameDuringIt) {
    const Item a = with_url(item(1, "/p/a.jpg"), "https://u/a");
    const Item b = with_url(item(2, "/p/b.jpg"), "https://u/b");
    QueueJournal journal(queue_file_);
    journal.follow(kBase.queue);
    ASSERT_TRUE(journal_change(journal, a));
    const JournalMark mark = journal.mark();
    ASSERT_TRUE(journal.stage_changed({&b}));  // came while the queue file was written, not written yet

    ASSERT_TRUE(journal.drop_through(mark).ok());
    using U = std::optional<std::string>;
    EXPECT_EQ(urls_after_opening({item(1, "/p/a.jpg"), item(2, "/p/b.jpg")}, kBase),
              (std::vector<U>{std::nullopt, "https://u/b"}));
    EXPECT_EQ(fs::status(journal_file_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(journal.drop_through(journal.mark()).ok());
    EXPECT_FALSE(fs::exists(journal_file_)) << "an empty journal leaves no file";
    ASSERT_TRUE(journal_change(journal, a));
    EXPECT_EQ(urls_after_opening({item(1, "/p/a.jpg")}, kBase), (std::vector<U>{"https://u/a"}));
}

// The line after a cut one would be glued to it and lost: appends wait for the save that rewrites the
// journal (the queue then saves the whole file, which holds the address).
TEST_F(QueueJournalTest, ALineCutByACrashDoesNotSwallowTheNextAddress) {
    write_journal(
        "{\"id\":1,\"path\":\"/p/a.jpg\",\"size\":100,\"url\":\"https://u/a\"}\n"
        "{\"id\":2,\"path\":\"/p/b.jpg\",\"si");
    std::vector<Item> items = {item(1, "/p/a.jpg"), item(2, "/p/b.jpg"), item(3, "/p/c.jpg")};
    QueueJournal journal(queue_file_);
    journal.load_into(items);
    EXPECT_EQ(items[0].url, "https://u/a");

    journal.follow(kBase.queue);
    EXPECT_FALSE(journal_change(journal, with_url(items[2], "https://u/c")));
    ASSERT_TRUE(journal.drop_through({}).ok());  // a fold that held none of the lines
    ASSERT_TRUE(journal_change(journal, with_url(items[2], "https://u/c")));
    // The fold's file holds the address of the earlier line.
    using U = std::optional<std::string>;
    EXPECT_EQ(urls_after_opening({items[0], item(2, "/p/b.jpg"), item(3, "/p/c.jpg")}, kBase),
              (std::vector<U>{"https://u/a", std::nullopt, "https://u/c"}));
}

TEST_F(QueueJournalTest, WhatStandsAtItsNameIsNeitherReadNorWrittenThrough) {
    const Item a = with_url(item(1, "/p/a.jpg"), "https://u/a");
    const std::string line = "{\"id\":1,\"path\":\"/p/a.jpg\",\"size\":100,\"url\":\"https://u/a\"}\n";
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool replaced_by_a_save;  // a folder cannot be: appends keep failing, whole saves do the work
    };
    const fs::path target = dir_ / "elsewhere";
    const std::vector<Case> cases = {
        {"a link to another file",
         [&] {
             std::ofstream(target) << line;
             fs::create_symlink(target, journal_file_);
         },
         true},
        {"a folder", [&] { fs::create_directory(journal_file_); }, false},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(journal_file_.c_str(), 0600), 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(journal_file_, ec);
        fs::remove(target, ec);
        c.plant();

        std::vector<Item> items = {item(1, "/p/a.jpg")};
        QueueJournal journal(queue_file_);
        journal.load_into(items);  // returns at once, even for a FIFO nobody writes to
        EXPECT_FALSE(items[0].url);
        journal.follow(kBase.queue);
        EXPECT_FALSE(journal_change(journal, a));
        EXPECT_EQ(journal.drop_through(journal.mark()).ok(), c.replaced_by_a_save);
        EXPECT_EQ(journal_change(journal, a), c.replaced_by_a_save);
        if (fs::exists(target)) {
            std::ifstream in(target);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), line) << "written through";
        }
    }
}

// A journal of ours that cannot be read may hold files the user added: it is kept aside, and a new one
// begins.
TEST_F(QueueJournalTest, AnOversizedJournalIsKeptAsideAndANewOneBegins) {
    const std::string line = "{\"id\":1,\"path\":\"/p/a.jpg\",\"size\":100,\"url\":\"https://u/a\"}\n";
    std::string big;
    while (big.size() <= 16 * 1024 * 1024) big += line;
    write_journal(big);
    std::vector<Item> items = {item(1, "/p/a.jpg")};
    QueueJournal journal(queue_file_);
    journal.load_into(items);
    EXPECT_FALSE(items[0].url);
    journal.follow(kBase.queue);
    EXPECT_TRUE(journal_change(journal, with_url(items[0], "https://u/new")));
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().starts_with("queue-ann.json.journal.unreadable-"))
            aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::file_size(aside[0]), big.size());
}

// Planted once the journal was read: opening a FIFO nobody reads for writing would wait forever.
TEST_F(QueueJournalTest, AFifoPlantedLaterFailsTheAppendAtOnce) {
    std::vector<Item> items = {item(1, "/p/a.jpg")};
    QueueJournal journal(queue_file_);
    journal.load_into(items, kBase);
    ASSERT_EQ(::mkfifo(journal_file_.c_str(), 0600), 0);
    EXPECT_FALSE(journal_change(journal, with_url(items[0], "https://u/a")));
    EXPECT_TRUE(journal.drop_through(journal.mark()).ok());
    EXPECT_FALSE(fs::exists(journal_file_));
    EXPECT_TRUE(journal_change(journal, with_url(items[0], "https://u/a")));
}

// An add's line brings back only what the file lacks (the file may have been folded after the line was
// written); a changed record takes the place of its item; a removal takes an item out wherever it came
// from.
TEST_F(QueueJournalTest, AddsChangesAndRemovalsAreAppliedInOrder) {
    {
        QueueJournal journal(queue_file_);
        std::vector<Item> none;
        journal.load_into(none, kBase);
        const std::vector<Item> added = {item(5, "/p/e.jpg"), item(6, "/p/f.jpg"), item(7, "/p/g.jpg"),
                                         item(8, "/p/h.jpg", 100, ItemStatus::skipped), item(9, "/p/i.jpg")};
        ASSERT_TRUE(journal.stage_added(serialize_queue(added).value()));
        ASSERT_TRUE(journal.write_staged(true).ok());
        Item failed = with_url(item(6, "/p/f.jpg"), "https://u/f");
        failed.status = ItemStatus::failed;
        failed.error = "refused";
        failed.sent = 40;
        ASSERT_TRUE(journal_change(journal, failed));
        Item done = item(1, "/p/a.jpg", 100, ItemStatus::done);
        done.sent = 100;
        done.final_name = "a-1.jpg";
        ASSERT_TRUE(journal_change(journal, done));
        ASSERT_TRUE(journal.stage_removed({5, 7, 2}));
        ASSERT_TRUE(journal.write_staged(false).ok());
        // Changed after an earlier change: the later record wins.
        ASSERT_TRUE(journal_change(journal, with_url(item(9, "/p/i.jpg"), "https://u/i")));
    }
    write_journal(journal_bytes() + "[{\"id\":10,\"path\":\"/p/j.jpg\"");  // cut by a crash

    // The file was folded after the add: it holds 5 (as it stood then) but not 6, 7, 8 or 9.
    std::vector<Item> items = {item(1, "/p/a.jpg"), item(2, "/p/b.jpg"), item(5, "/p/e.jpg")};
    const std::uint64_t highest = QueueJournal(queue_file_).load_into(items, kBase);
    std::vector<std::tuple<std::uint64_t, ItemStatus, std::uint64_t, std::optional<std::string>>> got;
    for (const Item& it : items) got.emplace_back(it.id, it.status, it.sent, it.url);
    using G = decltype(got)::value_type;
    EXPECT_EQ(got, (std::vector<G>{{1, ItemStatus::done, 100, std::nullopt},
                                   {6, ItemStatus::failed, 40, "https://u/f"},
                                   {8, ItemStatus::skipped, 0, std::nullopt},
                                   {9, ItemStatus::queued, 0, "https://u/i"}}));
    EXPECT_EQ(items[0].final_name, "a-1.jpg");
    EXPECT_EQ(items[1].error, "refused");
    EXPECT_EQ(highest, 9u);

    // A fold cut short between writing the file and dropping the lines: the lines meet a file that
    // holds their changes already, which then stays as it is.
    const std::vector<Item> folded = items;
    QueueJournal(queue_file_).load_into(items, kBase);
    EXPECT_EQ(items, folded);
}

// A file edited by hand may hold its ids in any order, or one twice: each change still finds its item,
// the first of its id.
TEST_F(QueueJournalTest, ChangesFindTheirItemsWhateverTheFilesOrder) {
    {
        QueueJournal journal(queue_file_);
        std::vector<Item> none;
        journal.load_into(none, kBase);
        ASSERT_TRUE(journal_change(journal, item(1, "/p/a.jpg", 100, ItemStatus::done)));
        ASSERT_TRUE(journal_change(journal, item(3, "/p/c.jpg", 100, ItemStatus::failed)));
        ASSERT_TRUE(journal.stage_added(serialize_queue({item(2, "/p/b.jpg"), item(4, "/p/d.jpg")}).value()));
        ASSERT_TRUE(journal.stage_removed({5}));
        ASSERT_TRUE(journal.write_staged(true).ok());
    }
    struct Case {
        const char* name;
        std::vector<std::uint64_t> file_ids;
        std::vector<std::pair<std::uint64_t, ItemStatus>> expected;
    };
    const std::vector<Case> cases = {
        {"rising",
         {1, 3, 5},
         {{1, ItemStatus::done}, {3, ItemStatus::failed}, {2, ItemStatus::queued}, {4, ItemStatus::queued}}},
        {"out of order",
         {5, 3, 1},
         {{3, ItemStatus::failed}, {1, ItemStatus::done}, {2, ItemStatus::queued}, {4, ItemStatus::queued}}},
        {"an id twice",
         {1, 1, 4},
         {{1, ItemStatus::done}, {1, ItemStatus::queued}, {4, ItemStatus::queued}, {2, ItemStatus::queued}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Item> items;
        for (const std::uint64_t id : c.file_ids) items.push_back(item(id, "/p/" + std::to_string(id)));
        QueueJournal(queue_file_).load_into(items, kBase);
        std::vector<std::pair<std::uint64_t, ItemStatus>> got;
        for (const Item& it : items) got.emplace_back(it.id, it.status);
        EXPECT_EQ(got, c.expected);
    }
}

// Changed records are read as strictly as the queue file's: a line with one bad record changes nothing.
TEST_F(QueueJournalTest, AChangedLineWithABadRecordIsSkippedWhole) {
    const std::string good = serialize_queue({with_url(item(1, "/p/a.jpg"), "https://u/a")}).value();
    std::string bad_status = serialize_queue({item(2, "/p/b.jpg")}).value();
    bad_status.replace(bad_status.find("queued"), 6, "Queued");
    const std::string cases[] = {
        "{\"changed\":" + good.substr(0, good.size() - 1) + "," + bad_status.substr(1) + "}\n",
        "{\"changed\":" + good + ",\"extra\":1}\n",
        "{\"changed\":" + good + "}}\n",
        "{ \"changed\":" + good + "}\n",
    };
    for (const std::string& line : cases) {
        SCOPED_TRACE(line);
        write_journal(line);
        using U = std::optional<std::string>;
        EXPECT_EQ(urls_after_opening({item(1, "/p/a.jpg"), item(2, "/p/b.jpg")}),
                  (std::vector<U>{std::nullopt, std::nullopt}));
    }
    write_journal("{\"changed\":" + good + "}\n");
    using U = std::optional<std::string>;
    EXPECT_EQ(urls_after_opening({item(1, "/p/a.jpg")}), (std::vector<U>{"https://u/a"}));
}

// A line left behind names ids that a new item must never get: a removal would take it out, an address
// would go to it.
TEST_F(QueueJournalTest, EveryIdALineNamesIsKeptFromNewItems) {
    struct Case {
        const char* what;
        std::string line;
    };
    const Case cases[] = {
        {"a removal", "{\"removed\":[3,12]}\n"},
        {"an address", "{\"id\":12,\"path\":\"/p/l.jpg\",\"size\":100,\"url\":\"https://u/l\"}\n"},
        {"an add", serialize_queue({item(12, "/p/l.jpg")}).value() + "\n"},
        {"a change", "{\"changed\":" + serialize_queue({item(12, "/p/l.jpg")}).value() + "}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_journal(c.line);
        std::vector<Item> items = {item(1, "/p/a.jpg")};
        EXPECT_EQ(QueueJournal(queue_file_).load_into(items), 12u);
    }
}

// The addresses an earlier version kept in "<queue file>.addresses" are taken over.
TEST_F(QueueJournalTest, AddressesOfTheEarlierFileAreTakenOver) {
    const fs::path legacy = dir_ / "queue-ann.json.addresses";
    const std::string line = "{\"id\":1,\"path\":\"/p/a.jpg\",\"size\":100,\"url\":\"https://u/a\"}\n";
    std::ofstream(legacy, std::ios::binary) << line << "{\"id\":2,\"pa";  // cut by a crash
    write_journal("{\"id\":2,\"path\":\"/p/b.jpg\",\"size\":100,\"url\":\"https://u/b\"}\n");
    using U = std::optional<std::string>;
    EXPECT_EQ(urls_after_opening({item(1, "/p/a.jpg"), item(2, "/p/b.jpg")}),
              (std::vector<U>{"https://u/a", "https://u/b"}));
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_EQ(urls_after_opening({item(1, "/p/a.jpg"), item(2, "/p/b.jpg")}),
              (std::vector<U>{"https://u/a", "https://u/b"}));
}

// The queue file is rewritten once the journal passes a quarter of it (and the floor), or when the
// journal is out of step with its lines.
TEST_F(QueueJournalTest, AFoldIsWantedPastAQuarterOfTheFile) {
    QueueJournal journal(queue_file_);
    std::vector<Item> none;
    journal.load_into(none, kBase);
    const Item a = item(1, "/p/a.jpg");
    EXPECT_FALSE(journal.wants_fold(0, 0)) << "an empty journal";
    ASSERT_TRUE(journal_change(journal, a));
    const std::uint64_t line = journal.mark().bytes;
    EXPECT_TRUE(journal.wants_fold(0, 0));
    EXPECT_FALSE(journal.wants_fold(4 * line, 0));
    EXPECT_TRUE(journal.wants_fold(4 * line - 4, 0));
    EXPECT_FALSE(journal.wants_fold(4 * line - 4, line)) << "below the floor";
    ASSERT_TRUE(journal.drop_through(journal.mark()).ok());
    EXPECT_FALSE(journal.wants_fold(0, 0));

    ASSERT_EQ(::mkfifo(journal_file_.c_str(), 0600), 0);
    EXPECT_FALSE(journal_change(journal, a));
    EXPECT_TRUE(journal.wants_fold(1'000'000, 1'000'000)) << "a write that failed";
    EXPECT_FALSE(journal.stage_changed({&a})) << "lines wait for the fold";
}

// Uploads that start together flush their addresses at the same time, while folds drop lines: every
// address written is there when the queue opens, and a flush never leaves a file behind a drop.
TEST_F(QueueJournalTest, AddressesFlushedAtOnceByManyUploadsAreAllKept) {
    constexpr int kThreads = 6;
    constexpr int kEach = 40;
    std::vector<Item> items;
    for (int k = 0; k < kThreads * kEach; ++k)
        items.push_back(item(static_cast<std::uint64_t>(k + 1), "/p/" + std::to_string(k) + ".jpg"));
    for (const bool folding : {false, true}) {
        SCOPED_TRACE(folding ? "with folds" : "without folds");
        QueueJournal journal(queue_file_);
        journal.follow(kBase.queue);
        std::atomic<bool> writing{true};
        std::atomic<int> failed{0};
        std::thread folder([&] {
            while (folding && writing.load())
                if (!journal.drop_through(journal.mark()).ok()) ++failed;
        });
        std::vector<std::thread> uploads;
        for (int t = 0; t < kThreads; ++t) {
            uploads.emplace_back([&, t] {
                for (int k = t * kEach; k < (t + 1) * kEach; ++k) {
                    const Item it =
                        with_url(items[static_cast<std::size_t>(k)], "https://u/" + std::to_string(k));
                    if (!journal.stage_changed({&it}) || !journal.write_staged(true).ok()) ++failed;
                }
            });
        }
        for (std::thread& u : uploads) u.join();
        writing = false;
        folder.join();
        EXPECT_EQ(failed.load(), 0);
        if (!folding) {
            const auto urls = urls_after_opening(items, kBase);
            for (std::size_t k = 0; k < urls.size(); ++k)
                EXPECT_EQ(urls[k], "https://u/" + std::to_string(k)) << "item " << k;
        }
        ASSERT_TRUE(journal.drop_through(journal.mark()).ok());
        EXPECT_FALSE(fs::exists(journal_file_)) << "nothing is left once every line is folded";
    }
}

// Each line names its queue and carries its number: a queue opened on a file applies the lines of its own
// queue above the number the file holds, and the lines of earlier versions only to a file that lacks them.
TEST_F(QueueJournalTest, OnlyTheLinesOfItsQueueThatTheFileLacksAreApplied) {
    const FoldBase other{"fedcba9876543210fedcba9876543210", 0};
    {
        QueueJournal journal(queue_file_);
        std::vector<Item> none;
        journal.load_into(none, kBase);
        ASSERT_TRUE(journal_change(journal, with_url(item(1, "/p/a.jpg"), "https://u/1")));  // 1
        ASSERT_TRUE(journal.stage_added(serialize_queue({item(2, "/p/b.jpg")}).value()));    // 2
        ASSERT_TRUE(journal.stage_removed({3}));                                             // 3
        ASSERT_TRUE(journal.write_staged(true).ok());
    }
    {
        QueueJournal journal(queue_file_);
        std::vector<Item> none;
        journal.load_into(none, other);
        ASSERT_TRUE(journal_change(journal, with_url(item(1, "/p/a.jpg"), "https://u/other")));
    }
    write_journal(journal_bytes() + address_line(with_url(item(1, "/p/a.jpg"), "https://u/earlier")));

    struct Case {
        const char* what;
        std::optional<FoldBase> base;
        std::vector<std::uint64_t> ids;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"a file that holds none of the lines", kBase, {1, 2}, "https://u/1"},
        {"a file that holds the first line", FoldBase{kBase.queue, 1}, {1, 2}, std::nullopt},
        {"a file that holds every line", FoldBase{kBase.queue, 3}, {1, 3}, std::nullopt},
        {"a file beyond the lines", FoldBase{kBase.queue, 9}, {1, 3}, std::nullopt},
        {"a file of the other queue", other, {1, 3}, "https://u/other"},
        {"a file that lacks the earlier lines too",
         FoldBase{other.queue, 0, true},
         {1, 3},
         "https://u/earlier"},
        {"a file the record does not name", std::nullopt, {1, 3}, "https://u/earlier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Item> items = {item(1, "/p/a.jpg"), item(3, "/p/c.jpg")};
        QueueJournal(queue_file_).load_into(items, c.base);
        std::vector<std::uint64_t> ids;
        for (const Item& it : items) ids.push_back(it.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(items.at(0).url, c.url);
    }
}

// A journal left behind holds numbers above the file's: new lines are numbered above them, so they are
// never taken for lines the file holds.
TEST_F(QueueJournalTest, NewLinesAreNumberedAboveTheLinesLeftBehind) {
    {
        QueueJournal journal(queue_file_);
        std::vector<Item> none;
        journal.load_into(none, kBase);
        for (std::uint64_t id = 1; id <= 3; ++id) ASSERT_TRUE(journal_change(journal, item(id, "/p/a.jpg")));
    }
    QueueJournal journal(queue_file_);
    std::vector<Item> none;
    journal.load_into(none, FoldBase{kBase.queue, 1});
    ASSERT_TRUE(journal_change(journal, item(4, "/p/d.jpg")));
    const std::string bytes = journal_bytes();
    const std::size_t last = bytes.rfind('\n', bytes.size() - 2) + 1;
    EXPECT_TRUE(bytes.substr(last).starts_with("{\"seq\":4,\"queue\":\"" + kBase.queue + "\",\"changed\":["))
        << bytes.substr(last);
    EXPECT_EQ(journal.mark().seq, 4u);
}

}  // namespace
}  // namespace lro
