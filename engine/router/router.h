// The router: a flat, ordered route table, a page stack, and a redirect callback that decides
// where each navigation really lands. This is the model; router_view.h shows it.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/change_notifier.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/router/location.h"
#include "engine/router/route.h"

namespace ui {

// Gives the location to go to instead, or nothing to stay. Runs synchronously before every
// navigation and whenever the refresh listenable notifies.
using RedirectCallback = std::function<std::optional<std::string>(const RouterState&)>;
// Wraps, once and from the outside, the navigator that shows the pages.
using RouterBuilder = std::function<Widget(BuildContext&, Widget child)>;

struct RouterConfig {
  std::vector<RouteEntry> routes;  // tried in order; the first whole-path match wins
  std::string initialLocation = "/";
  RedirectCallback redirect;
  int redirectLimit = 5;                                // redirects in a row before giving up
  std::shared_ptr<base::Listenable> refreshListenable;  // kept while the router lives
  PageBuilder errorBuilder;
  RouterBuilder builder;
};

// One entry of the page stack.
struct RouterPage {
  RouterState state;
  const RouteEntry* route = nullptr;  // null on the error page
  // Completed with the pop result; with an empty value when the page leaves the stack otherwise.
  std::shared_ptr<base::Completer<std::any>> result;

  bool isError() const { return route == nullptr; }
};

// Where a location would land, and the locations the redirect callback passed through.
struct RouteResolution {
  RouterPage page;  // no page key or result yet
  std::vector<std::string> redirects;
};

class Router : public base::ChangeNotifier {
 public:
  // Throws std::invalid_argument for a bad path template or a repeated route name.
  explicit Router(RouterConfig config);
  ~Router() override;
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // The router of the nearest RouterScope (a RouterView provides one). of() throws
  // std::logic_error when there is none.
  static Router& of(BuildContext& context);
  static Router* maybeOf(BuildContext& context);

  // Replaces the whole stack. extra must be a JSON object or null (std::invalid_argument).
  void go(std::string_view location, base::Json extra = nullptr);
  // Adds a page on top; the future completes with that page's pop result.
  base::Future<std::any> push(std::string_view location, base::Json extra = nullptr);
  // Puts another page in the top page's place; its pusher then gets the new page's result.
  base::Future<std::any> replace(std::string_view location, base::Json extra = nullptr);

  // The location of a named route; throws std::invalid_argument for an unknown name or a missing
  // path parameter.
  std::string namedLocation(std::string_view name,
                            const std::map<std::string, std::string>& pathParams = {},
                            const QueryParams& query = {}) const;
  void goNamed(std::string_view name, const std::map<std::string, std::string>& pathParams = {},
               const QueryParams& query = {}, base::Json extra = nullptr);
  base::Future<std::any> pushNamed(std::string_view name,
                                   const std::map<std::string, std::string>& pathParams = {},
                                   const QueryParams& query = {}, base::Json extra = nullptr);

  bool canPop() const;
  // Pops what is on top: a route pushed straight on the navigator (a dialog, a plain page) when
  // there is one, else the top page, which gets the result. False (and nothing happens) on the
  // last page.
  bool pop(std::any result = {});
  // Pops the top page itself, whatever the navigator shows above it.
  bool popPage(std::any result = {});
  // Pops when possible, else goes to "/".
  void safePop();

  // Runs the redirect callback again for the current location and moves when it says so.
  void refresh();

  // Where a location would land, without navigating.
  RouteResolution resolve(std::string_view location, const base::Json& extra) const;

  const std::vector<RouterPage>& pages() const { return pages_; }
  const RouterState& current() const { return pages_.back().state; }
  const std::string& location() const { return current().location; }
  const RouterConfig& config() const { return config_; }

  // Lets the view add what the page stack alone cannot see (pages pushed straight on its
  // navigator) to canPop and pop.
  struct NavigatorHooks {
    std::function<bool()> canPopAbove;  // something above the router's pages can be popped
    std::function<void(std::any)> popAbove;
  };
  void setNavigatorHooks(NavigatorHooks hooks) { hooks_ = std::move(hooks); }

 private:
  RouterState stateFor(const Location& loc, const base::Json& extra,
                       const RouteEntry** route) const;
  RouterPage errorPage(const Location& loc, const base::Json& extra, std::string error) const;
  void replaceStack(RouterPage page);

  RouterConfig config_;
  std::vector<PathTemplate> templates_;  // one per route, same order
  std::map<std::string, std::size_t, std::less<>> byName_;
  std::vector<RouterPage> pages_;
  std::uint64_t nextPushKey_ = 1;
  std::optional<base::Listenable::ListenerId> refreshId_;
  NavigatorHooks hooks_;
};

}  // namespace ui
