// The queue file: its exact bytes, strict reading where one bad record discards all, the temporary
// sibling, the atomic write, the setting aside of a file that is not a queue, a file that cannot be read
// left alone, and the bounded error texts of items.

#include <gtest/gtest.h>
#include <cstdio>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "lro/util/api_error.h"
#include "lro/util/utf8.h"

#include "lro/queue/queue_file.h"
#include "lro/upload/item.h"
#include "scratch_dir_test.h"

namespace lro {
namespace {

namespace fs = std::filesystem;

Item item(std::uint64_t id, std::string path, ItemStatus status = ItemStatus::queued) {
    Item it;
    it.id = id;
    it.name = fs::path(path).filename().string();
    it.path = std::move(path);
    it.size = 2048;
    it.event = "spring-run";
    it.status = status;
    return it;
}

std::string record(const std::string& fields) {
    return "[{" + fields + "}]";
}

const std::string kGoodFields =
    R"("id":1,"path":"/photos/a.jpg","name":"a.jpg","size":2048,"event":"spring-run","status":"queued","sent":0)";

// "<name>.unreadable-YYYYMMDDTHHMMSS"
bool is_set_aside_name(const std::string& name, const std::string& original) {
    const std::string prefix = original + ".unreadable-";
    if (name.rfind(prefix, 0) != 0) return false;
    const std::string stamp = name.substr(prefix.size());
    if (stamp.size() != 15 || stamp[8] != 'T') return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        if (i != 8 && (stamp[i] < '0' || stamp[i] > '9')) return false;
    }
    return true;
}

TEST(ItemStatusTest, WordsAreLowerCaseAndRoundTrip) {
    const std::pair<ItemStatus, const char*> words[] = {
        {ItemStatus::queued, "queued"},   {ItemStatus::uploading, "uploading"}, {ItemStatus::done, "done"},
        {ItemStatus::skipped, "skipped"}, {ItemStatus::failed, "failed"},
    };
    for (const auto& [status, word] : words) {
        EXPECT_EQ(item_status_word(status), word);
        EXPECT_EQ(item_status_from_word(word), status);
    }
    for (const char* word : {"Done", "QUEUED", "", "done ", "cancelled"}) {
        EXPECT_EQ(item_status_from_word(word), std::nullopt) << word;
    }
}

TEST(SerializeQueueTest, WritesCompactRecordsWithKeysInFixedOrder) {
    EXPECT_EQ(serialize_queue({}), "[]");
    EXPECT_EQ(serialize_queue({item(1, "/photos/a.jpg")}),
              R"([{"id":1,"path":"/photos/a.jpg","name":"a.jpg","size":2048,"event":"spring-run",)"
              R"("status":"queued","sent":0,"error":null,"final_name":null,"url":null}])");

    Item failed = item(18446744073709551615u, "/p/b.jpg", ItemStatus::failed);
    failed.sent = 1024;
    failed.error = "network problem: timeout";
    failed.final_name = "b (1).jpg";
    failed.url = "https://svc.example/api/v1/app/uploads/abc";
    EXPECT_EQ(
        serialize_queue({item(7, "/p/a.jpg", ItemStatus::done), failed}),
        R"([{"id":7,"path":"/p/a.jpg","name":"a.jpg","size":2048,"event":"spring-run","status":"done",)"
        R"("sent":0,"error":null,"final_name":null,"url":null},)"
        R"({"id":18446744073709551615,"path":"/p/b.jpg","name":"b.jpg","size":2048,"event":"spring-run",)"
        R"("status":"failed","sent":1024,"error":"network problem: timeout","final_name":"b (1).jpg",)"
        R"("url":"https://svc.example/api/v1/app/uploads/abc"}])");
}

TEST(SerializeQueueTest, AnErrorsKindIsWrittenBesideItAndReadBack) {
    Item network = item(1, "/p/a.jpg", ItemStatus::failed);
    network.error = "network problem: timeout";
    network.error_kind = ItemErrorKind::network;
    Item service = item(2, "/p/b.jpg", ItemStatus::failed);
    service.error = "network problem? no, the service is down for maintenance";
    service.error_kind = ItemErrorKind::other;
    Item unknown = item(3, "/p/c.jpg", ItemStatus::failed);
    unknown.error = "network problem: refused";
    const auto bytes = serialize_queue({network, service, unknown});
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find(R"("url":null,"error_kind":"network"})"), std::string::npos) << *bytes;
    EXPECT_NE(bytes->find(R"("url":null,"error_kind":"other"})"), std::string::npos) << *bytes;
    EXPECT_EQ(parse_queue(*bytes), (std::vector<Item>{network, service, unknown}));
    // A kind with no error to go with is not written.
    Item no_error = item(4, "/p/d.jpg", ItemStatus::queued);
    no_error.error_kind = ItemErrorKind::network;
    EXPECT_EQ(serialize_queue({no_error})->find("error_kind"), std::string::npos);
}

TEST(SerializeQueueTest, EscapesOnlyWhatJsonRequires) {
    Item it = item(1, "/p/x");
    it.name = std::string("q\" b\\ \b\f\n\r\t \x01\x1f\x7f / \xC3\xA9 \xF0\x9F\x93\xB7 ") + '\0';
    const auto bytes = serialize_queue({it});
    ASSERT_TRUE(bytes);
    const std::string expected_name =
        "\"name\":\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f\x7f / \xC3\xA9 \xF0\x9F\x93\xB7 \\u0000\"";
    EXPECT_NE(bytes->find(expected_name), std::string::npos) << *bytes;
}

TEST(SerializeQueueTest, RefusesTextThatIsNotUtf8) {
    EXPECT_EQ(serialize_queue({item(1, "/p/ok.jpg"), item(2, "/p/\xFF.jpg")}), std::nullopt);
    Item bad_name = item(1, "/p/ok.jpg");
    bad_name.name = "\xC3";
    EXPECT_EQ(serialize_queue({bad_name}), std::nullopt);
    Item surrogate = item(1, "/p/\xED\xA0\x80.jpg");
    EXPECT_EQ(serialize_queue({surrogate}), std::nullopt);
}

TEST(QueueRoundTripTest, PathsWithSpecialCharactersComeBackUnchanged) {
    const std::string paths[] = {
        "/photos/say \"cheese\".jpg",
        "C:\\photos\\a.jpg",
        "/photos/line\nbreak.jpg",
        "/photos/tab\t\r.jpg",
        "/photos/\xC3\xA9t\xC3\xA9/\xE5\x86\x99\xE7\x9C\x9F.jpg",
        std::string("/p/\x01\x7f", 5),
    };
    for (const auto& path : paths) {
        Item it = item(3, path, ItemStatus::failed);
        it.error = "bad \"gateway\"\n";
        const auto bytes = serialize_queue({it});
        ASSERT_TRUE(bytes) << path;
        EXPECT_EQ(bytes->find('\n'), std::string::npos) << "no raw line break in the file";
        const auto back = parse_queue(*bytes);
        ASSERT_TRUE(back) << *bytes;
        ASSERT_EQ(back->size(), 1u);
        EXPECT_EQ(back->front(), it) << path;
    }
    EXPECT_NE(
        serialize_queue({item(1, "/photos/line\nbreak.jpg")})->find(R"("path":"/photos/line\nbreak.jpg")"),
        std::string::npos);
}

TEST(QueueRoundTripTest, EveryStatusAndAllOptionalsSurvive) {
    std::vector<Item> items;
    const ItemStatus statuses[] = {ItemStatus::queued, ItemStatus::uploading, ItemStatus::done,
                                   ItemStatus::skipped, ItemStatus::failed};
    std::uint64_t id = 0;
    for (ItemStatus s : statuses) {
        ++id;
        Item it = item(id, "/p/" + std::to_string(id) + ".jpg", s);
        it.sent = id * 100;
        if (id % 2 == 0) {
            it.error = "e";
            it.final_name = "f.jpg";
            it.url = "https://u/" + std::to_string(id);
        }
        items.push_back(it);
    }
    const auto back = parse_queue(*serialize_queue(items));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, items);
}

