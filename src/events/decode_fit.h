#pragma once
// Turns the bytes of an image file into a pixel image no larger than a square of the given side.
#include <QByteArray>
#include <QImage>
#include <chrono>
#include <cstdint>
#include <optional>

namespace lro {

// Bodies past this size are not decoded: no service image is that large.
inline constexpr qsizetype kMaxImageFileBytes = 32 * 1024 * 1024;
// A sequential JPEG whose header announces more pixels than this is not decoded. The decoder reads a
// large one at an eighth or a quarter of its size, so even a medium-format camera's photo costs little.
inline constexpr std::int64_t kMaxJpegPixels = 100'000'000;
// A PNG, WebP, GIF or other JPEG (progressive, several scans) whose header announces more pixels than
// this (a 4096-pixel square) is not decoded: Qt holds every pixel of these in full (a grey, palette or
// 16-bit PNG, any WebP) or the decoder every coefficient (such a JPEG) before scaling down, up to eight
// bytes each. Far above any preview the service makes, and above a phone's photo.
inline constexpr std::int64_t kMaxImagePixels = 4096 * 4096;
// A JPEG with more scans than this is not decoded. Each scan is a pass over the whole image however few
// bytes it takes (a repeated one, a few dozen), so the scans bound the time as the pixels bound the
// memory. Encoders write far fewer: libjpeg's progressive script ten for colour, six for grey; the
// optimising encoders stay under twenty; a sequential JPEG has at most one per component.
inline constexpr int kMaxJpegScans = 64;
// The processor time one decode may take, by the pixels its header announces: a base for the header,
// the first load of a format's reader and small images, and a share per pixel of a few times what the costliest image the caps admit takes
// here (a progressive JPEG at the pixel and scan caps: 0.6 s of one core, 36 ns a pixel), at most the
// ceiling. Past it the decode ends and gives no image.
inline constexpr std::chrono::milliseconds kDecodeBaseCpu{500};
inline constexpr std::chrono::nanoseconds kDecodeCpuPerPixel{150};
inline constexpr std::chrono::milliseconds kMaxDecodeCpu{3000};
std::chrono::nanoseconds decode_cpu_budget(QSize announced);

// The image, scaled down by area averaging to fit within limit × limit keeping its aspect ratio, never
// enlarged, as 8-bit RGBA. Only JPEG, PNG, WebP and the first frame of a GIF are read, recognised from
// their first bytes; any other content (SVG, BMP, …) is refused before the decoder sees it, and so are
// the parts of a PNG or GIF that draw nothing of that image. Large images are decoded at the fitted size
// where the format allows it. None when the bytes are no such image, too large, or took longer than the
// budget; none at once, too, when the thread is asked to stop (QThread::requestInterruption).
// Blocking: run it on the image pool.
std::optional<QImage> decode_fit(const QByteArray& bytes, std::uint32_t limit);

}  // namespace lro
