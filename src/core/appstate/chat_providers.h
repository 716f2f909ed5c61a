#pragma once

// The application state behind the chat view: the local echo store of what this client wrote,
// the remembered choice between the chat and the terminal view, the cache of the last
// conversations seen, and each shown session's chat log over its machine's engine.
//
// The echo store and the seen cache belong to the account (reset with it); the view choice
// belongs to the device and is the only one kept on disk ("session:view"). UI thread only.

#include "core/agent/chat_state.h"
#include "core/appstate/app_providers.h"
#include "core/appstate/session_providers.h"
#include "core/state/container.h"

#include <memory>
#include <optional>

namespace quenmar::appstate {

// Watchers see the map of local messages; the actions go to local().
class ChatLocalNotifier final : public state::StateNotifier<ChatLocal::Map>
{
public:
    ChatLocalNotifier();
    ChatLocal &local() { return m_local; }

private:
    ChatLocal m_local;
};

extern const state::StateNotifierProvider<ChatLocalNotifier> chatLocalProvider;

// The user's choice of view for agent sessions: nullopt until it is known. The stored choice
// is read at creation; a choice made before that read ends wins. Store failures are ignored.
class SessionViewPref final : public state::StateNotifier<std::optional<SessionViewMode>>
{
public:
    explicit SessionViewPref(std::shared_ptr<KeyValueStore> store);

    QCoro::Task<> choose(SessionViewMode mode);

private:
    static QCoro::Task<> loadWith(std::weak_ptr<SessionViewPref> self, std::shared_ptr<KeyValueStore> store);

    std::shared_ptr<KeyValueStore> m_store;
    bool m_chosen = false;

    friend std::shared_ptr<SessionViewPref> makeSessionViewPref(state::Ref &ref);
};

std::shared_ptr<SessionViewPref> makeSessionViewPref(state::Ref &ref);
extern const state::StateNotifierProvider<SessionViewPref> sessionViewPrefProvider;

extern const state::Provider<std::shared_ptr<ChatSeen>> chatSeenProvider;

// A session's chat state, keyed by (machine id, session id): the cached state first when the
// seen cache has one, then every state of the engine's chat stream through the cache. A new
// engine starts a new subscription; loading and failed attempts add nothing.
void buildChatLog(const state::StreamRef<ChatState> &ref, const state::KeyPair &session);
extern const state::StreamFamily<ChatState, state::KeyPair> chatLogProvider;

} // namespace quenmar::appstate
