#include <memory>

#include "backend/server/core/router.h"
#include "backend/server/realtime/hub.h"

namespace {

// Made in the worker that takes the first websocket: each worker process has its own.
std::unique_ptr<backend::realtime::Hub>& hub() {
  static std::unique_ptr<backend::realtime::Hub> h;
  return h;
}

void registerRealtime(backend::ServerSetup& setup) {
  const backend::Settings* settings = &setup.settings;
  setup.onUpgrade("/realtime/v1", [settings](backend::ServerSetup::Upgrade& u) {
    auto& h = hub();
    if (!h)
      h = std::make_unique<backend::realtime::Hub>(
          *settings, backend::realtime::HubOptions::fromSettings(*settings));
    h->adopt(u.fd, u.request, std::move(u.leftover), u.loop);
    return true;
  });
  setup.onReload([](backend::Db&) {
    if (auto& h = hub()) h->forgetTables();
  });
}

}  // namespace

BACKEND_MODULE(realtime, &registerRealtime);
