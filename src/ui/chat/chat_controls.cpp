#include "ui/chat/chat_controls.h"

#include <QVariantMap>

namespace quenmar::ui {

QList<int> launchShares(const QList<AgentLaunch> &launches)
{
    QList<int> out;
    for (const AgentLaunch &l : launches)
        out << int(5 * l.label.toStdU32String().size() + 18);
    return out;
}

void ComposeBarModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    const bool had = canSend();
    m_hasText = !text.trimmed().isEmpty();
    if (had != canSend())
        Q_EMIT canSendChanged();
}

void ComposeBarModel::setAllowEmpty(bool allow)
{
    if (allow == m_allowEmpty)
        return;
    const bool had = canSend();
    m_allowEmpty = allow;
    if (had != canSend())
        Q_EMIT canSendChanged();
}

int ComposeBarModel::keyAction(int key, int modifiers)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return Ignore;
    return (modifiers & Qt::ShiftModifier) ? NewLine : Submit;
}

bool ComposeBarModel::submit()
{
    if (!canSend())
        return false;
    const QString text = m_text;
    setText(QString());
    Q_EMIT sent(text);
    return true;
}

void LaunchBarModel::setLaunches(const QList<AgentLaunch> &launches)
{
    if (launches == m_launches)
        return;
    m_launches = launches;
    Q_EMIT capsChanged();
}

QVariantList LaunchBarModel::caps() const
{
    QVariantList out;
    const QList<int> shares = launchShares(m_launches);
    for (int i = 0; i < m_launches.size(); ++i) {
        const AgentLaunch &l = m_launches.at(i);
        out << QVariantMap{{QStringLiteral("id"), l.id},
                           {QStringLiteral("label"), l.label},
                           {QStringLiteral("command"), l.command},
                           {QStringLiteral("share"), shares.at(i)}};
    }
    return out;
}

void LaunchBarModel::launch(int index)
{
    if (index >= 0 && index < m_launches.size())
        Q_EMIT launched(m_launches.at(index).command);
}

} // namespace quenmar::ui
