// The photos sub-tab against the service: pages, filters, stale pages, thumbnails and deletion.
#include <QBuffer>
#include <QImage>

#include "../encoded_image.h"
#include "media_fixture.h"

namespace lro::test {
namespace {

using nlohmann::json;

// A target includes the query, so comparing the list checks the page numbers, the filter and the
// order of requests together.
std::vector<std::string> targets(const FakeService& fake, const char* route) {
    std::vector<std::string> out;
    for (const RecordedRequest& r : fake.requests(route)) out.push_back(r.target);
    return out;
}

TEST_F(MediaTest, PhotosArriveByPagesAndReEnteringTheTabSendsNothing) {
    // One more than a page of 60, so the second page holds a single photo, p60.
    fake.events().set_photos("spring-run", numbered_photos(61));
    g().switch_detail_tab("photos");
    ASSERT_TRUE(wait_loaded());
    EXPECT_EQ(rows().count(), 60);
    EXPECT_TRUE(g().photos_has_more());
    g().more_photos();
    ASSERT_TRUE(wait_loaded());
    EXPECT_EQ(rows().count(), 61);
    EXPECT_EQ(rows().rows().back().id, "p60");
    EXPECT_FALSE(g().photos_has_more());
    EXPECT_EQ(g().photo_summary(), "61 of 61 photos shown · 0 selected");

    g().switch_detail_tab("details");
    g().switch_detail_tab("photos");
    // Gives a wrongly repeated request time to arrive before the targets are compared.
    qt_spin(std::chrono::milliseconds(100));
    EXPECT_EQ(targets(fake, "photos.list"),
              (std::vector<std::string>{"/api/v1/app/events/spring-run/photos?page=1&per_page=60",
                                        "/api/v1/app/events/spring-run/photos?page=2&per_page=60"}));
    EXPECT_EQ(rows().count(), 61);
}

TEST_F(MediaTest, AReloadAsksWithTheFilterAsTheFieldsHoldIt) {
    fake.events().set_photos("spring-run",
                             json::array({photo_json("a", "pending", {"12 34"}), photo_json("b")}));
    g().set_photo_status_index(2);
    g().set_photo_bib_filter("12 34");
    g().filter_photos();
    ASSERT_TRUE(wait_loaded());
    ASSERT_EQ(fake.count("photos.list"), 1u);
    const std::string query = fake.requests("photos.list").front().query;
    EXPECT_NE(query.find("status=pending"), std::string::npos) << query;
    // The space inside the bib has to be percent-encoded to survive in the query.
    EXPECT_NE(query.find("bib=12%2034"), std::string::npos) << query;
    ASSERT_EQ(rows().count(), 1);
    // The caption shows the bib and a readable label for the status, while the row's status keeps
    // the service's own word.
    EXPECT_EQ(rows().rows()[0].caption, "#12 34 · Processing");
    EXPECT_EQ(rows().rows()[0].status, "pending");
}

TEST_F(MediaTest, APageOfTheEventOpenBeforeNeverShowsButEndsTheLoading) {
    fake.events().set_photos("spring-run", numbered_photos(3));
    // The delay keeps the page on its way while the event changes below.
    fake.script("photos.list", {Fault::delayed(std::chrono::milliseconds(400))});
    g().switch_detail_tab("photos");
    ASSERT_TRUE(g().photos_loading());
    // Another event opens while the page is on its way.
    fake.events().add_event(event_json("autumn-run", "Autumn Run"));
    open = event("autumn-run");
    // The new event is already in place when the generation rises. From then on the page under way
    // is stale, and the reset clears the list for the new event.
    app.state->session.view_generation.fetch_add(1);
    reset_photos(*media);
    // The loading must end although the page is thrown away, or the tab would go on loading for
    // good.
    ASSERT_TRUE(wait_loaded());
    EXPECT_EQ(rows().count(), 0);
    EXPECT_EQ(media->photos.loaded, 0u);
}

TEST_F(MediaTest, AThumbnailFillsOnlyItsOwnRowFittedInItsSquare) {
    fake.events().set_image("t.png", solid_image_file(900, 600, Qt::green, "PNG"));
    json photos = numbered_photos(3);
    photos[1]["thumb_url"] = fake.base_url() + "/images/t.png";
    // The service has no such image, so this row must stay without a thumbnail and must not
    // disturb the others.
    photos[2]["thumb_url"] = fake.base_url() + "/images/missing.png";
    fake.events().set_photos("spring-run", photos);
    g().switch_detail_tab("photos");
    ASSERT_TRUE(qt_wait_until([&] { return rows().count() == 3 && rows().rows()[1].has_thumb; }));
    // 900 by 600 is fitted into a square of 300: both sides are divided by 3.
    EXPECT_EQ(rows().rows()[1].thumbnail.size(), QSize(300, 200));
    // The missing image must have been asked for before an empty row proves anything. The short
    // spin after it lets its answer be handled.
    qt_wait_until([&] { return fake.count("images") == 2; });
    qt_spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(rows().rows()[0].has_thumb);
    EXPECT_FALSE(rows().rows()[2].has_thumb);
}

struct DeleteCase {
    const char* name;
    std::vector<Fault> faults;
    // The number of ids in each request, in the order sent, with a refused request included.
    std::vector<std::size_t> sent_sizes;
    int rows_left;
};

// 450 ids go out in chunks of at most 200, which gives 200, 200 and 50. A refusal stops the
// sending: when the second chunk fails, the third is never sent and 450 - 200 = 250 rows stay.
TEST_F(MediaTest, DeletingSendsChunksAndKeepsTheRowsOfAFailedOne) {
    const DeleteCase cases[] = {
        {"all accepted", {}, {200, 200, 50}, 0},
        {"second refused", {Fault{}, Fault::error(500, "Storage is down")}, {200, 200}, 250},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake.events().set_photos("spring-run", numbered_photos(450));
        fake.clear_requests();
        // Faults are used up in order: the empty one lets the first chunk through and the error
        // meets the second.
        fake.script("photos.delete", c.faults);
        g().filter_photos();
        ASSERT_TRUE(wait_loaded());
        // At 60 a page, 450 photos take eight pages, so seven more loads follow the first.
        while (g().photos_has_more()) {
            g().more_photos();
            ASSERT_TRUE(wait_loaded());
        }
        ASSERT_EQ(rows().count(), 450);
        for (int i = 0; i < 450; ++i) g().toggle_photo(i);
        g().ask_confirm("delete-photos");
        EXPECT_TRUE(g().confirm_open());
        EXPECT_EQ(g().confirm_text(), "450 photo(s) will be removed from the event. This cannot be undone.");
        g().run_confirmed_action("delete-photos");
        EXPECT_TRUE(g().busy());
        ASSERT_TRUE(wait_idle());
        std::vector<std::size_t> sizes;
        for (const RecordedRequest& r : fake.requests("photos.delete"))
            sizes.push_back(json::parse(r.body)["photo_ids"].size());
        EXPECT_EQ(sizes, c.sent_sizes);
        EXPECT_EQ(rows().count(), c.rows_left);
        if (c.rows_left) {
            // The first chunk held p0 to p199, so the rows left begin with p200.
            EXPECT_EQ(rows().rows().front().id, "p200");
            EXPECT_EQ(toast(), "Storage is down");
            // The rows left keep their selection, so the deletion can be tried again as it stands.
            // The total has dropped by the 200 that were accepted.
            EXPECT_EQ(g().photo_summary(), "250 of 250 photos shown · 250 selected");
        } else {
            EXPECT_EQ(toast(), "450 photo(s) deleted");
        }
        // Closed by hand, so that the next case's check of confirm_open shows that the question
        // was asked anew.
        g().set_confirm_open(false);
    }
}

// An answer written as it stands on the wire, numbers beyond what JSON libraries keep exactly included.
RouteHandler raw_json(std::string body) {
    // The body is captured by value because the handler outlives the call that made it.
    return [body](FakeRequest&, FakeReply& reply) {
        reply.status = 200;
        reply.body = body;
        reply.set_header("Content-Type", "application/json");
    };
}

// Totals past the signed range neither turn negative nor fall below the photos shown; numbers no 64-bit
// integer holds, or negative ones, make the page unreadable.
TEST_F(MediaTest, APhotoTotalIsShownAsGivenButNeverBelowThePhotosShown) {
    // The first total is 2^63, one past the signed range, and the second is 2^64 - 1, the largest
    // unsigned value. One more than that fits no 64-bit integer. A total of 1 is raised to the 3
    // photos shown.
    const struct {
        const char* total;
        const char* summary;
    } cases[] = {
        {"9223372036854775808", "3 of 9,223,372,036,854,775,808 photos shown · 0 selected"},
        {"18446744073709551615", "3 of 18,446,744,073,709,551,615 photos shown · 0 selected"},
        {"1", "3 of 3 photos shown · 0 selected"},
        {"18446744073709551616", "network problem: error decoding response body"},
        {"-1", "network problem: error decoding response body"},
    };
    const std::string photos = numbered_photos(3).dump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        fake.set_handler_override("photos.list", raw_json(R"({"photos": )" + photos + R"(, "total": )" +
                                                          c.total + R"(, "has_next": false})"));
        g().filter_photos();
        ASSERT_TRUE(wait_loaded());
        // A page that cannot be read is reported in the same line that otherwise holds the counts.
        EXPECT_EQ(g().photo_summary(), QString::fromUtf8(c.summary));
    }
}

// However many photos the service says it deleted, a deletion removes at most those it named.
TEST_F(MediaTest, ADeletionCountsNoMorePhotosThanItNamed) {
    fake.events().set_photos("spring-run", numbered_photos(3));
    for (const char* deleted : {"9223372036854775808", "18446744073709551615"}) {
        SCOPED_TRACE(deleted);
        fake.set_handler_override("photos.delete", raw_json(std::string(R"({"deleted": )") + deleted + "}"));
        // The override answers without touching the service's photos, so each round starts from
        // all three again.
        g().filter_photos();
        ASSERT_TRUE(wait_loaded());
        ASSERT_EQ(rows().count(), 3);
        g().toggle_photo(0);
        g().toggle_photo(1);
        g().ask_confirm("delete-photos");
        g().run_confirmed_action("delete-photos");
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(toast(), "2 photo(s) deleted");
        // The total falls by the two photos named: 3 - 2 = 1. Taking off the number in the answer
        // would run far below zero.
        EXPECT_EQ(g().photo_summary(), "1 of 1 photos shown · 0 selected");
        g().set_confirm_open(false);
    }
}

TEST_F(MediaTest, LoadingMoreAfterADeletionReachesEveryPhotoLeft) {
    fake.events().set_photos("spring-run", numbered_photos(61));
    g().switch_detail_tab("photos");
    ASSERT_TRUE(wait_loaded());
    ASSERT_EQ(rows().count(), 60);
    g().toggle_photo(0);
    g().toggle_photo(1);
    g().run_confirmed_action("delete-photos");
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(rows().count(), 58);
    ASSERT_TRUE(g().photos_has_more());
    // After the deletion the service has 59 photos, which all fit on its first page. Asking for
    // page 2 would miss p60, so the listing has to go back over photos already shown and add only
    // the new one.
    g().more_photos();
    ASSERT_TRUE(wait_loaded());
    ASSERT_EQ(rows().count(), 59);
    EXPECT_EQ(rows().rows().front().id, "p2");
    EXPECT_EQ(rows().rows().back().id, "p60");
    EXPECT_FALSE(g().photos_has_more());
    EXPECT_EQ(g().photo_summary(), "59 of 59 photos shown · 0 selected");
}

TEST_F(MediaTest, LoadingMoreKeepsTheFilterTheListingWasMadeWith) {
    json photos = numbered_photos(121);
    // 65 photos match the bib, so a filtered second page would bring just five rows. The 120 rows
    // and the total of 121 below show that the filter was left out.
    for (int i = 0; i < 65; ++i) photos[static_cast<std::size_t>(i)]["bibs"] = json::array({"12"});
    fake.events().set_photos("spring-run", photos);
    g().switch_detail_tab("photos");
    ASSERT_TRUE(wait_loaded());
    g().set_photo_bib_filter("12");  // typed, not yet applied
    g().more_photos();
    ASSERT_TRUE(wait_loaded());
    EXPECT_EQ(targets(fake, "photos.list").back(), "/api/v1/app/events/spring-run/photos?page=2&per_page=60");
    ASSERT_EQ(rows().count(), 120);
    EXPECT_EQ(rows().rows()[60].id, "p60");
    EXPECT_EQ(g().photo_summary(), "120 of 121 photos shown · 0 selected");
}

struct RepeatCase {
    const char* name;
    std::vector<const char*> second_page;  // ids of the answer to load more
    // What the second answer claims. It is not believed when that answer brings nothing new.
    bool second_has_next;
    std::vector<const char*> shown;
};

// Photos are told apart by id: those already shown are skipped, and p3, sent twice in one page, is
// added once. A page with nothing new ends the listing even if it promises more, since a service
// repeating itself would otherwise be asked without end.
TEST_F(MediaTest, APageAddsOnlyPhotosNotShownAndOneWithNothingNewEndsTheListing) {
    const RepeatCase cases[] = {
        {"the same page again", {"p0", "p1", "p2"}, true, {"p0", "p1", "p2"}},
        {"a page overlapping the last", {"p2", "p3", "p3"}, true, {"p0", "p1", "p2", "p3"}},
        {"a page of seen photos only, said to be the last", {"p1"}, false, {"p0", "p1", "p2"}},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        int answered = 0;
        // The first answer always says that more follow, whatever page was asked for.
        fake.set_handler_override("photos.list", [&](FakeRequest&, FakeReply& reply) {
            json photos = json::array();
            std::vector<const char*> ids = {"p0", "p1", "p2"};
            // The counter is 0 for the first answer and already raised when the reply is built, so
            // page and has_next below see 1 for that first answer.
            if (answered++ > 0) ids = c.second_page;
            for (const char* id : ids) photos.push_back(photo_json(id));
            reply.json(200, {{"photos", photos},
                             {"total", 3},
                             {"page", answered},
                             {"has_next", answered == 1 || c.second_has_next}});
        });
        g().filter_photos();
        ASSERT_TRUE(wait_loaded());
        ASSERT_TRUE(g().photos_has_more());
        g().more_photos();
        ASSERT_TRUE(wait_loaded());
        std::vector<std::string> shown;
        for (const PhotoRowData& r : rows().rows()) shown.push_back(r.id.toStdString());
        EXPECT_EQ(shown, std::vector<std::string>(c.shown.begin(), c.shown.end()));
        // The first page shows three, so a longer list means that the second page added something.
        const bool something_new = c.shown.size() > 3;
        EXPECT_EQ(g().photos_has_more(), something_new && c.second_has_next);
        // The handler refers to the counter, which ends with this round, so it has to be taken off
        // first.
        fake.set_handler_override("photos.list", nullptr);
    }
}

TEST_F(MediaTest, TheThumbnailsOfAReplacedListingStopComing) {
    fake.events().set_image("t.png", solid_image_file(40, 40, Qt::green, "PNG"));
    json photos = numbered_photos(60);
    for (json& p : photos) p["thumb_url"] = fake.base_url() + "/images/t.png";
    fake.events().set_photos("spring-run", photos);
    // Holds back the first image only, which leaves time to replace the listing while that one is
    // under way.
    fake.script("images", {Fault::delayed(std::chrono::milliseconds(500))});
    g().switch_detail_tab("photos");
    ASSERT_TRUE(wait_loaded());
    // The listing is replaced while its first thumbnail is on its way.
    ASSERT_TRUE(qt_wait_until([&] { return fake.count("images") == 1; }));
    // A status of 0 marks a request not answered yet, so the listing is surely replaced before the
    // image comes.
    ASSERT_EQ(fake.requests("images").front().status, 0);
    g().set_photo_status_index(3);  // no photo has failed: the new listing has no thumbnails
    g().filter_photos();
    ASSERT_TRUE(wait_loaded());
    EXPECT_EQ(rows().count(), 0);
    ASSERT_TRUE(qt_wait_until([&] { return fake.requests("images").front().status != 0; }));
    // Time enough for the rest of the old page's images, were they still asked for.
    qt_spin(std::chrono::milliseconds(300));
    // Of sixty thumbnails, only the one already under way was asked for. The others were dropped
    // along with their listing.
    EXPECT_EQ(fake.count("images"), 1u);
}

TEST_F(MediaTest, TheCoverMovesToTheChosenPhotoAndClearsTheSelection) {
    json photos = numbered_photos(3);
    photos[0]["is_cover"] = true;
    fake.events().set_photos("spring-run", photos);
    g().switch_detail_tab("photos");
    ASSERT_TRUE(wait_loaded());
    g().toggle_photo(2);
    g().toggle_photo(1);
    g().set_cover_photo();  // two selected: nothing
    g().toggle_photo(1);
    // With two photos selected the choice is unclear, so the call above must have sent nothing.
    // Unselecting p1 leaves p2 as the only candidate.
    EXPECT_EQ(fake.count("events.cover"), 0u);
    g().set_cover_photo();
    // Both must hold before the rows are read: the request has arrived, and its answer has been
    // worked in.
    ASSERT_TRUE(qt_wait_until([&] { return fake.count("events.cover") == 1 && !g().busy(); }));
    EXPECT_EQ(json::parse(fake.requests("events.cover").front().body), json({{"photo_id", "p2"}}));
    ASSERT_EQ(rows().count(), 3);
    // The flag leaves p0, which had it in the listing, so there are never two covers.
    EXPECT_FALSE(rows().rows()[0].is_cover);
    EXPECT_TRUE(rows().rows()[2].is_cover);
    EXPECT_TRUE(rows().selected_ids().isEmpty());
    EXPECT_EQ(g().selected_photo_count(), 0);
    // The changed event was handed to the store_event callback exactly once.
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(toast(), "Cover updated");
}

}  // namespace
}  // namespace lro::test
