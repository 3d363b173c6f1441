import QtQuick

// A blurred drop shadow of a rounded shape as large as this item; children are drawn over it and must
// cover its middle, which is not drawn. The blur comes from a nine-patch image made at build time
// (tools/shadows/make_shadow.cpp) for this radius and blur; its corners and edges are drawn as images of
// the size they take on screen (shadow_pieces.h), not stretched.
Item {
    id: root

    // The name of one of the images under shadows/ and the radius and blur it was made for.
    property string name
    property real radius: 0
    property real blur: 0
    property real offset_x: 0
    property real offset_y: 0
    // The shape sits `reach` inside the image's edge; corners take `corner` of it on every side.
    readonly property int reach: Math.ceil(blur)
    readonly property int corner: 2 * reach + Math.ceil(radius)
    // The shadow's outer size, and the length of its edges between the corners.
    readonly property real outer_width: width + 2 * reach
    readonly property real outer_height: height + 2 * reach
    readonly property int edge_width: Math.round(outer_width - 2 * corner)
    readonly property int edge_height: Math.round(outer_height - 2 * corner)
    // A shape too small for whole corners: the nine-patch is stretched and squeezed as a whole.
    readonly property bool in_pieces: edge_width >= 1 && edge_height >= 1
    // The side edges are drawn in runs of at most this many lines: the software renderer spreads an
    // image of more than 95 lines over a pool of threads, which it starts, for the first frame, when it
    // first needs it.
    readonly property int run: 64
    readonly property int runs: in_pieces ? Math.ceil(edge_height / run) : 0

    // Where the piece comes from: "<name>/<piece>" (shadow_pieces.h), empty while the nine-patch is
    // drawn whole.
    function piece_id(piece: string): string {
        return root.in_pieces && root.name !== "" ? root.name + "/" + piece : ""
    }

    Item {
        objectName: "shadow_pieces"
        visible: root.in_pieces
        x: root.offset_x - root.reach
        y: root.offset_y - root.reach
        width: root.outer_width
        height: root.outer_height

        ShadowPiece {
            piece_id: root.piece_id("top-left")
            width: root.corner
            height: root.corner
        }
        ShadowPiece {
            piece_id: root.piece_id("top")
            x: root.corner
            width: root.edge_width
            height: root.corner
        }
        ShadowPiece {
            piece_id: root.piece_id("top-right")
            x: root.corner + root.edge_width
            width: root.corner
            height: root.corner
        }
        // The side edges in runs (see `run`). The linter of this Qt cannot follow ids into a delegate.
        // qmllint disable unqualified
        Repeater {
            model: root.runs
            delegate: ShadowPiece {
                required property int index
                piece_id: root.piece_id("left")
                y: root.corner + index * root.run
                width: root.corner
                height: Math.min(root.run, root.edge_height - index * root.run)
            }
        }
        Repeater {
            model: root.runs
            delegate: ShadowPiece {
                required property int index
                piece_id: root.piece_id("right")
                x: root.corner + root.edge_width
                y: root.corner + index * root.run
                width: root.corner
                height: Math.min(root.run, root.edge_height - index * root.run)
            }
        }
        // qmllint enable unqualified
        ShadowPiece {
            piece_id: root.piece_id("bottom-left")
            y: root.corner + root.edge_height
            width: root.corner
            height: root.corner
        }
        ShadowPiece {
            piece_id: root.piece_id("bottom")
            x: root.corner
            y: root.corner + root.edge_height
            width: root.edge_width
            height: root.corner
        }
        ShadowPiece {
            piece_id: root.piece_id("bottom-right")
            x: root.corner + root.edge_width
            y: root.corner + root.edge_height
            width: root.corner
            height: root.corner
        }
    }

    BorderImage {
        objectName: "shadow_image"
        visible: !root.in_pieces
        x: root.offset_x - root.reach
        y: root.offset_y - root.reach
        width: root.outer_width
        height: root.outer_height
        source: !root.in_pieces && root.name !== "" ? "image://lumaro/shadows/" + root.name + ".png" : ""
        border.left: root.corner
        border.right: root.corner
        border.top: root.corner
        border.bottom: root.corner
        smooth: true
    }
}
