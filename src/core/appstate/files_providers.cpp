#include "core/appstate/files_providers.h"

#include "core/async/spawn.h"

namespace quenmar::appstate {

state::AsyncValue<FilesLinkPtr> filesLinkFor(const state::AsyncValue<EnginePtr> &engine)
{
    if (engine.isData())
        return state::AsyncValue<FilesLinkPtr>::data(std::make_shared<files::SessionFilesLink>(engine.value()->get()));
    if (engine.hasError())
        return state::AsyncValue<FilesLinkPtr>::error(engine.error());
    return state::AsyncValue<FilesLinkPtr>::loading();
}

std::shared_ptr<FilesController> makeFilesController(state::Ref &ref, const QString &machineId)
{
    auto controller = std::make_shared<FilesController>(*ref.read(clockProvider), ref.read(filesTimingsProvider));
    ref.onDispose([controller] { controller->dispose(); });
    ref.listen(
        filesLinkProvider(machineId),
        [controller](const state::AsyncValue<FilesLinkPtr> &link) {
            async::spawn(controller->bind(link.isData() ? *link.value() : nullptr), async::ignoreError);
        },
        state::Fire::Immediately);
    return controller;
}

} // namespace quenmar::appstate

// The providers of files_providers.h.
namespace quenmar::appstate {

const state::ProviderFamily<state::AsyncValue<FilesLinkPtr>, QString>
    filesLinkProvider("filesLinkProvider", {.release = state::Release::WhenUnwatched, .accountBound = true},
                      [](state::Ref &ref, const QString &machineId) {
                          return filesLinkFor(ref.watch(terminalSessionProvider(machineId)));
                      });
const state::Provider<files::FilesClient::Timings> filesTimingsProvider("filesTimingsProvider", [](state::Ref &) {
    return files::FilesClient::Timings{};
});
const state::StateNotifierFamily<FilesController, QString>
    filesProvider("filesProvider", {.release = state::Release::WhenUnwatched, .accountBound = true},
                  makeFilesController);

} // namespace quenmar::appstate
