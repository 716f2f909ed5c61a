#include "ui/sessions/jump_sheet_model.h"

namespace quenmar::ui {

namespace {

QString kindOf(const JumpTarget &t)
{
    if (t.view)
        return QStringLiteral("session");
    if (t.action)
        return QStringLiteral("command");
    if (t.machineId)
        return QStringLiteral("machine");
    return QString();
}

// What a target opens: its session, its machine, or its title (a command) and route.
QString keyOf(const JumpTarget &t, const QString &kind)
{
    if (t.view)
        return kind + QLatin1Char(':') + t.machineId.value_or(QString()) + QLatin1Char('/') + t.view->id();
    if (t.machineId && !t.action)
        return kind + QLatin1Char(':') + *t.machineId;
    return kind + QLatin1Char(':') + t.title + QLatin1Char('|') + t.route;
}

} // namespace

JumpSheetModel::JumpSheetModel(QList<JumpTarget> extra, OnOpen onOpen, GoRoute goRoute, QObject *parent)
    : ViewModel(parent), m_extra(std::move(extra)), m_onOpen(std::move(onOpen)), m_goRoute(std::move(goRoute)),
      m_search(m_extra),
      m_rows(new KeyedListModel({QByteArrayLiteral("title"), QByteArrayLiteral("subtitle"), QByteArrayLiteral("kind"),
                                 QByteArrayLiteral("status"), QByteArrayLiteral("shell")},
                                this))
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
    QList<KeyedListModel::Row> rows;
    rows.reserve(m_shown.size());
    for (const JumpTarget &t : std::as_const(m_shown)) {
        const QString kind = kindOf(t);
        rows.append({keyOf(t, kind),
                     {t.title, t.subtitle, kind, t.view ? int(t.view->status()) : 0, t.view && t.view->unmonitored()}});
    }
    m_rows->setRows(std::move(rows));
    Q_EMIT rowsChanged();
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
