import QtQuick
import QtQuick.Controls
import Lumaro
import Lumaro.Core

// The one window: a background and six conditional children (pages, dialogs, toast) laid over it.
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
}
