// The service's records: which fields are required, which may be missing or null, and which number
// kinds they accept; plus the upload check request body.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lro/api/records.h"
#include "lro/api/strict_json.h"

namespace lro {
namespace {

using json_in::decode_body;

// JSON texts are fed through decode_body to the record decoders, and each test checks either the
// decoded value or that decoding failed. The valid user, plan and event texts are the building
// blocks: they are pasted into larger bodies, or parsed, damaged in one field and dumped again.
// Plans are tested inside a full login body, because the builders nest a plan in an org and that
// org in a login. For upload checks the answer is decoded, while the request body is built and
// compared as text.
const std::string kUser = R"({"id":"u-1","username":"ann","email":"ann@example.org","role":"owner"})";
const std::string kPlan =
    R"({"plan":"pro","unlimited":false,"credits":5000,"used":1200,"percent":24.0,"level":"ok","blocked":0})";

// The plan text is pasted in as raw JSON without quoting, so a caller can pass null values, wrong
// types or missing fields.
std::string org_with_plan(const std::string& plan) {
    return R"({"slug":"team","name":"Team","role":"admin","status":"active","can_upload":true,"plan":)" +
           plan + "}";
}

// Everything around the plan is valid here, so when a decode fails, the plan is what caused it.
std::string login_with_plan(const std::string& plan) {
    return R"({"user":)" + kUser + R"(,"orgs":[)" + org_with_plan(plan) + "]}";
}

const std::string kEvent =
    R"({"slug":"spring-run","name":"Spring Run","org":"team","org_name":"Team","visibility":"public",)"
    R"("photo_count":120,"processed_count":100,"can_upload":true})";

// The body carries a token_type that no check reads; the next test leaves it out and still expects
// success, so it is not required.
TEST(TokenRespDecodeTest, DecodesTokensUserAndOrgs) {
    const std::string body = R"({"access_token":"at","refresh_token":"rt","token_type":"bearer","user":)" +
                             kUser + R"(,"orgs":[)" + org_with_plan(kPlan) + "]}";
    const auto t = decode_body(body, decode_token_resp);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->access_token, "at");
    EXPECT_EQ(t->refresh_token, "rt");
    EXPECT_EQ(t->user, (User{"u-1", "ann", "ann@example.org", "owner"}));
    // Asserted rather than expected, since orgs[0] below would be out of bounds on an empty list.
    ASSERT_EQ(t->orgs.size(), 1u);
    EXPECT_EQ(t->orgs[0].slug, "team");
    EXPECT_TRUE(t->orgs[0].can_upload);
    EXPECT_EQ(t->orgs[0].plan, (Plan{"pro", false, 5000, 1200, 24.0, "ok", 0}));
}

// A missing orgs key gives an empty list, while an explicit null fails the whole body. The login
// decoder is stricter and needs the key.
TEST(TokenRespDecodeTest, OrgsMayBeMissingButNotNull) {
    const auto missing =
        decode_body(R"({"access_token":"a","refresh_token":"r","user":)" + kUser + "}", decode_token_resp);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->orgs.empty());

    EXPECT_FALSE(decode_body(R"({"access_token":"a","refresh_token":"r","orgs":null,"user":)" + kUser + "}",
                             decode_token_resp));
}

// The cases are a missing refresh token, access token and user, then a null token, then a repeated
// key. In the last one both values are valid and equal, so the repetition alone is the reason for
// rejection.
TEST(TokenRespDecodeTest, RequiresBothTokensAndTheUser) {
    const std::string rejected[] = {
        R"({"access_token":"a","user":)" + kUser + "}",
        R"({"refresh_token":"r","user":)" + kUser + "}",
        R"({"access_token":"a","refresh_token":"r"})",
        R"({"access_token":"a","refresh_token":null,"user":)" + kUser + "}",
        R"({"access_token":"a","refresh_token":"r","refresh_token":"r","user":)" + kUser + "}",
    };
    for (const auto& body : rejected) EXPECT_FALSE(decode_body(body, decode_token_resp)) << body;
}

TEST(LoginDecodeTest, OrgsAreRequiredButMayBeEmpty) {
    const auto empty = decode_body(R"({"user":)" + kUser + R"(,"orgs":[]})", decode_login);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->orgs.empty());

    EXPECT_FALSE(decode_body(R"({"user":)" + kUser + "}", decode_login));
    EXPECT_FALSE(decode_body(R"({"user":)" + kUser + R"(,"orgs":null})", decode_login));
    EXPECT_FALSE(decode_body(R"({"user":)" + kUser + R"(,"orgs":{}})", decode_login));
}

