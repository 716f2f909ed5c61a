#include "ui/chat/chat_controls.h"

namespace quenmar::ui {

QList<int> launchShares(const QList<AgentLaunch> &launches)
{
    QList<int> out;
    for (const AgentLaunch &l : launches)
        out << int(5 * l.label.toStdU32String().size() + 18);
    return out;
}

QVariantList launchCaps(const QList<AgentLaunch> &launches)
{
    QVariantList out;
    out.reserve(launches.size());
    const QList<int> shares = launchShares(launches);
    for (int i = 0; i < launches.size(); ++i) {
        const AgentLaunch &l = launches.at(i);
        out.append(QVariant::fromValue(LaunchCap{l.id, l.label, l.command, shares.at(i)}));
    }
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

int LaunchBarModel::totalShare() const
{
    int total = 0;
    for (const int share : launchShares(m_launches))
        total += share;
    return total;
}

void LaunchBarModel::launch(int index)
{
    if (index >= 0 && index < m_launches.size())
        Q_EMIT launched(m_launches.at(index).command);
}

} // namespace quenmar::ui
