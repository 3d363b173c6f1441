import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The page while signed in: the dark header (logo, main tabs, account, settings, sign-out) over the body
// of the current main tab. It hands the window's upload state down to the upload tab under the same
// names and passes the tab's commands up, so the tab never reaches App itself.
Rectangle {
    id: page
    objectName: "SignedInPage"
    color: Theme.background

    property bool adding_files: App.adding_files
    property bool queue_active: App.queue_active
    property bool drop_hover: App.drop_hover
    property int upload_event_index: App.upload_event_index
    property var upload_event_rows: App.upload_event_rows
    property bool events_loading: App.events_loading
    property string queue_more: App.queue_more
    property string plan_notice: App.plan_notice
    property bool queue_paused: App.queue_paused
    property string plan_level_text: App.plan_level_text
    property real plan_fraction: App.plan_fraction
    property string plan_usage: App.plan_usage
    property string plan_level: App.plan_level
    property bool plan_visible: App.plan_visible
    property real queue_progress: App.queue_progress
    property var queue_rows: App.queue_rows
    property bool queue_has_failed: App.queue_has_failed
    property string queue_status: App.queue_status
    property string queue_detail: App.queue_detail
    property string account_text: App.account_text

    // upload_event_index goes both ways: a write to the page reaches App, and App's changes keep
    // reaching the page even after such a write has replaced the binding.
    onUpload_event_indexChanged: App.upload_event_index = upload_event_index
    Connections {
        target: App
        function onUpload_event_index_changed() { page.upload_event_index = App.upload_event_index }
    }

    function open_files_dialog() { App.open_files_dialog() }
    function open_folder_dialog() { App.open_folder_dialog() }
    function clear_uploads() { App.clear_uploads() }
    function select_upload_event(row) { App.select_upload_event(row) }
    function open_settings() { App.open_settings() }
    function refresh_events() { App.refresh_events() }
    function remove_upload(id) { App.remove_upload(id) }
    function retry_uploads() { App.retry_uploads() }
    function sign_out() { App.sign_out() }
    function toggle_pause() { App.toggle_pause() }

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
                source: "qrc:/qt/qml/Lumaro/assets/logo.png"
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
                current: EventsGlobal.main_tab === "upload"
                Layout.minimumHeight: 30
                Layout.fillHeight: true
                onClicked: EventsGlobal.switch_main_tab("upload")
            }
            MainTabButton {
                objectName: "tab_events_button"
                text: Strings.tab_events
                current: EventsGlobal.main_tab === "events"
                Layout.minimumHeight: 30
                Layout.fillHeight: true
                onClicked: EventsGlobal.switch_main_tab("events")
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.fillHeight: true
            }
            Text {
                objectName: "account_line"
                text: page.account_text
                textFormat: Text.PlainText
                color: Theme.cream
                verticalAlignment: Text.AlignVCenter
                Layout.preferredWidth: Math.ceil(implicitWidth)
                Layout.minimumWidth: Math.ceil(implicitWidth)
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
                onClicked: page.open_settings()
            }
            FlatButton {
                objectName: "signout_button"
                text: Strings.signout
                on_dark: true
                Layout.minimumHeight: 28
                Layout.fillHeight: true
                onClicked: page.sign_out()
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
            active: EventsGlobal.main_tab === "events"
            visible: active
            sourceComponent: EventsTab {}
        }
        Loader {
            id: tab_loader
            width: body.width
            height: body.contentHeight
            active: EventsGlobal.main_tab === "upload"
            visible: active
            sourceComponent: UploadTab {
                adding_files: page.adding_files
                queue_active: page.queue_active
                drop_hover: page.drop_hover
                upload_event_rows: page.upload_event_rows
                events_loading: page.events_loading
                queue_more: page.queue_more
                plan_notice: page.plan_notice
                queue_paused: page.queue_paused
                plan_level_text: page.plan_level_text
                plan_fraction: page.plan_fraction
                plan_usage: page.plan_usage
                plan_level: page.plan_level
                plan_visible: page.plan_visible
                queue_progress: page.queue_progress
                queue_rows: page.queue_rows
                queue_has_failed: page.queue_has_failed
                queue_status: page.queue_status
                queue_detail: page.queue_detail
                // A Binding survives the tab's own writes to the index, so the window's later
                // changes keep reaching the picker.
                Binding on upload_event_index { value: page.upload_event_index }
                onUpload_event_index_edited: index => page.upload_event_index = index
                onOpen_files_dialog: page.open_files_dialog()
                onOpen_folder_dialog: page.open_folder_dialog()
                onClear_uploads: page.clear_uploads()
                onSelect_upload_event: row => page.select_upload_event(row)
                onRefresh_events: page.refresh_events()
                onRemove_upload: id => page.remove_upload(id)
                onRetry_uploads: page.retry_uploads()
                onToggle_pause: page.toggle_pause()
            }
        }
    }
}