TEST(UserDecodeTest, EmailIsOptionalAndIdMustBeAString) {
    const struct {
        std::string body;
        bool ok;
        // Compared only when decoding succeeds, so its value in the rejected rows has no effect. A
        // missing email and a null one both come out as nullopt.
        std::optional<std::string> email;
    } cases[] = {
        {R"({"id":"1","username":"ann","role":"r"})", true, std::nullopt},
        {R"({"id":"1","username":"ann","email":null,"role":"r"})", true, std::nullopt},
        {R"({"id":"1","username":"ann","email":"a@b","role":"r","avatar":{"url":null}})", true, "a@b"},
        {R"({"id":1,"username":"ann","role":"r"})", false, std::nullopt},
        {R"({"id":"1","username":"ann","email":7,"role":"r"})", false, std::nullopt},
        {R"({"id":"1","username":"ann"})", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto u = decode_body(c.body, decode_user);
        // A mismatch ends the test here, so the rows after it are not run.
        ASSERT_EQ(u.has_value(), c.ok) << c.body;
        if (u) {
            EXPECT_EQ(u->email, c.email) << c.body;
        }
    }
}

// The values are matched by position: id, username, email, role. Changing the declared field order
// would change what such an array means.
TEST(UserDecodeTest, ArrayFormGivesFieldsInDeclaredOrder) {
    const auto u = decode_body(R"(["u-9","bob",null,"member"])", decode_user);
    ASSERT_TRUE(u);
    EXPECT_EQ(*u, (User{"u-9", "bob", std::nullopt, "member"}));
}

TEST(PlanDecodeTest, OnlyUnlimitedIsRequired) {
    const auto p = decode_body(login_with_plan(R"({"unlimited":true})"), decode_login);
    ASSERT_TRUE(p);
    // Absent fields stay nullopt instead of becoming zero or empty text, so an unknown amount can
    // be told from a real 0.
    EXPECT_EQ(p->orgs[0].plan, (Plan{std::nullopt, true, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt}));

    const auto nulls = decode_body(
        login_with_plan(
            R"({"plan":null,"unlimited":false,"credits":null,"used":null,"percent":null,"level":null,"blocked":null})"),
        decode_login);
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->orgs[0].plan.credits);
    EXPECT_FALSE(nulls->orgs[0].plan.level);
}

// One bad field deep inside the plan rejects the entire login; the org is not dropped and the plan
// is not blanked. 2.0 and 1e3 are whole in value but still rejected, because they are not written
// as integers.
TEST(PlanDecodeTest, WrongFieldsFailTheWholeAccount) {
    const char* rejected[] = {
        R"({"credits":10})",  // unlimited missing
        R"({"unlimited":null})",
        R"({"unlimited":"true"})",
        R"({"unlimited":false,"used":12.5})",  // integers only
        R"({"unlimited":false,"credits":2.0})",
        R"({"unlimited":false,"blocked":1e3})",
        R"({"unlimited":false,"used":"12"})",
        R"({"unlimited":false,"percent":"12"})",
        R"({"unlimited":false,"level":1})",
    };
    for (const char* plan : rejected) EXPECT_FALSE(decode_body(login_with_plan(plan), decode_login)) << plan;
}

// Unlike the counts, percent accepts both spellings: the integer 12 becomes 12.0. Both values are
// exact in binary, so comparing with == is sound.
TEST(PlanDecodeTest, PercentTakesAnyNumber) {
    for (const auto& [text, value] :
         std::vector<std::pair<std::string, double>>{{"12", 12.0}, {"12.5", 12.5}}) {
        const auto l =
            decode_body(login_with_plan(R"({"unlimited":false,"percent":)" + text + "}"), decode_login);
        ASSERT_TRUE(l) << text;
        EXPECT_EQ(l->orgs[0].plan.percent, value);
    }
}

// The unknown keys stand before the first known field and after the last, and hold an object and a
// null, so skipping depends on neither place nor type.
TEST(EventDecodeTest, DecodesAndSkipsUnknownKeys) {
    const std::string body =
        R"({"events":[{"cover":{"w":1},"slug":"spring-run","name":"Spring Run","org":"team",)"
        R"("org_name":"Team","visibility":"public","photo_count":120,"processed_count":100,)"
        R"("can_upload":true,"starts_at":null}]})";
    const auto list = decode_body(body, decode_event_list);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->events.size(), 1u);
    EXPECT_EQ(list->events[0], (Event{"spring-run", "Spring Run", "team", "Team", "public", 120, 100, true}));
}

