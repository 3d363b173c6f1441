import QtQuick
import Lumaro
import Lumaro.Core

// The next page of photos, below the last row of tiles; inert while a page is loading.
PillButton {
    objectName: "LoadMoreButton"
    text: Strings.ph_more
    active: !EventsGlobal.photos_loading
    onClicked: EventsGlobal.more_photos()
}