TEST(ParseQueueTest, AcceptsTheLenientButValidForms) {
    Item plain = item(1, "/photos/a.jpg");
    const struct {
        const char* what;
        std::string content;
        std::vector<Item> items;
    } cases[] = {
        {"empty list", "[]", {}},
        {"whitespace around", " \r\n\t[]\n", {}},
        {"optionals missing", record(kGoodFields), {plain}},
        {"optionals null", record(kGoodFields + R"(,"error":null,"final_name":null,"url":null)"), {plain}},
        {"unknown keys skipped",
         record(R"("extra":{"a":[1,2]},)" + kGoodFields + R"(,"note":null)"),
         {plain}},
        {"status as tagged word",
         record(R"("id":1,"path":"/photos/a.jpg","name":"a.jpg","size":2048,"event":"spring-run",)"
                R"("status":{"queued":null},"sent":0)"),
         {plain}},
        {"record as array of ten values",
         R"([[1,"/photos/a.jpg","a.jpg",2048,"spring-run","queued",0,null,null,null]])",
         {plain}},
        {"record as array without its optionals",
         R"([[1,"/photos/a.jpg","a.jpg",2048,"spring-run","queued",0]])",
         {plain}},
        {"status as tagged word in an array record",
         R"([[1,"/photos/a.jpg","a.jpg",2048,"spring-run",{"queued":null},0]])",
         {plain}},
        {"keys in another order",
         record(R"("sent":0,"url":null,"status":"queued","event":"spring-run","size":2048,)"
                R"("name":"a.jpg","path":"/photos/a.jpg","id":1)"),
         {plain}},
        {"unknown key holding every kind of value",
         record(R"("x":[true,false,null,-1,-0,1.5,"s",{"a":{"b":[]},"c":"d"}],)" + kGoodFields),
         {plain}},
        {"the same unknown key in two records",
         "[{" + kGoodFields + R"(,"note":1},{)" + kGoodFields + R"(,"note":2}])",
         {plain, plain}},
        {"the same key in two objects of one unknown value",
         record(kGoodFields + R"(,"x":[{"a":1},{"a":2}],"y":{"a":{"a":3}})"),
         {plain}},
        {"unknown values nested to 128 levels in all",
         record(kGoodFields + ",\"x\":" + std::string(126, '[') + std::string(126, ']')),
         {plain}},
        {"an error kind without an error means nothing",
         record(kGoodFields + R"(,"error_kind":"network")"),
         {plain}},
        {"an error kind of null", record(kGoodFields + R"(,"error_kind":null)"), {plain}},
    };
    for (const auto& c : cases) {
        const auto items = parse_queue(c.content);
        ASSERT_TRUE(items) << c.what;
        EXPECT_EQ(*items, c.items) << c.what;
    }
}

