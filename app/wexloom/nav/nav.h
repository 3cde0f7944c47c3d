// The app's router: route entries and what their builders read, the paths open without sign-in,
// the redirect rules that decide where every navigation lands, and the notifier that re-runs them.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/wexloom/nav/serialization_util.h"
#include "base/change_notifier.h"
#include "base/future.h"
#include "engine/core/key.h"
#include "engine/core/navigator.h"
#include "engine/router/router.h"

namespace app {

// The root navigator's one key, shared by the router and the mouse back button.
ui::GlobalKey<ui::NavigatorState>& appNavigatorKey();

// Repeats every notification of the auth service; one per process, never disposed.
class AppStateNotifier : public base::ChangeNotifier {
 public:
  static AppStateNotifier& instance();

 private:
  AppStateNotifier();
};

// Turns a parameter's text into an object; gives an empty any for none.
using AsyncParamLoader = std::function<base::Future<std::any>(std::string text)>;

// What a route builder receives.
class WxParameters {
 public:
  WxParameters(ui::RouterState state, std::map<std::string, AsyncParamLoader> asyncParams = {});

  // A loaded value, else the text decoded as `type`, else an extra value as given; empty for none.
  std::any getParam(const std::string& name, ParamType type, bool isList = false,
                    const std::type_info* rowClass = nullptr) const;
  std::optional<std::string> getString(const std::string& name) const;
  std::optional<std::int64_t> getInt(const std::string& name) const;
  // True only when the value reads as true.
  bool getBool(const std::string& name) const;
  // The extra map's own value, undecoded (null when absent).
  base::Json extra(const std::string& name) const;

  // No parameters, or only the extra's transition information.
  bool isEmpty() const;
  bool hasFutures() const;
  base::Future<bool> completeFutures();

  const ui::RouterState& state() const { return state_; }
  const std::map<std::string, base::Json>& allParams() const { return all_; }

 private:
  ui::RouterState state_;
  std::map<std::string, base::Json> all_;
  std::map<std::string, AsyncParamLoader> asyncParams_;
  std::shared_ptr<std::map<std::string, std::any>> futureParamValues_;
};

// An integer record id: an integer kept, anything else parsed as decimal text.
std::optional<std::int64_t> docIdParam(const WxParameters& params, const std::string& name);

using WxRouteBuilder = std::function<ui::Widget(ui::BuildContext&, WxParameters&)>;

struct WxRoute {
  std::string name;
  std::string path;
  std::map<std::string, AsyncParamLoader> asyncParams;
  WxRouteBuilder builder;

  ui::RouteEntry toRoute() const;
};

// Whether a path (without its query) may be shown with nobody signed in.
bool isPublicRoute(std::string_view path);

// The facts the redirect rules read, taken afresh on every run.
struct RedirectFacts {
  bool isInitialized = false;
  bool signedIn = false;
  bool needsOnboarding = false;
  bool isPasswordRecovery = false;
  bool canManageOrganization = false;
  // The area guard: where to send the user instead of a path, or none.
  std::function<std::optional<std::string>(std::string_view path)> blockedRouteRedirect;
};
RedirectFacts currentRedirectFacts();

// Where a navigation should land instead, or none to let it through.
std::optional<std::string> appRedirect(const ui::RouterState& state, const RedirectFacts& facts);

// The page of a location that matches no route or whose redirects never settle.
ui::Widget routeErrorPage(ui::BuildContext& context, const ui::RouterState& state);

// Wraps whatever the router shows; nothing shown gives an empty box.
using PageWrapper = std::function<ui::Widget(ui::BuildContext&, ui::Widget child)>;

struct CreateRouterOptions {
  std::optional<std::string> initialRoute;
  std::vector<WxRoute> routes;  // empty: the app's route table
  PageWrapper wrapper;
  // The facts the rules read; the signed-in user's unless a test gives others.
  std::function<RedirectFacts()> facts;
};
// The one router of a window, refreshed by the notifier and the auth service.
std::shared_ptr<ui::Router> createRouter(AppStateNotifier& notifier, CreateRouterOptions options);

}  // namespace app
