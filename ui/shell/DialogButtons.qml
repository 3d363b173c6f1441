import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The button row at the foot of a dialog, aligned right: Cancel, then the dialog's own buttons, which are
// the row's children.
RowLayout {
    id: root

    signal cancelled()

    objectName: "dialog_buttons"
    Layout.fillWidth: true
    spacing: 8

    Item {
        Layout.fillWidth: true
    }
    PillButton {
        objectName: "cancel_button"
        Layout.preferredHeight: 34
        text: Strings.cancel
        onClicked: root.cancelled()
    }
}