TEST(ParseQueueTest, OneBadRecordDiscardsTheWholeFile) {
    const std::string good = "{" + kGoodFields + "}";
    auto with = [](const std::string& key, const std::string& value) {
        return "[{" +
               std::string(
                   R"("id":1,"path":"/a","name":"a","size":1,"event":"e","status":"queued","sent":0)") +
               ",\"" + key + "\":" + value + "}]";
    };
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"capitalised status",
         record(R"("id":1,"path":"/a","name":"a","size":1,"event":"e","status":"Done","sent":0)")},
        {"unknown status",
         record(R"("id":1,"path":"/a","name":"a","size":1,"event":"e","status":"paused","sent":0)")},
        {"status number",
         record(R"("id":1,"path":"/a","name":"a","size":1,"event":"e","status":2,"sent":0)")},
        {"status tag with value",
         record(R"("id":1,"path":"/a","name":"a","size":1,"event":"e","status":{"done":1},"sent":0)")},
        {"status tag with two keys",
         record(
             R"("id":1,"path":"/a","name":"a","size":1,"event":"e","status":{"done":null,"queued":null},"sent":0)")},
        {"status empty object",
         record(R"("id":1,"path":"/a","name":"a","size":1,"event":"e","status":{},"sent":0)")},
        {"sent fraction", with("sent", "1.5")},
        {"sent negative", with("sent", "-1")},
        {"size too big", with("size", "18446744073709551616")},
        {"id as float", with("id", "1.0")},
        {"id no queue gives out",
         record(
             R"("id":9223372036854775808,"path":"/a","name":"a","size":1,"event":"e","status":"queued","sent":0)")},
        {"id at the top of 64 bits",
         record(
             R"("id":18446744073709551615,"path":"/a","name":"a","size":1,"event":"e","status":"queued","sent":0)")},
        {"id as string", with("id", "\"1\"")},
        {"error not a string", with("error", "5")},
        {"url not a string", with("url", "{}")},
        {"path missing", record(R"("id":1,"name":"a","size":1,"event":"e","status":"queued","sent":0)")},
        {"sent missing", record(R"("id":1,"path":"/a","name":"a","size":1,"event":"e","status":"queued")")},
        {"path null",
         record(R"("id":1,"path":null,"name":"a","size":1,"event":"e","status":"queued","sent":0)")},
        {"second record bad", "[" + good + R"(,{"id":2}])"},
        {"record not an object", "[" + good + ",3]"},
        {"array record too long", R"([[1,"/a","a",1,"e","queued",0,null,null,null,null]])"},
        {"top level object", good},
        {"trailing text", "[" + good + "] x"},
        {"duplicate key", "[{" + kGoodFields + R"(,"sent":0}])"},
        {"invalid UTF-8",
         "[{\"id\":1,\"path\":\"/\xFF\",\"name\":\"a\",\"size\":1,\"event\":\"e\",\"status\":"
         "\"queued\",\"sent\":0}]"},
        {"empty", ""},
        {"truncated", "[" + good},
        {"unknown key given twice", record(kGoodFields + R"(,"x":1,"x":2)")},
        {"key given twice inside an unknown value", record(kGoodFields + R"(,"x":[{"a":1,"a":2}])")},
        {"key given twice in the tagged status",
         record(
             R"("id":1,"path":"/a","name":"a","size":1,"event":"e","status":{"done":null,"done":null},"sent":0)")},
        {"status tag holding a list",
         record(R"("id":1,"path":"/a","name":"a","size":1,"event":"e","status":{"done":[]},"sent":0)")},
        {"status as list",
         record(R"("id":1,"path":"/a","name":"a","size":1,"event":"e","status":[],"sent":0)")},
        {"nesting deeper than 128 levels",
         record(kGoodFields + ",\"x\":" + std::string(127, '[') + std::string(127, ']'))},
        {"number beyond any double in an unknown value", record(kGoodFields + R"(,"x":1e400)")},
        {"byte order mark", "\xEF\xBB\xBF[]"},
        {"two lists", "[][]"},
        {"top level null", "null"},
        {"top level string", "\"[]\""},
        {"record in a record", "[[" + good + "]]"},
        {"required value null in an array record", R"([[null,"/a","a",1,"e","queued",0]])"},
        {"array record with an error kind", R"([[1,"/a","a",1,"e","failed",0,"x",null,null,"network"]])"},
        {"sent minus zero", with("sent", "-0")},
        {"size with exponent", with("size", "1e3")},
        {"id true", with("id", "true")},
        {"name a number", with("name", "1")},
        {"event an object", with("event", "{}")},
        {"final name a list", with("final_name", "[]")},
        {"error kind unknown", with("error_kind", "\"Network\"")},
        {"error kind a number", with("error_kind", "1")},
        {"error kind given twice",
         record(kGoodFields + R"(,"error":"x","error_kind":"other","error_kind":"other")")},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_queue(c.content), std::nullopt) << c.what;
}

