/*
 * Checks both lookups against tables of sample locations and the area each should give. Expected
 * and actual areas are turned into names before they are compared, so a failure reads as two names
 * and the location. The view cases follow the app's routes and then probe the edges of matching:
 * queries, partial segments, letter case, and empty or root paths. The write cases pair the
 * screens that need edit with reading screens that must yield nothing. The lookups are pure, so
 * the cases do not depend on their order.
 */
#include "app/navigation/route_areas.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using A = AppArea;
// Stands for "no area needed" in the expected column, so that an open route is a stated
// expectation and not a gap in the table.
constexpr std::optional<AppArea> kOpen = std::nullopt;

// The optional is tested before it is dereferenced, so a path without an area becomes "(none)" and
// can be compared with an area's name like any other result.
std::string nameOf(std::optional<AppArea> area) {
  return area ? std::string(appAreaName(*area)) : "(none)";
}

// Routes as the router names them, with sample parameters filled in, against the area their guard
// needs; "open" routes need none.
TEST(RouteAreasTest, RoutesNeedTheirGuardArea) {
  // Several rows pin a longer key against a shorter one: "/schedule" and "/schedule/availability"
  // give navJobs, while "/schedule/approvals" gives timeAdjustments although it also lies under
  // "/schedule". Others pin near misses: "/show-storefronts" begins with "/show", but the next
  // character is a hyphen, so it is open, whereas "/show/configure" falls under inventoryOps. A
  // new key in the view table should get a row here, and a new key that is a parent of existing
  // paths can change rows that are already listed.
  struct Case {
    // May carry a query, which must not affect the answer: "/search?q=/jobs" belongs to
    // navDashboard, and "/?next=/finance" is cut to "/", which no key covers.
    std::string_view location;
    // The area that needs view; whether the screen also needs edit is left to the WriteAreas
    // cases.
    std::optional<AppArea> area;
  } cases[] = {
      {"/ClientList", A::navClients},
      {"/partNumber", A::navParts},
      {"/onboarding", kOpen},
      {"/profileEdit", kOpen},
      {"/Admin", A::teamAdmin},
      {"/clientJobPlanner", A::navJobs},
      {"/AddClientContact", A::navClients},
      {"/clientOskendelWithMaterials", A::navJobs},
      {"/Dashboard", A::navDashboard},
      {"/settings", A::navSettings},
      {"/jobs", A::navJobs},
      {"/CreateClient", A::navClients},
      {"/ClientInfo", A::navClients},
      {"/CreatePart", A::inventoryOps},
      {"/PartList", A::navParts},
      {"/Support", A::navSupport},
      {"/support-hub", A::navSupport},
      {"/google-drive-connect", A::jobPhotos},
      {"/bom-upload", A::inventoryOps},
      {"/onedrive-connect", A::integrationsEnterprise},
      {"/create-invoice", A::financeInvoices},
      {"/invoice-detail", A::financeInvoices},
      {"/invoices", A::financeInvoices},
      {"/invoices/12", A::financeInvoices},
      {"/company-branding", A::companyBranding},
      {"/host-vehicle-policy", kOpen},
      {"/purchase-orders", A::financePurchasing},
      {"/create-purchase-order", kOpen},
      {"/purchase-order-detail", kOpen},
      {"/suppliers", A::financePurchasing},
      {"/supplier-form", kOpen},
      {"/stripe-connect", A::financeStripe},
      {"/financing-config", A::financeStripe},
      {"/stripe/success", A::financeStripe},
      {"/estimates/4", A::financeEstimates},
      {"/create-estimate", A::financeEstimates},
      {"/create-tiered-estimate", A::financeEstimates},
      {"/estimate-detail", A::financeEstimates},
      {"/estimate-detail?estimateId=4", A::financeEstimates},
      {"/dispatch", A::dispatch},
      {"/roadside/3", A::dispatch},
      {"/remote-logs", kOpen},
      {"/shop-locations", kOpen},
      {"/audit-log", kOpen},
      {"/vin-history-config", A::companyBranding},
      {"/finance", A::navFinance},
      {"/new-tab", A::navDashboard},
      {"/search", A::navDashboard},
      {"/make", A::inventoryOps},
      {"/make/buy-week", A::inventoryOps},
      {"/sales-orders/8", A::inventoryOps},
      {"/traveler/8", A::inventoryOps},
      {"/purchase-rfqs/2", A::inventoryOps},
      {"/boms/5/instructions", A::inventoryOps},
      {"/build-orders/5/instructions", A::inventoryOps},
      {"/baltrune-plan", A::financePurchasing},
      {"/baltrune-plan/rfq", A::financePurchasing},
      {"/engagements/e-1", A::inventoryOps},
      {"/appointment-requests", kOpen},
      {"/schedule", A::navJobs},
      {"/schedule/approvals", A::timeAdjustments},
      {"/schedule/rules", A::timeAdjustments},
      {"/schedule/people", A::timeAdjustments},
      {"/schedule/availability", A::navJobs},
      {"/time-card", A::navJobs},
      {"/time-adjustments", A::timeAdjustments},
      {"/tax-settings", A::financeInvoices},
      {"/pricebook", A::financeEstimates},
      {"/reports", A::navFinance},
      {"/debug-log", kOpen},
      {"/qbo-connect", A::financeQbo},
      {"/sms-settings", A::smsSettings},
      {"/notification-settings", A::notificationsPersonal},
      {"/security-settings", A::notificationsPersonal},
      {"/tool-preferences", A::fieldMaintenance},
      {"/material-handler/run/7", A::inventoryOps},
      {"/expense-receipts", A::financeExpenses},
      {"/mileage", A::financeMileage},
      {"/cycle-count", A::cycleCount},
      {"/create-part", A::inventoryOps},
      {"/plan", A::navJobs},
      {"/plan/house/42", A::navJobs},
      {"/plan/week", A::navJobs},
      {"/plan/buy-week", A::navJobs},
      {"/marketing-settings", A::companyBranding},
      {"/campaigns/new", kOpen},
      {"/services", kOpen},
      {"/help", kOpen},
      {"/job-forms", A::companyBranding},
      {"/workflow-settings", A::workflowSettings},
      {"/team-locations", A::teamAdmin},
      {"/permission-groups", A::permissionGroups},
      {"/archived-clients", A::teamAdmin},
      {"/boms/new", A::inventoryOps},
      {"/where-used", A::inventoryOps},
      {"/build-orders/new", A::inventoryOps},
      {"/show/configure", A::inventoryOps},
      {"/chassis-receive", kOpen},
      {"/workstations", kOpen},
      {"/machines/3", kOpen},
      {"/inventory-valuation", A::inventoryOps},
      {"/engineering-change-requests/9", A::navJobs},
      {"/engineering-changes/9", A::inventoryOps},
      {"/quote-requests/1", A::financeEstimates},
      {"/beta-feedback", A::navSupport},
      {"/data-migration", A::imports},
      {"/phone-time", A::financePhoneTime},
      {"/messages/c-1", A::navMessages},
      {"/show", A::inventoryOps},
      {"/show-storefronts", kOpen},
      {"/show-products/p-1", A::inventoryOps},
      {"/recurring-jobs", A::navJobs},
      {"/change-orders", kOpen},
      {"/notification-rules", A::navSettings},
      {"/sms-inbox", A::smsSettings},
      {"/reminders-inbox", A::companyBranding},
      {"/review-requests", A::companyBranding},
      // Public pages have no area of their own.
      {"/portal/abc", kOpen},
      {"/s/shop-1/cart", kOpen},
      {"/LoginPage", kOpen},
      // Only the path counts, and only whole segments.
      {"/jobs?tab=2", A::navJobs},
      {"/jobs/?tab=dispatch", A::navJobs},
      {"/jobsboard", kOpen},
      {"/planner", kOpen},
      {"/invoice", A::financeInvoices},
      {"/invoices-old", kOpen},
      {"/search?q=/jobs", A::navDashboard},
      {"/?next=/finance", kOpen},
      // Case counts.
      {"/support", kOpen},
      {"/dashboard", kOpen},
      {"/clientlist", kOpen},
      {"jobs", kOpen},
      {"", kOpen},
      {"/", kOpen},
  };
  // EXPECT keeps the loop going after a mismatch, so one run reports all wrong rows, and the
  // streamed location tells which row failed.
  for (const auto& c : cases)
    EXPECT_EQ(nameOf(areaForPath(c.location)), nameOf(c.area)) << c.location;
}

