#include "core/session/session_model.h"

#include "core/text/text_rules.h"
#include "core/wire/lenient_json.h"

#include <QHashFunctions>

#include <map>

namespace quenmar {

using wire::Json;

QString PtySize::toString() const
{
    return QStringLiteral("PtySize(%1x%2%3)").arg(cols).arg(rows).arg(mine ? QStringLiteral(", mine") : QString());
}

size_t qHash(const PtySize &size, size_t seed)
{
    return qHashMulti(seed, size.cols, size.rows, size.mine);
}

PortInfo PortInfo::fromJson(const Json &obj)
{
    PortInfo p;
    p.port = wire::requireIntFromNumber(obj, "port");
    p.proc = wire::optionalString(obj, "proc").value_or(QString());
    return p;
}

QString toString(SessionStatus status)
{
    switch (status) {
    case SessionStatus::running:
        return QStringLiteral("SessionStatus.running");
    case SessionStatus::waiting:
        return QStringLiteral("SessionStatus.waiting");
    case SessionStatus::done:
        return QStringLiteral("SessionStatus.done");
    case SessionStatus::crashed:
        return QStringLiteral("SessionStatus.crashed");
    }
    return {};
}

QString toString(AskKind kind)
{
    switch (kind) {
    case AskKind::permission:
        return QStringLiteral("AskKind.permission");
    case AskKind::input:
        return QStringLiteral("AskKind.input");
    case AskKind::done:
        return QStringLiteral("AskKind.done");
    }
    return {};
}

namespace {

// "hooks" when it is a non-empty string; anything else counts as none.
std::optional<QString> hooksOf(const Json &obj)
{
    const auto it = obj.find("hooks");
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    QString hooks = wire::asString(*it, "hooks");
    if (hooks.isEmpty())
        return std::nullopt;
    return hooks;
}

SessionStatus statusFrom(const QString &word)
{
    return word == QLatin1String("waiting") ? SessionStatus::waiting : SessionStatus::running;
}

bool isNonEmptyString(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() && !it->get_ref<const std::string &>().empty();
}

bool isMark(char16_t c)
{
    return (c >= 0x2500 && c <= 0x25FF) || (c >= 0x2700 && c <= 0x27BF) || (c >= 0x2800 && c <= 0x28FF)
        || (c >= 0x2B00 && c <= 0x2BFF) || c == 0x00B7 || c == 0x2022 || c == u'*';
}

} // namespace

std::optional<Ask> Ask::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    Ask ask;
    const auto kind = value.find("kind");
    if (kind == value.end() || !kind->is_string())
        return std::nullopt;
    const std::string &word = kind->get_ref<const std::string &>();
    if (word == "permission")
        ask.kind = AskKind::permission;
    else if (word == "input")
        ask.kind = AskKind::input;
    else if (word == "done")
        ask.kind = AskKind::done;
    else
        return std::nullopt;
    const auto text = value.find("text");
    if (text == value.end() || !text->is_string())
        return std::nullopt;
    ask.text = wire::asString(*text, "text");
    const auto at = value.find("at");
    if (at == value.end())
        return std::nullopt;
    const auto atValue = wire::truncatedInt(*at);
    if (!atValue)
        return std::nullopt;
    ask.at = *atValue;
    const auto tool = value.find("tool");
    if (tool != value.end() && !tool->is_null()) {
        if (!tool->is_string())
            return std::nullopt;
        QString t = wire::asString(*tool, "tool");
        if (!t.isEmpty())
            ask.tool = t;
    }
    return ask;
}

size_t qHash(const Ask &ask, size_t seed)
{
    return qHashMulti(seed, int(ask.kind), ask.text, ask.tool.value_or(QString()), ask.tool.has_value(),
                      qint64(ask.at));
}

size_t qHash(const SessionLast &last, size_t seed)
{
    return qHashMulti(seed, last.user, last.text, qint64(last.at), qint64(last.n));
}

SessionView::SessionView(QString id, QString cmd, QString name, int64_t seq, SessionStatus status,
                         std::optional<QString> hooks, std::optional<Ask> ask, std::optional<int64_t> exitCode,
                         std::optional<SessionLast> last)
    : m_id(std::move(id)), m_cmd(std::move(cmd)), m_name(std::move(name)), m_seq(seq), m_status(status),
      m_hooks(std::move(hooks)), m_ask(std::move(ask)), m_exitCode(exitCode), m_last(std::move(last))
{
    if (m_hooks && m_hooks->isEmpty())
        m_hooks.reset();
}

