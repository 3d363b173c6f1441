#pragma once
// What the demo service holds: one account in a running club, events to upload to and to manage, photos
// with thumbnails, and the sample photos a newcomer adds from the demo's own folder.
#include <filesystem>
#include <string>
#include <vector>

namespace lro::test {

class FakeService;

inline constexpr const char* kDemoUser = "demo";
inline constexpr const char* kDemoPassword = "demo";
// The event the upload tab starts on.
inline constexpr const char* kDemoEvent = "city-marathon";

// Adds the account, the club, the events with their photos, and the images the photos' thumbnails,
// covers and QR codes are served from.
void seed_demo_service(FakeService& service);

// Writes count JPEG photos (about 1 MB each, each one different) into folder, which is created.
std::vector<std::filesystem::path> write_sample_photos(const std::filesystem::path& folder, int count);

}  // namespace lro::test
