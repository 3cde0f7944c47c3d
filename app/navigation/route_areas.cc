/*
 * Finds the area that governs a route location by looking for the longest key in a fixed table
 * that covers its path. Viewing and writing share one matcher and differ only in the table they
 * hand it. The query is cut off first and then all rows are scanned, so the order of rows does not
 * matter as long as no key is listed twice. The tables are built on first use and stay unchanged,
 * so a lookup needs no setup and leaves no state behind.
 */
#include "app/navigation/route_areas.h"

#include <vector>

namespace app {
namespace {

using A = AppArea;

struct AreaKeys {
  AppArea area;
  // Views into string literals, which live as long as the program; a view of a temporary string
  // would dangle here.
  std::vector<std::string_view> keys;
};

// Keys are case-sensitive paths: "/Support" and "/support-hub" both exist, "/support" does not.
const std::vector<AreaKeys>& viewAreas() {
  // Built once, on the first call, and never deleted, so a lookup made while static objects are
  // being destroyed still finds it. Screens whose names merely begin alike need keys of their own:
  // "/show" does not cover "/show-products".
  static const auto* table = new std::vector<AreaKeys>{
      {A::navDashboard, {"/today", "/Dashboard", "/new-tab", "/search"}},
      {A::navClients, {"/ClientList", "/ClientInfo", "/CreateClient", "/AddClientContact"}},
      {A::navJobs,
       {"/jobs", "/schedule", "/schedule/availability", "/calendar", "/plan", "/plan/week",
        "/clientJobPlanner", "/clientOskendelWithMaterials", "/recurring-jobs",
        "/engineering-change-requests", "/time-card", "/timesheets"}},
      {A::navMessages, {"/messages"}},
      {A::navSettings, {"/settings", "/notification-rules"}},
      {A::navParts, {"/PartList", "/partNumber"}},
      {A::navSupport, {"/Support", "/support-hub", "/beta-feedback"}},
      {A::navFinance, {"/finance", "/reports", "/crm-ops-reports"}},
      {A::dispatch, {"/dispatch", "/roadside"}},
      {A::financeInvoices,
       {"/tax-settings", "/invoice-detail", "/invoices", "/invoice", "/create-invoice"}},
      {A::financeEstimates,
       {"/pricebook", "/estimates", "/estimate", "/create-estimate", "/quote-requests",
        "/estimate-detail", "/create-tiered-estimate"}},
      {A::financeQbo, {"/qbo-connect"}},
      {A::financeExpenses, {"/expense-receipts"}},
      {A::financeMileage, {"/mileage"}},
      {A::financePhoneTime, {"/phone-time"}},
      {A::financeStripe, {"/stripe-connect", "/stripe", "/financing-config"}},
      {A::financePurchasing,
       {"/purchase-requests", "/purchase-orders", "/suppliers", "/baltrune-plan"}},
      {A::inventoryOps,
       {"/make",
        "/show",
        "/show-store-settings",
        "/show-products",
        "/show-requests",
        "/show-publish-parts",
        "/show-pricing-rules",
        "/show-catalog-sources",
        "/engagements",
        "/CreatePart",
        "/create-part",
        "/parts-counter",
        "/inactive-parts",
        "/part-naming",
        "/boms",
        "/bom-records",
        "/mrp-planning",
        "/sales-orders",
        "/shop-floor",
        "/traveler",
        "/purchase-rfqs",
        "/zoziv-import",
        "/where-used",
        "/build-orders",
        "/manufacturing-reports",
        "/shop-report-builder",
        "/engineering-changes",
        "/cad-import",
        "/engineering-change-dashboard",
        "/change-savings",
        "/rmas",
        "/part-sourcing",
        "/inventory-scan",
        "/material-handler",
        "/inventory-availability",
        "/inventory-valuation",
        "/quality-inspection",
        "/bom-upload"}},
      {A::cycleCount, {"/cycle-count"}},
      {A::integrationsEnterprise,
       {"/onedrive-connect", "/immich-connect", "/apple-photos-connect", "/supabase-config"}},
      {A::teamAdmin, {"/archived-clients", "/Admin", "/team-locations"}},
      {A::permissionGroups, {"/permission-groups"}},
      {A::workflowSettings, {"/workflow-settings"}},
      {A::companyBranding,
       {"/company-branding", "/vin-history-config", "/reminders-inbox", "/review-requests",
        "/quote-portal-settings", "/marketing-settings", "/portal-intake-settings",
        "/booking-availability", "/job-forms"}},
      {A::imports, {"/import-csv", "/data-migration"}},
      {A::smsSettings, {"/sms-settings", "/sms-inbox"}},
      {A::timeAdjustments,
       {"/schedule/approvals", "/schedule/rules", "/schedule/people", "/time-adjustments"}},
      {A::fieldMaintenance, {"/maintenance", "/tool-preferences"}},
      {A::notificationsPersonal,
       {"/notification-settings", "/notifications-inbox", "/security-settings"}},
      {A::jobPhotos, {"/google-drive-connect", "/google-photos-connect"}},
  };
  return *table;
}

// The guard asks this table only after the view lookup has found an area, so a path that
// viewAreas() does not cover stays open whatever is listed here. Each key below also stands in
// viewAreas() under the same area, so these screens need both view and edit on that one area.
const std::vector<AreaKeys>& writeAreas() {
  static const auto* table = new std::vector<AreaKeys>{
      {A::navClients, {"/CreateClient", "/AddClientContact"}},
      {A::inventoryOps, {"/CreatePart", "/create-part"}},
      {A::navJobs, {"/clientJobPlanner"}},
      {A::financeEstimates, {"/create-estimate", "/create-tiered-estimate"}},
  };
  return *table;
}

bool keyMatches(std::string_view path, std::string_view key) {
  if (!path.starts_with(key)) return false;
  // The prefix test has passed, so a path of a different length is longer than the key and the
  // index is in range. For the key "/jobs", "/jobsboard" has "b" at index 5 and fails, while
  // "/jobs/" has a slash there and passes.
  return path.size() == key.size() || path[key.size()] == '/';
}

std::optional<AppArea> longestMatch(const std::vector<AreaKeys>& table, std::string_view location) {
  // Without this cut "/jobs?tab=2" would match nothing, because the character after "/jobs" would
  // be "?" and not a slash.
  std::string_view path = pathOfLocation(location);
  std::optional<AppArea> area;
  // Starting at 0 with a strict comparison means an empty key can never win, and the first of two
  // identical keys would.
  std::size_t longest = 0;
  for (const AreaKeys& row : table)
    for (std::string_view key : row.keys)
      if (key.size() > longest && keyMatches(path, key)) {
        // For "/schedule/approvals" the key "/schedule" (9 characters) first sets navJobs, then
        // the full key (19 characters) replaces it with timeAdjustments. In the reverse order the
        // shorter key would fail the length test, with the same result.
        area = row.area;
        longest = key.size();
      }
  return area;
}

}  // namespace

// With no "?" find gives npos and substr keeps the whole text. The result points into the caller's
// characters, so it must not outlive them. Cutting a path that is already cut changes nothing,
// which lets the guard pass its own cut path on.
std::string_view pathOfLocation(std::string_view location) {
  return location.substr(0, location.find('?'));
}

std::optional<AppArea> areaForPath(std::string_view location) {
  return longestMatch(viewAreas(), location);
}

// None does not mean the path is unknown: "/ClientList" has a view area but no row in the write
// table.
std::optional<AppArea> writeAreaForPath(std::string_view location) {
  return longestMatch(writeAreas(), location);
}

}  // namespace app
