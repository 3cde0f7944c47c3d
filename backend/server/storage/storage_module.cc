#include <memory>

#include "backend/server/core/router.h"
#include "backend/server/storage/storage_api.h"

namespace {

void registerStorage(backend::ServerSetup& setup) {
  auto api = std::make_shared<backend::storage::StorageApi>(setup.settings);
  // Public objects and signed links are opened without the API key; the routes check the rest.
  setup.router.add("/storage/v1",
                   [api](backend::Context& ctx) { return api->handle(ctx.request, ctx.db); },
                   {.requireApiKey = false});
}

}  // namespace

BACKEND_MODULE(storage, &registerStorage);
