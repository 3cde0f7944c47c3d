/*
 * Decides which addresses are public and builds the widget tree that shows one of them.
 * kPublicRoutes is the table both sides share: its patterns decide which paths isPublicPagePath
 * claims, and its names pick the routes that publicPageRoot copies from the app's own table into a
 * new router. locationOf turns a request's path and query into the encoded location such a router
 * starts at.
 */
#include "web/public_pages.h"

#include <array>
#include <memory>

#include "app/l10n/app_localizations.h"
#include "app/wexloom/nav/nav.h"
#include "app/wexloom/nav/routes.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/widgets/app.h"
#include "platform/http/http_client.h"

namespace web {

namespace {

// The route names of the public pages in the app's route table, with their paths: ":" stands
// for one non-empty segment. The storefront's buyer pages are a web store of their own, so its
// addresses are not claimed here.
struct PublicRoute {
  std::string_view name;
  std::string_view pattern;
};
// Name and pattern must both agree with the app's route table: an address claimed here whose name
// is not found there gets no route in publicPageRoot.
constexpr std::array<PublicRoute, 4> kPublicRoutes{{
    {"ClientPortal", "/portal/:"},
    {"MachineStatusPortal", "/machine/:"},
    {"QuotePortal", "/quote/:"},
    {"OnlineBooking", "/book/:"},
}};

bool isPublicRouteName(std::string_view name) {
  for (const PublicRoute& r : kPublicRoutes)
    if (r.name == name) return true;
  return false;
}

// "/portal/abc" gives "portal" and "abc"; "/portal/" gives "portal" and an empty segment; a path
// without a leading slash gives none. The views point into the path, which must outlive them.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.starts_with('/')) return out;
  path.remove_prefix(1);
  while (true) {
    const size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

bool matches(std::string_view pattern, std::string_view path) {
  const auto want = segments(pattern), got = segments(path);
  if (want.size() != got.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    // Refuses "/portal/", which has the right number of segments but an empty token.
    if (got[i].empty()) return false;
    if (want[i] != ":" && want[i] != got[i]) return false;
  }
  return true;
}

}  // namespace

bool isPublicPagePath(std::string_view path) {
  for (const PublicRoute& r : kPublicRoutes)
    if (matches(r.pattern, path)) return true;
  return false;
}

std::string locationOf(const PageRequest& request) {
  std::string location;
  for (char c : request.path) {
    // The path segment goes to the router encoded, as a link would carry it.
    if (c == '/') {
      location += c;
    } else {
      // Encodes one byte at a time, so a character of several UTF-8 bytes becomes several escapes
      // in a row.
      location += http::encodeComponent(std::string_view(&c, 1));
    }
  }
  if (!request.query.empty()) {
    std::vector<std::pair<std::string, std::string>> pairs(request.query.begin(),
                                                           request.query.end());
    location += "?" + http::encodeQuery(pairs);
  }
  return location;
}

ui::Widget publicPageRoot(const std::string& location) {
  ui::RouterConfig config;
  for (const app::WxRoute& route : app::appRoutes())
    if (isPublicRouteName(route.name)) config.routes.push_back(route.toRoute());
  config.initialLocation = location;
  config.errorBuilder = app::routeErrorPage;
  // Held by the builder below, so a rebuild of the app meets the same router and keeps its place.
  auto router = std::make_shared<ui::Router>(std::move(config));
  return ui::App({
      .theme = app::WexloomTheme::forBrightness(ui::Brightness::light).toThemeData(),
      .darkTheme = app::WexloomTheme::forBrightness(ui::Brightness::dark).toThemeData(),
      .themeMode = ui::ThemeMode::system,
      .locale = ui::Locale{"en", "US"},
      .localizationsDelegates = app::AppLocalizations::delegates(),
      .navigatorBuilder = [router](ui::BuildContext&) {
        return ui::RouterView({.router = router});
      },
  });
}

}  // namespace web
