/*
 * Turns location strings into pages on a stack and tells listeners after each change. Navigation
 * goes through resolve, which follows the redirect callback to a final location and yields a
 * matched page or an error page; the caller then adds the page key and the completer that resolve
 * leaves unset. Once the constructor is done the stack holds at least one page, which is why
 * back() is used without a check. When a page leaves the stack, its completer is either completed
 * or, in replace, passed on to the new page.
 */
#include "engine/router/router.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "base/debug_log.h"
#include "engine/core/pop_result.h"

namespace ui {
namespace {

void checkExtra(const base::Json& extra) {
  if (!extra.is_null() && !extra.is_object()) {
    throw std::invalid_argument("navigation extra must be a JSON object");
  }
}

// Hands a leaving page an empty result so that its pusher never waits forever.
void release(RouterPage& page) {
  if (page.result && !page.result->isCompleted()) page.result->complete(std::any{});
}

}  // namespace

Router::Router(RouterConfig config) : config_(std::move(config)) {
  templates_.reserve(config_.routes.size());
  for (std::size_t i = 0; i < config_.routes.size(); ++i) {
    const RouteEntry& route = config_.routes[i];
    templates_.emplace_back(route.path);
    // The stored index serves both config_.routes and templates_, since the two run in the same
    // order. A repeated name makes emplace report false and ends in the same throw as an empty
    // one.
    if (route.name.empty() || !byName_.emplace(route.name, i).second) {
      throw std::invalid_argument("route name missing or repeated: \"" + route.name + "\"");
    }
  }
  // The redirect callback already runs here, so whatever it reads must be ready before the router
  // is built.
  RouterPage first = resolve(config_.initialLocation, nullptr).page;
  // A matched "/jobs?tab=2" gets the key "/jobs", so a change of query alone keeps the key; an
  // error page is keyed by its full location.
  first.state.pageKey = first.isError() ? "error:" + first.state.location : first.state.path;
  first.result = std::make_shared<base::Completer<std::any>>();
  pages_.push_back(std::move(first));
  // Registered last: if anything above throws, the destructor does not run, and a listener holding
  // this would be left behind.
  if (config_.refreshListenable) {
    refreshId_ = config_.refreshListenable->addListener([this] { refresh(); });
  }
}

Router::~Router() {
  if (refreshId_) config_.refreshListenable->removeListener(*refreshId_);
}

RouterState Router::stateFor(const Location& loc, const base::Json& extra,
                             const RouteEntry** route) const {
  RouterState state;
  state.location = loc.text();
  state.path = loc.path;
  state.query = loc.query;
  state.queryParameters = loc.queryParameters();
  state.extra = extra;
  *route = nullptr;
  for (std::size_t i = 0; i < templates_.size(); ++i) {
    if (auto params = templates_[i].match(loc.path)) {
      *route = &config_.routes[i];
      state.name = (*route)->name;
      state.pathParameters = std::move(*params);
      break;
    }
  }
  return state;
}

RouterPage Router::errorPage(const Location& loc, const base::Json& extra,
                             std::string error) const {
  RouterPage page;
  const RouteEntry* ignored = nullptr;
  page.state = stateFor(loc, extra, &ignored);
  // stateFor may have matched a route, whose name and parameters must not show on an error page.
  // page.route stays null, which is what isError() tests.
  page.state.name.clear();
  page.state.pathParameters.clear();
  page.state.error = std::move(error);
  return page;
}

RouteResolution Router::resolve(std::string_view location, const base::Json& extra) const {
  checkExtra(extra);
  const Location asked = Location::parse(location);
  RouteResolution out;
  Location loc = asked;
  // Seeding the set with the start makes a return to it count as a loop: "/jobs" to "/Dashboard"
  // to "/jobs" fails on the second redirect.
  std::set<std::string> seen{loc.text()};
  while (config_.redirect) {
    const RouteEntry* route = nullptr;
    RouterState state = stateFor(loc, extra, &route);
    std::optional<std::string> target;
    try {
      target = config_.redirect(state);
    } catch (const std::exception& e) {
      base::debugConsole(std::string("Router.redirect: ") + e.what());
      out.page = errorPage(asked, extra, std::string("redirect failed: ") + e.what());
      return out;
    }
    if (!target) break;
    Location next = Location::parse(*target);
    // Must come before the loop check, because loc is already in seen and a callback that answers
    // with its own location means stay.
    if (next == loc) break;
    if (!seen.insert(next.text()).second) {
      out.page = errorPage(asked, extra, "redirect loop: " + next.text());
      return out;
    }
    // With a limit of 5, the fifth redirect is still stored; a sixth new target finds size 5 and
    // gives up.
    if (static_cast<int>(out.redirects.size()) >= config_.redirectLimit) {
      out.page = errorPage(asked, extra, "too many redirects");
      return out;
    }
    out.redirects.push_back(next.text());
    loc = std::move(next);
  }
  const RouteEntry* route = nullptr;
  RouterState state = stateFor(loc, extra, &route);
  if (!route) {
    // Reports loc, not asked: the redirects ended normally, but where they ended matches no route.
    out.page = errorPage(loc, extra, "no route for " + state.location);
    return out;
  }
  out.page.state = std::move(state);
  out.page.route = route;
  return out;
}

void Router::replaceStack(RouterPage page) {
  page.state.pageKey = page.isError() ? "error:" + page.state.location : page.state.path;
  page.result = std::make_shared<base::Completer<std::any>>();
  std::vector<RouterPage> old = std::move(pages_);
  pages_.clear();
  pages_.push_back(std::move(page));
  notifyListeners();
  // Pushers are released only after the new stack is in place and listeners have run, so code
  // woken by a future sees the new page.
  for (auto& p : old) release(p);
}

void Router::go(std::string_view location, base::Json extra) {
  replaceStack(resolve(location, extra).page);
}

base::Future<std::any> Router::push(std::string_view location, base::Json extra) {
  RouterPage page = resolve(location, extra).page;
  // The counter keeps two pushes of one location apart, as "push:1" and "push:2".
  page.state.pageKey = "push:" + std::to_string(nextPushKey_++);
  page.result = std::make_shared<base::Completer<std::any>>();
  auto future = page.result->future();
  pages_.push_back(std::move(page));
  notifyListeners();
  return future;
}

base::Future<std::any> Router::replace(std::string_view location, base::Json extra) {
  RouterPage page = resolve(location, extra).page;
  RouterPage& top = pages_.back();
  // The key and completer must be taken from the old top before the assignment below overwrites
  // it.
  page.state.pageKey = top.state.pageKey;
  page.result = top.result;
  top = std::move(page);
  notifyListeners();
  return top.result->future();
}

std::string Router::namedLocation(std::string_view name,
                                  const std::map<std::string, std::string>& pathParams,
                                  const QueryParams& query) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) {
    throw std::invalid_argument("no route named \"" + std::string(name) + "\"");
  }
  Location loc;
  loc.path = templates_[it->second].expand(pathParams);
  loc.query = buildQuery(query);
  return loc.text();
}

