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

QVariantList linesList(const QList<VitalsLine> &lines)
{
    QVariantList out;
    for (const VitalsLine &l : lines) {
        out.append(QVariantMap{{QStringLiteral("label"), l.label},
                               {QStringLiteral("value"), l.value},
                               {QStringLiteral("third"), l.third}});
    }
    return out;
}

} // namespace

VitalsStripModel::VitalsStripModel(Machine machine, Clock &clock, Copy copy, QObject *parent)
    : ViewModel(parent), m_machine(std::move(machine)), m_clock(clock), m_copy(std::move(copy))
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
    Q_EMIT changed();
}

QVariantList VitalsStripModel::factsList() const
{
    QVariantList out;
    for (const VitalsFact &f : m_facts) {
        QVariantList parts;
        for (const VitalsPart &p : f.parts) {
            parts.append(QVariantMap{{QStringLiteral("text"), p.text},
                                     {QStringLiteral("tone"), toneName(p.tone)},
                                     {QStringLiteral("value"), p.value}});
        }
        out.append(QVariantMap{{QStringLiteral("key"), f.key},
                               {QStringLiteral("kind"), kindName(f.kind)},
                               {QStringLiteral("agent"), f.agent},
                               {QStringLiteral("parts"), parts}});
    }
    return out;
}

QVariantMap VitalsStripModel::limitsSheet(const QString &agent) const
{
    const auto it = m_vitals.limits().constFind(agent);
    if (it == m_vitals.limits().constEnd())
        return {};
    return {{QStringLiteral("title"), limitsTitle(*it)},
            {QStringLiteral("lines"), linesList(limitsLines(*it, m_now))},
            {QStringLiteral("note"), limitsNote(*it, m_now)}};
}

QVariantMap VitalsStripModel::sysSheet() const
{
    if (!m_vitals.stats())
        return {};
    return {{QStringLiteral("title"), QStringLiteral("Machine load")},
            {QStringLiteral("lines"), linesList(sysLines(*m_vitals.stats()))}};
}

QVariantMap VitalsStripModel::updateSheet() const
{
    return {
        {QStringLiteral("title"), QStringLiteral("Update quenmard")},
        {QStringLiteral("sentence"), updateSentence(m_machine.build.value_or(QString()), m_latest.value_or(QString()))},
        {QStringLiteral("command"), QString::fromLatin1(kUpdateCommand)}};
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
