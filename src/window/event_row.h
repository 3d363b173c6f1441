#pragma once
// One row of the event list as the window sees it.
#include <QString>

namespace lro {

struct EventRowData {
    QString counts;  // "n photos · n pending · n errors"
    QString name;
    QString slug;        // not shown
    QString subtitle;    // organisation and date
    QString visibility;  // the visibility label; empty when the event has none
    bool can_manage = false;
    bool operator==(const EventRowData&) const = default;
};

}  // namespace lro
