// The text field as assistive tools see it: a password never leaves through the accessibility interfaces,
// and a value written by an assistive tool reaches the page like typing does.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>
#include <memory>
#include <vector>

#include "accessible_writes.h"
#include "window/main_window.h"
#include "window/qml_instances.h"
#include "window/system_color_scheme.h"

namespace lro {
namespace {

// Seven characters; the checks look for its beginnings ("hunter", "hunt"), so a text holding only
// part of it, or more than it, is caught too.
const QString kPassword = QStringLiteral("hunter2");

// A page linked to the field both ways, the way the sign-in page and the dialogs link theirs.
const char kPage[] = R"(
import QtQuick
import Lumaro
Item {
    width: 400; height: 100
    property string linked: ""
    property int edits: 0
    property alias field: field
    InputField {
        id: field
        objectName: "field"
        x: 10; y: 10; width: 300; height: 32
        placeholder: "Password"
        text: parent.linked
        onTextEdited: { parent.linked = text; parent.edits += 1 }
    }
}
)";

// Every accessible event's text, gathered while a test runs.
std::vector<QString>* g_event_texts = nullptr;

// Installed as Qt's update handler, so it runs synchronously for each event. The event type
// decides which subclass the cast may assume; other types add only the value read at the end. With
// no list set it records nothing.
void record_update(QAccessibleEvent* event) {
    if (!g_event_texts) return;
    if (event->type() == QAccessible::TextUpdated) {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        g_event_texts->push_back(e->textInserted());
        g_event_texts->push_back(e->textRemoved());
    } else if (event->type() == QAccessible::TextInserted) {
        g_event_texts->push_back(static_cast<QAccessibleTextInsertEvent*>(event)->textInserted());
    } else if (event->type() == QAccessible::ValueChanged) {
        g_event_texts->push_back(static_cast<QAccessibleValueChangeEvent*>(event)->value().toString());
    }
    // Reads the value at the very moment of the event, as a tool reacting to it would, so a value
    // exposed only briefly is recorded as well. An event may have no interface, hence the check.
    if (QAccessibleInterface* iface = event->accessibleInterface())
        g_event_texts->push_back(iface->text(QAccessible::Value));
}

// Shows the page in a real window with accessibility active. Members are destroyed in reverse
// order, so the page and the window go before the engine that the page's objects depend on.
class InputFieldAccessibility : public ::testing::Test {
  protected:
    void SetUp() override {
        set_qml_instances(&window_objects_, &scheme_);
        // Qt Quick asks whether accessibility is active before it raises many of its events;
        // without this the event list could stay empty and the event checks would pass without
        // testing anything.
        QAccessible::setActive(true);
        previous_handler_ = QAccessible::installUpdateHandler(record_update);
        // Set before the page is created, so events raised during its creation are recorded too.
        g_event_texts = &event_texts_;

        engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine_);
        component.setData(kPage, QUrl(QStringLiteral("qrc:/input_field_accessibility_test.qml")));
        // The caller owns the root object that create() returns. It is null if the QML fails to
        // load, which the next check reports with the component's errors.
        page_.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(page_) << component.errorString().toStdString();
        // This sets only the visual parent, which puts the page in the window's scene; page_ still
        // owns it.
        page_->setParentItem(quick_window_.contentItem());
        quick_window_.resize(420, 120);
        quick_window_.show();
        field_ = page_->findChild<QQuickItem*>(QStringLiteral("field"));
        ASSERT_TRUE(field_);
        input_ = field_->findChild<QQuickItem*>(QStringLiteral("input"));
        ASSERT_TRUE(input_);
    }

    // Recording stops first, so events raised while the page is torn down don't reach the list.
    // This also runs when SetUp fails part-way, where resetting an empty page_ does nothing.
    void TearDown() override {
        g_event_texts = nullptr;
        QAccessible::installUpdateHandler(previous_handler_);
        page_.reset();
    }

