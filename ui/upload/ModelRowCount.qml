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
    // This Qt's linter takes Qt.callLater for a property that may not be callable.
    function recount_later() {
        Qt.callLater(counter.recount) // qmllint disable type
    }

    onModelChanged: recount()
    Component.onCompleted: recount()

    readonly property Connections watcher: Connections {
        target: counter.model && typeof counter.model.rowCount === "function" ? counter.model : null
        ignoreUnknownSignals: true
        // Counted after the model's signal has been delivered: a view created because of the new
        // count (the queue list behind its Loader) must not also receive the insertion it already
        // shows, or its rows would appear twice.
        function onRowsInserted() { counter.recount_later() }
        function onRowsRemoved() { counter.recount_later() }
        function onModelReset() { counter.recount_later() }
        function onLayoutChanged() { counter.recount_later() }
    }
}
