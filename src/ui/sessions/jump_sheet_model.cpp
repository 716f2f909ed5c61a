#include "ui/sessions/jump_sheet_model.h"


namespace quenmar::ui {

JumpSheetModel::JumpSheetModel(QList<JumpTarget> extra, OnOpen onOpen, GoRoute goRoute, QObject *parent)
    : ViewModel(parent), m_extra(std::move(extra)), m_onOpen(std::move(onOpen)), m_goRoute(std::move(goRoute)),
      m_search(m_extra)
{
    relist();
}

void JumpSheetModel::setFleet(const FleetState &fleet)
{
    m_search = JumpSearch(jumpTargets(fleet) + m_extra);
    relist();
}

void JumpSheetModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    m_cursor.reset();
    Q_EMIT queryChanged();
    relist();
}

void JumpSheetModel::relist()
{
    m_shown = m_search.filter(m_query, kJumpShown);
    Q_EMIT rowsChanged();
}

QVariantList JumpSheetModel::rowsList() const
{
    QVariantList out;
    for (const JumpTarget &t : m_shown) {
        QString kind;
        if (t.view)
            kind = QStringLiteral("session");
        else if (t.action)
            kind = QStringLiteral("command");
        else if (t.machineId)
            kind = QStringLiteral("machine");
        out.append(QVariantMap{{QStringLiteral("title"), t.title},
                               {QStringLiteral("subtitle"), t.subtitle},
                               {QStringLiteral("kind"), kind},
                               {QStringLiteral("status"), t.view ? int(t.view->status()) : 0},
                               {QStringLiteral("shell"), t.view && t.view->unmonitored()}});
    }
    return out;
}

void JumpSheetModel::down()
{
    m_cursor.down(int(m_shown.size()));
    Q_EMIT rowsChanged();
}

void JumpSheetModel::up()
{
    m_cursor.up(int(m_shown.size()));
    Q_EMIT rowsChanged();
}

void JumpSheetModel::submit()
{
    if (!m_shown.isEmpty())
        openAt(selected());
}

void JumpSheetModel::openAt(int index)
{
    if (index < 0 || index >= m_shown.size())
        return;
    // Everything the choice needs is copied before the sheet closes: closing may end this model.
    const JumpTarget target = m_shown[index];
    const OnOpen onOpen = m_onOpen;
    const GoRoute goRoute = m_goRoute;
    Q_EMIT closeRequested();
    if (target.action) {
        target.action();
    } else if (onOpen && target.machineId) {
        onOpen(*target.machineId, target.view ? std::optional<QString>(target.view->id()) : std::nullopt);
    } else if (goRoute) {
        goRoute(target.route);
    }
}

} // namespace quenmar::ui
