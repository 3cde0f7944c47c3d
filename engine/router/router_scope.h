// Makes a router reachable from the views below it: Router::of(context).
#pragma once

#include <memory>

#include "engine/core/widget.h"
#include "engine/router/router.h"

namespace ui {

class RouterScope : public InheritedWidget {
 public:
  RouterScope(std::shared_ptr<Router> router, Widget child, Key key = {})
      : InheritedWidget(std::move(child), std::move(key)), router_(std::move(router)) {}
  const std::shared_ptr<Router>& router() const { return router_; }
  // Views depend on the router object, not on where it stands: navigation rebuilds only the
  // router's own view.
  bool updateShouldNotify(const InheritedWidget& oldWidget) const override {
    return static_cast<const RouterScope&>(oldWidget).router_ != router_;
  }

 private:
  std::shared_ptr<Router> router_;
};

}  // namespace ui
