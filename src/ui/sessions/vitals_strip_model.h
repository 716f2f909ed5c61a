#pragma once

// The vitals strip of one machine: its latest reading and the machine list's newest daemon
// build, set from outside (the application's factory follows vitalsProvider and
// machinesProvider), turned into facts with the time read once per change. It keeps no timer:
// ages and reset times move only when a new reading or list arrives. The sheets' texts are read
// from the same reading and time. UI thread only.

#include "core/api/records.h"
#include "core/async/clock.h"
#include "core/session/machine_vitals.h"
#include "ui/logic/vitals_text.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quenmar::ui {

// One part of a fact: its text, the name of the token colour it is drawn in, and whether it is
// a value (bold) rather than a label.
class VitalsFactPart
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QString tone MEMBER tone CONSTANT)
    Q_PROPERTY(bool value MEMBER value CONSTANT)

public:
    QString text;
    QString tone;
    bool value = false;

    friend bool operator==(const VitalsFactPart &, const VitalsFactPart &) = default;
};

// One line of a vitals sheet: label, value and an optional third column (empty for none).
class VitalsSheetLine
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString value MEMBER value CONSTANT)
    Q_PROPERTY(QString third MEMBER third CONSTANT)

public:
    QString label;
    QString value;
    QString third;

    friend bool operator==(const VitalsSheetLine &, const VitalsSheetLine &) = default;
};

// The sheet of a fact: the update sheet (its sentence and the command to run), or a sheet of
// lines with an optional note (an agent's limits, the load). A default one is no sheet.
class VitalsSheet
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(bool update MEMBER update CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QList<quenmar::ui::VitalsSheetLine> lines MEMBER lines CONSTANT)
    Q_PROPERTY(QString note MEMBER note CONSTANT)
    Q_PROPERTY(QString sentence MEMBER sentence CONSTANT)
    Q_PROPERTY(QString command MEMBER command CONSTANT)

public:
    bool update = false;
    QString title;
    QList<VitalsSheetLine> lines;
    QString note;
    QString sentence;
    QString command;

    friend bool operator==(const VitalsSheet &, const VitalsSheet &) = default;
};

class VitalsStripModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ for a machine.")
    // One row per fact, in order, keyed by the fact's key ("vitals-update", "vitals-<agent>",
    // "vitals-sys"): kind ("update", "limits", "sys") and parts (VitalsFactPart values).
    Q_PROPERTY(quenmar::ui::KeyedListModel *facts READ factRows CONSTANT)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)

public:
    // Puts a text on the clipboard.
    using Copy = std::function<void(const QString &text)>;

    VitalsStripModel(Machine machine, Clock &clock, Copy copy = systemCopy, QObject *parent = nullptr);

    void setReading(MachineVitals vitals);
    void setLatestBuild(std::optional<QString> latest);

    bool shown() const { return !m_facts.isEmpty(); }
    const QList<VitalsFact> &facts() const { return m_facts; }
    KeyedListModel *factRows() const { return m_rows; }

    // The sheet a tap on the fact of `key` opens; no sheet for a key the strip does not show.
    Q_INVOKABLE quenmar::ui::VitalsSheet sheet(const QString &key) const;
    // The sheets of an agent's limits and of the load (no sheet without a reading of them), and
    // the update sheet.
    VitalsSheet limitsSheet(const QString &agent) const;
    VitalsSheet sysSheet() const;
    VitalsSheet updateSheet() const;
    // Puts the update command on the clipboard.
    Q_INVOKABLE void copyCommand() const;

    static void systemCopy(const QString &text);

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    Machine m_machine;
    Clock &m_clock;
    Copy m_copy;
    MachineVitals m_vitals;
    std::optional<QString> m_latest;
    int64_t m_now = 0;
    QList<VitalsFact> m_facts;
    KeyedListModel *m_rows;
};

} // namespace quenmar::ui
