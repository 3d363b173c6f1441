// The event form's description as assistive tools see it: a value they set reaches the form's
// description like typing does, and while the event may not be edited the area says it is read-only
// and keeps its text.
#include <gtest/gtest.h>
#include <QAccessible>
#include <functional>
#include <vector>

#include "accessible_writes.h"
#include "events_screen_fixture.h"

namespace lro::test {
namespace {

const char kForm[] = R"(
import QtQuick
import Lumaro
EventForm {}
)";

class DescriptionAccessibility : public EventsScreenTest {
  protected:
    void SetUp() override {
        EventsScreenTest::SetUp();
        QAccessible::setActive(true);
    }

    void open_form(bool may_edit) {
        events().set_detail_mode(QStringLiteral("edit"));
        events().set_may_edit_event(may_edit);
        events().set_form_description(QStringLiteral("old"));
        show(kForm, QSize(640, 900));
    }

    // The one multi-line editable node of the form.
    QAccessibleInterface* description_node() {
        QAccessibleInterface* found = nullptr;
        each_node([&](QAccessibleInterface* iface) {
            if (iface->role() == QAccessible::EditableText && iface->state().multiLine) {
                EXPECT_EQ(found, nullptr) << "a second multi-line editable node";
                found = iface;
            }
        });
        return found;
    }
};

TEST_F(DescriptionAccessibility, SetValueReachesTheFormDescription) {
    open_form(true);
    int offered = 0;
    for (const AccessibleWrite& w : accessible_writes()) {
        SCOPED_TRACE(w.name);
        events().set_form_description(QStringLiteral("old"));
        settle();
        QAccessibleInterface* node = description_node();
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->state().readOnly);
        if (!w.write(node, QStringLiteral("Run at dawn\nbring a lamp"))) continue;
        ++offered;
        EXPECT_EQ(events().form_description(), QStringLiteral("Run at dawn\nbring a lamp"));
        EXPECT_EQ(named("DescriptionArea")->property("text").toString(),
                  QStringLiteral("Run at dawn\nbring a lamp"));
        // The link both ways survives the write.
        events().set_form_description(QStringLiteral("from the service"));
        EXPECT_EQ(named("DescriptionArea")->property("text").toString(), QStringLiteral("from the service"));
        EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("from the service"));
    }
    EXPECT_GE(offered, 1);
}

TEST_F(DescriptionAccessibility, ReadOnlyEventRefusesTheWriteAndSaysSo) {
    open_form(false);
    QAccessibleInterface* node = description_node();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->state().readOnly);
    EXPECT_FALSE(node->state().editable);
    node->setText(QAccessible::Value, QStringLiteral("changed"));
    EXPECT_EQ(events().form_description(), QStringLiteral("old"));
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("old"));
}

}  // namespace
}  // namespace lro::test