SessionViewPtr SessionView::copyWith(const Changes &c) const
{
    return std::make_shared<const SessionView>(m_id, m_cmd, c.name ? *c.name : m_name, m_seq,
                                               c.status ? *c.status : m_status, c.hooks ? c.hooks : m_hooks, m_ask,
                                               c.exitCode ? c.exitCode : m_exitCode, m_last);
}

SessionViewPtr SessionView::withAsk(std::optional<Ask> ask) const
{
    return std::make_shared<const SessionView>(m_id, m_cmd, m_name, m_seq, m_status, m_hooks, std::move(ask),
                                               m_exitCode, m_last);
}

SessionViewPtr SessionView::withLast(std::optional<SessionLast> last) const
{
    return std::make_shared<const SessionView>(m_id, m_cmd, m_name, m_seq, m_status, m_hooks, m_ask, m_exitCode,
                                               std::move(last));
}

QString SessionView::displayName() const
{
    if (!m_name.isEmpty())
        return plainTitle(m_name);
    if (!m_cmd.isEmpty())
        return m_cmd;
    return m_id;
}

bool SessionView::unmonitored() const
{
    return m_status == SessionStatus::running && m_hooks == QStringLiteral("none");
}

SessionViewPtr SessionMap::value(const QString &id) const
{
    const qsizetype i = indexOf(id);
    return i < 0 ? nullptr : m_views[i];
}

QList<QString> SessionMap::ids() const
{
    QList<QString> out;
    out.reserve(m_views.size());
    for (const auto &v : m_views)
        out.append(v->id());
    return out;
}

void SessionMap::put(SessionViewPtr view)
{
    const qsizetype i = indexOf(view->id());
    if (i >= 0) {
        m_views[i] = std::move(view);
        return;
    }
    m_index.insert(view->id(), m_views.size());
    m_views.append(std::move(view));
}

bool SessionMap::remove(const QString &id)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return false;
    m_views.removeAt(i);
    m_index.remove(id);
    for (qsizetype j = i; j < m_views.size(); ++j)
        m_index[m_views[j]->id()] = j;
    return true;
}

bool SessionMap::sameAs(const SessionMap &other) const
{
    return m_views == other.m_views;
}

QString plainTitle(const QString &title)
{
    const qsizetype n = title.size();
    qsizetype i = 0;
    bool anyMark = false;
    while (i < n && isMark(title[i].unicode())) {
        anyMark = true;
        ++i;
        if (i < n && (title[i].unicode() == 0xFE0E || title[i].unicode() == 0xFE0F))
            ++i;
    }
    if (!anyMark)
        return title;
    const qsizetype spaceStart = i;
    while (i < n && text::isPatternSpace(title[i].unicode()))
        ++i;
    // At least one white space, and something that is not white space after it.
    if (i == spaceStart || i == n)
        return title;
    return title.mid(i);
}

