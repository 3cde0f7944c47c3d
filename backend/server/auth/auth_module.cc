#include <memory>

#include "backend/server/auth/auth_api.h"
#include "backend/server/core/router.h"

namespace {

void registerAuth(backend::ServerSetup& setup) {
  auto api = std::make_shared<backend::auth::AuthApi>(setup.settings);
  // The API key is checked by the routes themselves: the ones a browser opens carry none.
  setup.router.add("/auth/v1",
                   [api](backend::Context& ctx) { return api->handle(ctx.request, ctx.db); },
                   {.requireApiKey = false});
}

}  // namespace

BACKEND_MODULE(auth, &registerAuth);
