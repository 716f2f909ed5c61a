#pragma once

// The terminal panes' C++ types as QML sees them (they live in the GUI-free core), and the
// tables the terminal views read.

#include "core/termpane/input_rules.h"
#include "core/termpane/pane_registry.h"
#include "core/termpane/pane_sizing.h"
#include "core/termpane/pane_transfers.h"
#include "core/termpane/pane_wheel.h"
#include "core/termpane/terminal_pane_controller.h"
#include "core/termpane/terminal_search.h"
#include "ui/logic/key_rules.h"
#include "ui/panes/touch_selection.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqml.h>

namespace quenmar::ui {

struct TerminalPaneControllerForeign
{
    Q_GADGET
    QML_FOREIGN(quenmar::termpane::TerminalPaneController)
    QML_NAMED_ELEMENT(TerminalPaneController)
    QML_UNCREATABLE("Made by the PaneRegistry.")
};

struct PaneSizingForeign
{
    Q_GADGET
    QML_FOREIGN(quenmar::termpane::PaneSizing)
    QML_NAMED_ELEMENT(PaneSizing)
    QML_UNCREATABLE("Belongs to its pane.")
};

struct PaneTransfersForeign
{
    Q_GADGET
    QML_FOREIGN(quenmar::termpane::PaneTransfers)
    QML_NAMED_ELEMENT(PaneTransfers)
    QML_UNCREATABLE("Belongs to its pane.")
};

struct TerminalSearchForeign
{
    Q_GADGET
    QML_FOREIGN(quenmar::termpane::TerminalSearch)
    QML_NAMED_ELEMENT(TerminalSearch)
    QML_UNCREATABLE("Made by its pane on first use.")
};

struct CtrlLatchForeign
{
    Q_GADGET
    QML_FOREIGN(quenmar::termpane::CtrlLatch)
    QML_NAMED_ELEMENT(CtrlLatch)
    QML_UNCREATABLE("Belongs to its pane.")
};

struct PaneWheelForeign
{
    Q_GADGET
    QML_FOREIGN(quenmar::termpane::PaneWheel)
    QML_NAMED_ELEMENT(PaneWheel)
    QML_UNCREATABLE("Belongs to its pane.")
};

struct TouchSelectionForeign
{
    Q_GADGET
    QML_FOREIGN(quenmar::ui::TouchSelection)
    QML_NAMED_ELEMENT(TouchSelection)
    QML_UNCREATABLE("Belongs to its TerminalSelectionLayer.")
};

struct PaneRegistryForeign
{
    Q_GADGET
    QML_FOREIGN(quenmar::termpane::PaneRegistry)
    QML_NAMED_ELEMENT(PaneRegistry)
    QML_UNCREATABLE("Made by the application.")
};

// One cap of the special keys bar: the key's id (what the pane's cap calls take), its label
// (empty for a cap drawn as an icon), what it says to assistive technology, whether holding it
// repeats, and whether it is drawn strong.
class SpecialCap
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString semantics MEMBER semantics CONSTANT)
    Q_PROPERTY(bool repeats MEMBER repeats CONSTANT)
    Q_PROPERTY(bool strong MEMBER strong CONSTANT)

public:
    QString id;
    QString label;
    QString semantics;
    bool repeats = false;
    bool strong = false;

    friend bool operator==(const SpecialCap &, const SpecialCap &) = default;
};

// The special keys of the terminal screen's bar, and the font size a terminal draws at.
class PaneTables : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<quenmar::ui::SpecialCap> firstRow READ firstRow CONSTANT)
    Q_PROPERTY(QList<quenmar::ui::SpecialCap> secondRow READ secondRow CONSTANT)
public:
    using QObject::QObject;
    // The caps of each row, left to right, in the order of specialKeys().
    static QList<SpecialCap> firstRow() { return row(0); }
    static QList<SpecialCap> secondRow() { return row(1); }

    // The size a terminal draws at for a stored size: 10..22, 13 for what is not a number.
    Q_INVOKABLE static double fontSize(double stored) { return termpane::TerminalPaneController::fontSizeFor(stored); }

private:
    static QList<SpecialCap> row(int row);
};

} // namespace quenmar::ui
