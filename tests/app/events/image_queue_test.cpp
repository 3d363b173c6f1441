// The bytes of thumbnails waiting to be decoded: bounded while the decoding threads are busy, and
// every one still decoded once they are free.
#include <future>

#include "../encoded_image.h"
#include "media_fixture.h"

namespace lro::test {
namespace {

TEST_F(MediaTest, FetchedThumbnailsWaitingForDecodingStayBoundedAndAllArriveLater) {
    // Bodies of 4 MiB: a small PNG followed by padding the decoder ignores.
    std::string body = solid_image_file(30, 20, Qt::green, "PNG");
    body.append(4 * 1024 * 1024, '\0');
    fake.events().set_image("t.png", body);
    constexpr int kPhotos = 16;
    nlohmann::json photos = numbered_photos(kPhotos);
    for (auto& photo : photos) photo["thumb_url"] = fake.base_url() + "/images/t.png";
    fake.events().set_photos("spring-run", photos);

    // Both decoding threads busy until the test lets them go.
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    QThreadPool& pool = media->images->pool();
    for (int i = 0; i < pool.maxThreadCount(); ++i) pool.start([released] { released.wait(); });
    ASSERT_TRUE(qt_wait_until([&] { return pool.activeThreadCount() == pool.maxThreadCount(); }));

    g().switch_detail_tab("photos");
    ASSERT_TRUE(qt_wait_until([&] { return rows().count() == kPhotos && fake.count("images") >= 8; }));
    // Unbounded, the rest of the page would be fetched and held by now.
    qt_spin(std::chrono::milliseconds(500));
    EXPECT_LE(fake.count("images"), 9u);

    go.set_value();
    ASSERT_TRUE(qt_wait_until([&] {
        const auto& list = rows().rows();
        return std::all_of(list.begin(), list.end(), [](const PhotoRowData& r) { return r.has_thumb; });
    }));
    EXPECT_EQ(fake.count("images"), static_cast<std::size_t>(kPhotos));
}

}  // namespace
}  // namespace lro::test
