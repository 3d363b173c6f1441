#pragma once
// Turns the bytes of an image file into a pixel image no larger than a square of the given side.
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <optional>

namespace lro {

// Bodies past this size are not decoded: no service image is that large.
inline constexpr qsizetype kMaxImageFileBytes = 32 * 1024 * 1024;
// Images whose header announces more pixels than this are not decoded.
inline constexpr std::int64_t kMaxImagePixels = 100'000'000;

// The image (PNG, JPEG, WebP, GIF, recognised from the content), scaled down by area averaging to fit
// within limit × limit keeping its aspect ratio, never enlarged, as 8-bit RGBA. None when the bytes are
// no readable image or too large. Blocking: run it on the image pool.
std::optional<QImage> decode_fit(const QByteArray& bytes, std::uint32_t limit);

}  // namespace lro
