import QtQuick
import Quenmar.Kit

// The kit's unlock body, loaded from this module so the workspace sheets open it by name.
WorkspacesUnlockSheet {
    property var sheet
}
