#include "core/appstate/chat_providers.h"

#include "core/async/spawn.h"

namespace quenmar::appstate {

ChatLocalNotifier::ChatLocalNotifier() : state::StateNotifier<ChatLocal::Map>(ChatLocal::Map())
{
    m_local.setOnChange([this] { setState(m_local.value()); });
}

SessionViewPref::SessionViewPref(std::shared_ptr<KeyValueStore> store)
    : state::StateNotifier<std::optional<SessionViewMode>>(std::nullopt), m_store(std::move(store))
{
}

QCoro::Task<> SessionViewPref::loadWith(std::weak_ptr<SessionViewPref> self, std::shared_ptr<KeyValueStore> store)
{
    std::optional<QString> stored;
    try {
        stored = co_await store->read(QString::fromLatin1(kSessionViewStoreKey));
    } catch (...) {
        co_return; // no choice known
    }
    const auto pref = self.lock();
    if (!pref || pref->m_chosen)
        co_return;
    pref->setState(parseSessionViewMode(stored));
}

QCoro::Task<> SessionViewPref::choose(SessionViewMode mode)
{
    m_chosen = true;
    setState(mode);
    auto store = m_store;
    try {
        co_await store->write(QString::fromLatin1(kSessionViewStoreKey), sessionViewModeName(mode));
    } catch (...) {
        // The choice holds for this run.
    }
}

std::shared_ptr<SessionViewPref> makeSessionViewPref(state::Ref &ref)
{
    auto store = ref.read(secureStoreProvider);
    auto pref = std::make_shared<SessionViewPref>(store);
    // loadWith keeps no choice when the store fails; nothing else is left to report.
    async::spawn(SessionViewPref::loadWith(pref, store), async::ignoreError);
    return pref;
}

void buildChatLog(const state::StreamRef<ChatState> &ref, const state::KeyPair &session)
{
    const auto seen = ref.read(chatSeenProvider);
    const QString key = chatKey(session.first, session.second);
    const ChatState none;
    const ChatState cached = seen->resolve(key, none);
    if (cached.messages)
        ref.add(cached);
    followEngine<ChatState>(
        ref, session.first,
        [ref, seen, key, sessionId = session.second](const EnginePtr &engine) {
            return engine->watchChat(nullptr, sessionId,
                                     [ref, seen, key](const ChatState &state) { ref.add(seen->resolve(key, state)); });
        },
        false);
}

} // namespace quenmar::appstate

// The providers of chat_providers.h.
namespace quenmar::appstate {

const state::StateNotifierProvider<ChatLocalNotifier>
    chatLocalProvider("chatLocalProvider", {.release = state::Release::Kept, .accountBound = true},
                      [](state::Ref &) { return std::make_shared<ChatLocalNotifier>(); });
const state::StateNotifierProvider<SessionViewPref> sessionViewPrefProvider("sessionViewPrefProvider",
                                                                            makeSessionViewPref);
const state::Provider<std::shared_ptr<ChatSeen>>
    chatSeenProvider("chatSeenProvider", {.release = state::Release::Kept, .accountBound = true},
                     [](state::Ref &) { return std::make_shared<ChatSeen>(); });
const state::StreamFamily<ChatState, state::KeyPair> chatLogProvider(
    "chatLogProvider", {.release = state::Release::WhenUnwatched, .accountBound = true},
    [](state::StreamRef<ChatState> &ref, const state::KeyPair &session) { buildChatLog(ref, session); });

} // namespace quenmar::appstate
