import QtQuick
import QtQuick.Controls
import Lumaro
import Lumaro.Core

// The one window: a background and six conditional children (pages, dialogs, toast) laid over it.
// No DropArea here: file drags are followed by the C++ event filter on the window.
ApplicationWindow {
    id: window
    objectName: "MainWindow"
    title: "Lumaro Uploader"
    width: 1040
    height: 720
    minimumWidth: 760
    minimumHeight: 560
    color: Theme.background
    font.family: "DejaVu Sans"
    font.pixelSize: 13

    // Later children are drawn above earlier ones and get input first. Each instance carries its
    // component name as objectName, whatever the component itself sets.
    Loader {
        anchors.fill: parent
        active: App.screen === "login"
        visible: active
        sourceComponent: SignInPage { objectName: "SignInPage" }
    }
    Loader {
        anchors.fill: parent
        active: App.screen === "app"
        visible: active
        sourceComponent: SignedInPage { objectName: "SignedInPage" }
    }
    Loader {
        anchors.fill: parent
        active: App.settings_open
        visible: active
        sourceComponent: SettingsDialog { objectName: "SettingsDialog" }
    }
    Loader {
        anchors.fill: parent
        active: EventsGlobal.delete_dialog_open
        visible: active
        sourceComponent: DeleteEventDialog { objectName: "DeleteEventDialog" }
    }
    Loader {
        anchors.fill: parent
        active: EventsGlobal.confirm_open
        visible: active
        sourceComponent: ConfirmDialog { objectName: "ConfirmDialog" }
    }
    Loader {
        anchors.fill: parent
        active: App.toast_text !== ""
        visible: active
        sourceComponent: Toast { objectName: "Toast" }
    }
}