TEST(EventDecodeTest, EveryFieldIsRequired) {
    const char* fields[] = {
        "slug", "name", "org", "org_name", "visibility", "photo_count", "processed_count", "can_upload"};
    for (const char* field : fields) {
        // Parsed afresh for each field, so that only one field is damaged at a time.
        nlohmann::json event = nlohmann::json::parse(kEvent);
        // erase returns how many keys it removed; a misspelt name in the list would give 0 and
        // stop the test instead of passing unnoticed.
        ASSERT_EQ(event.erase(field), 1u);
        EXPECT_FALSE(
            decode_body(nlohmann::json{{"events", nlohmann::json::array({event})}}.dump(), decode_event_list))
            << field;
        // Indexing puts the erased key back, now holding null, so the second check covers a field
        // that is present but null.
        event[field] = nullptr;
        EXPECT_FALSE(
            decode_body(nlohmann::json{{"events", nlohmann::json::array({event})}}.dump(), decode_event_list))
            << field;
    }
}

TEST(EventDecodeTest, CountsAreIntegers) {
    // The last number is 2^63, one more than a signed 64-bit integer can hold, so it fails on
    // range although it is an integer.
    for (const char* count : {"1.5", "120.0", "\"120\"", "9223372036854775808"}) {
        nlohmann::json event = nlohmann::json::parse(kEvent);
        event["photo_count"] = nlohmann::json::parse(count);
        EXPECT_FALSE(
            decode_body(nlohmann::json{{"events", nlohmann::json::array({event})}}.dump(), decode_event_list))
            << count;
    }
}

TEST(EventListDecodeTest, EmptyListAndMissingList) {
    const auto empty = decode_body(R"({"events":[]})", decode_event_list);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->events.empty());

    // The same event twice gives two entries; the list is not deduplicated.
    const auto two = decode_body(R"({"events":[)" + kEvent + "," + kEvent + "]}", decode_event_list);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->events.size(), 2u);

    EXPECT_FALSE(decode_body("{}", decode_event_list));
    EXPECT_FALSE(decode_body(R"({"events":null})", decode_event_list));
    EXPECT_FALSE(decode_body(R"([])", decode_event_list));
}

TEST(UploadCheckRecordsTest, KnownPositionsComeBackInTheirOrder) {
    const auto a = decode_body(R"({"known":[2,0]})", decode_upload_check_answer);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->known, (std::vector<std::uint64_t>{2, 0}));

    // Repeats are kept, and the largest unsigned 64-bit value is accepted: decoding does not limit
    // positions, so code that uses them as indexes has to check the range itself.
    const auto repeated = decode_body(R"({"known":[1,1,18446744073709551615]})", decode_upload_check_answer);
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->known, (std::vector<std::uint64_t>{1, 1, 18446744073709551615u}));
}

TEST(UploadCheckRecordsTest, KnownEntriesMustBeUnsignedIntegers) {
    const char* rejected[] = {
        R"({"known":[-1]})",
        R"({"known":[2.0]})",
        R"({"known":["1"]})",
        R"({"known":[null]})",
        R"({"known":null})",
        R"({"known":3})",
        R"({})",
    };
    for (const char* body : rejected) EXPECT_FALSE(decode_body(body, decode_upload_check_answer)) << body;
}

// The dump is compared as exact text, so key order, spacing and the escaped quotes all count. The
// second size is 2^64 - 1, which would lose digits if it passed through a double or turn negative
// in a signed type.
TEST(UploadCheckRecordsTest, RequestBodyListsNameThenSizePerFile) {
    const std::vector<UploadCheckFile> files = {{"a.jpg", 2048}, {"b \"c\".jpg", 18446744073709551615u}};
    EXPECT_EQ(
        upload_check_body(files).dump(),
        R"({"files":[{"name":"a.jpg","size":2048},{"name":"b \"c\".jpg","size":18446744073709551615}]})");
    // No files still gives the key with an empty array, not null or a missing key.
    EXPECT_EQ(upload_check_body({}).dump(), R"({"files":[]})");
}

}  // namespace
}  // namespace lro