    // The events carry key code 0 and only their text, so the characters arrive as typed text. The
    // window passes keys to the item with active focus, so focus comes first. A failed assertion
    // here leaves only this helper; callers check the resulting text themselves.
    void type(const QString& text) {
        input_->forceActiveFocus();
        ASSERT_TRUE(input_->hasActiveFocus());
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&quick_window_, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&quick_window_, &release);
        }
    }

    // Every text an assistive tool can read from an interface: its four texts and, where it has one, the
    // whole of its text interface.
    static std::vector<QString> readable_texts(QAccessibleInterface* iface) {
        std::vector<QString> texts;
        for (QAccessible::Text t :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            texts.push_back(iface->text(t));
        if (QAccessibleTextInterface* text = iface->textInterface()) {
            texts.push_back(text->text(0, text->characterCount()));
            // Asks well past the end as well, so the check does not depend on the character count
            // the interface itself reports.
            texts.push_back(text->text(0, 1000));
            int start = 0;
            int end = 0;
            texts.push_back(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end));
        }
        if (QAccessibleValueInterface* value = iface->valueInterface())
            texts.push_back(value->currentValue().toString());
        return texts;
    }

    // The interfaces of every item under the field (asked for directly, hidden ones included) and of every
    // node an assistive tool reaches by walking the tree from the window.
    std::vector<QAccessibleInterface*> all_interfaces() {
        // An item reachable both ways may be listed twice, which is harmless because callers only
        // read from the list.
        std::vector<QAccessibleInterface*> found;
        // A std::function, because the lambda has to call itself through the captured variable. An
        // item without an interface is passed over, but its children are still visited.
        std::function<void(QQuickItem*)> items = [&](QQuickItem* item) {
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item))
                found.push_back(iface);
            for (QQuickItem* child : item->childItems()) items(child);
        };
        items(field_);
        std::function<void(QAccessibleInterface*)> tree = [&](QAccessibleInterface* iface) {
            found.push_back(iface);
            for (int i = 0; i < iface->childCount(); ++i)
                if (QAccessibleInterface* child = iface->child(i)) tree(child);
        };
        if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&quick_window_)) tree(root);
        return found;
    }

    // The one editable text node an assistive tool finds from the window (the page holds just the field).
    QAccessibleInterface* editable_node() {
        QAccessibleInterface* editable = nullptr;
        std::function<void(QAccessibleInterface*)> tree = [&](QAccessibleInterface* iface) {
            if (iface->role() == QAccessible::EditableText) {
                EXPECT_EQ(editable, nullptr) << "a second editable node";
                editable = iface;
            }
            for (int i = 0; i < iface->childCount(); ++i)
                if (QAccessibleInterface* child = iface->child(i)) tree(child);
        };
        if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&quick_window_)) tree(root);
        return editable;
    }

    MainWindow window_objects_{nullptr};
    SystemColorScheme scheme_{nullptr};
    QQmlEngine engine_;
    QQuickWindow quick_window_;
    std::unique_ptr<QQuickItem> page_;
    // Both point into the tree owned by page_ and are valid only while it lives.
    QQuickItem* field_ = nullptr;
    QQuickItem* input_ = nullptr;
    std::vector<QString> event_texts_;
    QAccessible::UpdateHandler previous_handler_ = nullptr;
};

