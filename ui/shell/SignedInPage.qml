import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The page while signed in: the dark header (logo, main tabs, account, settings, sign-out) over the body
// of the current main tab.
Rectangle {
    id: page
    objectName: "SignedInPage"
    color: Theme.background

    Rectangle {
        id: header
        objectName: "header_bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: headerRow.implicitHeight + 24
        color: Theme.brand_deep

        RowLayout {
            id: headerRow
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 14
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 6

            Image {
                id: logo
                objectName: "logo"
                source: "image://lumaro/assets/logo.png"
                // Decoded off the UI thread at the size shown; the height follows the file's 900×272.
                asynchronous: true
                sourceSize.width: 180 * Screen.devicePixelRatio
                fillMode: Image.PreserveAspectFit
                Layout.preferredWidth: 180
                Layout.minimumWidth: 180
                Layout.maximumWidth: 180
                Layout.preferredHeight: 180 * 272 / 900
                Layout.fillHeight: true
                Accessible.role: Accessible.Graphic
                Accessible.name: "Lumaro"
            }
            Item {
                Layout.preferredWidth: 18
                Layout.minimumWidth: 18
                Layout.maximumWidth: 18
                Layout.fillHeight: true
            }
            MainTabButton {
                objectName: "tab_upload_button"
                text: Strings.tab_upload
                current: EventsGlobal.main_tab === Kinds.tab_upload
                Layout.minimumHeight: 30
                Layout.fillHeight: true
                onClicked: EventsGlobal.switch_main_tab(Kinds.tab_upload)
            }
            MainTabButton {
                objectName: "tab_events_button"
                text: Strings.tab_events
                current: EventsGlobal.main_tab === Kinds.tab_events
                Layout.minimumHeight: 30
                Layout.fillHeight: true
                onClicked: EventsGlobal.switch_main_tab(Kinds.tab_events)
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.fillHeight: true
            }
            Text {
                objectName: "account_line"
                text: App.account_text
                textFormat: Text.PlainText
                color: Theme.cream
                verticalAlignment: Text.AlignVCenter
                // A long name gives way before the buttons beside it do: it is cut with an ellipsis.
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.preferredWidth: Math.ceil(implicitWidth)
                Layout.maximumWidth: Math.ceil(implicitWidth)
                Layout.minimumWidth: 0
                Layout.fillHeight: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            FlatButton {
                objectName: "settings_button"
                text: Strings.settings
                on_dark: true
                Layout.minimumHeight: 28
                Layout.fillHeight: true
                onClicked: App.open_settings()
            }
            FlatButton {
                objectName: "signout_button"
                text: Strings.signout
                on_dark: true
                Layout.minimumHeight: 28
                Layout.fillHeight: true
                onClicked: App.sign_out()
            }
        }
    }

    // A wheel over the body outside the queue list scrolls a body taller than the window.
    MouseArea {
        objectName: "body_wheel"
        anchors.fill: body
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            const delta = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 2
            body.contentY = Math.max(0, Math.min(body.contentHeight - body.height, body.contentY - delta))
        }
    }

    // The body scrolls when the tab needs more height than the window leaves it. Only the wheel and the
    // bar move it: a drag must reach the controls.
    Flickable {
        id: body
        objectName: "body_scroll"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: Math.max(height, tab_loader.item ? (tab_loader.item as Item).implicitHeight : 0)
        onContentHeightChanged: contentY = Math.max(0, Math.min(contentY, contentHeight - height))
        onHeightChanged: contentY = Math.max(0, Math.min(contentY, contentHeight - height))

        ScrollBar.vertical: ScrollBar {
            objectName: "body_scroll_bar"
            policy: body.contentHeight > body.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Loader {
            width: body.width
            height: body.contentHeight
            active: EventsGlobal.main_tab === Kinds.tab_events
            visible: active
            sourceComponent: EventsTab {}
        }
        Loader {
            id: tab_loader
            width: body.width
            height: body.contentHeight
            active: EventsGlobal.main_tab === Kinds.tab_upload
            visible: active
            sourceComponent: UploadTab {}
        }
    }
}
