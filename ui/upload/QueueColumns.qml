import QtQuick

// Where the queue's columns lie across a given width, for the column headers and the rows alike:
// padding 12 | 6, spacing 12, a size column of 80 and a remove cell of 28; file and status share the
// rest 3 : 2 within their least widths of 120 and 170.
QtObject {
    property real width: 0

    readonly property real spare: Math.max(0, width - 18 - 36 - size_width - remove_width)
    readonly property real status_width: Math.max(170, spare - Math.max(120, spare * 3 / 5))
    readonly property real file_width: Math.max(120, spare - status_width)
    readonly property real size_width: 80
    readonly property real remove_width: 28

    readonly property real file_x: 12
    readonly property real size_x: file_x + file_width + 12
    readonly property real status_x: size_x + size_width + 12
    readonly property real remove_x: width - 6 - remove_width
}
