/*
 * Builds the app's router and decides which screen a location leads to. createRouter turns the
 * route table into router entries and gives the router one redirect rule, which weighs the path
 * against sign-in facts read afresh for each check. A matched route wraps its state in
 * WxParameters, loads the parameters that need it, and hands them to the route's page builder.
 * AuthService is also among the router's refresh sources, so its notifications reach the router.
 */
#include "app/wexloom/nav/nav.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/navigation/post_login_destination.h"
#include "app/navigation/route_guard.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "engine/core/builders.h"
#include "engine/core/widget.h"
#include "engine/router/location.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

GlobalKey<NavigatorState>& appNavigatorKey() {
  static GlobalKey<NavigatorState> key;
  return key;
}

AppStateNotifier& AppStateNotifier::instance() {
  static AppStateNotifier* notifier = new AppStateNotifier();  // lives as long as the process
  return *notifier;
}

AppStateNotifier::AppStateNotifier() {
  // The listener captures this and is not removed, which works because instance() never destroys
  // the notifier.
  AuthService::instance().addListener([this] { notifyListeners(); });
}

// ---- parameters

WxParameters::WxParameters(RouterState state, std::map<std::string, AsyncParamLoader> asyncParams)
    : state_(std::move(state)),
      all_(state_.allParams()),
      asyncParams_(std::move(asyncParams)),
      futureParamValues_(std::make_shared<std::map<std::string, std::any>>()) {}

// A loaded value wins over the raw one; a string is decoded by type, and an unknown name gives an
// empty any.
std::any WxParameters::getParam(const std::string& name, ParamType type, bool isList,
                                const std::type_info* rowClass) const {
  if (auto loaded = futureParamValues_->find(name); loaded != futureParamValues_->end()) {
    return loaded->second;
  }
  auto it = all_.find(name);
  if (it == all_.end()) return {};
  if (it->second.is_string()) {
    return deserializeParam(it->second.get<std::string>(), type, isList, rowClass);
  }
  return it->second;  // an extra value travels undecoded
}

// Non-string JSON is dumped as text, so an extra value of 5 reads as "5", while null counts as
// absent.
std::optional<std::string> WxParameters::getString(const std::string& name) const {
  std::any v = getParam(name, ParamType::String);
  if (auto* s = std::any_cast<std::string>(&v)) return *s;
  if (auto* j = std::any_cast<base::Json>(&v)) {
    if (j->is_string()) return j->get<std::string>();
    if (j->is_null()) return std::nullopt;
    return j->dump();
  }
  return std::nullopt;
}

std::optional<std::int64_t> WxParameters::getInt(const std::string& name) const {
  std::any v = getParam(name, ParamType::Int);
  if (auto* i = std::any_cast<std::int64_t>(&v)) return *i;
  if (auto* j = std::any_cast<base::Json>(&v); j && j->is_number_integer()) {
    return j->get<std::int64_t>();
  }
  return std::nullopt;
}

// A missing parameter and one that is not a bool both read as false.
bool WxParameters::getBool(const std::string& name) const {
  std::any v = getParam(name, ParamType::Bool);
  if (auto* b = std::any_cast<bool>(&v)) return *b;
  if (auto* j = std::any_cast<base::Json>(&v); j && j->is_boolean()) return j->get<bool>();
  return false;
}

base::Json WxParameters::extra(const std::string& name) const {
  const base::Json map = state_.extraMap();
  auto it = map.find(name);
  return it == map.end() ? base::Json() : *it;
}

bool WxParameters::isEmpty() const { return state_.paramsEmpty(); }

bool WxParameters::hasFutures() const {
  // Must pick the same entries as completeFutures: only a string goes to a loader, and any other
  // value is used as it is.
  return std::any_of(all_.begin(), all_.end(), [&](const auto& entry) {
    return asyncParams_.count(entry.first) && entry.second.is_string();
  });
}

// True when each load gave a value, and also when there was nothing to load. With one of two loads
// failing it returns false but still stores the other value.
base::Future<bool> WxParameters::completeFutures() {
  // All loads start at once; each is then awaited in turn.
  std::vector<std::pair<std::string, std::optional<base::Future<std::any>>>> loads;
  for (const auto& [name, value] : all_) {
    auto loader = asyncParams_.find(name);
    if (loader == asyncParams_.end() || !value.is_string()) continue;
    try {
      loads.emplace_back(name, loader->second(value.get<std::string>()));
    } catch (const std::exception&) {
      loads.emplace_back(name, std::nullopt);
    }
  }
  // After the first wait only locals are used: this pointer keeps the map alive even if the object
  // is gone by then.
  auto values = futureParamValues_;
  bool all = true;
  for (auto& [name, load] : loads) {
    std::any value;
    if (load) {
      try {
        value = co_await std::move(*load);
      } catch (const std::exception&) {
        value.reset();  // a failing loader counts as giving nothing
      }
    }
    if (!value.has_value()) {
      all = false;
      continue;
    }
    (*values)[name] = std::move(value);
  }
  co_return all;
}

