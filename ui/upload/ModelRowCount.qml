import QtQuick

// The row count of a list model, kept current as rows come and go: a C++ item model has no count
// property that a binding could follow.
QtObject {
    id: counter

    property var model: null
    property int count: 0

    function recount() {
        count = (model && typeof model.rowCount === "function") ? model.rowCount() : 0
    }

    onModelChanged: recount()
    Component.onCompleted: recount()

    readonly property Connections watcher: Connections {
        target: counter.model && typeof counter.model.rowCount === "function" ? counter.model : null
        ignoreUnknownSignals: true
        function onRowsInserted() { counter.recount() }
        function onRowsRemoved() { counter.recount() }
        function onModelReset() { counter.recount() }
        function onLayoutChanged() { counter.recount() }
    }
}
