import QtQuick
import Quenmar.Kit
import Quenmar.Chat
import Quenmar.Console
import Quenmar.Files
import Quenmar.ViewModel

// Every kind of place that shows text from elsewhere (a command or a question an agent asks,
// session, machine and file names, paths, error texts, chat lines), each given the same text.
Item {
    id: page
    required property string outside
    required property AskBlockModel command
    required property AskBlockModel question
    // A trail of one crumb that shows the text.
    required property KeyedListModel crumbs
    width: 900
    height: 2200

    Rectangle { anchors.fill: parent; color: Qz.tokens.bg }
    Column {
        width: 560
        spacing: 6
        QzText { objectName: "text"; width: parent.width; text: page.outside }
        QzMonoPanel { objectName: "mono"; text: page.outside }
        QzMonoPanel { objectName: "mono-selectable"; text: page.outside; selectable: true }
        QzSentence { objectName: "sentence"; width: parent.width; text: page.outside; sub: page.outside }
        QzErrorStrip { objectName: "error-strip"; width: parent.width; message: page.outside }
        QzStateLine { objectName: "state-line"; width: parent.width; text: page.outside }
        QzEmptyState { objectName: "empty-state"; width: parent.width; title: page.outside; sub: page.outside }
        QzButton { objectName: "button"; label: page.outside }
        QzThemedButton { objectName: "themed-button"; label: page.outside }
        QzMenuItem { objectName: "menu-item"; width: parent.width; label: page.outside }
        QzMenuHead { objectName: "menu-head"; width: parent.width; title: page.outside }
        QzListHead { objectName: "list-head"; width: parent.width; title: page.outside }
        QzHeader { objectName: "header"; width: parent.width; title: page.outside }
        QzSectionHeader { objectName: "section-header"; width: parent.width; label: page.outside }
        QzLinkRow { objectName: "link-row"; width: parent.width; label: page.outside }
        QzSheetAction { objectName: "sheet-action"; width: parent.width; label: page.outside }
        QzConfirmBody { objectName: "confirm"; width: parent.width; message: page.outside }
        QzTabs { objectName: "tabs"; width: parent.width; tabs: [page.outside] }
        Item {
            objectName: "tooltip"
            width: 200; height: 20
            QzTooltip { text: page.outside; hovered: true }
        }
        AskBlock { objectName: "ask-command"; width: parent.width; block: page.command; showWho: true; machineLabel: page.outside }
        AskBlock { objectName: "ask-question"; width: parent.width; block: page.question }
        SessionLabel { objectName: "session-name"; width: 300; displayName: page.outside }
        EntryRow { objectName: "file-name"; width: parent.width; name: page.outside; dir: false; icon: "file"; detail: page.outside }
        Crumbs { objectName: "path"; width: parent.width; height: 36; crumbs: page.crumbs }
    }
}