// Tries the decoded integer, then a JSON value, then the raw text, so an id is found whichever way
// it travelled.
std::optional<std::int64_t> docIdParam(const WxParameters& params, const std::string& name) {
  std::any v = params.getParam(name, ParamType::Int);
  if (auto* i = std::any_cast<std::int64_t>(&v)) return *i;
  std::string text;
  if (auto* j = std::any_cast<base::Json>(&v)) {
    if (j->is_number_integer()) return j->get<std::int64_t>();
    if (j->is_string()) {
      text = j->get<std::string>();
    } else if (!j->is_null()) {
      text = j->dump();
    }
  } else if (auto raw = params.allParams().find(name); raw != params.allParams().end() &&
                                                       raw->second.is_string()) {
    text = raw->second.get<std::string>();
  }
  std::int64_t out = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  // The whole text has to be a number that fits: 42 passes, while 42x, empty text and an overflow
  // give nullopt.
  if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
  return out;
}

// ---- route entries

namespace {

// Shows a route whose parameters load first: the builder runs before and after the loads.
class AsyncParamsPage : public StatefulWidget {
 public:
  AsyncParamsPage(std::shared_ptr<WxParameters> params, WxRouteBuilder builder)
      : params(std::move(params)), builder(std::move(builder)) {}
  std::shared_ptr<WxParameters> params;
  WxRouteBuilder builder;
  std::shared_ptr<StateBase> createState() const override;
};

class AsyncParamsPageState : public State<AsyncParamsPage> {
 public:
  void initState() override { base::unawaited(load(alive_)); }
  void dispose() override { *alive_ = false; }
  Widget build(BuildContext& context) override {
    return widget().builder(context, *widget().params);
  }

