// The areas of the application that access is decided for, and the three access levels.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace app {

// Ordered: none < view < edit.
enum class AreaAccessLevel { none, view, edit };

// The text a level is stored under in a permission group's area map.
std::string_view areaAccessLevelValue(AreaAccessLevel level);
// The level whose stored text equals `text` exactly; none for any other text or for no text.
AreaAccessLevel areaAccessLevelFromString(std::optional<std::string_view> text);

// Declaration order is the order every list of areas is walked in.
enum class AppArea {
  navToday,
  navDashboard,
  navClients,
  navJobs,
  navMessages,
  navSettings,
  navParts,
  navSupport,
  navFinance,
  navMake,
  dispatch,
  financeInvoices,
  financeEstimates,
  financeQbo,
  financeExpenses,
  financeMileage,
  financePhoneTime,
  financeExport,
  financeStripe,
  financePurchasing,
  inventoryOps,
  cycleCount,
  integrationsEnterprise,
  teamAdmin,
  permissionGroups,
  workflowSettings,
  companyBranding,
  imports,
  smsSettings,
  timeAdjustments,
  fieldMaintenance,
  notificationsPersonal,
  clientContact,
  fieldDirections,
  jobPhotos,
};

inline constexpr std::size_t kAppAreaCount = 35;
// Every area, in declaration order.
const std::array<AppArea, kAppAreaCount>& allAppAreas();

// The area's name as written ("navToday"): the key of a group's area map.
std::string_view appAreaName(AppArea area);
std::optional<AppArea> appAreaFromName(std::string_view name);
// The text the group editor shows for the area ("Today (field home)").
std::string_view appAreaLabel(AppArea area);

// The role defaults beside owner and admin, who have every area at edit.
AreaAccessLevel memberDefaultLevel(AppArea area);
AreaAccessLevel technicianDefaultLevel(AppArea area);

}  // namespace app
