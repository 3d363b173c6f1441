// The list models behind the window's lists: row-by-row changes for the queue, rows of named values.
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

#include "window/queue_row_model.h"
#include "window/variant_row_model.h"

namespace lro {
namespace {

// Everything a model tells its views, in order.
struct ModelLog {
    struct Entry {
        QString kind;  // "changed", "inserted", "removed", "reset", "layout", "moved"
        int first = -1;
        int last = -1;
        QList<int> roles;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;

    explicit ModelLog(QAbstractItemModel& m) {
        QObject::connect(&m, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                             entries.push_back({"changed", a.row(), b.row(), roles});
                         });
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int a, int b) {
            entries.push_back({"inserted", a, b, {}});
        });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int a, int b) {
            entries.push_back({"removed", a, b, {}});
        });
        QObject::connect(&m, &QAbstractItemModel::modelReset, [this] {
            entries.push_back({"reset", -1, -1, {}});
        });
        QObject::connect(&m, &QAbstractItemModel::layoutChanged, [this] {
            entries.push_back({"layout", -1, -1, {}});
        });
        QObject::connect(&m, &QAbstractItemModel::rowsMoved, [this] {
            entries.push_back({"moved", -1, -1, {}});
        });
    }
};

std::ostream& operator<<(std::ostream& os, const ModelLog::Entry& e) {
    os << e.kind.toStdString() << "(" << e.first << "," << e.last;
    for (int r : e.roles) os << " role " << r;
    return os << ")";
}

QueueRowData queue_row(std::int32_t id, const char* status_id = "queued", float progress = 0.0f) {
    return {QStringLiteral("IMG_%1.jpg").arg(id),
            QStringLiteral("/photos/IMG_%1.jpg").arg(id),
            QStringLiteral("4.0 MB"),
            QString::fromUtf8(status_id),
            QStringLiteral("Queued"),
            id,
            progress};
}

std::vector<QueueRowData> queue_rows(int n) {
    std::vector<QueueRowData> rows;
    for (int i = 0; i < n; ++i) rows.push_back(queue_row(100 + i));
    return rows;
}

// Reads a cell by role name, as a QML delegate does.
QVariant cell(const QAbstractItemModel& m, int row, const QByteArray& role) {
    const int id = m.roleNames().key(role, -1);
    return id < 0 ? QVariant() : m.data(m.index(row, 0), id);
}

TEST(QueueRowModel, RolesCarryEveryFieldUnderItsName) {
    QueueRowModel model;
    model.apply_rows({{"a.jpg", "/x/a.jpg", "12 KB", "uploading", "40%", -7, 0.4f}});

    const QStringList names = [&] {
        QStringList out;
        for (const QByteArray& n : model.roleNames()) out << QString::fromUtf8(n);
        out.sort();
        return out;
    }();
    EXPECT_EQ(names, QStringList({"id", "name", "path", "progress", "size", "status", "status_id"}));
    EXPECT_EQ(cell(model, 0, "name"), QVariant(QStringLiteral("a.jpg")));
    EXPECT_EQ(cell(model, 0, "path"), QVariant(QStringLiteral("/x/a.jpg")));
    EXPECT_EQ(cell(model, 0, "size"), QVariant(QStringLiteral("12 KB")));
    EXPECT_EQ(cell(model, 0, "status_id"), QVariant(QStringLiteral("uploading")));
    EXPECT_EQ(cell(model, 0, "status"), QVariant(QStringLiteral("40%")));
    EXPECT_EQ(cell(model, 0, "id").toInt(), -7);
    EXPECT_EQ(cell(model, 0, "progress").toFloat(), 0.4f);
    EXPECT_FALSE(model.data(model.index(1, 0), model.roleNames().key("name")).isValid());
    // Roles outside the table read nothing.
    for (int role : {int(Qt::DisplayRole), int(Qt::UserRole), QueueRowModel::ProgressRole + 1}) {
        EXPECT_FALSE(model.data(model.index(0, 0), role).isValid()) << role;
    }
}

TEST(QueueRowModel, ProgressTickReplacesOnlyThatRow) {
    QueueRowModel model;
    std::vector<QueueRowData> rows = queue_rows(4);
    rows[2] = queue_row(102, "uploading", 0.25f);
    model.apply_rows(rows);
    ModelLog log(model);

    rows[2].progress = 0.5f;
    rows[2].status = QStringLiteral("50%");
    model.apply_rows(rows);

    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].kind, "changed");
    EXPECT_EQ(log.entries[0].first, 2);
    EXPECT_EQ(log.entries[0].last, 2);
    QList<int> roles = log.entries[0].roles;
    std::sort(roles.begin(), roles.end());
    EXPECT_EQ(roles, QList<int>({QueueRowModel::StatusRole, QueueRowModel::ProgressRole}));
    EXPECT_EQ(cell(model, 2, "progress").toFloat(), 0.5f);
    EXPECT_EQ(model.rows(), rows);
}

TEST(QueueRowModel, EqualRowsChangeNothing) {
    QueueRowModel model;
    std::vector<QueueRowData> rows = queue_rows(3);
    rows[1] = queue_row(101, "uploading", 1.0f / 3.0f);
    model.apply_rows(rows);
    ModelLog log(model);

    model.apply_rows(rows);
    model.apply_rows(std::vector<QueueRowData>(rows));  // equal content, other storage

    EXPECT_TRUE(log.entries.empty());
    QueueRowModel empty;
    ModelLog empty_log(empty);
    empty.apply_rows({});
    EXPECT_TRUE(empty_log.entries.empty());
}

