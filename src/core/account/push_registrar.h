#pragma once

#include "channels/messenger.h"
#include "core/api/api_client.h"
#include "core/storage/key_value_store.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar {

// Registration for remote pushes through the host's "quenmar/push" channel: it forwards the
// device token the host sends to the service, routes taps on pushes, and clears the
// application badge. Calls to the host that meet a missing handler or a platform error end
// quietly (the empty result); a malformed answer or a value of the wrong type raises
// NativeChannelError. This build's host has no "quenmar/push", so sync() only installs the
// handler and clearBadge() does nothing.
//
// Store keys: "push:enabled" ("0" disables; anything else or absent means enabled) and
// "push:token" (the last token the host sent; kept across sign-outs).
//
// Threading: UI thread only. The API client, store and messenger must outlive the registrar;
// destroying it removes its handler from the channel.
class PushRegistrar final
{
public:
    static const QString kChannel; // "quenmar/push"
    using TapHandler = std::function<void(const QString &machineId, const QString &sessionId)>;

    PushRegistrar(ApiClient &api, KeyValueStore &store, channels::BinaryMessenger *messenger);
    ~PushRegistrar();
    PushRegistrar(const PushRegistrar &) = delete;
    PushRegistrar &operator=(const PushRegistrar &) = delete;

    void setTapHandler(TapHandler handler) { m_onTap = std::move(handler); }

    // Installs the handler of calls from the host, then, when enabled, asks the host to
    // "register" and for a "getPendingTap", routing a returned payload.
    QCoro::Task<> sync();
    // False only when "push:enabled" holds exactly "0".
    QCoro::Task<bool> enabled();
    // Stores the flag (a store failure reaches the caller), then syncs (on) or unregisters
    // without a bearer (off).
    QCoro::Task<> setEnabled(bool on);
    // Tells the service to forget the stored device token, with `bearer` as the bearer token
    // when given. Every failure of the request is ignored; "push:token" is kept.
    QCoro::Task<> unregister(std::optional<QString> bearer = std::nullopt);
    // Asks the host to clear the application badge ("setBadge" with 0).
    QCoro::Task<> clearBadge();

private:
    void routeTap(const QString &payload);

    ApiClient &m_api;
    KeyValueStore &m_store;
    channels::BinaryMessenger *m_messenger;
    TapHandler m_onTap;
    bool m_installed = false;
    // Shared with the handler and its pending answers, which must not outlive the registrar.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quenmar
