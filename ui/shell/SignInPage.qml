import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The sign-in page: one centred card with the brand band and the sign-in form. Its fields are linked
// both ways to App's login_* properties; the page keeps only whether the server field is open.
Item {
    id: page
    objectName: "SignInPage"

    property bool advanced_open: false

    // Fields give up this much height before the card overflows a low window.
    readonly property real field_slack: Math.max(0, username_field.implicitHeight - 32)
                                        + Math.max(0, password_field.implicitHeight - 32)
    readonly property real card_preferred: band.implicitHeight + form.implicitHeight
    readonly property real card_height: Math.max(Math.min(page.height, card_preferred),
                                                 card_preferred - field_slack)

    function sign_in() {
        if (!App.signing_in)
            App.sign_in()
    }

    Component.onCompleted: {
        if (App.login_username === "")
            username_field.focusField()
        else
            password_field.focusField()
    }

    Rectangle {
        objectName: "signin_background"
        anchors.fill: parent
        color: Theme.background
    }

    // A window too low for the card scrolls it, so the language switch below stays within reach.
    ScrollBody {
        id: scroller
        objectName: "signin_scroll"
        anchors.fill: parent
        content_height: page.card_height

        Item {
            id: cardRow
            x: 0
            width: scroller.content_width
            height: page.card_height
            y: Math.max(0, (scroller.height - height) / 2)

            SoftShadow {
                objectName: "card_shadow"
                x: card.x
                width: card.width
                height: card.height
                name: "card"
                radius: 18
                blur: 30
                offset_y: 8
            }

            Rectangle {
                id: card
                objectName: "signin_card"
                width: 420
                height: page.card_height
                x: Math.max(0, (cardRow.width - 420) / 2)
                color: Theme.surface
                radius: 18
                clip: true

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    // Only the top corners of the band are round: a square block covers the lower ones.
                    Rectangle {
                        id: band
                        objectName: "brand_band"
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        implicitHeight: bandColumn.implicitHeight + 26 + 22
                        color: Theme.brand_deep
                        radius: 18

                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            height: Math.max(0, parent.height - 18)
                            color: parent.color
                        }

                        ColumnLayout {
                            id: bandColumn
                            x: 26
                            y: 26
                            width: 368
                            spacing: 10

                            Item {
                                Layout.preferredWidth: 368
                                Layout.preferredHeight: logo.height
                                Image {
                                    id: logo
                                    objectName: "logo"
                                    source: "image://lumaro/assets/logo.png"
                                    // Decoded off the UI thread at the size shown; the height follows
                                    // the file's 900×272 so nothing moves when it arrives.
                                    asynchronous: true
                                    sourceSize.width: width * Screen.devicePixelRatio
                                    fillMode: Image.PreserveAspectFit
                                    width: 210
                                    height: width * 272 / 900
                                    Accessible.role: Accessible.Graphic
                                    Accessible.name: "Lumaro"
                                }
                            }
                            Text {
                                objectName: "tagline"
                                Layout.fillWidth: true
                                text: "Every moment. Find yours."
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: Theme.cream
                                elide: Text.ElideNone
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }

                    Item {
                        id: form
                        objectName: "signin_form"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        implicitHeight: formColumn.implicitHeight + 22 + 30

                        ColumnLayout {
                            id: formColumn
                            x: 30
                            y: 22
                            width: 360
                            height: Math.max(implicitHeight - page.field_slack, form.height - 52)
                            spacing: 10

                            Text {
                                objectName: "form_title"
                                Layout.fillWidth: true
                                text: Strings.signin_title
                                textFormat: Text.PlainText
                                font.pixelSize: 20
                                font.bold: true
                                color: Theme.text
                                wrapMode: Text.WordWrap
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            Text {
                                objectName: "form_subtitle"
                                Layout.fillWidth: true
                                text: Strings.signin_sub
                                textFormat: Text.PlainText
                                color: Theme.text_muted
                                wrapMode: Text.WordWrap
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            Item {
                                objectName: "form_spacer"
                                Layout.fillWidth: true
                                Layout.minimumHeight: 4
                                Layout.preferredHeight: 4
                                Layout.maximumHeight: 4
                            }
                            FieldLabel {
                                objectName: "username_label"
                                Layout.fillWidth: true
                                text: Strings.username
                            }
                            InputField {
                                id: username_field
                                objectName: "username_field"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                Layout.minimumHeight: 32
                                Layout.minimumWidth: 60
                                text: App.login_username
                                enabled: !App.signing_in
                                onTextEdited: App.login_username = text
                                onAccepted: password_field.focusField()
                            }
                            FieldLabel {
                                objectName: "password_label"
                                Layout.fillWidth: true
                                text: Strings.password
                            }
                            InputField {
                                id: password_field
                                objectName: "password_field"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                Layout.minimumHeight: 32
                                Layout.minimumWidth: 60
                                password: true
                                text: App.login_password
                                enabled: !App.signing_in
                                onTextEdited: App.login_password = text
                                onAccepted: App.sign_in()
                            }
                            Item {
                                objectName: "advanced_row"
                                Layout.fillWidth: true
                                Layout.minimumHeight: 28
                                Layout.preferredHeight: Math.max(advanced_toggle.implicitHeight, 28)
                                FlatButton {
                                    id: advanced_toggle
                                    objectName: "advanced_toggle"
                                    x: 0
                                    y: 0
                                    width: Math.min(implicitWidth, 360)
                                    height: Math.max(parent.height, 28)
                                    text: (page.advanced_open ? "▾ " : "▸ ") + Strings.advanced
                                    onClicked: page.advanced_open = !page.advanced_open
                                }
                            }
                            Loader {
                                Layout.fillWidth: true
                                active: page.advanced_open
                                visible: active
                                sourceComponent: ColumnLayout {
                                    objectName: "ServerField"
                                    spacing: 6
                                    FieldLabel {
                                        objectName: "server_label"
                                        Layout.fillWidth: true
                                        text: Strings.server
                                    }
                                    InputField {
                                        objectName: "server_input"
                                        Layout.fillWidth: true
                                        Layout.minimumHeight: 32
                                        Layout.minimumWidth: 60
                                        text: App.login_server
                                        // The server signed in to while the field is empty.
                                        placeholder: App.default_server
                                        enabled: !App.signing_in
                                        onTextEdited: App.login_server = text
                                    }
                                }
                            }
                            Text {
                                objectName: "message_line"
                                Layout.fillWidth: true
                                Layout.minimumHeight: 18
                                Layout.preferredHeight: Math.max(18, implicitHeight)
                                text: App.login_message
                                textFormat: Text.PlainText
                                font.bold: true
                                color: Theme.error
                                wrapMode: Text.WordWrap
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            PillButton {
                                objectName: "signin_button"
                                primary: true
                                active: !App.signing_in
                                text: App.signing_in ? Strings.signing : Strings.signin
                                Layout.preferredWidth: Math.max(implicitWidth, 360)
                                Layout.minimumHeight: 40
                                Layout.preferredHeight: 40
                                Layout.maximumHeight: 44
                                onClicked: page.sign_in()
                            }
                            Item {
                                objectName: "language_row"
                                Layout.fillWidth: true
                                Layout.minimumHeight: 28
                                Layout.preferredHeight: Math.max(language_link.implicitHeight, 28)
                                FlatButton {
                                    id: language_link
                                    objectName: "language_link"
                                    width: Math.min(implicitWidth, 360)
                                    x: Math.max(360 - width, 0) / 2
                                    y: 0
                                    height: Math.max(parent.height, 28)
                                    text: Strings.other_lang
                                    onClicked: App.toggle_language()
                                }
                            }
                        }
                    }
                }

                // The border is drawn over the content so the band's corners sit inside it.
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    radius: 18
                    border.width: 1
                    border.color: Theme.border
                }
            }
        }
    }
}