// Each field alone makes its row differ, and only its own role is reported.
TEST(QueueRowModel, AnySingleFieldChangeReplacesTheRow) {
    struct Case {
        const char* field;
        void (*change)(QueueRowData&);
        QueueRowModel::Role role;
    };
    const Case cases[] = {
        {"name", [](QueueRowData& r) { r.name += "x"; }, QueueRowModel::NameRole},
        {"path", [](QueueRowData& r) { r.path += "x"; }, QueueRowModel::PathRole},
        {"size", [](QueueRowData& r) { r.size = "5.0 MB"; }, QueueRowModel::SizeRole},
        {"status_id", [](QueueRowData& r) { r.status_id = "failed"; }, QueueRowModel::StatusIdRole},
        {"status", [](QueueRowData& r) { r.status = "Failed"; }, QueueRowModel::StatusRole},
        {"id", [](QueueRowData& r) { r.id += 1; }, QueueRowModel::IdRole},
        {"progress", [](QueueRowData& r) { r.progress = std::nextafter(r.progress, 1.0f); },
         QueueRowModel::ProgressRole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        QueueRowModel model;
        std::vector<QueueRowData> rows = queue_rows(2);
        model.apply_rows(rows);
        ModelLog log(model);
        c.change(rows[1]);
        model.apply_rows(rows);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0], (ModelLog::Entry{"changed", 1, 1, {c.role}}));
        EXPECT_EQ(model.rows(), rows);
    }
}

TEST(QueueRowModel, GrowsAndShrinksAtTheEnd) {
    struct Case {
        int before;
        int after;
        int changed_row;  // a row both lists have whose content differs, or -1
        std::vector<ModelLog::Entry> expected;
    };
    const std::vector<Case> cases = {
        {0, 3, -1, {{"inserted", 0, 2, {}}}},
        {2, 5, -1, {{"inserted", 2, 4, {}}}},
        {5, 2, -1, {{"removed", 2, 4, {}}}},
        {3, 0, -1, {{"removed", 0, 2, {}}}},
        {3, 4, 0, {{"changed", 0, 0, {QueueRowModel::StatusIdRole}}, {"inserted", 3, 3, {}}}},
        {4, 2, 1, {{"changed", 1, 1, {QueueRowModel::StatusIdRole}}, {"removed", 2, 3, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " rows to " << c.after);
        QueueRowModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.apply_rows(queue_rows(c.before));
        ModelLog log(model);
        std::vector<QueueRowData> target = queue_rows(c.after);
        if (c.changed_row >= 0) target[static_cast<std::size_t>(c.changed_row)].status_id = "done";
        model.apply_rows(target);
        EXPECT_EQ(log.entries, c.expected);
        EXPECT_EQ(model.rows(), target);
        EXPECT_EQ(model.rowCount(), c.after);
    }
}

TEST(VariantRowModel, RolesAreTheGivenNamesInOrder) {
    VariantRowModel model({"title", "count"});
    model.append({{"title", "Marathon"}, {"count", 12}, {"extra", true}});

    EXPECT_EQ(model.roleNames(),
              (QHash<int, QByteArray>{{Qt::UserRole + 1, "title"}, {Qt::UserRole + 2, "count"}}));
    EXPECT_EQ(cell(model, 0, "title"), QVariant(QStringLiteral("Marathon")));
    EXPECT_EQ(cell(model, 0, "count"), QVariant(12));
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::UserRole + 3).isValid());
    EXPECT_TRUE(VariantRowModel({}).roleNames().isEmpty());
}

TEST(VariantRowModel, SetRowChangesOnlyThatRow) {
    VariantRowModel model({"id", "has_thumb"});
    model.set_rows({{{"id", "a"}, {"has_thumb", false}},
                    {{"id", "b"}, {"has_thumb", false}},
                    {{"id", "c"}, {"has_thumb", false}}});
    ModelLog log(model);

    model.set_row(1, {{"id", "b"}, {"has_thumb", true}});
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].kind, "changed");
    EXPECT_EQ(log.entries[0].first, 1);
    EXPECT_EQ(log.entries[0].last, 1);
    EXPECT_EQ(cell(model, 1, "has_thumb"), QVariant(true));
    EXPECT_EQ(model.row(1).value("has_thumb"), QVariant(true));
    EXPECT_EQ(cell(model, 0, "has_thumb"), QVariant(false));

    log.entries.clear();
    model.set_row(1, {{"id", "b"}, {"has_thumb", true}});  // same content
    model.set_row(-1, {{"id", "z"}});
    model.set_row(3, {{"id", "z"}});
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(model.count(), 3);
    EXPECT_TRUE(model.row(3).isEmpty());
}

TEST(VariantRowModel, AppendAddsAtTheEndAndSetRowsAndClearReset) {
    VariantRowModel model({"id"});
    ModelLog log(model);

    model.append({{"id", 1}});
    model.append({{"id", 2}});
    model.set_rows({{{"id", 7}}});
    model.clear();

    const std::vector<ModelLog::Entry> expected = {
        {"inserted", 0, 0, {}}, {"inserted", 1, 1, {}}, {"reset", -1, -1, {}}, {"reset", -1, -1, {}}};
    EXPECT_EQ(log.entries, expected);
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace lro
