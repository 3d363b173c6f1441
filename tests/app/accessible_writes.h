#pragma once
// Each way an assistive tool may set a text field's value, for tests that prove every way reaches the
// window's property like typing does.
#include <QAccessible>
#include <QString>
#include <functional>
#include <vector>

namespace lro::test {

struct AccessibleWrite {
    const char* name;
    std::function<bool(QAccessibleInterface*, const QString&)> write;  // false: not offered on this Qt
};

inline const std::vector<AccessibleWrite>& accessible_writes() {
    static const std::vector<AccessibleWrite> writes = {
        {"setText(Value)",
         [](QAccessibleInterface* iface, const QString& v) {
             iface->setText(QAccessible::Value, v);
             return true;
         }},
        {"editable text interface",
         [](QAccessibleInterface* iface, const QString& v) {
             auto* editable = static_cast<QAccessibleEditableTextInterface*>(
                 iface->interface_cast(QAccessible::EditableTextInterface));
             if (!editable) return false;
             QAccessibleTextInterface* text = iface->textInterface();
             editable->replaceText(0, text ? text->characterCount() : 0, v);
             return true;
         }},
        {"value interface",
         [](QAccessibleInterface* iface, const QString& v) {
             QAccessibleValueInterface* value = iface->valueInterface();
             if (!value) return false;
             value->setCurrentValue(v);
             return true;
         }},
    };
    return writes;
}

}  // namespace lro::test