TEST(ParseQueueTest, ExtraKeyIsDroppedAtTheNextSave) {
    const std::string with_extra = record(kGoodFields + R"(,"thumbnail":"x.png")");
    const auto items = parse_queue(with_extra);
    ASSERT_TRUE(items);
    EXPECT_EQ(serialize_queue(*items), record(kGoodFields + R"(,"error":null,"final_name":null,"url":null)"));
}

TEST(QueueTempPathTest, ReplacesTheExtensionOrAppendsOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"/data/queue-photo_team.json", "/data/queue-photo_team.tmp"},
        {"/data/queue-photo_team", "/data/queue-photo_team.tmp"},
        {"/data/queue.v2.json", "/data/queue.v2.tmp"},
        {"/data/.queue", "/data/.queue.tmp"},
        {"queue-ann.json", "queue-ann.tmp"},
    };
    for (const auto& [file, tmp] : cases) EXPECT_EQ(queue_temp_path(file), fs::path(tmp)) << file;
}

using QueueFileDirTest = test::ScratchDirTest;

TEST_F(QueueFileDirTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    const fs::path file = dir / "queue-ann.json";
    ASSERT_TRUE(write_file_atomically(file, "[]"));
    EXPECT_EQ(read(file), "[]");
    const std::string content = *serialize_queue({item(1, "/photos/a.jpg")});
    ASSERT_TRUE(write_file_atomically(file, content));
    EXPECT_EQ(read(file), content);
    EXPECT_EQ(names(), std::vector<std::string>{"queue-ann.json"});
}

