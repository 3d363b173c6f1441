import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The organisation of a new event: a choice over EventsGlobal.org_names. A choice first writes the
// index, then asks for the organisation's details, also when the same one is chosen again.
Dropdown {
    objectName: "OrgPickerRow"
    model: EventsGlobal.org_names
    currentIndex: EventsGlobal.form_org_index
    enabled: !EventsGlobal.busy
    implicitHeight: 32
    Layout.minimumWidth: 80
    Layout.minimumHeight: 32
    onActivated: index => EventsGlobal.form_org_index = index
    onSelected: EventsGlobal.org_changed()
}
