#include "core/appstate/pane_sessions.h"

namespace quenmar::appstate {

std::shared_ptr<void> ContainerSessionSource::watch(const QString &machineId,
                                                    std::function<void(termpane::PaneLinkPtr)> onLink,
                                                    std::function<void(bool)> onLoading)
{
    auto sub = m_container.listen(
        terminalSessionProvider(machineId),
        [onLink = std::move(onLink), onLoading = std::move(onLoading)](const state::AsyncValue<EnginePtr> &v) {
            onLoading(v.isLoading());
            // Until the new engine arrives the pane keeps using the one it has.
            if (v.isData() && v.value() && *v.value())
                onLink(termpane::engineLink(*v.value()));
        },
        state::Fire::Immediately);
    return std::make_shared<decltype(sub)>(std::move(sub));
}

} // namespace quenmar::appstate

// The providers of pane_sessions.h.
namespace quenmar::appstate {

const state::StateNotifierProvider<TermFontSize> termFontSizeProvider("termFontSizeProvider", [](state::Ref &) {
    return std::make_shared<TermFontSize>();
});

} // namespace quenmar::appstate
