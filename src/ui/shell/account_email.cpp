#include "ui/shell/account_email.h"

#include "core/api/api_client.h"
#include "core/appstate/app_providers.h"

namespace quenmar::appstate {

const state::FutureProvider<QString> accountEmailProvider("accountEmailProvider",
                                                          {.release = state::Release::Kept, .accountBound = true},
                                                          [](state::Ref &ref) -> QCoro::Task<QString> {
                                                              auto api = ref.read(apiClientProvider);
                                                              co_return co_await api->me();
                                                          });

} // namespace quenmar::appstate
