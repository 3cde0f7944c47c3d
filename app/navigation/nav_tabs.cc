/*
 * Works out which tabs a user sees and where each one leads. visibleNavTabs keeps the tabs for
 * which the subject has at least one listed area and passes them through orderNavTabs, which
 * removes repeats and sorts by kNavTabKeys; defaultNavTab takes the first of the result. The forms
 * without an argument do the same for the current subject of RoleAccessService.
 */
#include "app/navigation/nav_tabs.h"

#include <algorithm>
#include <initializer_list>
#include <set>

namespace app {
namespace {

using A = AppArea;

int canonicalPosition(std::string_view key) {
  for (std::size_t i = 0; i < std::size(kNavTabKeys); ++i)
    if (kNavTabKeys[i] == key) return static_cast<int>(i);
  // Larger than any index in the twelve-key table, so unknown keys sort last and tie with each
  // other.
  return 100;
}

bool canAny(const AccessSubject& who, std::initializer_list<AppArea> areas) {
  return std::any_of(areas.begin(), areas.end(), [&](AppArea a) { return who.can(a); });
}

}  // namespace

std::vector<std::string> orderNavTabs(const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  // The views point into the caller's strings, which stay put during the loop; strings in out may
  // move as it grows.
  std::set<std::string_view> seen;
  for (const auto& key : keys)
    if (seen.insert(key).second) out.push_back(key);
  // The sort must be stable, since unknown keys compare equal and have to keep the order given.
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return canonicalPosition(a) < canonicalPosition(b);
  });
  return out;
}

std::vector<std::string> visibleNavTabs(const AccessSubject& who) {
  // Each anyOf refers to an array that lives only as long as rules, so a Rule must not be kept
  // beyond this function.
  struct Rule {
    std::string_view key;
    std::initializer_list<AppArea> anyOf;
  };
  // The field home counts for the home tab and the schedule.
  const Rule rules[] = {
      {"Dashboard", {A::navDashboard, A::navToday}},
      {"ClientList", {A::navClients}},
      {"Jobs", {A::navJobs}},
      {"PartList", {A::navParts}},
      {"Schedule", {A::navToday, A::navJobs, A::timeAdjustments}},
      {"Messages", {A::navMessages}},
      {"Make", {A::inventoryOps}},
      {"Show", {A::inventoryOps}},
      {"Finance", {A::navFinance}},
      {"Maintenance", {A::fieldMaintenance}},
      {"Support", {A::navSupport}},
      {"Settings", {A::navSettings}},
  };
  std::vector<std::string> keys;
  for (const Rule& rule : rules)
    if (canAny(who, rule.anyOf)) keys.emplace_back(rule.key);
  return orderNavTabs(keys);
}

std::string defaultNavTab(const AccessSubject& who) {
  auto tabs = visibleNavTabs(who);
  return tabs.empty() ? "Dashboard" : tabs.front();
}

std::vector<std::string> visibleNavTabs() {
  return visibleNavTabs(RoleAccessService::instance().current());
}

std::string defaultNavTab() {
  return defaultNavTab(RoleAccessService::instance().current());
}

// Keys match by exact case. The returned path is a literal, so it stays valid after the call.
std::string_view pathForTab(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kPaths[] = {
      {"Today", "/Dashboard"},
      {"Dashboard", "/Dashboard"},
      {"Jobs", "/jobs"},
      {"Messages", "/messages"},
      {"Show", "/show"},
      {"Schedule", "/schedule"},
      {"ClientList", "/ClientList"},
      {"Settings", "/settings"},
      {"PartList", "/PartList"},
      {"Make", "/make"},
      {"Finance", "/finance"},
      {"Support", "/Support"},
      {"Maintenance", "/maintenance"},
  };
  for (const auto& [tab, path] : kPaths)
    if (tab == key) return path;
  return "/Dashboard";
}

}  // namespace app
