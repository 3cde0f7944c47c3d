#include "app/widgets/primary_nav.h"

#include "app/admin/settings/settings_widget.h"
#include "app/client_info/client_list/client_list_widget.h"
#include "app/communications/org_messages_inbox_screen.h"
#include "app/dashboard/home_screen.h"
#include "app/finance/finance_hub_screen.h"
#include "app/show/show_hub_screen.h"
#include "app/inventory/part_list_widget.h"
#include "app/jobs/jobs/jobs_widget.h"
#include "app/maintenance/maintenance_hub.h"
#include "app/manufacturing/make_hub_screen.h"
#include "app/schedule/schedule_hub_screen.h"

#include <algorithm>

#include "app/navigation/nav_tabs.h"
#include "app/services/identity/auth_service.h"
#include "app/support/customer_support_screen.h"
#include "app/widgets/app_shell.h"
#include "app/widgets/network_access_gate.h"
#include "app/widgets/not_available_screen.h"
#include "engine/core/builders.h"
#include "engine/router/router.h"

namespace app {

using namespace ui;

namespace {

bool contains(const std::vector<std::string>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Where the regular icon font has no outlined form, both states use the one glyph; the size and
// colour still tell the current tab apart.
const std::vector<TabEntry>& allEntries() {
  static const std::vector<TabEntry> entries{
      {"Dashboard", Icons::home, Icons::home},
      {"ClientList", Icons::people_outline, Icons::people},
      {"Jobs", Icons::work_outline, Icons::work},
      {"PartList", Icons::inventory_2, Icons::inventory_2},
      {"Schedule", Icons::calendar_month, Icons::calendar_month},
      {"Messages", Icons::chat_bubble_outline, Icons::chat_bubble},
      {"Make", Icons::precision_manufacturing, Icons::precision_manufacturing},
      {"Show", Icons::storefront, Icons::storefront},
      {"Finance", Icons::account_balance_wallet, Icons::account_balance_wallet},
      {"Maintenance", Icons::build, Icons::build},
      {"Support", Icons::support_agent, Icons::support_agent},
      {"Settings", Icons::settings, Icons::settings},
  };
  return entries;
}

// The tab the shell opens on: "Today" is the home tab's older name; a tab the user cannot see
// gives way to the default one.
std::string startingTab(const std::optional<std::string>& initialPage) {
  if (initialPage == "Today") return "Dashboard";
  if (!initialPage || !contains(PrimaryNav::visibleKeys(), *initialPage)) return defaultNavTab();
  return *initialPage;
}

class NavBarPageState : public State<NavBarPage> {
 public:
  void initState() override {
    currentPageName_ = startingTab(widget().initialPage);
    pageOverride_ = widget().page;
    authListener_ = AuthService::instance().addListener([this] { onAuthChanged(); });
  }

  void dispose() override { AuthService::instance().removeListener(authListener_); }

  Widget build(BuildContext&) override {
    const auto visible = PrimaryNav::visibleKeys();
    const std::string shown =
        contains(visible, currentPageName_) ? currentPageName_ : defaultNavTab();
    Widget page = pageOverride_ ? pageOverride_ : PrimaryNav::pageForTab(shown);
    // A new key whenever another page is meant, so the old page's state goes with it.
    Widget keyed = Builder({.key = ValueKey(shown + (pageOverride_ ? "/override" : "")),
                            .builder = [page](BuildContext&) { return page; }});
    auto self = selfAs<NavBarPageState>();
    std::weak_ptr<NavBarPageState> weak = self;
    // One gate per tab: a gate bypassed on Settings must not carry its pass to the next tab.
    return make<AppShell>(wrapInNetworkGate(keyed, shown == "Settings", ValueKey("gate/" + shown)),
                          shown, PrimaryNav::entriesFor(visible), [weak](const std::string& key) {
                            if (auto s = weak.lock(); s && s->mounted()) s->select(key);
                          });
  }

 private:
  void select(const std::string& key) {
    setState([&] {
      pageOverride_ = nullptr;
      currentPageName_ = key;
    });
    // The router must know which tab is shown: the workspace tabs follow it, and a tab that
    // goes back to the location it still holds would otherwise find this page.
    if (Router* router = Router::maybeOf(context())) router->go(pathForTab(key));
  }

  void onAuthChanged() {
    if (!mounted()) return;
    if (contains(PrimaryNav::visibleKeys(), currentPageName_)) {
      setState();
      return;
    }
    setState([&] {
      pageOverride_ = nullptr;
      currentPageName_ = defaultNavTab();
    });
  }

  std::string currentPageName_;
  Widget pageOverride_;
  base::Listenable::ListenerId authListener_ = 0;
};

}  // namespace

std::vector<std::string> PrimaryNav::visibleKeys() {
  return visibleNavTabs();
}

std::vector<TabEntry> PrimaryNav::entriesFor(const std::vector<std::string>& keys) {
  std::vector<TabEntry> out;
  for (const auto& key : keys)
    if (auto e = entry(key)) out.push_back(std::move(*e));
  return out;
}

std::optional<TabEntry> PrimaryNav::entry(std::string_view key) {
  for (const auto& e : allEntries())
    if (e.key == key) return e;
  return std::nullopt;
}

Widget PrimaryNav::pageForTab(std::string_view key) {
  if (key == "ClientList") return make<ClientListWidget>();
  if (key == "Jobs") return make<JobsWidget>();
  if (key == "PartList") return make<PartListWidget>();
  if (key == "Schedule") return make<ScheduleHubScreen>();
  if (key == "Messages") return make<OrgMessagesInboxScreen>();
  if (key == "Make") return make<MakeHubScreen>();
  if (key == "Show") return make<ShowHubScreen>();
  if (key == "Finance") return make<FinanceHubScreen>();
  if (key == "Maintenance") return make<MaintenanceHubWidget>();
  if (key == "Support") return make<CustomerSupportScreen>();
  if (key == "Settings") return make<SettingsWidget>();
  // "Dashboard", "Today" and any key that is no tab.
  return make<HomeScreen>(HomeScreenServices{.dispatchPath = &PrimaryNav::dispatchPath});
}

std::vector<std::string> PrimaryNav::phonePrimaryKeys(const std::vector<std::string>& keys) {
  if (keys.size() <= kPhoneSlots) return keys;
  std::vector<std::string> taken;
  auto take = [&](const std::string& key) {
    if (taken.size() < kPhoneSlots && !contains(taken, key)) taken.push_back(key);
  };
  for (std::string_view key : kNavTabKeys)
    if (contains(keys, key)) take(std::string(key));
  // Keys the priority order does not know: the everyday ones first.
  for (const auto& key : keys)
    if (key != "Settings" && key != "Support" && key != "Maintenance") take(key);
  for (const auto& key : keys) take(key);
  return taken;
}

std::vector<std::string> PrimaryNav::phoneMoreKeys(const std::vector<std::string>& keys) {
  const auto primary = phonePrimaryKeys(keys);
  std::vector<std::string> more;
  for (const auto& key : keys)
    if (!contains(primary, key)) more.push_back(key);
  return more;
}

bool PrimaryNav::isInMore(std::string_view key, const std::vector<std::string>& keys) {
  return contains(phoneMoreKeys(keys), key);
}

std::string PrimaryNav::dispatchPath() {
  return contains(visibleKeys(), "Jobs") ? JobsWidget::pathForTab("dispatch") : "/dispatch";
}

Widget wrapInNetworkGate(Widget child, bool bypass, Key key) {
  return NetworkAccessGate({.key = std::move(key), .child = std::move(child), .bypass = bypass});
}

std::shared_ptr<StateBase> NavBarPage::createState() const {
  return std::make_shared<NavBarPageState>();
}

}  // namespace app