TEST_F(QueueFileDirTest, FailedWriteLeavesTheOldFileIntact) {
    const fs::path file = dir / "queue-ann.json";
    write(file, "[\"old\"]");
    // A directory where the temporary file must go makes the write fail, even for root.
    fs::create_directory(queue_temp_path(file));
    EXPECT_FALSE(write_file_atomically(file, "[]"));
    EXPECT_EQ(read(file), "[\"old\"]");

    EXPECT_FALSE(write_file_atomically(dir / "missing-dir" / "queue-ann.json", "[]"));
    EXPECT_FALSE(fs::exists(dir / "missing-dir"));
}

TEST_F(QueueFileDirTest, FileWrittenInPiecesHoldsThemInOrderOrStaysAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        int fail_at;  // the call at which the source fails; -1 for none
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no piece", {}, -1, ""},
        {"one piece", {"[1]"}, -1, "[1]"},
        {"many pieces", {"[", "1,", "2,", "3", "]"}, -1, "[1,2,3]"},
        {"source fails at once", {}, 0, "[\"old\"]"},
        {"source fails after pieces were written", {"[", "1,"}, 2, "[\"old\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "queue-ann.json";
        write(file, "[\"old\"]");
        int calls = 0;
        const PieceSource next = [&](std::string& out) {
            const int k = calls++;
            if (k == c.fail_at) return false;
            if (static_cast<std::size_t>(k) < c.pieces.size()) out += c.pieces[static_cast<std::size_t>(k)];
            return true;
        };
        const Status written = write_file_atomically_pieces(file, next);
        EXPECT_EQ(written.ok(), c.fail_at < 0);
        EXPECT_EQ(read(file), c.expected);
        EXPECT_EQ(names(), std::vector<std::string>{"queue-ann.json"});
    }
}

TEST_F(QueueFileDirTest, MissingFileReadsAsEmptyWithoutSettingAnythingAside) {
    const QueueFileRead r = read_queue_file(dir / "queue-ann.json");
    EXPECT_TRUE(r.items.empty());
    EXPECT_EQ(r.set_aside, std::nullopt);
    EXPECT_TRUE(names().empty());
}

TEST_F(QueueFileDirTest, WrittenQueueReadsBack) {
    const fs::path file = dir / "queue-ann.json";
    Item a = item(1, "/photos/say \"cheese\"\n.jpg", ItemStatus::uploading);
    a.sent = 512;
    a.url = "https://svc.example/u/1";
    const std::vector<Item> items = {a, item(2, "C:\\b.jpg", ItemStatus::done)};
    ASSERT_TRUE(write_file_atomically(file, *serialize_queue(items)));
    const QueueFileRead r = read_queue_file(file);
    EXPECT_EQ(r.items, items);
    EXPECT_EQ(r.set_aside, std::nullopt);
}

TEST_F(QueueFileDirTest, BrokenFileIsSetAsideNotLost) {
    const fs::path file = dir / "queue-ann.json";
    const std::string broken = R"([{"id":1,"status":"Done"}])";
    write(file, broken);

    const QueueFileRead r = read_queue_file(file);
    EXPECT_TRUE(r.items.empty());
    ASSERT_TRUE(r.set_aside);
    EXPECT_EQ(r.set_aside->parent_path(), dir);
    EXPECT_TRUE(is_set_aside_name(r.set_aside->filename().string(), "queue-ann.json")) << *r.set_aside;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read(*r.set_aside), broken);

    // The empty queue's next save no longer touches the user's data.
    ASSERT_TRUE(write_file_atomically(file, "[]"));
    EXPECT_EQ(read(*r.set_aside), broken);
}

