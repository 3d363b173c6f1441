// The event-management records read strictly: which answers are readable, and what they read as.

#include <gtest/gtest.h>

#include "lro/api/strict_json.h"
#include "lro/events/event_records.h"

using namespace lro;

namespace {

// Feeds JSON texts to json_in::decode_body with one record decoder at a time. Tables of texts go
// through expect_readability, which looks just at whether a record came back; the remaining tests
// compare the decoded values. The tables share one pattern: a missing key usually leaves the
// default, an unknown key is skipped, and a wrong type, a repeated key or a null where none is
// allowed makes the whole answer unreadable, not just that field.
struct ReadCase {
    const char* text;
    bool readable;
};

// The decoder is a template parameter because each one yields a different record type. Just the
// presence of a result is compared, and a failed case prints its JSON text.
template <class Decode>
void expect_readability(const std::vector<ReadCase>& cases, Decode decode) {
    for (const auto& c : cases) {
        EXPECT_EQ(json_in::decode_body(c.text, decode).has_value(), c.readable) << c.text;
    }
}

}  // namespace

// Counts must be written as plain unsigned integers: 1.0, 1e2 and -0 are refused although their
// values are whole. The upper limit is that of 64 bits, so 18446744073709551615 is read and the
// next number is not. Null is accepted for the ten keys of the long case and inside the watermark,
// but not for names, flags or counts. A repeated key is refused even if both values agree, at the
// top level and inside "status".
TEST(EventRecords, ManagedEventReadability) {
    expect_readability(
        {
            {"{}", true},
            {" {}\n\t", true},
            {"", false},
            {"{} {}", false},
            {"{}x", false},
            {R"({"date":null,"role":null,"status":null,"watermark":null,"cover_url":null,"share_url":null,
                 "event_url":null,"event_code":null,"description":null,"access_code":null})",
             true},
            {R"({"name":null})", false},
            {R"({"slug":null})", false},
            {R"({"can_manage":null})", false},
            {R"({"photo_count":null})", false},
            {R"({"photo_count":-1})", false},
            {R"({"photo_count":1.0})", false},
            {R"({"photo_count":1.5})", false},
            {R"({"photo_count":1e2})", false},
            {R"({"photo_count":"3"})", false},
            {R"({"photo_count":-0})", false},
            {R"({"photo_count":18446744073709551615})", true},
            {R"({"photo_count":18446744073709551616})", false},
            {R"({"processed_count":-5})", false},
            {R"({"status":{"pending":-2}})", false},
            {R"({"status":{"error":2.0}})", false},
            {R"({"status":{"done":null}})", false},
            {R"({"slug":"a","slug":"b"})", false},
            {R"({"status":{"total":1,"total":1}})", false},
            {R"({"unknown":{"x":[1,null]},"more":null,"list":[{"a":1}]})", true},
            {R"({"watermark":{"opacity":"0.5"}})", false},
            {R"({"watermark":{"opacity":null,"position":null,"landscape_url":null,"portrait_url":null}})",
             true},
            {R"({"watermark":{"position":3}})", false},
            {R"({"can_delete":"true"})", false},
        },
        decode_managed_event);
}

TEST(EventRecords, EmptyObjectIsTheDefaultRecord) {
    auto e = json_in::decode_body("{}", decode_managed_event);
    ASSERT_TRUE(e);
    // Comparing with a value-initialized record ties the meaning of a missing key to the defaults
    // of the struct; changing a default there changes how short answers read.
    EXPECT_EQ(*e, ManagedEvent{});
    EXPECT_FALSE(e->detailed);
}

