import QtQuick 2.15
import QtQuick.Controls 2.15

// The environment selector of an edition that offers several (context property envModel):
// choosing one takes the window to it.
ComboBox {
    width: 100
    height: 32
    font.pixelSize: 14
    model: envModel
    textRole: "text"
    valueRole: "value"
    onActivated: mainView.naviTo(currentValue)
}
