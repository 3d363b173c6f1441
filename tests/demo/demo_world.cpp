/*
 * Draws pictures in memory with Qt and builds JSON records, then loads both into the fake service;
 * the same drawing code also fills a folder with JPEG files. Images are registered under names
 * that the photo and cover URLs repeat, so the two sides have to agree. Those URLs embed the
 * service's base_url() as it reads during seeding. Random generators start from fixed seeds, so
 * repeated runs draw the same scenes and code pattern.
 */
#include "demo_world.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "fake_service.h"

namespace lro::test {

namespace {

using nlohmann::json;

// Ties the account's membership, the organisation record and the events together, so all three use
// this one constant.
constexpr const char* kClub = "harbour-runners";

// A landscape scene in two colours with a few "runners" (discs), reproducible from its seed. Noise
// keeps the JPEG near a camera's size per pixel, so uploads take long enough to pause.
QImage scene(int width, int height, quint32 seed, bool noisy) {
    // One generator feeds the sky, the discs and the noise in turn, so an added or reordered draw
    // changes everything after it.
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(static_cast<int>(random.bounded(360)), 120, 230));
    sky.setColorAt(1, QColor::fromHsv(static_cast<int>(random.bounded(360)), 160, 120));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        painter.setBrush(QColor::fromHsv(static_cast<int>(random.bounded(360)), 200, 220));
        // At height 1067 this gives 106 to 238; the vertical radius is twice that, so the shapes
        // stand taller than wide.
        const int r = height / 10 + static_cast<int>(random.bounded(height / 8));
        painter.drawEllipse(QPoint(static_cast<int>(random.bounded(width)), height * 2 / 3), r, r * 2);
    }
    // Painting has to be finished before the loop below writes to the pixels directly.
    painter.end();
    if (noisy) {
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                // One offset from -24 to 23 shifts all three channels, varying brightness more
                // than colour. Clamping matters because qRgb keeps only the low eight bits: 250 +
                // 23 = 273 would wrap to 17.
                const int n = static_cast<int>(random.bounded(48)) - 24;
                const QRgb p = line[x];
                line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                               std::clamp(qBlue(p) + n, 0, 255));
            }
        }
    }
    return image;
}

std::string encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes.toStdString();
}

// A square of random modules with the three finder marks of a QR code: the share tab shows and saves it
// as the service sent it.
std::string code_image() {
    constexpr int kModules = 29;
    constexpr int kScale = 16;
    QImage image(kModules * kScale, kModules * kScale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QRandomGenerator random(7);
    auto module = [&](int x, int y, Qt::GlobalColor colour) {
        painter.fillRect(x * kScale, y * kScale, kScale, kScale, colour);
    };
    for (int y = 0; y < kModules; ++y) {
        for (int x = 0; x < kModules; ++x) module(x, y, random.bounded(2) == 1 ? Qt::black : Qt::white);
    }
    // The marks overwrite the random modules, so they are drawn second; the bottom right corner
    // gets none.
    for (const auto& [fx, fy] : {std::pair{0, 0}, std::pair{kModules - 7, 0}, std::pair{0, kModules - 7}}) {
        for (int y = -1; y <= 7; ++y) {
            for (int x = -1; x <= 7; ++x) {
                // Distance in square rings from the mark's centre (3, 3): 0 and 1 form the black
                // core, 2 a white gap, 3 the black frame, 4 a white border. Where that border
                // falls outside the image, as at x = -1 in the left marks, the painter clips it.
                const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
                module(fx + x, fy + y, ring == 2 || ring == 4 ? Qt::white : Qt::black);
            }
        }
    }
    painter.end();
    return encoded(image, "PNG");
}

json demo_event(const std::string& slug, const std::string& name, const std::string& date, int photos) {
    json e = event_json(slug, name, kClub);
    e["org_name"] = "Harbour Runners";
    e["date"] = date;
    e["role"] = "owner";
    e["photo_count"] = photos;
    e["processed_count"] = photos;
    // Derived from the slug's length: "city-marathon" has 13 characters, giving DEMO191. Slugs of
    // equal length would share a code.
    e["event_code"] = "DEMO" + std::to_string(slug.size() * 7 + 100);
    e["access_code"] = "4217";
    e["description"] = name + " by the harbour: photos of every runner, searchable by bib.";
    e["share_url"] = "https://lumaro.example/s/" + slug;
    e["event_url"] = "https://lumaro.example/e/" + slug;
    return e;
}

}  // namespace

