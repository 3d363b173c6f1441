import QtQuick

// One corner or edge of a SoftShadow, made by the program at the size it is drawn.
Image {
    // "<shadow name>/<piece>" (shadow_pieces.h), or empty for none.
    property string piece_id

    source: piece_id !== "" ? "image://lumaro-shadow/" + piece_id : ""
    // Edges are made as long as they are drawn; corners keep their own size.
    sourceSize.width: width
    sourceSize.height: height
    // Drawn at their own size: no filtering, except where the screen's density scales them.
    smooth: Screen.devicePixelRatio !== 1
}
