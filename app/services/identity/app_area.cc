/*
 * Keeps one compile-time table that ties each application area to its stored name, its editor
 * label and the default levels of members and technicians, and answers lookups from it. A lookup
 * by area uses the enum value as the row index, so row order has to equal declaration order, and
 * two static_asserts stop the build when the table has the wrong size or a misplaced row. A lookup
 * by name scans the rows. Access levels turn into text and back through a second array, indexed by
 * level in the same way.
 */
#include "app/services/identity/app_area.h"

#include <stdexcept>

namespace app {
namespace {

using L = AreaAccessLevel;

// The text members view string literals, so the accessors below can hand them out without copies
// and they stay valid for the whole run.
struct AreaRow {
  AppArea area;
  std::string_view name;
  std::string_view label;
  AreaAccessLevel member;
  AreaAccessLevel technician;
};

// One row per area in declaration order; owners and admins have edit everywhere.
constexpr AreaRow kAreas[] = {
    {AppArea::navToday, "navToday", "Today (field home)", L::edit, L::edit},
    {AppArea::navDashboard, "navDashboard", "Dashboard", L::edit, L::none},
    {AppArea::navClients, "navClients", "Clients", L::edit, L::edit},
    {AppArea::navJobs, "navJobs", "Jobs", L::edit, L::view},
    {AppArea::navMessages, "navMessages", "Messages", L::edit, L::edit},
    {AppArea::navSettings, "navSettings", "Settings", L::edit, L::edit},
    {AppArea::navParts, "navParts", "Parts tab", L::edit, L::none},
    {AppArea::navSupport, "navSupport", "Support", L::edit, L::edit},
    {AppArea::navFinance, "navFinance", "Finance tab", L::edit, L::none},
    {AppArea::navMake, "navMake", "Make tab (manufacturing)", L::edit, L::none},
    {AppArea::dispatch, "dispatch", "Dispatch board", L::edit, L::edit},
    {AppArea::financeInvoices, "financeInvoices", "Invoices", L::edit, L::none},
    {AppArea::financeEstimates, "financeEstimates", "Estimates", L::edit, L::none},
    {AppArea::financeQbo, "financeQbo", "QuickBooks", L::none, L::none},
    {AppArea::financeExpenses, "financeExpenses", "Expenses", L::edit, L::edit},
    {AppArea::financeMileage, "financeMileage", "Mileage", L::edit, L::none},
    {AppArea::financePhoneTime, "financePhoneTime", "Phone time", L::edit, L::none},
    {AppArea::financeExport, "financeExport", "Invoice export", L::none, L::none},
    {AppArea::financeStripe, "financeStripe", "Stripe Connect", L::none, L::none},
    {AppArea::financePurchasing, "financePurchasing", "Purchasing", L::edit, L::none},
    {AppArea::inventoryOps, "inventoryOps", "Inventory ops", L::edit, L::none},
    {AppArea::cycleCount, "cycleCount", "Cycle count", L::edit, L::edit},
    {AppArea::integrationsEnterprise, "integrationsEnterprise", "Integrations", L::none, L::none},
    {AppArea::teamAdmin, "teamAdmin", "Team admin", L::none, L::none},
    {AppArea::permissionGroups, "permissionGroups", "Permission groups", L::none, L::none},
    {AppArea::workflowSettings, "workflowSettings", "Workflow limits", L::none, L::none},
    {AppArea::companyBranding, "companyBranding", "Branding & parts markup", L::none, L::none},
    {AppArea::imports, "imports", "CSV import", L::none, L::none},
    {AppArea::smsSettings, "smsSettings", "SMS settings", L::none, L::none},
    {AppArea::timeAdjustments, "timeAdjustments", "Time adjustments", L::edit, L::edit},
    {AppArea::fieldMaintenance, "fieldMaintenance", "Maintenance", L::edit, L::edit},
    {AppArea::notificationsPersonal, "notificationsPersonal", "Notifications", L::edit, L::edit},
    {AppArea::clientContact, "clientContact", "Call job contacts", L::edit, L::edit},
    {AppArea::fieldDirections, "fieldDirections", "Driving directions", L::edit, L::edit},
    {AppArea::jobPhotos, "jobPhotos", "Job photos (view / add)", L::edit, L::edit},
};
// A new area takes three edits that must agree: the enumerator, its row above and kAppAreaCount.
static_assert(std::size(kAreas) == kAppAreaCount);

// Runs in the compiler. navJobs has enum value 3 and must sit at index 3; swapped with navClients
// it would be met at index 2, and 3 != 2 gives false.
constexpr bool rowsFollowDeclarationOrder() {
  for (std::size_t i = 0; i < std::size(kAreas); ++i)
    if (static_cast<std::size_t>(kAreas[i].area) != i) return false;
  return true;
}
static_assert(rowsFollowDeclarationOrder());

const AreaRow& row(AppArea area) {
  // The unsigned cast lets one comparison catch both ends: a negative value turns into a huge
  // index and fails the same check as 35.
  auto i = static_cast<std::size_t>(area);
  if (i >= std::size(kAreas)) throw std::out_of_range("AppArea out of range");
  return kAreas[i];
}

// The position is the numeric level: none 0, view 1, edit 2. Reordering this array or the enum
// alone would change what stored texts grant, and a renamed text would make values already stored
// read as none.
constexpr std::string_view kLevelValues[] = {"none", "view", "edit"};

}  // namespace

// Indexes without a range check, so `level` has to be one of the three enumerators.
std::string_view areaAccessLevelValue(AreaAccessLevel level) {
  return kLevelValues[static_cast<std::size_t>(level)];
}

AreaAccessLevel areaAccessLevelFromString(std::optional<std::string_view> text) {
  if (!text) return L::none;
  // "view" matches at i = 1 and becomes AreaAccessLevel::view. "View" or "view " matches nothing,
  // so an unknown text grants no access.
  for (std::size_t i = 0; i < std::size(kLevelValues); ++i)
    if (kLevelValues[i] == *text) return static_cast<AreaAccessLevel>(i);
  return L::none;
}

const std::array<AppArea, kAppAreaCount>& allAppAreas() {
  // Built from the table once, on the first call; the returned reference stays valid afterwards.
  static const auto areas = [] {
    std::array<AppArea, kAppAreaCount> out{};
    for (std::size_t i = 0; i < kAppAreaCount; ++i) out[i] = kAreas[i].area;
    return out;
  }();
  return areas;
}

std::string_view appAreaName(AppArea area) {
  return row(area).name;
}

// The match is exact and case-sensitive. A name without a row gives nullopt, so the caller decides
// what to do with an unknown key.
std::optional<AppArea> appAreaFromName(std::string_view name) {
  for (const auto& r : kAreas)
    if (r.name == name) return r.area;
  return std::nullopt;
}

std::string_view appAreaLabel(AppArea area) {
  return row(area).label;
}

AreaAccessLevel memberDefaultLevel(AppArea area) {
  return row(area).member;
}

// Differs from the member column area by area: navJobs is view here but edit for members, and
// navDashboard is none here but edit for members.
AreaAccessLevel technicianDefaultLevel(AppArea area) {
  return row(area).technician;
}

}  // namespace app