void seed_demo_service(FakeService& service) {
    service.add_user(
        kDemoUser, kDemoPassword,
        {{"id", "u-demo"}, {"username", kDemoUser}, {"name", "Demo Photographer"}, {"role", "member"}},
        json::array(
            {{{"slug", kClub},
              {"name", "Harbour Runners"},
              {"role", "owner"},
              {"status", "active"},
              {"can_upload", true},
              {"plan", {{"plan", "Club"}, {"unlimited", false}, {"credits", 5000}, {"used", 1240}}}}}));
    service.events().set_org(kClub, {{"slug", kClub}, {"can_create_events", true}});

    constexpr int kThumbnails = 12;
    for (int i = 0; i < kThumbnails; ++i) {
        service.events().set_image(
            "thumb-" + std::to_string(i) + ".jpg",
            encoded(scene(480, 320, 1000 + static_cast<quint32>(i), false), "JPEG", 85));
    }
    service.events().set_image("cover.jpg", encoded(scene(1600, 900, 42, false), "JPEG", 85));
    service.events().set_qr_bytes(code_image());

    struct Seeded {
        const char* slug;
        const char* name;
        const char* date;
        int photos;
    };
    const Seeded seeded[] = {{kDemoEvent, "City Marathon", "2026-10-18", 86},
                             {"harbour-10k", "Harbour 10K", "2026-06-07", 24},
                             {"winter-trail", "Winter Trail", "2026-01-25", 0}};
    json events = json::array();
    for (const Seeded& s : seeded) {
        json e = demo_event(s.slug, s.name, s.date, s.photos);
        // An event without photos, such as winter-trail, gets no cover_url and an empty photo
        // list.
        if (s.photos > 0) e["cover_url"] = service.base_url() + "/images/cover.jpg";
        events.push_back(e);
        json photos = json::array();
        for (int i = 0; i < s.photos; ++i) {
            // The error test comes first and wins when both match, first at i = 124. Among 86
            // photos, 5 are errors, 8 pending and 73 done.
            const char* status = i % 17 == 5 ? "error" : i % 11 == 3 ? "pending" : "done";
            // Ids count from 1, file names from 4000. The number runs from 100 to 499 (i = 11
            // gives 107) and repeats only after 400 photos, since 37 and 400 share no factor.
            json p = photo_json(std::string(s.slug) + "-" + std::to_string(i + 1), status,
                                {std::to_string(100 + (i * 37) % 400)});
            p["filename"] = "IMG_" + std::to_string(4000 + i) + ".jpg";
            // Photos reuse the thumbnails in rotation: photo 12 shows thumb-0.jpg again.
            p["thumb_url"] = service.base_url() + "/images/thumb-" + std::to_string(i % kThumbnails) + ".jpg";
            photos.push_back(p);
        }
        service.events().set_photos(s.slug, photos);
    }
    service.set_events(events);
}

std::vector<std::filesystem::path> write_sample_photos(const std::filesystem::path& folder, int count) {
    // Throws if the folder cannot be created; an existing folder is fine.
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> written;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "DSC_%04d.jpg", i + 1);
        const auto path = folder / name;
        // A photo that fails to save is skipped, so the result may be shorter than count; main
        // treats only an empty result as failure.
        if (!scene(1600, 1067, static_cast<quint32>(i + 1), true)
                 .save(QString::fromStdString(path.string()), "JPEG", 92)) {
            continue;
        }
        written.push_back(path);
    }
    return written;
}

}  // namespace lro::test