TEST(EventRecords, ManagedEventFields) {
    const char* text = R"({"org":"riverside","slug":"spring-run","name":"Spring Run","date":"2026-04-01",
        "role":"owner","status":{"total":9,"done":5,"pending":2,"error":1,"quota_blocked":1,"files_waiting":3},
        "org_name":"Riverside Runners","cover_url":"https://img/c.jpg","share_url":"https://s/c/X",
        "event_url":"https://s/event/spring-run","watermark":{"landscape_url":"https://img/l.png",
        "portrait_url":null,"opacity":1,"position":"center"},"visibility":"secret","event_code":"X1",
        "can_upload":true,"can_manage":true,"can_delete":false,"description":"","access_code":"pass",
        "photo_count":12,"requires_code":true,"processed_count":10})";
    auto e = json_in::decode_body(text, decode_managed_event);
    ASSERT_TRUE(e);
    // The expected record starts from the defaults and gets the values of the text. can_delete is
    // false in the text and not assigned here, so the comparison also relies on its default being
    // false; the same goes for detailed, which has no key in the text.
    ManagedEvent want;
    want.org = "riverside";
    want.slug = "spring-run";
    want.name = "Spring Run";
    want.date = "2026-04-01";
    want.role = "owner";
    // The values are positional: total, done, pending, error, quota_blocked, files_waiting. The
    // four states add up to the total, 5 + 2 + 1 + 1 = 9, and files_waiting is counted apart.
    want.status = EventCounts{9, 5, 2, 1, 1, 3};
    want.org_name = "Riverside Runners";
    want.cover_url = "https://img/c.jpg";
    want.share_url = "https://s/c/X";
    want.event_url = "https://s/event/spring-run";
    // The opacity is written as the integer 1 and still read as a float, unlike counts, which
    // refuse 1.0. The null portrait URL becomes an empty optional.
    want.watermark = Watermark{"https://img/l.png", std::nullopt, 1.0f, "center"};
    want.visibility = "secret";
    want.event_code = "X1";
    want.can_upload = true;
    want.can_manage = true;
    want.description = "";
    want.access_code = "pass";
    want.photo_count = 12;
    want.requires_code = true;
    want.processed_count = 10;
    EXPECT_EQ(*e, want);
}

// Unlike the fields of a single event, "events" is required and must be an array of objects. One
// unreadable entry spoils the whole list, so a caller gets no shortened list.
TEST(EventRecords, EventListAnswer) {
    expect_readability(
        {
            {"{}", false},
            {R"({"events":null})", false},
            {R"({"events":{}})", false},
            {R"([{"slug":"a"}])", false},
            {R"({"events":[null]})", false},
            {R"({"events":[{"slug":"a"},{"photo_count":-1}]})", false},
            {R"({"events":[],"next":null})", true},
        },
        decode_managed_event_list);

    // The order of the answer is kept: "b" stays before "a".
    auto list =
        json_in::decode_body(R"({"x":1,"events":[{"slug":"b"},{"slug":"a"}]})", decode_managed_event_list);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].slug, "b");
    EXPECT_EQ((*list)[1].slug, "a");
    EXPECT_FALSE((*list)[0].detailed);
}

// The page number is held in 32 bits, so 4294967295 is the largest that reads. "filename" and
// "original_filename" fill the same field, and a photo carrying both is refused like one with a
// repeated key. Bibs must be strings in an array; 12 without quotes is unreadable.
TEST(EventRecords, PhotoPageReadability) {
    expect_readability(
        {
            {R"({"page":-1})", false},
            {R"({"page":1.0})", false},
            {R"({"page":4294967295})", true},
            {R"({"page":4294967296})", false},
            {R"({"page":null})", false},
            {R"({"total":1,"total":2})", false},
            {R"({"total":-3})", false},
            {R"({"has_next":null})", false},
            {R"({"photos":null})", false},
            {R"({"photos":[null]})", false},
            {R"({"photos":[{"id":7}]})", false},
            {R"({"photos":[{"id":"p1","filename":"a.jpg","original_filename":"b.jpg"}]})", false},
            {R"({"photos":[{"id":"p1","bibs":[12]}]})", false},
            {R"({"photos":[{"id":"p1","bibs":null}]})", false},
            {R"({"photos":[{"id":"p1","thumb_url":null,"status":"quota_blocked","other":[1]}]})", true},
            {R"({"photos":[{"id":"p1"},{"id":"p2","is_cover":"yes"}]})", false},
            {R"({"photos":[{"filename":"a.jpg"}]})", true},
        },
        decode_photo_page);
}

