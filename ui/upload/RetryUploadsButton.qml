import QtQuick
import Lumaro
import Lumaro.Core

// The pill button that puts every failed upload back into the queue; present only while some failed.
PillButton {
    objectName: "RetryUploadsButton"
    text: Strings.retry
}
