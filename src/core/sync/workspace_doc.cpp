#include "core/sync/workspace_doc.h"

#include "core/crypto/labels.h"
#include "core/crypto/primitives.h"
#include "core/sync/sync_blob.h"
#include "core/sync/sync_errors.h"
#include "core/wire/strict_json.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <deque>

namespace quenmar {

namespace {

// A position as stored: a number of any size reads as one within the safe range, so that the
// arithmetic on positions (one past the last) always holds. Anything else is the reader's
// error.
int64_t readPosition(const wire::Json &entry)
{
    const auto it = entry.find("position");
    if (it == entry.end() || it->is_null())
        return 0;
    if (it->is_number_unsigned()) {
        const uint64_t u = it->get<uint64_t>();
        return u > uint64_t(kMaxWorkspacePosition) ? kMaxWorkspacePosition : int64_t(u);
    }
    if (it->is_number_integer())
        return std::clamp(it->get<int64_t>(), -kMaxWorkspacePosition, kMaxWorkspacePosition);
    if (it->is_number_float()) {
        const double d = std::trunc(it->get<double>());
        if (std::isnan(d))
            return 0;
        // The bounds are exact doubles (below 2^53), so the clamp is exact too.
        return int64_t(std::clamp(d, double(-kMaxWorkspacePosition), double(kMaxWorkspacePosition)));
    }
    return wire::optionalIntFromNumber(entry, "position").value_or(0);
}

Workspace readWorkspace(const wire::Json &entry)
{
    if (!entry.is_object())
        throw SyncFormatError(QStringLiteral("a workspace is not an object"));
    Workspace w;
    w.id = wire::requireString(entry, "id");
    w.name = wire::optionalString(entry, "name").value_or(QString());
    w.color = wire::optionalString(entry, "color").value_or(QString());
    w.position = readPosition(entry);
    return w;
}

QList<Workspace> byPosition(QList<Workspace> workspaces)
{
    std::stable_sort(workspaces.begin(), workspaces.end(),
                     [](const Workspace &a, const Workspace &b) { return a.position < b.position; });
    return workspaces;
}

} // namespace

WorkspaceDoc WorkspaceDoc::fromJson(const wire::Json &json)
{
    if (!json.is_object())
        throw SyncFormatError(QStringLiteral("the workspace document is not an object"));
    WorkspaceDoc doc;
    try {
        const auto workspaces = json.find("workspaces");
        if (workspaces != json.end() && !workspaces->is_null()) {
            if (!workspaces->is_array())
                throw SyncFormatError(QStringLiteral("\"workspaces\" is not a list"));
            for (const wire::Json &entry : *workspaces)
                doc.workspaces.append(readWorkspace(entry));
        }
        const auto members = json.find("members");
        if (members != json.end() && !members->is_null()) {
            if (!members->is_object())
                throw SyncFormatError(QStringLiteral("\"members\" is not an object"));
            for (auto it = members->begin(); it != members->end(); ++it)
                if (it.value().is_string())
                    doc.members.insert(QString::fromStdString(it.key()),
                                       QString::fromStdString(it.value().get<std::string>()));
        }
    } catch (const wire::JsonShapeError &e) {
        throw SyncFormatError(QStringLiteral("a workspace entry: ") + QString::fromUtf8(e.what()));
    }
    doc.workspaces = byPosition(std::move(doc.workspaces));
    return doc;
}

wire::OrderedJson WorkspaceDoc::toJson() const
{
    wire::OrderedJson out;
    out["v"] = 1;
    auto list = wire::OrderedJson::array();
    for (const Workspace &w : workspaces) {
        wire::OrderedJson entry;
        entry["id"] = wire::toStd(w.id);
        entry["name"] = wire::toStd(w.name);
        entry["color"] = wire::toStd(w.color);
        entry["position"] = w.position;
        list.push_back(std::move(entry));
    }
    out["workspaces"] = std::move(list);
    auto map = wire::OrderedJson::object();
    for (auto it = members.constBegin(); it != members.constEnd(); ++it)
        map[wire::toStd(it.key())] = wire::toStd(it.value());
    out["members"] = std::move(map);
    return out;
}

std::optional<Workspace> WorkspaceDoc::workspaceOf(const QString &sessionId) const
{
    const auto member = members.constFind(sessionId);
    if (member == members.constEnd())
        return std::nullopt;
    for (auto it = workspaces.crbegin(); it != workspaces.crend(); ++it)
        if (it->id == *member)
            return *it;
    return std::nullopt;
}

QString newWorkspaceId()
{
    return QStringLiteral("ws-") + crypto::toHex(crypto::randomBytes(6));
}

WorkspaceDoc addWorkspaceDoc(const WorkspaceDoc &doc, const QString &name, const QString &color, const QString &id)
{
    WorkspaceDoc out = doc;
    // A workspace already at the largest position shares it with the new one, which still
    // sorts after it: equal positions keep their order.
    int64_t position = 0;
    for (const Workspace &w : doc.workspaces)
        position = std::max(position, w.position >= kMaxWorkspacePosition ? kMaxWorkspacePosition : w.position + 1);
    out.workspaces.append(Workspace{id, name, color, position});
    return out;
}

namespace {

// A copy in which every workspace with that id has `field` set to `value`.
WorkspaceDoc withField(const WorkspaceDoc &doc, const QString &id, QString Workspace::*field, const QString &value)
{
    WorkspaceDoc out = doc;
    for (Workspace &w : out.workspaces)
        if (w.id == id)
            w.*field = value;
    return out;
}

} // namespace

WorkspaceDoc renameWorkspaceDoc(const WorkspaceDoc &doc, const QString &id, const QString &name)
{
    return withField(doc, id, &Workspace::name, name);
}

WorkspaceDoc recolorWorkspaceDoc(const WorkspaceDoc &doc, const QString &id, const QString &color)
{
    return withField(doc, id, &Workspace::color, color);
}

WorkspaceDoc removeWorkspaceDoc(const WorkspaceDoc &doc, const QString &id)
{
    WorkspaceDoc out = doc;
    out.workspaces.removeIf([&](const Workspace &w) { return w.id == id; });
    out.members.removeIf([&](const auto &member) { return member.value() == id; });
    return out;
}

WorkspaceDoc moveWorkspaceDoc(const WorkspaceDoc &doc, const QString &id, const QString &targetId, Side side)
{
    const QList<Workspace> sorted = byPosition(doc.workspaces);
    QStringList ids;
    // Workspaces sharing an id (only a damaged document has them) travel together.
    QHash<QString, std::deque<Workspace>> byId;
    for (const Workspace &w : sorted) {
        ids.append(w.id);
        byId[w.id].push_back(w);
    }
    const QStringList order = reorder(ids, id, targetId, side);
    WorkspaceDoc out = doc;
    out.workspaces.clear();
    for (const QString &key : order) {
        std::deque<Workspace> &queue = byId[key];
        const bool all = key == id;
        while (!queue.empty()) {
            Workspace w = queue.front();
            queue.pop_front();
            w.position = out.workspaces.size();
            out.workspaces.append(std::move(w));
            if (!all)
                break;
        }
    }
    return out;
}

WorkspaceDoc setWorkspaceMember(const WorkspaceDoc &doc, const QString &sessionId,
                                const std::optional<QString> &workspaceId)
{
    WorkspaceDoc out = doc;
    if (workspaceId)
        out.members.insert(sessionId, *workspaceId);
    else
        out.members.remove(sessionId);
    return out;
}

QByteArray workspaceAad(const QString &machineId)
{
    return QByteArray(crypto::kWorkspaceDocLabel) + machineId.toUtf8();
}

QString encryptWorkspaceBlob(const QByteArray &dataKey, const QString &machineId, const WorkspaceDoc &doc)
{
    return syncblob::seal(dataKey, doc.toJson(), workspaceAad(machineId));
}

std::optional<WorkspaceDoc> decryptWorkspaceBlob(const QByteArray &dataKey, const QString &machineId,
                                                 const QString &blob)
{
    const auto json = syncblob::open(dataKey, blob, workspaceAad(machineId));
    if (!json)
        return std::nullopt;
    return WorkspaceDoc::fromJson(*json);
}

} // namespace quenmar
