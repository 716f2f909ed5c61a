#pragma once

#include "core/wire/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Plain, immutable records of what the service's API and a daemon's port list return.
// Every reader is strict: a required key that is missing, null or of another type raises
// wire::JsonShapeError; a key with a default takes it when absent or null and raises when
// present with another type.
namespace quenmar {

// A machine of the user's fleet.
struct Machine
{
    QString id;
    QString label;
    std::optional<int64_t> lastSeen; // milliseconds since the epoch
    std::optional<QString> build;    // only a non-empty text is kept

    // The label, or the id when the label is empty.
    QString displayName() const { return label.isEmpty() ? id : label; }

    static Machine fromJson(const wire::Json &obj);
    bool operator==(const Machine &) const = default;
};

// A passkey registered for the account.
struct Credential
{
    QString id;
    QString label;

    static Credential fromJson(const wire::Json &obj);
    bool operator==(const Credential &) const = default;
};

// One signed-in session of the account.
struct AccountSession
{
    QString id;
    int64_t createdAt = 0; // milliseconds since the epoch
    std::optional<QString> userAgent;
    std::optional<QString> ip;
    std::optional<QString> country;
    bool current = false;

    static AccountSession fromJson(const wire::Json &obj);
    bool operator==(const AccountSession &) const = default;
};

// A public preview link that the service relays to a port of a machine.
struct Preview
{
    QString token;
    QString label;
    QString url;
    int64_t port = 0;

    static Preview fromJson(const wire::Json &obj);
    bool operator==(const Preview &) const = default;
};

// The state of the account's Telegram notification link.
struct TelegramStatus
{
    bool configured = false;
    bool linked = false;

    static TelegramStatus fromJson(const wire::Json &obj);
    bool operator==(const TelegramStatus &) const = default;
};

// The answer of a password sign-in: either a finished sign-in (twofa false, token) or the
// passkey step that must follow (twofa true, handle, challenge, rpId, allowCredentials).
struct LoginChallenge
{
    bool twofa = true;
    std::optional<QString> token;
    QString handle;
    QString challenge;
    QString rpId;
    QStringList allowCredentials;

    static LoginChallenge fromJson(const wire::Json &obj);
    bool operator==(const LoginChallenge &) const = default;
};

// The input of a passkey registration.
struct RegisterOptions
{
    QString handle;
    QString challenge;
    QString rpId;
    QString rpName = QStringLiteral("quenmar");
    QString userId;
    QString userName;
    QStringList excludeCredentials;

    static RegisterOptions fromJson(const wire::Json &obj);
    bool operator==(const RegisterOptions &) const = default;
};

// The one-line command the user runs on a new machine to pair it.
struct PairingInfo
{
    QString command;

    // The answer must also carry the pairing code as a text; it is checked, not kept.
    static PairingInfo fromJson(const wire::Json &obj);
    bool operator==(const PairingInfo &) const = default;
};

// What the platform passkey authenticator returned for a sign-in, each field as the
// platform encoded it.
struct AssertionResult
{
    QString credentialId;
    QString authenticatorData;
    QString clientDataJSON;
    QString signature;

    bool operator==(const AssertionResult &) const = default;
};

// The machine list with the newest daemon build the service knows.
struct FleetListing
{
    std::optional<QString> latestBuild; // only a non-empty text is kept
    QList<Machine> machines;

    static FleetListing fromJson(const wire::Json &obj);
    bool operator==(const FleetListing &) const = default;
};

// The account's password-wrapped data key as the service stores it (both base64 texts).
struct SyncKeyRecord
{
    QString salt;
    QString wrappedDk;

    static SyncKeyRecord fromJson(const wire::Json &obj);
    bool operator==(const SyncKeyRecord &) const = default;
};

namespace records {

// readList (an array under a key, read item by item) is in records_list.h.

// An array of texts under `key` (required).
QStringList requireStringList(const wire::Json &obj, const char *key);
// The "id" text of every object under `key` (required array of objects with a required "id").
QStringList requireIdList(const wire::Json &obj, const char *key);
// A text kept only when it is a non-empty text; anything else (absent, null, other type,
// empty) gives nullopt.
std::optional<QString> nonEmptyStringOrNull(const wire::Json &obj, const char *key);

} // namespace records

} // namespace quenmar
