#include "core/api/records.h"

#include "core/api/records_list.h"

namespace quenmar {

using namespace wire;

namespace records {

QStringList requireStringList(const Json &obj, const char *key)
{
    const Json &items = requireArray(obj, key);
    QStringList out;
    out.reserve(qsizetype(items.size()));
    for (const Json &item : items)
        out.append(asString(item, key));
    return out;
}

QStringList requireIdList(const Json &obj, const char *key)
{
    const Json &items = requireArray(obj, key);
    QStringList out;
    out.reserve(qsizetype(items.size()));
    for (const Json &item : items)
        out.append(requireString(item, "id"));
    return out;
}

std::optional<QString> nonEmptyStringOrNull(const Json &obj, const char *key)
{
    if (!obj.is_object())
        throw JsonShapeError(std::string(key) + ": container is not an object");
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    QString s = asString(*it, key);
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

} // namespace records

Machine Machine::fromJson(const Json &obj)
{
    Machine m;
    m.id = requireString(obj, "id");
    m.label = optionalString(obj, "label").value_or(QString());
    m.lastSeen = optionalInt(obj, "last_seen");
    m.build = records::nonEmptyStringOrNull(obj, "build");
    return m;
}

Credential Credential::fromJson(const Json &obj)
{
    Credential c;
    c.id = requireString(obj, "id");
    c.label = optionalString(obj, "label").value_or(QString());
    return c;
}

AccountSession AccountSession::fromJson(const Json &obj)
{
    AccountSession s;
    s.id = requireString(obj, "id");
    s.createdAt = optionalInt(obj, "created_at").value_or(0);
    s.userAgent = optionalString(obj, "user_agent");
    s.ip = optionalString(obj, "ip");
    s.country = optionalString(obj, "country");
    s.current = optionalBool(obj, "current").value_or(false);
    return s;
}

Preview Preview::fromJson(const Json &obj)
{
    Preview p;
    p.token = requireString(obj, "token");
    p.label = optionalString(obj, "label").value_or(QString());
    p.url = requireString(obj, "url");
    p.port = requireIntFromNumber(obj, "port");
    return p;
}

TelegramStatus TelegramStatus::fromJson(const Json &obj)
{
    TelegramStatus t;
    t.configured = optionalBool(obj, "configured").value_or(false);
    t.linked = optionalBool(obj, "linked").value_or(false);
    return t;
}

LoginChallenge LoginChallenge::fromJson(const Json &obj)
{
    if (!obj.is_object())
        throw JsonShapeError("login answer: not an object");
    LoginChallenge c;
    const auto twofa = obj.find("twofa");
    if (twofa != obj.end() && twofa->is_boolean() && !twofa->get<bool>()) {
        // A finished sign-in: no passkey step follows.
        c.twofa = false;
        c.token = optionalString(obj, "token");
        return c;
    }
    c.twofa = true;
    c.handle = requireString(obj, "handle");
    c.challenge = requireString(obj, "challenge");
    c.rpId = requireString(obj, "rpId");
    c.allowCredentials = records::requireIdList(obj, "allowCredentials");
    return c;
}

RegisterOptions RegisterOptions::fromJson(const Json &obj)
{
    RegisterOptions o;
    o.handle = requireString(obj, "handle");
    o.challenge = requireString(obj, "challenge");
    o.rpId = requireString(obj, "rpId");
    o.rpName = optionalString(obj, "rpName").value_or(QStringLiteral("quenmar"));
    const Json &user = requireObject(obj, "user");
    o.userId = requireString(user, "id");
    o.userName = optionalString(user, "name").value_or(QString());
    const auto exclude = obj.find("excludeCredentials");
    if (exclude != obj.end() && !exclude->is_null())
        o.excludeCredentials = records::requireIdList(obj, "excludeCredentials");
    return o;
}

PairingInfo PairingInfo::fromJson(const Json &obj)
{
    PairingInfo p;
    p.command = requireString(obj, "command");
    requireString(obj, "code");
    return p;
}

FleetListing FleetListing::fromJson(const Json &obj)
{
    FleetListing f;
    f.latestBuild = records::nonEmptyStringOrNull(obj, "latest_build");
    f.machines = records::readList<Machine>(obj, "machines", &Machine::fromJson);
    return f;
}

SyncKeyRecord SyncKeyRecord::fromJson(const Json &obj)
{
    SyncKeyRecord k;
    k.salt = requireString(obj, "sync_salt");
    k.wrappedDk = requireString(obj, "wrapped_dk");
    return k;
}

} // namespace quenmar
