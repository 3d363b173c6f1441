#pragma once
// One tile of the photo grid as the window sees it.
#include <QImage>
#include <QString>

namespace lro {

struct PhotoRowData {
    QString id;
    QString caption;
    QString status;    // as the service sent it
    QImage thumbnail;  // empty until decoded
    bool has_thumb = false;
    bool is_cover = false;
    bool selected = false;
};

}  // namespace lro