 private:
  // Takes its own share of the flag: after dispose the state may be gone, and alive_ could no
  // longer be read.
  base::Future<void> load(std::shared_ptr<bool> alive) {
    co_await widget().params->completeFutures();
    // The values already sit in the shared params, so an empty setState is enough to rebuild. It
    // runs after failed loads too.
    if (*alive) setState([] {});
  }
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::shared_ptr<StateBase> AsyncParamsPage::createState() const {
  return std::make_shared<AsyncParamsPageState>();
}

}  // namespace

// The entry copies the loaders and the builder, so it does not depend on this WxRoute living on;
// createRouter's list is local.
RouteEntry WxRoute::toRoute() const {
  return RouteEntry{
      .name = name,
      .path = path,
      .builder = [async = asyncParams, build = builder](BuildContext&,
                                                        const RouterState& state) -> Widget {
        auto params = std::make_shared<WxParameters>(state, async);
        // Keyed by the whole location: a navigation to the same path with other parameters is a
        // new screen, not the old one kept with its state.
        if (params->hasFutures()) {
          return Builder({.key = ValueKey("route:" + state.location),
                          .builder = [params, build](BuildContext&) {
                            return make<AsyncParamsPage>(params, build);
                          }});
        }
        return Builder({.key = ValueKey("route:" + state.location),
                        .builder = [params, build](BuildContext& c) { return build(c, *params); }});
      },
  };
}

// ---- rules

bool isPublicRoute(std::string_view path) {
  // Compared as prefixes, case included: /s/abc is public, /s alone is not.
  static constexpr std::string_view kPublicPrefixes[] = {
      "/portal/",   "/quote/",          "/book/",          "/machine/", "/s/",
      "/embed/show/", "/LoginPage",     "/supabase-config", "/accept-invite", "/help",
  };
  return std::any_of(std::begin(kPublicPrefixes), std::end(kPublicPrefixes),
                     [&](std::string_view prefix) { return path.starts_with(prefix); });
}

// A snapshot of the sign-in state, except for blockedRouteRedirect, which is asked only when a
// rule calls it.
RedirectFacts currentRedirectFacts() {
  const AuthService& auth = AuthService::instance();
  return RedirectFacts{
      .isInitialized = auth.isInitialized(),
      .signedIn = auth.currentUser().has_value(),
      .needsOnboarding = auth.needsOnboarding(),
      .isPasswordRecovery = auth.isPasswordRecovery(),
      .canManageOrganization = auth.canManageOrganization(),
      .blockedRouteRedirect = [](std::string_view path) { return blockedRouteRedirect(path); },
  };
}

// The first rule that fits wins, so their order matters; nullopt leaves the location as it is. A
// user who needs both onboarding and password recovery goes from / to /onboarding, then to
// /LoginPage, and stays there.
std::optional<std::string> appRedirect(const RouterState& state, const RedirectFacts& facts) {
  const std::string& path = state.path;
  if (PostLoginDestination::isLoginAlias(path)) {
    return state.query.empty() ? std::string("/LoginPage") : "/LoginPage?" + state.query;
  }
  // Until auth has initialised, the facts below are not acted on; otherwise a user could be sent
  // to log in before the session is known.
  if (!facts.isInitialized) return std::nullopt;
  const bool open = isPublicRoute(path);
  if (!facts.signedIn && !open) {
    return PostLoginDestination::loggedOutRedirect(Location{path, state.query});
  }
  // Exactly these paths; the activity log's screen keeps its own gate.
  static constexpr std::string_view kManagementPaths[] = {
      "/Admin", "/company-branding", "/host-vehicle-policy", "/stripe-connect"};
  // Signed-out users have left by now, as none of these paths is public.
  if (!facts.canManageOrganization &&
      std::find(std::begin(kManagementPaths), std::end(kManagementPaths), path) !=
          std::end(kManagementPaths)) {
    return "/";
  }
  // Leaving out /onboarding itself keeps the rule from redirecting to its own target.
  if (facts.signedIn && facts.needsOnboarding && path != "/onboarding" && !open) {
    return "/onboarding";
  }
  if (facts.signedIn && facts.isPasswordRecovery && path != "/LoginPage") return "/LoginPage";
  // Nothing is left to do on the login page, so the user goes on to the destination named in the
  // query, or home.
  if (facts.signedIn && !facts.isPasswordRecovery && !facts.needsOnboarding &&
      path == "/LoginPage") {
    return PostLoginDestination::fromQuery(state.queryParameters).value_or("/");
  }
  if (path == "/today") return "/Dashboard";
  if (facts.signedIn && !open && facts.blockedRouteRedirect) {
    auto target = facts.blockedRouteRedirect(path);
    // A target equal to the path would redirect in a circle and is ignored.
    if (target && *target != path) return target;
  }
  return std::nullopt;
}

Widget routeErrorPage(BuildContext& context, const RouterState& state) {
  return Scaffold({
      .appBar = AppBar({.title = Text("Page not found")}),
      .body = Center(Padding(
          {.padding = EdgeInsets::all(24),
           .child = Column({.mainAxisSize = MainAxisSize::min,
                            .children = {
                                Text("No route for " + state.location,
                                     {.key = ValueKey("route-error"),
                                      .textAlign = TextAlign::center}),
                                SizedBox({.height = 16}),
                                FilledButton({.key = ValueKey("go-home"),
                                              .onPressed = [&context] { Router::of(context).go("/"); },
                                              .child = Text("Go home")}),
                            }})})),
  });
}

std::vector<WxRoute> appRoutes();

std::shared_ptr<Router> createRouter(AppStateNotifier& notifier, CreateRouterOptions options) {
  RouterConfig config;
  const std::vector<WxRoute> routes =
      options.routes.empty() ? appRoutes() : std::move(options.routes);
  config.routes.reserve(routes.size());
  for (const WxRoute& route : routes) config.routes.push_back(route.toRoute());
  config.initialLocation = options.initialRoute.value_or("/");
  auto facts = options.facts ? std::move(options.facts) : currentRedirectFacts;
  // facts() runs at each check, so the rule sees the current sign-in state and not the one at
  // creation.
  config.redirect = [facts](const RouterState& state) { return appRedirect(state, facts()); };
  config.redirectLimit = 5;
  // These are plain pointers, so notifier must outlive the router.
  std::vector<base::Listenable*> sources{&notifier, &AuthService::instance()};
  config.refreshListenable = std::make_shared<base::MergedListenable>(std::move(sources));
  config.errorBuilder = routeErrorPage;
  if (options.wrapper) {
    config.builder = [wrap = std::move(options.wrapper)](BuildContext& c, Widget child) {
      // When the router passes no child, the wrapper gets an empty box instead of null.
      return wrap(c, child ? std::move(child) : SizedBox({.width = 0, .height = 0}));
    };
  }
  return std::make_shared<Router>(std::move(config));
}

}  // namespace app
