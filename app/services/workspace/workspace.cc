/*
 * Keeps the list of open workspace tabs in step with the router and with a saved copy in the
 * preferences. WorkspaceRouteObserver hands route changes to trackRoute, which has
 * parseDocumentRoute derive a tab id and title from the location; openTab then adds the tab or
 * replaces the one with that id. The tab methods share tabs_ and active_, and mostly end by
 * calling persist and notifying the listeners. persist writes nothing until restore has been
 * called, so restore has to come first for tabs to be saved. Further windows start from the launch
 * configuration parsed at the top.
 */
#include "app/services/workspace/workspace.h"

#include <algorithm>
#include <exception>

#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "engine/channels/method_channel.h"
#include "engine/core/binding.h"
#include "engine/core/media_query.h"
#include "engine/router/location.h"
#include "platform/prefs/preferences.h"

namespace app {

// Needs an object with a non-empty text "route"; anything else gives nullopt. A wrongly typed
// "extra" is merely ignored, while a wrongly typed "title" rejects the whole configuration.
std::optional<SubWindowLaunchConfig> parseSubWindowLaunchConfig(const std::string& arguments) {
  if (arguments.empty()) return std::nullopt;
  // With exceptions turned off, broken text yields a value that is not an object, so the next
  // check covers it too.
  const base::Json parsed = base::Json::parse(arguments, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  auto route = parsed.find("route");
  if (route == parsed.end() || !route->is_string() || route->get<std::string>().empty()) {
    return std::nullopt;
  }
  SubWindowLaunchConfig config{.route = route->get<std::string>()};
  if (auto extra = parsed.find("extra"); extra != parsed.end() && extra->is_object()) {
    config.extra = *extra;
  }
  if (auto title = parsed.find("title"); title != parsed.end()) {
    if (title->is_string()) {
      config.title = title->get<std::string>();
    } else if (!title->is_null()) {
      // A configuration some other program wrote: trust none of it.
      base::debugConsole("readSubWindowLaunchConfig: \"title\" is not text");
      return std::nullopt;
    }
  }
  return config;
}

// A failed channel call, absent arguments and a refused configuration all end as nullopt, so the
// caller needs no error handling of its own.
base::Future<std::optional<SubWindowLaunchConfig>> readSubWindowLaunchConfig() {
  try {
    base::Json window =
        co_await ui::MethodChannel("baltrune/multi_window").invokeMethod("currentWindow");
    auto arguments = window.find("arguments");
    if (arguments == window.end() || !arguments->is_string()) co_return std::nullopt;
    auto config = parseSubWindowLaunchConfig(arguments->get<std::string>());
    auto id = window.find("windowId");
    // The id comes from the reply, not from the arguments text. Without an integer there, windowId
    // keeps the default of the struct.
    if (config && id != window.end() && id->is_number_integer()) {
      config->windowId = id->get<std::int64_t>();
    }
    co_return config;
  } catch (const std::exception& e) {
    base::debugConsole(std::string("readSubWindowLaunchConfig: ") + e.what());
    co_return std::nullopt;
  }
}

// Anything but an object, null included, gives an empty list.
NavParams navParamsOf(const base::Json& extra) {
  NavParams out;
  if (!extra.is_object()) return out;
  for (const auto& [key, value] : extra.items()) out.emplace_back(key, value);
  return out;
}

// ---- Document routes ----

namespace {

// A null entry counts as absent, which lets firstOf go on to its next source. The pointer leads
// into extra and is valid only as long as that list is unchanged.
const base::Json* extraValue(const NavParams& extra, std::string_view key) {
  for (const auto& [k, v] : extra) {
    if (k == key && !v.is_null()) return &v;
  }
  return nullptr;
}

// A parameter with an empty value counts as present, so it stops the search in firstOf.
std::optional<std::string> queryValue(const std::map<std::string, std::string>& query,
                                      const std::string& key) {
  auto it = query.find(key);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

// One place to look for an id: the navigation's extra when fromExtra is set, otherwise the query.
struct Source {
  bool fromExtra;
  const char* key;
};

// The first source present: an extra entry in its text form, a query parameter as it is.
std::optional<std::string> firstOf(std::initializer_list<Source> sources, const NavParams& extra,
                                   const std::map<std::string, std::string>& query) {
  for (const Source& s : sources) {
    if (s.fromExtra) {
      if (const base::Json* v = extraValue(extra, s.key)) {
        // A text is taken raw because dump() would put quotes around it; the number 42 becomes
        // "42".
        return v->is_string() ? v->get<std::string>() : v->dump();
      }
    } else if (auto v = queryValue(query, s.key)) {
      return v;
    }
  }
  return std::nullopt;
}

// FNV-1a, 64 bits: the same value for the same path in every run, as saved ids need.
std::uint64_t fnv1a64(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  // Bytes are read unsigned, so those above 0x7F are not sign-extended into the upper bits of the
  // hash. The multiplication wraps modulo 2^64, which is well defined for unsigned values. An
  // empty text returns the starting value.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// A leading slash yields an empty first part: "/boms/7/edit" gives "", "boms", "7", "edit", so the
// item id is at index 2. The views point into path, which must outlive them.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

struct Titled {
  std::string id;
  std::string title;
};

// Maps a path to the id and title of its tab, or to nullopt when the path is no document. The id
// decides which locations share a tab, because openTab replaces a tab that has the same id.
// Changing an id format therefore also parts new tabs from those already saved.
std::optional<Titled> documentOf(const std::string& location, const std::string& path,
                                 const NavParams& extra,
                                 const std::map<std::string, std::string>& query) {
  // Falls back to the whole location, so pages without an id stay apart when their locations
  // differ: "/invoice-detail?x=1" gets the id "invoice-/invoice-detail?x=1".
  auto x = [&](std::initializer_list<Source> sources) {
    return firstOf(sources, extra, query).value_or(location);
  };
  // Falls back to an empty text instead, so all pages without an id share one tab, such as
  // "client-", under the bare title.
  auto xOrEmpty = [&](std::initializer_list<Source> sources) {
    return firstOf(sources, extra, query).value_or("");
  };
  auto fixed = [](const char* id, const char* title) { return Titled{id, title}; };
  if (path == "/invoice-detail") {
    const std::string id = x({{true, "invoiceId"}, {false, "invoiceId"}, {false, "id"}});
    return Titled{"invoice-" + id, "Invoice " + id};
  }
  // The location includes the query, so drafts started with different parameters get separate
  // tabs.
  if (path == "/create-invoice") return Titled{"create-invoice-" + location, "New invoice"};
  if (path == "/estimate-detail") {
    const std::string id = x({{true, "estimateId"}, {false, "estimateId"}, {false, "id"}});
    return Titled{"estimate-" + id, "Quote " + id};
  }
  if (path == "/create-estimate" || path == "/create-tiered-estimate") {
    return Titled{"create-estimate-" + location, "New quote"};
  }
  if (path == "/ClientInfo") {
    // The client page is reached by these two; each client gets a tab of its own.
    const std::string id = xOrEmpty({{true, "clientIDInfo"},
                                     {false, "clientIDInfo"},
                                     {true, "clientPrimaryID"},
                                     {false, "clientPrimaryID"}});
    return Titled{"client-" + id, id.empty() ? "Client" : "Client " + id};
  }
  if (path == "/clientOskendelWithMaterials") {
    const std::string id = xOrEmpty({{true, "jobID"}, {false, "jobID"}});
    return Titled{"job-" + id, id.empty() ? "Job" : "Job " + id};
  }
  if (path == "/purchase-order-detail") {
    const std::string id = x(
        {{true, "poId"}, {true, "purchaseOrderId"}, {false, "poId"}, {false, "id"}});
    return Titled{"po-" + id, "Purchase order"};
  }
  if (path == "/purchase-orders") return fixed("purchase-orders", "Purchase orders");
  if (path == "/purchase-requests") return fixed("purchase-requests", "Purchase requests");
  if (path == "/baltrune-plan") return fixed("baltrune-plan", "Baltrune Plan");
  // The trailing slash keeps the plan page itself out of this branch. The hash covers the path
  // without its query, so a changed query stays in the same tab, also after a restart.
  if (path.starts_with("/baltrune-plan/")) {
    return Titled{"baltrune-plan-" + std::to_string(fnv1a64(path)), "Plan RFQ"};
  }
  if (path == "/make") return fixed("make", "Make");
  if (path == "/boms") return fixed("boms", "BOMs");
  if (path == "/bom-upload") return fixed("bom-upload", "BOM Import");
  if (path == "/build-orders") return fixed("build-orders", "Build orders");
  if (path == "/where-used") return fixed("where-used", "Where used");
  if (path == "/manufacturing-reports") return fixed("manufacturing-reports", "Manufacturing reports");
  if (path == "/shop-report-builder") return fixed("shop-report-builder", "Shop report builder");
  if (path == "/engineering-changes" || path.starts_with("/engineering-changes/")) {
    return fixed("engineering-changes", "Engineering changes");
  }
  if (path.starts_with("/build-orders/")) {
    // The last part names the build: "/build-orders/17" gives "build-17". It is copied into a
    // string of its own, while the view it comes from points into path and not into the temporary
    // vector.
    const std::string s(segments(path).back());
    return Titled{"build-" + s, s == "new" ? "New build" : "Build " + s};
  }
  if (path.starts_with("/boms/")) {
    const auto parts = segments(path);
    // Takes the part after "/boms/" and not the last one, so "/boms/7" and "/boms/7/edit" share
    // the tab "bom-7".
    const std::string s = parts.size() >= 3 ? std::string(parts[2]) : path;
    return Titled{"bom-" + s, "BOM " + s};
  }
  if (path == "/change-orders") return fixed("change-orders", "Change orders");
  return std::nullopt;
}

}  // namespace

// The tab's route is the bare path, with the query kept beside it in the key order of the map. The
// extra is carried along whole, including entries that played no part in the id.
std::optional<ParsedDocumentRoute> parseDocumentRoute(const std::string& location,
                                                      const NavParams& extra) {
  const ui::Location parsed = ui::Location::parse(location);
  const auto query = parsed.queryParameters();
  auto doc = documentOf(location, parsed.path, extra, query);
  if (!doc) return std::nullopt;
  return ParsedDocumentRoute{.id = std::move(doc->id),
                             .title = std::move(doc->title),
                             .route = parsed.path,
                             .query = TextParams(query.begin(), query.end()),
                             .extra = extra};
}

// ---- Layout ----

bool WorkspaceLayoutService::shouldUseWorkspace(ui::BuildContext& context) {
  // A width of exactly kMinWidth already gets the workspace.
  return ui::MediaQuery::sizeOf(context).width >= kMinWidth;
}

// Tells the pages for which onRouteChanged opens no tab. The first list needs something after the
// slash or the slash itself, so "/portal" alone does not match. The second matches a page and what
// lies below it: "/login" and "/login/x", but not "/loginx".
bool WorkspaceLayoutService::isPublicShellRoute(std::string_view location) {
  const std::string path = ui::Location::parse(location).path;
  for (std::string_view prefix :
       {"/portal/", "/quote/", "/book/", "/machine/", "/s/", "/embed/show/"}) {
    if (path.starts_with(prefix)) return true;
  }
  for (std::string_view page :
       {"/welcome", "/LoginPage", "/login", "/supabase-config", "/accept-invite"}) {
    if (path == page || (path.starts_with(page) && path.size() > page.size() &&
                         path[page.size()] == '/')) {
      return true;
    }
  }
  return false;
}

// ---- Tabs ----

WorkspaceTabService& WorkspaceTabService::instance() {
  static WorkspaceTabService* service = new WorkspaceTabService();
  return *service;
}

WorkspaceTab WorkspaceTabService::homeTab() {
  return {.id = "home", .title = "Home", .route = "/Dashboard"};
}

namespace {
// What the keys of the windows besides the main one begin with.
const std::string& furtherWindowKeys() {
  static const std::string prefix = std::string(WorkspaceTabService::kPrefsKey) + "_window_";
  return prefix;
}
}  // namespace

// Window 0 uses the plain key; window 3 uses that key followed by "_window_3". restore finds the
// copies of further windows by this prefix, so both must be built from furtherWindowKeys.
std::string WorkspaceTabService::prefsKeyForWindow(std::int64_t windowId) {
  if (windowId == 0) return kPrefsKey;
  return furtherWindowKeys() + std::to_string(windowId);
}

// The pointer leads into tabs_ and must not be kept across a change to the list. An active id
// without a tab gives nullptr, as no active id does.
const WorkspaceTab* WorkspaceTabService::activeTab() const {
  if (!active_) return nullptr;
  const int i = indexOf(*active_);
  return i < 0 ? nullptr : &tabs_[static_cast<std::size_t>(i)];
}

int WorkspaceTabService::indexOf(std::string_view id) const {
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// An unchanged path notifies nobody, which spares the listeners a rebuild when a route change
// leaves the path alone.
void WorkspaceTabService::setCurrentPath(std::string path) {
  if (currentPath_ == path) return;
  currentPath_ = std::move(path);
  notifyListeners();
}

// Gives nullptr until both the router and the navigator key have been attached.
ui::BuildContext* WorkspaceTabService::menuContext() const {
  if (!router_ || !navigatorKey_) return nullptr;
  return navigatorKey_->currentContext();
}

void WorkspaceTabService::openTab(WorkspaceTab tab, bool activate) {
  // Copied first because tab is moved from before the id is needed for active_. A tab whose id is
  // already open is replaced where it stands, so its title and query are refreshed without a
  // change of order.
  const std::string id = tab.id;
  const int at = indexOf(id);
  if (at < 0) {
    tabs_.push_back(std::move(tab));
  } else {
    tabs_[static_cast<std::size_t>(at)] = std::move(tab);
  }
  if (activate) active_ = id;
  persist();
  notifyListeners();
}

// The id comes from the clock in microseconds, so blank tabs are told apart although they share a
// route. openTab receives a copy because the tab is also returned. savedTab drops this route, so
// blank tabs do not come back after a restart.
WorkspaceTab WorkspaceTabService::openBlankTab() {
  WorkspaceTab tab{
      .id = "new-" + std::to_string(base::DateTime::now().microsecondsSinceEpoch()),
      .title = "New tab",
      .route = "/new-tab"};
  openTab(tab, true);
  return tab;
}

// An unknown id and the tab already active are both ignored, without a write or a notification.
void WorkspaceTabService::activateTab(std::string_view id) {
  if (indexOf(id) < 0 || active_ == id) return;
  active_ = std::string(id);
  persist();
  notifyListeners();
}

void WorkspaceTabService::activateIndex(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  activateTab(tabs_[static_cast<std::size_t>(index)].id);
}

void WorkspaceTabService::activateLast() {
  if (!tabs_.empty()) activateTab(tabs_.back().id);
}

void WorkspaceTabService::cycle(int delta) {
  const int count = static_cast<int>(tabs_.size());
  if (count < 2) return;
  // A missing or unknown active id counts as the first tab.
  const int current = active_ ? std::max(indexOf(*active_), 0) : 0;
  // The second remainder brings negative steps back into range: with 4 tabs, from 0 by -1, it is
  // (-1 + 4) % 4 = 3.
  const int next = ((current + delta) % count + count) % count;
  activateIndex(next);
}

// to is the position the tab has after the move: in a, b, c, d, moving 0 to 2 gives b, c, a, d. A
// bad from is ignored, whereas to is clamped into the list.
void WorkspaceTabService::reorder(int from, int to) {
  const int count = static_cast<int>(tabs_.size());
  if (from < 0 || from >= count) return;
  to = std::clamp(to, 0, count - 1);
  if (from == to) return;
  WorkspaceTab moved = std::move(tabs_[static_cast<std::size_t>(from)]);
  tabs_.erase(tabs_.begin() + from);
  tabs_.insert(tabs_.begin() + to, std::move(moved));
  persist();
  notifyListeners();
}

void WorkspaceTabService::closeTab(std::string_view id) {
  // The home tab can be closed as long as another tab is open.
  if (id == "home" && tabs_.size() <= 1) return;
  const int at = indexOf(id);
  if (at < 0) return;
  // Read before the erase, since id may be a view of the text held by the tab being removed.
  const bool wasActive = active_ == id;
  tabs_.erase(tabs_.begin() + at);
  if (wasActive) {
    if (tabs_.empty()) {
      active_.reset();
    } else {
      // The left neighbour takes over: closing index 2 activates index 1. Closing index 0
      // activates the tab that moves into its place.
      active_ = tabs_[static_cast<std::size_t>(
                          std::clamp(at - 1, 0, static_cast<int>(tabs_.size()) - 1))]
                    .id;
    }
  }
  // ensureHomeTab adds the home tab to the empty list, saves and notifies by itself, hence the
  // early return.
  if (tabs_.empty()) {
    ensureHomeTab(true);
    return;
  }
  persist();
  notifyListeners();
}

void WorkspaceTabService::closeOthers(std::string_view id) {
  // The home tab does not count as another tab. When nothing would be closed, the active tab stays
  // as it is too.
  const bool othersExist = std::any_of(tabs_.begin(), tabs_.end(), [&](const WorkspaceTab& t) {
    return t.id != id && t.id != "home";
  });
  if (!othersExist) return;
  std::erase_if(tabs_, [&](const WorkspaceTab& t) { return t.id != id && t.id != "home"; });
  // An unknown id leaves the home tab, which then is the one to show.
  active_ = indexOf(id) >= 0 ? std::string(id) : "home";
  persist();
  notifyListeners();
}

void WorkspaceTabService::closeToTheRight(std::string_view id) {
  const int at = indexOf(id);
  if (at < 0 || at == static_cast<int>(tabs_.size()) - 1) return;
  tabs_.erase(tabs_.begin() + at + 1, tabs_.end());
  // The tab named by id takes over only if the active one was among those removed.
  if (active_ && indexOf(*active_) < 0) active_ = std::string(id);
  persist();
  notifyListeners();
}

void WorkspaceTabService::ensureHomeTab(bool activate) {
  if (indexOf("home") < 0) {
    // Read before the push. A home tab that is the sole entry becomes active even when activate is
    // false, while one added beside other tabs leaves their active tab alone.
    const bool first = tabs_.empty();
    tabs_.push_back(homeTab());
    if (activate || first) active_ = "home";
    persist();
    notifyListeners();
    return;
  }
  if (activate && active_ != "home") {
    active_ = "home";
    notifyListeners();
  }
}

void WorkspaceTabService::trackRoute(const std::string& location, const NavParams& extra) {
  // Comes first so that activating "home" below finds a tab to activate.
  ensureHomeTab(false);
  auto doc = parseDocumentRoute(location, extra);
  if (!doc) {
    const std::string path = ui::Location::parse(location).path;
    // These paths show the home tab. Other paths that are no documents leave both the list and the
    // active tab untouched.
    if (path == "/Dashboard" || path == "/today" || path == "/") activateTab("home");
    return;
  }
  openTab({.id = std::move(doc->id),
           .title = std::move(doc->title),
           .route = std::move(doc->route),
           .query = std::move(doc->query),
           .extra = std::move(doc->extra)},
          true);
}

// ---- Saved copy ----

namespace {

// persist does not wait for this, so key and text are taken by value to live in the coroutine, and
// failures are logged here because no caller would see them.
base::Future<void> writeSaved(std::string key, std::string text) {
  try {
    auto prefs = co_await prefs::Preferences::getInstance();
    co_await prefs->setString(key, text);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("WorkspaceTabService persist failed: ") + e.what());
  }
}

// Needs id, title and route as texts, of which only the title may be empty. A query value that is
// not text is dropped without losing the tab.
std::optional<WorkspaceTab> savedTab(const base::Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto id = text("id"), title = text("title"), route = text("route");
  if (!id || !title || !route || id->empty() || route->empty() || *route == "/new-tab") {
    return std::nullopt;
  }
  WorkspaceTab tab{.id = *id, .title = *title, .route = *route};
  if (auto q = entry.find("query"); q != entry.end() && q->is_object()) {
    for (const auto& [key, value] : q->items()) {
      if (value.is_string()) tab.query.emplace_back(key, value.get<std::string>());
    }
  }
  return tab;
}

}  // namespace

void WorkspaceTabService::persist() {
  // Until restore has been called nothing is written, so tabs opened early in the start do not
  // replace the saved copy before it is read.
  if (!restored_) return;
  std::string text;
  try {
    // Members in a fixed order; the query holds only what a link can carry.
    text = "{\"active\":" + (active_ ? base::Json(*active_).dump() : std::string("null")) +
           ",\"tabs\":[";
    // Tabs beyond kSavedTabs are left out of the copy. "active" may still name one of them;
    // restore ignores an id for which it finds no tab.
    for (std::size_t i = 0; i < tabs_.size() && i < kSavedTabs; ++i) {
      const WorkspaceTab& t = tabs_[i];
      if (i) text += ',';
      text += "{\"id\":" + base::Json(t.id).dump() + ",\"title\":" + base::Json(t.title).dump() +
              ",\"route\":" + base::Json(t.route).dump() + ",\"query\":{";
      bool first = true;
      for (const auto& [key, value] : t.queryParams()) {
        if (!first) text += ',';
        first = false;
        text += base::Json(key).dump() + ":" + base::Json(value).dump();
      }
      text += "}}";
    }
    text += "]}";
  } catch (const std::exception& e) {
    // A text that is not UTF-8 (a document's own title) cannot go into JSON.
    base::debugConsole(std::string("WorkspaceTabService persist failed: ") + e.what());
    return;
  }
  base::unawaited(writeSaved(prefsKey_, std::move(text)));
}

base::Future<void> WorkspaceTabService::restore() {
  if (restored_) co_return;
  // Set before the first wait, so a second call made meanwhile returns at once and does not insert
  // the saved tabs twice.
  restored_ = true;
  try {
    auto prefs = co_await prefs::Preferences::getInstance();
    // Only a window that uses the plain key clears the others' copies; a further window leaves
    // them alone.
    if (prefsKey_ == kPrefsKey) {
      // No further window comes back with the next start, so their copies would only pile up;
      // one still open writes its copy again with its next change.
      for (const std::string& key : prefs->getKeys()) {
        if (key.starts_with(furtherWindowKeys())) (void)prefs->remove(key);
      }
    }
    const std::optional<std::string> text = prefs->getString(prefsKey_);
    if (!text || text->empty()) co_return;
    // Unlike the launch configuration, broken text throws here; the handler below logs it and the
    // open tabs remain.
    const base::Json saved = base::Json::parse(*text);
    if (!saved.is_object()) co_return;
    auto list = saved.find("tabs");
    if (list == saved.end() || !list->is_array()) co_return;
    std::vector<WorkspaceTab> taken;
    for (std::size_t i = 0; i < list->size() && i < kSavedTabs; ++i) {
      auto tab = savedTab((*list)[i]);
      if (!tab) continue;
      // Of saved tabs with the same id the first is kept, since indexOf and openTab rely on ids
      // being unique.
      const bool seen = std::any_of(taken.begin(), taken.end(),
                                    [&](const WorkspaceTab& t) { return t.id == tab->id; });
      if (!seen) taken.push_back(std::move(*tab));
    }
    if (taken.empty()) co_return;
    // Tabs may have been opened during the wait. They win over saved ones with the same id, and
    // the rest of the saved tabs go in front: saved home, a and open a, b give home, a, b.
    std::erase_if(taken, [&](const WorkspaceTab& t) { return indexOf(t.id) >= 0; });
    tabs_.insert(tabs_.begin(), std::make_move_iterator(taken.begin()),
                 std::make_move_iterator(taken.end()));
    if (auto active = saved.find("active"); active != saved.end() && active->is_string()) {
      const std::string id = active->get<std::string>();
      // A saved id without a tab, such as that of a blank tab, leaves the present choice standing.
      if (indexOf(id) >= 0) active_ = id;
    }
    notifyListeners();
  } catch (const std::exception& e) {
    base::debugConsole(std::string("WorkspaceTabService.restore failed: ") + e.what());
  }
}

base::Future<void> WorkspaceTabService::forgetSession() {
  // Cleared first so that persist starts no new write of the key being removed, even if a listener
  // opens a tab. It also lets restore run again for the next session.
  restored_ = false;
  tabs_.clear();
  active_.reset();
  notifyListeners();
  // Copied before the wait, so the key removed is the one in use when the session was forgotten.
  const std::string key = prefsKey_;
  try {
    auto prefs = co_await prefs::Preferences::getInstance();
    co_await prefs->remove(key);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("WorkspaceTabService forget failed: ") + e.what());
  }
}

// Resets the state in memory only: listeners are not notified and the saved copy stays.
void WorkspaceTabService::resetForTesting() {
  tabs_.clear();
  active_.reset();
  currentPath_.reset();
  router_.reset();
  navigatorKey_ = nullptr;
  restored_ = false;
  prefsKey_ = kPrefsKey;
}

// ---- Route observer ----

WorkspaceRouteObserver::WorkspaceRouteObserver(
    std::shared_ptr<ui::Router> router, const ui::GlobalKey<ui::NavigatorState>* navigatorKey)
    : router_(std::move(router)), navigatorKey_(navigatorKey) {}

WorkspaceRouteObserver::~WorkspaceRouteObserver() {
  detach();
}

void WorkspaceRouteObserver::attach() {
  // A held listener means the observer is attached, so a repeated call adds no second one.
  if (listener_) return;
  *alive_ = true;
  WorkspaceTabService::instance().attachRouter(router_, navigatorKey_);
  // Captures a plain pointer because the router holds this callback; a shared pointer would make
  // the router keep itself alive. router_ keeps it valid until detach removes the listener.
  listener_ = router_->addListener([router = router_.get()] { onRouteChanged(*router); });
  // The start-up location is tracked too, once the first frame is up.
  ui::Binding::instance().addPostFrameCallback([router = router_, alive = alive_] {
    // The frame callback cannot be withdrawn, so it shares the flag that detach clears and holds
    // the router itself. It never touches the observer, which may be gone by then.
    if (*alive) onRouteChanged(*router);
  });
}

// Can be called repeatedly, and the destructor does so as well. The flag is cleared even when no
// listener is held.
void WorkspaceRouteObserver::detach() {
  *alive_ = false;
  if (!listener_) return;
  router_->removeListener(*listener_);
  listener_.reset();
}

void WorkspaceRouteObserver::onRouteChanged(const ui::Router& router) {
  if (router.pages().empty()) return;
  const ui::RouterState& state = router.current();
  const std::string location = state.location;
  // Set before the checks below, so the current path is also right on public pages and while
  // nobody is signed in, although neither opens tabs.
  WorkspaceTabService::instance().setCurrentPath(state.path);
  if (WorkspaceLayoutService::isPublicShellRoute(location)) return;
  if (!AuthService::instance().currentUser()) return;
  NavParams extra = navParamsOf(state.extra);
  auto* binding = ui::Binding::maybeInstance();
  // Without a binding the phase counts as idle, so the branch below returns and binding is not
  // null where it is used after it.
  const ui::FramePhase phase = binding ? binding->framePhase() : ui::FramePhase::idle;
  if (phase == ui::FramePhase::idle || phase == ui::FramePhase::postFrameCallbacks) {
    WorkspaceTabService::instance().trackRoute(location, extra);
    return;
  }
  // Opening a tab notifies the strip, which must not change while the tree builds.
  binding->addPostFrameCallback([location, extra = std::move(extra)] {
    WorkspaceTabService::instance().trackRoute(location, extra);
  });
}

}  // namespace app