TEST_F(InputFieldAccessibility, PasswordIsReadableThroughNoInterfaceNorEvent) {
    // Set before typing, so no event comes from the field while it still shows plain text.
    field_->setProperty("password", true);
    type(kPassword);
    ASSERT_EQ(page_->property("linked").toString(), kPassword);
    // Changes the value from code after the typing, so both routes have raised their events before
    // the texts are read. The value is now "hunter29", eight characters, which is the mask length
    // expected below.
    page_->setProperty("linked", kPassword + QStringLiteral("9"));
    ASSERT_EQ(field_->property("text").toString(), kPassword + QStringLiteral("9"));

    for (QAccessibleInterface* iface : all_interfaces())
        for (const QString& text : readable_texts(iface))
            EXPECT_FALSE(text.contains(QStringLiteral("hunter")))
                << "role " << iface->role() << " gives " << text.toStdString();
    // Typing adds one character at a time, so an event may carry an unfinished value such as
    // "hunte"; the shorter beginning catches those as well.
    for (const QString& text : event_texts_)
        EXPECT_FALSE(text.contains(QStringLiteral("hunt"))) << "an event carries " << text.toStdString();

    QAccessibleInterface* editable = editable_node();
    ASSERT_NE(editable, nullptr) << "the field still shows assistive tools an editable text";
    EXPECT_TRUE(editable->state().passwordEdit);
    EXPECT_EQ(editable->text(QAccessible::Value).size(), kPassword.size() + 1)
        << "the mask, one per character";
}

TEST_F(InputFieldAccessibility, PasswordWrittenByAnAssistiveToolIsEditedAndStillMasked) {
    field_->setProperty("password", true);
    QAccessibleInterface* editable = editable_node();
    ASSERT_NE(editable, nullptr);
    editable->setText(QAccessible::Value, kPassword);
    EXPECT_EQ(page_->property("linked").toString(), kPassword);
    // The seven characters arrive as one write and so count as one edit, unlike typing them one by
    // one.
    EXPECT_EQ(page_->property("edits").toInt(), 1);
    EXPECT_EQ(editable->text(QAccessible::Value).size(), kPassword.size());
    EXPECT_FALSE(editable->text(QAccessible::Value).contains(kPassword));
}

TEST_F(InputFieldAccessibility, ValueSetByAnAssistiveToolIsAnEditAndKeepsTheLink) {
    int offered = 0;
    for (const test::AccessibleWrite& w : test::accessible_writes()) {
        SCOPED_TRACE(w.name);
        page_->setProperty("linked", QStringLiteral("old"));
        // Reset after the link, so that anything counted while restoring "old" is not carried into
        // this round.
        page_->setProperty("edits", 0);
        QAccessibleInterface* editable = editable_node();
        ASSERT_NE(editable, nullptr);
        // A false result skips the round; the count of the remaining ones is checked at the end,
        // so the test cannot pass with every way skipped.
        if (!w.write(editable, QStringLiteral("new value"))) continue;
        ++offered;
        EXPECT_EQ(field_->property("text").toString(), QStringLiteral("new value"));
        EXPECT_EQ(page_->property("edits").toInt(), 1) << "announced once, as an edit";
        EXPECT_EQ(page_->property("linked").toString(), QStringLiteral("new value"));
        EXPECT_EQ(editable->text(QAccessible::Value), QStringLiteral("new value"));
        // Assigning to a bound QML property from script drops its binding. A later change of the
        // source still reaching the field shows that the write left the binding in place.
        page_->setProperty("linked", QStringLiteral("from code"));
        EXPECT_EQ(field_->property("text").toString(), QStringLiteral("from code")) << "the link survives";
        EXPECT_EQ(page_->property("edits").toInt(), 1) << "a change in code is not an edit";
    }
    EXPECT_GE(offered, 1);
}

TEST_F(InputFieldAccessibility, DisabledFieldRefusesAnAssistiveWrite) {
    // The value goes in through the link before the field is disabled, so there is a known text to
    // compare after the refused write.
    page_->setProperty("linked", QStringLiteral("kept"));
    field_->setProperty("enabled", false);
    QAccessibleInterface* editable = editable_node();
    ASSERT_NE(editable, nullptr);
    EXPECT_TRUE(editable->state().readOnly);
    editable->setText(QAccessible::Value, QStringLiteral("changed"));
    EXPECT_EQ(field_->property("text").toString(), QStringLiteral("kept"));
    // The edit count is checked besides the text, since a refused write must not be announced to
    // the page either.
    EXPECT_EQ(page_->property("edits").toInt(), 0);
    EXPECT_EQ(editable->text(QAccessible::Value), QStringLiteral("kept"));
}

}  // namespace
}  // namespace lro
