#pragma once
// Rows of photos already uploaded, added straight to the grid's model to give it a long list to scroll.
#include <QString>
#include <vector>

#include "window/photo_row.h"

namespace lro::test {

inline std::vector<PhotoRowData> ready_photo_rows(int count) {
    std::vector<PhotoRowData> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        PhotoRowData row;
        row.id = QStringLiteral("m%1").arg(i);
        row.caption = QStringLiteral("#%1 · Ready").arg(i);
        row.status = QStringLiteral("done");
        rows.push_back(row);
    }
    return rows;
}

}  // namespace lro::test
