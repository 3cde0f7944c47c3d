/*
 * Keeps a weak hold on the attached router and turns link texts into moves on it, dropping them
 * while there is none. attach also starts the link handler, whose own first-call rule decides
 * which router incoming links use.
 */
#include "app/services/deep_link/deep_link_service.h"

#include "app/config/deep_link_config.h"
#include "engine/router/router.h"

namespace app {

DeepLinkService& DeepLinkService::instance() {
  static auto* service = new DeepLinkService(DeepLinkHandler::instance());
  return *service;
}

void DeepLinkService::attach(std::shared_ptr<ui::Router> router) {
  router_ = router;
  base::unawaited(handler_.start(std::move(router)));
}

void DeepLinkService::navigate(std::string_view text) {
  auto router = router_.lock();
  if (!router) return;
  auto link = DeepLink::parse(text);
  if (!link) {
    router->go(text);
    return;
  }
  router->go(link->hasQuery() ? link->path + "?" + link->query : link->path);
}

void DeepLinkService::openActiveOskendel() {
  navigate(activeTimerPath_ ? activeTimerPath_() : "/");
}

}  // namespace app