TEST_F(QueueFileDirTest, SecondBrokenFileDoesNotOverwriteTheFirstSetAside) {
    const fs::path file = dir / "queue-ann.json";
    write(file, "first");
    const auto first = read_queue_file(file).set_aside;
    write(file, "second");
    const auto second = read_queue_file(file).set_aside;
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(read(*first), "first");
    EXPECT_EQ(read(*second), "second");
}

TEST_F(QueueFileDirTest, EmptyFileIsSetAside) {
    const fs::path file = dir / "queue-ann.json";
    write(file, "");
    const QueueFileRead r = read_queue_file(file);
    EXPECT_TRUE(r.items.empty());
    ASSERT_TRUE(r.set_aside);
    EXPECT_TRUE(fs::exists(*r.set_aside));
}

TEST_F(QueueFileDirTest, AtomicWriteMakesAFreshPrivateFileAndNeverWritesThroughALink) {
    const fs::path file = dir / "queue-ann.json";
    const fs::path elsewhere = dir / "elsewhere.txt";
    write(elsewhere, "not yours");
    fs::create_symlink(elsewhere, queue_temp_path(file));
    const mode_t old_mask = ::umask(022);
    const bool written = write_file_atomically(file, "[]");
    ::umask(old_mask);

    ASSERT_TRUE(written);
    EXPECT_EQ(read(elsewhere), "not yours");
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(read(file), "[]");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names(), (std::vector<std::string>{"elsewhere.txt", "queue-ann.json"}));
}

TEST_F(QueueFileDirTest, FailedWriteTellsTheReason) {
    const fs::path file = dir / "queue-ann.json";
    struct Case {
        const char* what;
        fs::path file;
        std::function<void()> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"missing folder", dir / "missing-dir" / "queue-ann.json", [] {}, "No such file or directory"},
        // What cannot be removed from the temporary name is told, not merely that the name is taken.
        {"folder at the temporary name", file, [&] { fs::create_directory(queue_temp_path(file)); },
         "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const Status written = write_file_atomically_status(c.file, "[]");
        ASSERT_FALSE(written);
        EXPECT_EQ(display_api_error(written.error()), c.reason);
    }
}

// What stands at the queue file's name but cannot be read as a file: it is neither read nor set aside,
// and the reason is given. A FIFO would block a plain open for ever, /dev/zero would never end.
TEST_F(QueueFileDirTest, WhatCannotBeReadIsLeftInPlaceWithItsReason) {
    const fs::path file = dir / "queue-ann.json";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "queue-ann.json is not a regular file"},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); },
         "queue-ann.json is not a regular file"},
        {"directory", [&] { fs::create_directory(file); }, "queue-ann.json is not a regular file"},
        {"link loop", [&] { fs::create_symlink(file, file); },
         "could not read queue-ann.json: Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const fs::file_type type = fs::symlink_status(file).type();
        auto reading = std::async(std::launch::async, [&] { return read_queue_file(file); });
        if (reading.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            ADD_FAILURE() << "reading did not end";
            // Lets a reader blocked on the FIFO go.
            const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        const QueueFileRead r = reading.get();
        EXPECT_TRUE(r.items.empty());
        EXPECT_EQ(r.set_aside, std::nullopt);
        EXPECT_EQ(r.error, c.reason);
        EXPECT_EQ(fs::symlink_status(file).type(), type);
        EXPECT_EQ(names(), std::vector<std::string>{"queue-ann.json"});
        fs::remove(file);
    }
}

TEST_F(QueueFileDirTest, RefusedFileIsLeftInPlaceWithItsReason) {
    const fs::path file = dir / "queue-ann.json";
    write(file, "[]");
    fs::permissions(file, fs::perms::none);
    // Root reads any file: the reading runs in a child process that has given root up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) std::_Exit(2);
            const QueueFileRead r = read_queue_file(file);
            std::fprintf(stderr, "[%s]", r.error.value_or("no error").c_str());
            std::_Exit(!r.set_aside ? 0 : 1);
        },
        testing::ExitedWithCode(0), "\\[could not read queue-ann.json: Permission denied\\]");
    EXPECT_EQ(names(), std::vector<std::string>{"queue-ann.json"});
}

