import QtQuick 2.15

// Stand-in of the dialog a body page binds (InstallPathDialog) for the page test.
QtObject {
    property string dirpath: "/games/Lumivale"
    property string diskNeedSpace: "25.30G"
    property string diskAvailableSpace: "120.00G"
    function selectedPath() {}
}
