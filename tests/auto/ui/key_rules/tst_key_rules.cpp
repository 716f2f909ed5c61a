#include "common/test_main.h"
#include "ui/logic/console_menus.h"
#include "ui/logic/key_rules.h"

#include <QTest>

using namespace quenmar::termpane;

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class TestKeyRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void claims_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<bool>("claimed");
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        const Qt::KeyboardModifiers alt = Qt::AltModifier;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;

        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << true;
        QTest::newRow("Backtab") << int(Qt::Key_Backtab) << shift << true;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << none << true;
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << true;
        QTest::newRow("Ctrl+I") << int(Qt::Key_I) << ctrl << true;
        QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << ctrl << true;
        QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << ctrl << true;
        QTest::newRow("Alt+B") << int(Qt::Key_B) << alt << true;
        QTest::newRow("Alt+0") << int(Qt::Key_0) << alt << true;
        QTest::newRow("Alt+Shift+B") << int(Qt::Key_B) << (alt | shift) << true;
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << ctrl << true;

        QTest::newRow("plain letter") << int(Qt::Key_A) << none << false;
        QTest::newRow("Shift letter") << int(Qt::Key_A) << shift << false;
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << false;
        QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << ctrl << false;
        QTest::newRow("Ctrl+Shift+T") << int(Qt::Key_T) << (ctrl | shift) << false;
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << (ctrl | shift) << false;
        QTest::newRow("Ctrl+Alt+X") << int(Qt::Key_X) << (ctrl | alt) << false;
        QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << ctrl << false;
        QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << ctrl << false;
        QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << ctrl << false;
        QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << ctrl << false;
        QTest::newRow("Ctrl+,") << int(Qt::Key_Comma) << ctrl << false;
        QTest::newRow("Alt+1") << int(Qt::Key_1) << alt << false;
        QTest::newRow("Alt+9") << int(Qt::Key_9) << alt << false;
        // Pane operations stay with the application even where the chord rule would claim.
        QTest::newRow("Ctrl+Shift+C copies") << int(Qt::Key_C) << (ctrl | shift) << false;
        // No second key for a command: these reach the program.
        QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << ctrl << true;
        QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << ctrl << true;
        QTest::newRow("Keypad does not matter") << int(Qt::Key_C) << (ctrl | Qt::KeypadModifier) << true;
    }
    void claims()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(bool, claimed);
        QCOMPARE(terminalClaimsKey(key, mods), claimed);
    }

    void operations_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<QString>("op"); // empty: none
        const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        QTest::newRow("copy") << int(Qt::Key_C) << ctrlShift << "copy";
        QTest::newRow("no copy on Ctrl+Insert")
            << int(Qt::Key_Insert) << Qt::KeyboardModifiers(Qt::ControlModifier) << "";
        QTest::newRow("paste") << int(Qt::Key_V) << ctrlShift << "paste";
        QTest::newRow("no paste on Shift+Insert")
            << int(Qt::Key_Insert) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "";
        QTest::newRow("find") << int(Qt::Key_F) << ctrlShift << "find";
        QTest::newRow("paste image") << int(Qt::Key_V) << ctrlAlt << "pasteImage";
        QTest::newRow("attach files") << int(Qt::Key_A) << ctrlAlt << "attachFiles";
        QTest::newRow("Ctrl+V alone is the program's")
            << int(Qt::Key_V) << Qt::KeyboardModifiers(Qt::ControlModifier) << "";
        QTest::newRow("Insert alone") << int(Qt::Key_Insert) << Qt::KeyboardModifiers() << "";
    }
    void operations()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(QString, op);
        const auto found = paneOperationFor(key, mods);
        QString id;
        for (const auto &def : paneOperations()) {
            if (found && def.op == *found)
                id = def.id;
        }
        QCOMPARE(id, op);
    }

    // Every sequence is bound once: no two operations share a key.
    void sequencesAreUnique()
    {
        QSet<QString> seen;
        for (const auto &def : paneOperations()) {
            QVERIFY(!def.keys.isEmpty());
            for (const auto &k : def.keys) {
                QVERIFY2(!seen.contains(k.text), qPrintable(k.text));
                seen.insert(k.text);
                QCOMPARE(paneOperationFor(k.key, k.modifiers), def.op);
            }
        }
    }

    // The pane operations are the console menus' editing items: the same labels and every one
    // of their sequences, so the host's one binding of a sequence is the pane's.
    void operationsAreTheMenusItems_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("label");
        QTest::newRow("copy") << "copy" << int(quenmar::DeskCommand::copy) << "Copy";
        QTest::newRow("paste") << "paste" << int(quenmar::DeskCommand::paste) << "Paste";
        QTest::newRow("find") << "find" << int(quenmar::DeskCommand::find) << QString::fromUtf8("Find\u2026");
        QTest::newRow("paste image") << "pasteImage" << int(quenmar::DeskCommand::pasteImage)
                                     << "Paste Image from Clipboard";
        QTest::newRow("attach files") << "attachFiles" << int(quenmar::DeskCommand::attachFiles)
                                      << QString::fromUtf8("Attach Files\u2026");
    }
    void operationsAreTheMenusItems()
    {
        QFETCH(QString, id);
        QFETCH(int, command);
        QFETCH(QString, label);
        const quenmar::ConsoleMenuItem *item = quenmar::consoleMenuItem(quenmar::DeskCommand(command));
        QVERIFY(item);
        const PaneOpDef *def = nullptr;
        for (const auto &d : paneOperations()) {
            if (d.id == id)
                def = &d;
        }
        QVERIFY(def);
        QCOMPARE(def->label, label);
        QStringList texts;
        for (const auto &k : def->keys)
            texts << k.text;
        QCOMPARE(texts, item->linux);
        QCOMPARE(paneOperations().size(), 5);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestKeyRules)
#include "tst_key_rules.moc"