SessionMap reduceEvent(const SessionMap &map, const QString &sessionId, const Json &event)
{
    SessionMap out = map;
    if (!event.is_object())
        throw wire::JsonShapeError("event: not an object");
    const auto t = event.find("t");
    if (t == event.end() || !t->is_string())
        return out;
    const std::string &type = t->get_ref<const std::string &>();

    if (type == "started") {
        const QString cmd = wire::optionalString(event, "cmd").value_or(QString());
        const QString status = wire::optionalString(event, "status").value_or(QStringLiteral("running"));
        out.put(std::make_shared<const SessionView>(sessionId, cmd, QString(), 0, statusFrom(status), hooksOf(event)));
    } else if (type == "status") {
        const SessionStatus status = statusFrom(wire::requireString(event, "status"));
        const SessionViewPtr view = out.value(sessionId);
        if (!view)
            return out;
        SessionView::Changes changes;
        changes.status = status;
        changes.hooks = hooksOf(event);
        SessionViewPtr next = view->copyWith(changes);
        if (status == SessionStatus::running)
            next = next->withAsk(std::nullopt);
        out.put(std::move(next));
    } else if (type == "renamed") {
        const QString name = wire::optionalString(event, "name").value_or(QString());
        const SessionViewPtr view = out.value(sessionId);
        if (!view)
            return out;
        SessionView::Changes changes;
        changes.name = name;
        out.put(view->copyWith(changes));
    } else if (type == "exited") {
        const std::optional<int64_t> code = wire::optionalInt(event, "code");
        const SessionStatus status = code && *code != 0 ? SessionStatus::crashed : SessionStatus::done;
        SessionViewPtr view = out.value(sessionId);
        if (!view)
            view = std::make_shared<const SessionView>(sessionId, QString(), QString(), 0, status);
        SessionView::Changes changes;
        changes.status = status;
        changes.exitCode = code;
        out.put(view->copyWith(changes)->withAsk(std::nullopt));
    } else if (type == "sessions") {
        const auto list = event.find("sessions");
        if (list == event.end() || list->is_null())
            return out;
        if (!list->is_array())
            throw wire::JsonShapeError("sessions: not an array");
        // A bad entry throws and so loses the whole snapshot: the caller keeps its map.
        for (const Json &entry : *list) {
            if (!entry.is_object())
                throw wire::JsonShapeError("sessions: entry not an object");
            const QString id = wire::requireString(entry, "id");
            const QString word = wire::optionalString(entry, "status").value_or(QString());
            const QString cmd = wire::optionalString(entry, "cmd").value_or(QString());
            const QString name = wire::optionalString(entry, "name").value_or(QString());
            const int64_t seq = wire::optionalInt(entry, "seq").value_or(0);
            const SessionStatus status = statusFrom(word);
            const SessionViewPtr existing = out.value(id);
            std::optional<Ask> ask;
            if (status == SessionStatus::waiting && isNonEmptyString(entry, "ask") && existing)
                ask = existing->ask();
            std::optional<SessionLast> last = existing ? existing->last() : std::nullopt;
            auto view = std::make_shared<const SessionView>(id, cmd, name, seq, status, hooksOf(entry), std::move(ask),
                                                            std::nullopt, std::move(last));
            out.put(view);
        }
    }
    return out;
}

std::optional<ChatMsg> ChatMsg::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    ChatMsg msg;
    const auto role = value.find("role");
    if (role == value.end() || !role->is_string())
        return std::nullopt;
    const std::string &word = role->get_ref<const std::string &>();
    if (word == "user")
        msg.role = ChatRole::user;
    else if (word == "agent")
        msg.role = ChatRole::agent;
    else
        return std::nullopt;
    const auto n = value.find("n");
    if (n == value.end() || !n->is_number() || n->get<double>() < 1)
        return std::nullopt;
    const auto number = wire::truncatedInt(*n);
    if (!number)
        return std::nullopt;
    msg.n = *number;
    const auto text = value.find("text");
    if (text == value.end() || !text->is_string())
        return std::nullopt;
    msg.text = wire::asString(*text, "text");
    if (const auto steps = value.find("steps"); steps != value.end())
        msg.steps = wire::truncatedInt(*steps).value_or(0);
    if (const auto did = value.find("did"); did != value.end() && did->is_array()) {
        for (const Json &line : *did) {
            if (line.is_string())
                msg.did.append(wire::asString(line, "did"));
        }
    }
    if (const auto at = value.find("at"); at != value.end())
        msg.at = wire::truncatedInt(*at).value_or(0);
    return msg;
}

QList<ChatMsg> applyChatWire(const std::optional<QList<ChatMsg>> &current, const Json &wire)
{
    if (!wire.is_object())
        return current.value_or(QList<ChatMsg>());
    QList<ChatMsg> incoming;
    if (const auto msgs = wire.find("msgs"); msgs != wire.end() && msgs->is_array()) {
        for (const Json &element : *msgs) {
            if (auto msg = ChatMsg::fromJson(element))
                incoming.append(std::move(*msg));
        }
    }
    std::map<int64_t, ChatMsg> byNumber;
    const auto full = wire.find("full");
    const bool snapshot = full != wire.end() && full->is_boolean() && full->get<bool>();
    int64_t newest = 0;
    if (snapshot) {
        for (const ChatMsg &msg : incoming)
            newest = std::max(newest, msg.n);
    }
    if (current) {
        for (const ChatMsg &msg : *current) {
            if (!snapshot || msg.n > newest)
                byNumber.insert_or_assign(msg.n, msg);
        }
    }
    for (ChatMsg &msg : incoming)
        byNumber.insert_or_assign(msg.n, std::move(msg));
    QList<ChatMsg> out;
    out.reserve(qsizetype(byNumber.size()));
    for (auto &[number, msg] : byNumber)
        out.append(std::move(msg));
    return out;
}

QString lastLineText(const QString &text)
{
    return text::ellipsized(text, 600, 600);
}

} // namespace quenmar
