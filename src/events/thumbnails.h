#pragma once
// Puts a fetched photo thumbnail into its row of the photos panel (UI thread).
#include <QImage>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include "settings/app_state.h"

namespace lro {

class MainWindow;

// Dropped when the window is gone or the view generation moved on since the fetch began; otherwise
// the first row with that photo id gets the image.
void apply_thumbnail(const QString& photo_id, const QImage& image, std::uint64_t generation,
                     const std::shared_ptr<AppState>& state, QPointer<MainWindow> window);

}  // namespace lro
