import QtQuick
import Lumaro
import Lumaro.Core

// The one window: a background and six conditional children (pages, dialogs, toast) laid over it.
// No DropArea here: file drags are followed by the C++ event filter on the window.
Window {
    id: window
    objectName: "MainWindow"
    title: "Lumaro Uploader"
    width: 1040
    height: 720
    minimumWidth: 760
    minimumHeight: 560
    color: Theme.background

    // The control that had the focus when a dialog opened takes it back when the dialog closes, so
    // the next Tab goes on from there.
    readonly property bool dialog_open: App.settings_open || EventsGlobal.delete_dialog_open
                                        || EventsGlobal.confirm_open
    property Item focus_before_dialog: null
    onDialog_openChanged: {
        if (dialog_open) {
            focus_before_dialog = window.activeFocusItem
            return
        }
        const opener = focus_before_dialog
        focus_before_dialog = null
        if (opener && opener.visible && opener.enabled)
            opener.forceActiveFocus(Qt.OtherFocusReason)
    }

    // Later children are drawn above earlier ones and get input first. Each instance carries its
    // component name as objectName, whatever the component itself sets. Each is named by its file, not
    // by its type, so a page or dialog and all it uses are compiled only when first shown: start-up
    // loads the sign-in page alone.
    Loader {
        anchors.fill: parent
        active: App.screen === "login"
        visible: active
        source: "SignInPage.qml"
        onLoaded: item.objectName = "SignInPage"
    }
    Loader {
        anchors.fill: parent
        active: App.screen === "app"
        visible: active
        source: "SignedInPage.qml"
        onLoaded: item.objectName = "SignedInPage"
    }
    Loader {
        anchors.fill: parent
        active: App.settings_open
        visible: active
        source: "SettingsDialog.qml"
        onLoaded: item.objectName = "SettingsDialog"
    }
    Loader {
        anchors.fill: parent
        active: EventsGlobal.delete_dialog_open
        visible: active
        source: "DeleteEventDialog.qml"
        onLoaded: item.objectName = "DeleteEventDialog"
    }
    Loader {
        anchors.fill: parent
        active: EventsGlobal.confirm_open
        visible: active
        source: "ConfirmDialog.qml"
        onLoaded: item.objectName = "ConfirmDialog"
    }
    Loader {
        anchors.fill: parent
        active: App.toast_text !== ""
        visible: active
        source: "Toast.qml"
        onLoaded: item.objectName = "Toast"
    }
}