// A user name long enough leaves too little room for the set-aside suffix within a file name.
TEST_F(QueueFileDirTest, BadFilesWithLongNamesAreSetAsideUnderDistinctShortenedNames) {
    const std::string stem = "queue-" + std::string(230, 'a');
    const std::vector<fs::path> files = {dir / (stem + ".json"), dir / (stem + "b.json")};
    std::vector<fs::path> aside;
    for (const fs::path& file : files) {
        write(file, "bad " + file.filename().string());
        const QueueFileRead r = read_queue_file(file);
        ASSERT_TRUE(r.set_aside) << r.error.value_or("");
        EXPECT_EQ(r.set_aside->parent_path(), dir);
        EXPECT_LE(r.set_aside->filename().string().size(), 255u);
        EXPECT_EQ(read(*r.set_aside), "bad " + file.filename().string());
        EXPECT_FALSE(fs::exists(file));
        aside.push_back(*r.set_aside);
    }
    EXPECT_NE(aside[0], aside[1]);
}

TEST(ItemErrorTextTest, LongTextsAreCutAtACharacterBoundaryAndMarked) {
    const auto repeat = [](const std::string& s, std::size_t n) {
        std::string out;
        out.reserve(s.size() * n);
        for (std::size_t i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string e_acute = "\xC3\xA9";
    const std::string ellipsis = "\u2026";
    const std::string fits(kMaxItemErrorBytes, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"Photo rejected", "Photo rejected"},
        {fits, fits},
        {fits + "y", std::string(kMaxItemErrorBytes - 3, 'x') + ellipsis},
        // 8 MiB of two-byte letters: the cut falls inside one, which goes whole.
        {repeat(e_acute, 4 * 1024 * 1024), repeat(e_acute, (kMaxItemErrorBytes - 3) / 2) + ellipsis},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& [text, expected] : cases) {
        const std::string got = item_error_text(text);
        EXPECT_EQ(got, expected) << text.substr(0, 40);
        EXPECT_TRUE(is_valid_utf8(got));
    }
}

TEST(ParseQueueTest, AnOverlongErrorTextInTheFileIsCut) {
    const auto items =
        parse_queue(record(kGoodFields + R"(,"error":")" + std::string(100'000, 'e') + R"(")"));
    ASSERT_TRUE(items);
    ASSERT_TRUE(items->at(0).error);
    EXPECT_EQ(items->at(0).error->size(), kMaxItemErrorBytes);
}

}  // namespace
TEST(ParseQueueTest, AFileReadInPiecesGivesWhatItGivesReadWhole) {
    const std::string good = "{" + kGoodFields + "}";
    const std::string contents[] = {
        "[]",
        " \r\n\t[" + good + "," + good + "]\n",
        record(R"("x":[true,null,-1,1.5,"s",{"a":{"b":[]}}],)" + kGoodFields + R"(,"note":"\u00e9\n")"),
        R"([[1,"/photos/a.jpg","a.jpg",2048,"spring-run",{"queued":null},0]])",
        "[" + good + "," + good.substr(0, good.size() - 3) + "]",  // the second record cut short
        "\xEF\xBB\xBF[]",                                          // a byte order mark
        "[" + good + "] []",
        "",
    };
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4096}}) {
        for (const std::string& content : contents) {
            std::size_t at = 0;
            const TextPieces next = [&] {
                const std::string_view rest = std::string_view(content).substr(at, piece);
                at += rest.size();
                return rest;
            };
            std::vector<Item> items;
            const bool ok = parse_queue_pieces(next, [&](Item& i) { items.push_back(std::move(i)); });
            const auto whole = parse_queue(content);
            ASSERT_EQ(ok, whole.has_value()) << piece << ": " << content;
            if (ok) {
                EXPECT_EQ(items, *whole) << piece << ": " << content;
            }
        }
    }
}

}  // namespace lro
