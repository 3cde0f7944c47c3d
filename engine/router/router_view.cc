/*
 * Mirrors the router's page list into a navigator's history and carries pops made on the navigator
 * back to the router. Each page key maps to one lasting route and a slot; a newer version of the
 * page is written into the slot and announced, so the content rebuilds while the route stays.
 * Router changes come in through sync(), navigator changes through navigatorChanged(), and
 * syncing_ stops the first from setting off the second.
 */
#include "engine/router/router_view.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "engine/core/builders.h"

namespace ui {
namespace {

// What one page's route builds from; notifies when the page's state changes in place.
struct PageSlot : base::ChangeNotifier {
  std::shared_ptr<Router> router;  // keeps the route entries alive for retiring routes
  RouterPage page;
};

// Decides whether a kept page rebuilds. A difference in some other field of the state is still
// copied into the slot, but does not notify by itself.
bool sameState(const RouterState& a, const RouterState& b) {
  return a.location == b.location && a.extra == b.extra && a.error == b.error;
}

Widget buildPage(BuildContext& context, const PageSlot& slot) {
  const RouterState& state = slot.page.state;
  // Tested before the route is touched, because the code below dereferences slot.page.route and an
  // error page is built without it.
  if (slot.page.isError()) {
    const PageBuilder& error = slot.router->config().errorBuilder;
    if (error) return error(context, state);
    return make<ErrorWidget>(ErrorProps{state.error});
  }
  if (!slot.page.route->builder) {
    throw std::logic_error("route \"" + state.name + "\" has no builder");
  }
  return slot.page.route->builder(context, state);
}

class RouterViewWidget : public StatefulWidget {
 public:
  explicit RouterViewWidget(RouterViewProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  RouterViewProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class RouterViewState : public State<RouterViewWidget> {
 public:
  void initState() override {
    router_ = widget().props.router;
    if (!router_) throw std::invalid_argument("RouterView needs a router");
    navigatorKey_ = widget().props.navigatorKey;
    // Going through routeFor also fills pages_, so the first sync() finds these same route objects
    // instead of making new ones and losing the pages' state.
    for (const RouterPage& page : router_->pages()) initialRoutes_.push_back(routeFor(page));
    listenerId_ = router_->addListener([this] { sync(); });
    // Lets the router count and close routes it did not open. With a dialog over its only page,
    // the top route is not in pages_, so canPopAbove gives true and a pop goes to the navigator.
    router_->setNavigatorHooks({
        .canPopAbove =
            [this] {
              auto* nav = navigatorKey_.currentState();
              return nav && nav->topRoute() && !isPageRoute(nav->topRoute());
            },
        .popAbove =
            [this](std::any result) {
              if (auto* nav = navigatorKey_.currentState()) nav->pop(std::move(result));
            },
    });
  }

  void didUpdateWidget(const RouterViewWidget& old) override {
    if (widget().props.router != old.props.router) {
      throw std::logic_error("RouterView: the router cannot be exchanged");
    }
  }

  void dispose() override {
    // Listener and hooks both capture this, so both must be gone before the state is.
    router_->removeListener(listenerId_);
    router_->setNavigatorHooks({});
  }

  Widget build(BuildContext&) override {
    Widget navigator =
        Navigator({.key = navigatorKey_,
                   .initialRoutes = initialRoutes_,
                   .onHistoryChanged = [this](NavigatorState& nav) { navigatorChanged(nav); }});
    // The hook builds below the scope, so what it wraps around the pages reaches the router too.
    return make<RouterScope>(
        router_, Builder({.builder = [router = router_, navigator](BuildContext& c) -> Widget {
          const RouterBuilder& hook = router->config().builder;
          return hook ? hook(c, navigator) : navigator;
        }}));
  }

 private:
  struct Entry {
    std::shared_ptr<PageSlot> slot;
    std::shared_ptr<ModalRoute> route;
  };

  // Returns the one route for a page key. A known key gets its slot refreshed and its old route
  // back; a new key gets a fresh slot and route, recorded in pages_.
  std::shared_ptr<Route> routeFor(const RouterPage& page) {
    auto it = pages_.find(page.state.pageKey);
    if (it != pages_.end()) {
      auto& slot = *it->second.slot;
      // Has to be worked out before the assignment below overwrites the old page.
      const bool changed = !sameState(slot.page.state, page.state) || slot.page.route != page.route;
      slot.page = page;
      if (changed) slot.notifyListeners();
      return it->second.route;
    }
    auto slot = std::make_shared<PageSlot>();
    slot->router = router_;
    slot->page = page;
    auto route = PageRoute(
        [slot](BuildContext&) {
          // The route's own builder need not run again: going from /jobs?tab=a to /jobs?tab=b
          // notifies the slot, and this inner builder reads the new page from it.
          return ListenableBuilder(
              {.listenable = slot,
               .builder = [slot](BuildContext& c, const Widget&) { return buildPage(c, *slot); }});
        },
        RouteSettings{.name = page.state.name, .arguments = page.state.pageKey});
    pages_[page.state.pageKey] = Entry{slot, route};
    return route;
  }

  bool isPageRoute(const Route* route) const {
    return std::any_of(pages_.begin(), pages_.end(),
                       [&](const auto& kv) { return kv.second.route.get() == route; });
  }

  // Gives the navigator the router's pages, each followed by the routes opened above it.
  void sync() {
    auto* nav = navigatorKey_.currentState();
    // Collected from the old history before anything changes. A history of page A, dialog, page B
    // gives A the dialog and B nothing.
    std::map<const Route*, std::vector<std::shared_ptr<Route>>> above;
    if (nav) {
      const Route* owner = nullptr;
      for (const auto& r : nav->history()) {
        if (isPageRoute(r.get())) {
          owner = r.get();
        } else if (owner) {
          above[owner].push_back(r);
        }
      }
    }
    std::vector<std::shared_ptr<Route>> history;
    // Only pages the router still lists are carried over. A dropped page's entry goes, and what
    // was open above it is left out of the new history too.
    std::map<std::string, Entry> keep;
    for (const RouterPage& page : router_->pages()) {
      auto route = routeFor(page);
      keep[page.state.pageKey] = pages_[page.state.pageKey];
      history.push_back(route);
      auto extra = above.find(route.get());
      if (extra != above.end())
        history.insert(history.end(), extra->second.begin(), extra->second.end());
    }
    pages_ = std::move(keep);
    initialRoutes_.clear();  // the navigator has read them
    if (!nav) return;
    // Set around the call so that a history callback arriving during it returns at once; otherwise
    // the router would be asked to pop in the middle of its own update.
    syncing_ = true;
    nav->setHistory(std::move(history));
    syncing_ = false;
  }

  // The navigator popped a page by itself (back button, a page closing itself): the router follows.
  void navigatorChanged(NavigatorState& nav) {
    if (syncing_) return;
    const auto& pages = router_->pages();
    auto it = pages_.find(pages.back().state.pageKey);
    if (it == pages_.end()) return;
    const auto& history = nav.history();
    // The router's top page is still in the history, so what changed was something else, such as a
    // closed dialog, and the router has nothing to follow.
    if (std::find(history.begin(), history.end(), it->second.route) != history.end()) return;
    // The page's own result is handed on, so whoever awaits the push receives it; with no result
    // ready an empty std::any goes instead of waiting.
    auto popped = it->second.route->popped();
    router_->popPage(popped.isReady() ? popped.get() : std::any{});
  }

  std::shared_ptr<Router> router_;
  GlobalKey<NavigatorState> navigatorKey_;
  std::vector<std::shared_ptr<Route>> initialRoutes_;
  // Keyed by page key. After a sync() it holds exactly the router's current pages, which is what
  // isPageRoute relies on to tell pages from dialogs.
  std::map<std::string, Entry> pages_;
  base::Listenable::ListenerId listenerId_ = 0;
  bool syncing_ = false;
};

std::shared_ptr<StateBase> RouterViewWidget::createState() const {
  return std::make_shared<RouterViewState>();
}

}  // namespace

Widget RouterView(RouterViewProps props) {
  return make<RouterViewWidget>(std::move(props));
}

}  // namespace ui
