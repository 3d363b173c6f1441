import QtQuick
import Lumaro
import Lumaro.Core

// The events tab's body: a placeholder until the events screens are built.
Item {
    objectName: "EventsTab"
}