// Matching works as for viewing, but the table is much smaller, so most known screens give none
// here. "/create-invoice" has the view area financeInvoices and no write row, which means the
// guard asks for view alone on it. "/create-estimate/draft" inherits the key above it, while
// "/CreateClientNow" fails because "N" and not a slash follows "/CreateClient", and
// "/createclient" fails on letter case.
TEST(RouteAreasTest, WriteAreas) {
  struct Case {
    std::string_view location;
    // None in this column says that edit is not asked for; it does not say that the screen is
    // open, since the view lookup is a separate question.
    std::optional<AppArea> area;
  } cases[] = {
      {"/CreateClient", A::navClients},
      {"/AddClientContact?clientContactID=3", A::navClients},
      {"/CreatePart", A::inventoryOps},
      {"/create-part", A::inventoryOps},
      {"/clientJobPlanner", A::navJobs},
      {"/create-estimate?clientId=4", A::financeEstimates},
      {"/create-estimate/draft", A::financeEstimates},
      {"/create-tiered-estimate?clientId=4", A::financeEstimates},
      // Reading screens and screens the table leaves out.
      {"/ClientList", kOpen},
      {"/ClientInfo", kOpen},
      {"/create-invoice", kOpen},
      {"/estimate-detail?estimateId=4", kOpen},
      {"/estimate-detail", kOpen},
      {"/create-purchase-order", kOpen},
      {"/createclient", kOpen},
      {"/CreateClientNow", kOpen},
      {"/", kOpen},
  };
  // The names are compared here as well, so a reading screen that gained a write area by mistake
  // would show that area's name against "(none)".
  for (const auto& c : cases)
    EXPECT_EQ(nameOf(writeAreaForPath(c.location)), nameOf(c.area)) << c.location;
}

}  // namespace
}  // namespace app
