// Navigation for services that have no view of their own (the job timer's notification): the
// root view attaches its router here once it is built.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/services/deep_link/deep_link_handler.h"

namespace ui {
class Router;
}

namespace app {

class DeepLinkService {
 public:
  static DeepLinkService& instance();
  explicit DeepLinkService(DeepLinkHandler& handler) : handler_(handler) {}

  // Keeps the router and starts the link handler with it, without waiting.
  void attach(std::shared_ptr<ui::Router> router);
  // Goes to the link's path and query, or to the text as it is when it is no link. Does nothing
  // before a router is attached.
  void navigate(std::string_view link);
  // Opens the page of the running job timer ("/" while none runs).
  void openActiveOskendel();
  // The running timer's page; the job timer installs it.
  void setActiveTimerPath(std::function<std::string()> path) { activeTimerPath_ = std::move(path); }

  std::shared_ptr<ui::Router> router() const { return router_.lock(); }

 private:
  DeepLinkHandler& handler_;
  std::weak_ptr<ui::Router> router_;
  std::function<std::string()> activeTimerPath_;
};

}  // namespace app
