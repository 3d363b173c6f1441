#pragma once
// Turns the bytes of an image file into a pixel image no larger than a square of the given side.
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <optional>

namespace lro {

// Bodies past this size are not decoded: no service image is that large.
inline constexpr qsizetype kMaxImageFileBytes = 32 * 1024 * 1024;
// A sequential JPEG whose header announces more pixels than this is not decoded. The decoder reads a
// large one at an eighth or a quarter of its size, so even a medium-format camera's photo costs little.
inline constexpr std::int64_t kMaxJpegPixels = 100'000'000;
// A PNG, WebP or other JPEG (progressive, several scans) whose header announces more pixels than this
// (a 4096-pixel square) is not decoded: Qt holds every pixel of these in full (a grey, palette or
// 16-bit PNG, any WebP) or the decoder every coefficient (such a JPEG) before scaling down, up to eight
// bytes each. Far above any preview the service makes, and above a phone's photo.
inline constexpr std::int64_t kMaxImagePixels = 4096 * 4096;

// The image, scaled down by area averaging to fit within limit × limit keeping its aspect ratio, never
// enlarged, as 8-bit RGBA. Only JPEG, PNG and WebP are read, recognised from their first bytes; any
// other content (SVG, GIF, BMP, …) is refused before the decoder sees it. Large images are decoded at
// the fitted size where the format allows it. None when the bytes are no such image or too large.
// Blocking: run it on the image pool.
std::optional<QImage> decode_fit(const QByteArray& bytes, std::uint32_t limit);

}  // namespace lro