TEST(EventRecords, PhotoPageFields) {
    // A page with no "photos" key is an empty page, although "photos":null is refused.
    auto only_page = json_in::decode_body(R"({"page":2})", decode_photo_page);
    ASSERT_TRUE(only_page);
    EXPECT_EQ(only_page->page, 2u);
    EXPECT_EQ(only_page->total, 0u);
    EXPECT_TRUE(only_page->photos.empty());
    EXPECT_FALSE(only_page->has_next);

    auto page = json_in::decode_body(
        R"({"total":61,"has_next":true,"photos":[
              {"id":"p1","original_filename":"IMG_1.JPG","bibs":["12","7"],"status":"done","is_cover":true,
               "thumb_url":"https://img/t1.jpg","ocr_scanned":true},
              {"filename":"b.jpg"}]})",
        decode_photo_page);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->total, 61u);
    EXPECT_TRUE(page->has_next);
    ASSERT_EQ(page->photos.size(), 2u);
    // The positional order is id, bibs, status, filename, is_cover, thumb_url, ocr_scanned. The
    // name comes from "original_filename" here and from "filename" in the second photo.
    EXPECT_EQ(page->photos[0],
              (Photo{"p1", {"12", "7"}, "done", "IMG_1.JPG", true, "https://img/t1.jpg", true}));
    // The id may be missing: an empty id, not an unreadable page.
    EXPECT_EQ(page->photos[1], (Photo{"", {}, "", "b.jpg", false, std::nullopt, false}));
}

TEST(EventRecords, OrgInfoAndRefusal) {
    expect_readability(
        {
            {R"({"slug":null})", false},
            {R"({"can_create_events":"yes"})", false},
            {R"({"create_refusal":{"detail":5}})", false},
            {R"({"create_refusal":{"code":null}})", false},
            {R"({"create_refusal":{"code":"a","code":"b"}})", false},
            {R"({"create_refusal":"no"})", false},
        },
        decode_org_info);

    struct Case {
        const char* text;
        OrgInfo want;
    };
    // A missing refusal and a null one both give no refusal, but an empty object gives a refusal
    // with empty texts. Code that tests for a refusal must therefore look at its presence and not
    // at its text.
    const Case cases[] = {
        {R"({"slug":"riverside"})", {"riverside", false, std::nullopt}},
        {R"({"slug":"r","can_create_events":true,"create_refusal":null})", {"r", true, std::nullopt}},
        {R"({"create_refusal":{}})", {"", false, Refusal{}}},
        {R"({"create_refusal":{"code":"plan","detail":"Upgrade the plan","x":1}})",
         {"", false, Refusal{"plan", "Upgrade the plan"}}},
    };
    for (const auto& c : cases) {
        auto info = json_in::decode_body(c.text, decode_org_info);
        ASSERT_TRUE(info) << c.text;
        EXPECT_EQ(*info, c.want) << c.text;
    }
}

TEST(EventRecords, DeletedCount) {
    expect_readability(
        {{R"({"deleted":-1})", false}, {R"({"deleted":2.0})", false}, {R"({"deleted":null})", false}},
        decode_deleted_count);
    // An answer without the key counts as zero deletions, while null, a negative number and 2.0
    // fail to read.
    EXPECT_EQ(json_in::decode_body("{}", decode_deleted_count), std::optional<std::uint64_t>(0));
    EXPECT_EQ(json_in::decode_body(R"({"deleted":450})", decode_deleted_count),
              std::optional<std::uint64_t>(450));
}
