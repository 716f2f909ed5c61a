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
#include "ui/view_model/view_model.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quenmar::ui {

class VitalsStripModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ for a machine.")
    Q_PROPERTY(QVariantList facts READ factsList NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)

public:
    // Puts a text on the clipboard.
    using Copy = std::function<void(const QString &text)>;

    VitalsStripModel(Machine machine, Clock &clock, Copy copy = systemCopy, QObject *parent = nullptr);

    void setReading(MachineVitals vitals);
    void setLatestBuild(std::optional<QString> latest);

    bool shown() const { return !m_facts.isEmpty(); }
    const QList<VitalsFact> &facts() const { return m_facts; }
    // {key, kind ("update", "limits", "sys"), agent, parts: [{text, tone, value}]}; a tone is the
    // name of a token colour.
    QVariantList factsList() const;

    // The sheets: {title, lines: [{label, value, third}], note} for an agent's limits and the
    // load; {title, sentence, command} for the update.
    Q_INVOKABLE QVariantMap limitsSheet(const QString &agent) const;
    Q_INVOKABLE QVariantMap sysSheet() const;
    Q_INVOKABLE QVariantMap updateSheet() const;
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
};

} // namespace quenmar::ui
