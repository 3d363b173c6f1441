/*
 * Keeps managed events in list order and turns them into the texts and selection the list shows.
 * list_in_order sorts a whole list and builds its rows from values alone, while rebuild_event_rows
 * starts from the events already stored and hands its rows to show_event_rows, which updates the
 * model. Row i must stand for event i: the selection is an index into the events, and a clicked
 * row is looked up the same way.
 */
#include "events/event_rows.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>

#include "text/formatting.h"
#include "text/qt_text.h"
#include "window/event_row_model.h"
#include "window/events_global.h"

namespace lro {

namespace {

// Lower-casing puts "apple" before "Zebra"; by raw bytes the capital Z would come first. The
// comparison is by UTF-8 bytes, not by the rules of a language.
QByteArray lowered_name(const std::string& name) {
    return qs(name).toLower().toUtf8();
}

// An unknown word is shown as it came, so the number of different badge texts has no fixed limit.
QString visibility_label(const std::string& word, Language lang) {
    if (word == "public") return qtr(lang, TextKey::vis_public);
    if (word == "unlisted") return qtr(lang, TextKey::vis_unlisted);
    if (word == "private") return qtr(lang, TextKey::vis_private);
    return qs(word);
}

// A status, when present, supplies the pending count itself. Without one, 10 photos with 7
// processed give 3 pending; 7 photos with 10 processed give 0, where the unsigned subtraction
// would wrap to a huge number.
QString counts_line(const ManagedEvent& e, Language lang) {
    std::string line = trf(lang, TextKey::n_photos, {format_unsigned_count(e.photo_count, lang)});
    // Counts from the service: more processed than there are photos leaves none pending.
    const std::uint64_t pending = e.status                            ? e.status->pending
                                  : e.photo_count > e.processed_count ? e.photo_count - e.processed_count
                                                                      : 0;
    if (pending >= 1)
        line += " \u00b7 " + trf(lang, TextKey::n_pending, {format_unsigned_count(pending, lang)});
    // Errors are known only from a status, so without one the line never mentions them.
    if (e.status && e.status->error >= 1)
        line += " \u00b7 " + trf(lang, TextKey::n_errors, {format_unsigned_count(e.status->error, lang)});
    return qs(line);
}

QString subtitle_of(const ManagedEvent& e) {
    if (e.date && !e.date->empty()) {
        return qs(e.org_name.empty() ? *e.date : e.org_name + " \u00b7 " + *e.date);
    }
    return qs(e.org_name);
}

}  // namespace

bool event_is_listed_before(const ManagedEvent& a, const ManagedEvent& b) {
    // The conditional makes a temporary string, which the reference keeps alive to the end of the
    // function. A missing date and an empty one become equal here.
    const std::string& da = a.date ? *a.date : std::string();
    const std::string& db = b.date ? *b.date : std::string();
    if (da.empty() != db.empty()) return !da.empty();
    // Text order matches time order for dates written year first: "2024-10-01" is greater than
    // "2024-09-30" and is listed before it.
    if (da != db) return da > db;
    return lowered_name(a.name) < lowered_name(b.name);
}

void sort_events(std::vector<ManagedEvent>& events) {
    std::stable_sort(events.begin(), events.end(), event_is_listed_before);
}

// Sorts again after a replacement too, since a changed date or name can move the event. The record
// is moved from only after the search, which reads its slug.
void put_event(std::vector<ManagedEvent>& events, ManagedEvent record) {
    const auto same = std::find_if(events.begin(), events.end(),
                                   [&](const ManagedEvent& e) { return e.slug == record.slug; });
    if (same != events.end())
        *same = std::move(record);
    else
        events.push_back(std::move(record));
    sort_events(events);
}

int visibility_from_str(std::string_view word) {
    if (word == "unlisted") return 1;
    if (word == "private") return 2;
    return 0;
}

QStringList distinct_badges(const std::vector<EventRowData>& rows) {
    QStringList badges;
    QSet<QString> seen;
    for (const EventRowData& row : rows) {
        if (!row.visibility.isEmpty() && !seen.contains(row.visibility)) {
            seen.insert(row.visibility);
            badges.append(row.visibility);
        }
    }
    // With 40 different texts, the 8 shortest are dropped and the rest stand longest first; with
    // 32 or fewer, row order is kept. The stable sort lets earlier rows win among equal lengths.
    if (badges.size() > kMaxBadgeTexts) {
        std::stable_sort(badges.begin(), badges.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        badges.resize(kMaxBadgeTexts);
    }
    return badges;
}

std::vector<EventRowData> build_event_rows(const std::vector<ManagedEvent>& events, Language lang) {
    std::vector<EventRowData> rows;
    rows.reserve(events.size());
    for (const ManagedEvent& e : events) {
        // The values go by position and several are QString, so two swapped ones would still
        // compile.
        rows.push_back({counts_line(e, lang), qs(e.name), qs(e.slug), subtitle_of(e),
                        visibility_label(e.visibility, lang), e.can_manage});
    }
    return rows;
}

ListedEvents list_in_order(std::vector<ManagedEvent> events, Language lang) {
    ListedEvents listed;
    sort_events(events);
    // Rows are built after the sort, so they match the order of the events, and before the events
    // are moved out below.
    listed.rows = build_event_rows(events, lang);
    listed.badges = distinct_badges(listed.rows);
    listed.events = std::move(events);
    listed.lang = lang;
    return listed;
}

void rebuild_event_rows(EventsGlobal& events, const EventsContext& context) {
    std::vector<EventRowData> rows =
        build_event_rows(context.data.events, context.state->settings.current_language());
    QStringList badges = distinct_badges(rows);
    show_event_rows(events, context, std::move(rows), badges);
}

void show_event_rows(EventsGlobal& events, const EventsContext& context, std::vector<EventRowData>&& rows,
                     const QStringList& badges) {
    const EventsState& s = context.data;
    int selected = -1;
    // Without an open slug the loop does not run, and selected stays -1, meaning no row.
    for (std::size_t i = 0; s.open_slug && i < s.events.size(); ++i) {
        if (s.events[i].slug == *s.open_slug) {
            selected = static_cast<int>(i);
            break;
        }
    }
    // An existing model is updated in place; only the first call, or a foreign model, leads to a
    // new one. Its parent is the EventsGlobal, which deletes it through Qt's ownership.
    if (auto* model = qobject_cast<EventRowModel*>(events.event_rows())) {
        model->apply_rows(std::move(rows));
    } else {
        auto* fresh = new EventRowModel(&events);
        fresh->apply_rows(std::move(rows));
        events.set_event_rows(fresh);
    }
    events.set_event_badges(badges);
    // Set after the rows, so that the index refers to the new ones.
    events.set_selected_row(selected);
}

std::optional<ManagedEvent> selected_event(const EventsContext& context) {
    const EventsState& s = context.data;
    if (!s.open_slug) return std::nullopt;
    for (const ManagedEvent& e : s.events) {
        if (e.slug == *s.open_slug) return e;
    }
    return std::nullopt;
}

}  // namespace lro
