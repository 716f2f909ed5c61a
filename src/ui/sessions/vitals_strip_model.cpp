#include "ui/sessions/vitals_strip_model.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quenmar::ui {

namespace {

QString toneName(VitalsTone tone)
{
    switch (tone) {
    case VitalsTone::fg:
        return QStringLiteral("fg");
    case VitalsTone::fgSoft:
        return QStringLiteral("fgSoft");
    case VitalsTone::fgFaint:
        return QStringLiteral("fgFaint");
    case VitalsTone::dangerText:
        return QStringLiteral("dangerText");
    case VitalsTone::warn:
        return QStringLiteral("warn");
    }
    return QStringLiteral("fg");
}

QString kindName(VitalsFactKind kind)
{
    switch (kind) {
    case VitalsFactKind::update:
        return QStringLiteral("update");
    case VitalsFactKind::limits:
        return QStringLiteral("limits");
    case VitalsFactKind::sys:
        return QStringLiteral("sys");
    }
    return QString();
}

QList<VitalsSheetLine> sheetLines(const QList<VitalsLine> &lines)
{
    QList<VitalsSheetLine> out;
    out.reserve(lines.size());
    for (const VitalsLine &l : lines)
        out.append({l.label, l.value, l.third});
    return out;
}

QList<VitalsFactPart> factParts(const QList<VitalsPart> &parts)
{
    QList<VitalsFactPart> out;
    out.reserve(parts.size());
    for (const VitalsPart &p : parts)
        out.append({p.text, toneName(p.tone), p.value});
    return out;
}

} // namespace

VitalsStripModel::VitalsStripModel(Machine machine, Clock &clock, Copy copy, QObject *parent)
    : ViewModel(parent), m_machine(std::move(machine)), m_clock(clock), m_copy(std::move(copy)),
      m_rows(new KeyedListModel({QByteArrayLiteral("kind"), QByteArrayLiteral("parts")}, this))
{
    rebuild();
}

void VitalsStripModel::setReading(MachineVitals vitals)
{
    m_vitals = std::move(vitals);
    rebuild();
}

void VitalsStripModel::setLatestBuild(std::optional<QString> latest)
{
    m_latest = std::move(latest);
    rebuild();
}

void VitalsStripModel::rebuild()
{
    m_now = m_clock.nowMs();
    m_facts = vitalsFacts(m_vitals, m_machine.build, m_latest, m_now);
    QList<KeyedListModel::Row> rows;
    rows.reserve(m_facts.size());
    for (const VitalsFact &f : std::as_const(m_facts))
        rows.append({f.key, {kindName(f.kind), QVariant::fromValue(factParts(f.parts))}});
    m_rows->setRows(std::move(rows));
    Q_EMIT changed();
}

VitalsSheet VitalsStripModel::sheet(const QString &key) const
{
    for (const VitalsFact &f : m_facts) {
        if (f.key != key)
            continue;
        switch (f.kind) {
        case VitalsFactKind::update:
            return updateSheet();
        case VitalsFactKind::limits:
            return limitsSheet(f.agent);
        case VitalsFactKind::sys:
            return sysSheet();
        }
    }
    return {};
}

VitalsSheet VitalsStripModel::limitsSheet(const QString &agent) const
{
    const auto it = m_vitals.limits().constFind(agent);
    if (it == m_vitals.limits().constEnd())
        return {};
    VitalsSheet sheet;
    sheet.title = limitsTitle(*it);
    sheet.lines = sheetLines(limitsLines(*it, m_now));
    sheet.note = limitsNote(*it, m_now);
    return sheet;
}

VitalsSheet VitalsStripModel::sysSheet() const
{
    if (!m_vitals.stats())
        return {};
    VitalsSheet sheet;
    sheet.title = QStringLiteral("Machine load");
    sheet.lines = sheetLines(sysLines(*m_vitals.stats()));
    return sheet;
}

VitalsSheet VitalsStripModel::updateSheet() const
{
    VitalsSheet sheet;
    sheet.update = true;
    sheet.title = QStringLiteral("Update quenmard");
    sheet.sentence = updateSentence(m_machine.build.value_or(QString()), m_latest.value_or(QString()));
    sheet.command = QString::fromLatin1(kUpdateCommand);
    return sheet;
}

void VitalsStripModel::copyCommand() const
{
    if (m_copy)
        m_copy(QString::fromLatin1(kUpdateCommand));
}

void VitalsStripModel::systemCopy(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace quenmar::ui