void Router::goNamed(std::string_view name, const std::map<std::string, std::string>& pathParams,
                     const QueryParams& query, base::Json extra) {
  go(namedLocation(name, pathParams, query), std::move(extra));
}

base::Future<std::any> Router::pushNamed(std::string_view name,
                                         const std::map<std::string, std::string>& pathParams,
                                         const QueryParams& query, base::Json extra) {
  return push(namedLocation(name, pathParams, query), std::move(extra));
}

bool Router::canPop() const {
  return pages_.size() > 1 || (hooks_.canPopAbove && hooks_.canPopAbove());
}

bool Router::pop(std::any result) {
  if (hooks_.canPopAbove && hooks_.canPopAbove()) {
    hooks_.popAbove(std::move(result));
    return true;
  }
  return popPage(std::move(result));
}

bool Router::popPage(std::any result) {
  if (pages_.size() <= 1) return false;
  RouterPage page = std::move(pages_.back());
  pages_.pop_back();
  notifyListeners();
  if (!page.result->isCompleted()) page.result->complete(popResult(std::move(result)));
  return true;
}

void Router::safePop() {
  if (!pop()) go("/");
}

void Router::refresh() {
  const RouterPage& top = pages_.back();
  RouteResolution again = resolve(top.state.location, top.state.extra);
  // When the landing is unchanged, pages below and pushers are left alone; otherwise the whole
  // stack goes, pushed pages included.
  const bool same = again.page.isError() == top.isError() &&
                    again.page.state.location == top.state.location &&
                    again.page.state.error == top.state.error;
  if (same) return;
  replaceStack(std::move(again.page));
}

}  // namespace ui
