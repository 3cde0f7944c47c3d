/*
 * Turns the route table into the routes a router can serve. appRoutes makes one WxRoute per table
 * row, and its builder reads the row's parameters into named JSON values, appends the arguments
 * fixed for that route, lets buildScreen pick the screen by name and puts the result in the shell
 * the row asks for. The builders keep references into the table, so the table has to stay in place
 * while routes exist. A screen name that buildScreen has no branch for ends on a page listing the
 * arguments it was given.
 */
#include "app/wexloom/nav/routes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "app/admin/accept_invite_screen.h"
#include "app/admin/admin_widget.h"
#include "app/admin/appointment_requests_list_widget.h"
#include "app/admin/audit_log_screen.h"
#include "app/admin/booking_availability_screen.h"
#include "app/admin/debug_log_screen.h"
#include "app/admin/host_vehicle_policy_screen.h"
#include "app/admin/notification_rules_screen.h"
#include "app/admin/part_naming_screen.h"
#include "app/admin/permission_groups_screen.h"
#include "app/admin/qbo_connect_screen.h"
#include "app/admin/remote_log_viewer_screen.h"
#include "app/admin/settings/company_branding_screen.h"
#include "app/admin/settings/job_form_templates_screen.h"
#include "app/admin/settings/settings_widget.h"
#include "app/admin/settings/vin_history_config_screen.h"
#include "app/admin/settings/workflow_settings_screen.h"
#include "app/admin/shop_locations_screen.h"
#include "app/admin/stripe_connect_screen.h"
#include "app/admin/stripe_return_screen.h"
#include "app/admin/tax_settings_screen.h"
#include "app/admin/team_location_screen.h"
#include "app/admin/time_adjustments_screen.h"
#include "app/admin/time_card_screen.h"
#include "app/admin/timesheet_screen.h"
#include "app/auth/login_page.h"
#include "app/auth/photos/apple_photos_connect_screen.h"
#include "app/auth/photos/google_drive_connect_screen.h"
#include "app/auth/photos/google_photos_connect_screen.h"
#include "app/auth/photos/immich_connect_screen.h"
#include "app/auth/photos/onedrive_connect_screen.h"
#include "app/backend/supabase/supabase_config_screen.h"
#include "app/beta/beta_feedback_widget.h"
#include "app/booking/online_booking_widget.h"
#include "app/calendar/job_calendar_screen.h"
#include "app/client_info/add_client_contact_widget.h"
#include "app/client_info/archived_clients_screen.h"
#include "app/client_info/client_list/client_list_widget.h"
#include "app/client_info/client_page/client_info_widget.h"
#include "app/client_info/create_client/create_client_sheet.h"
#include "app/communications/notifications_inbox_screen.h"
#include "app/communications/org_conversation_screen.h"
#include "app/communications/org_messages_inbox_screen.h"
#include "app/communications/phone_time_log_widget.h"
#include "app/communications/reminders_inbox_widget.h"
#include "app/communications/sms_inbox_widget.h"
#include "app/communications/sms_settings_screen.h"
#include "app/csv_import/csv_import_hub_widget.h"
#include "app/csv_import/data_migration_screen.h"
#include "app/dashboard/dashboard_widget.h"
#include "app/dispatch/dispatch_board_widget.h"
#include "app/estimates/create_estimate_widget.h"
#include "app/estimates/estimate_detail_widget.h"
#include "app/estimates/estimate_list_widget.h"
#include "app/estimates/tiered_estimate_screen.h"
#include "app/expenses/expense_receipt_list_widget.h"
#include "app/finance/business_report_screen.h"
#include "app/show/public_show_pages.h"
#include "app/show/show_hub_screen.h"
#include "app/show/show_catalog_sources_screen.h"
#include "app/show/show_pricing_rules_screen.h"
#include "app/show/show_publish_parts_screen.h"
#include "app/show/show_catalog_editor_screen.h"
#include "app/show/show_product_editor_screen.h"
#include "app/show/show_requests_screen.h"
#include "app/show/show_store_settings_screen.h"
#include "app/show/show_storefronts_screen.h"
#include "app/finance/commissions_screen.h"
#include "app/finance/finance_hub_screen.h"
#include "app/finance/financing_config_screen.h"
#include "app/finance/memberships_screen.h"
#include "app/help/help_center_screen.h"
#include "app/inventory/create_part_screen.h"
#include "app/inventory/create_part_widget.h"
#include "app/inventory/cycle_count_screen.h"
#include "app/inventory/inactive_parts_screen.h"
#include "app/inventory/inventory_availability_widget.h"
#include "app/inventory/inventory_hub_widget.h"
#include "app/inventory/inventory_valuation_screen.h"
#include "app/inventory/material_handler_home_screen.h"
#include "app/inventory/material_label_print_screen.h"
#include "app/inventory/material_pick_run_screen.h"
#include "app/inventory/part_list_widget.h"
#include "app/inventory/parts_counter_screen.h"
#include "app/invoices/create_invoice_widget.h"
#include "app/invoices/invoice_detail_widget.h"
#include "app/invoices/invoice_list_widget.h"
#include "app/jobs/change_orders_screen.h"
#include "app/jobs/client_job_planner/client_job_planner_widget.h"
#include "app/jobs/client_oskendel_with_materials/client_oskendel_with_materials_widget.h"
#include "app/jobs/jobs/jobs_widget.h"
#include "app/jobs/recurring/recurring_jobs_screen.h"
#include "app/maintenance/maintenance_hub.h"
#include "app/maintenance/tool_preferences_screen.h"
#include "app/manufacturing/baltrune_show_screen.h"
#include "app/manufacturing/bom_designer_screen.h"
#include "app/finance/crm_ops_report_screen.h"
#include "app/inventory/bom_upload/bom_upload_screen.h"
#include "app/manufacturing/bom_list_screen.h"
#include "app/manufacturing/create_bom_screen.h"
#include "app/manufacturing/bom_records_screen.h"
#include "app/manufacturing/bom_revision_diff_screen.h"
#include "app/manufacturing/where_used_screen.h"
#include "app/manufacturing/build_order_detail_screen.h"
#include "app/marketing/campaign_composer_widget.h"
#include "app/marketing/campaigns_hub_widget.h"
#include "app/marketing/marketing_settings_screen.h"
#include "app/marketing/service_catalog_screen.h"
#include "app/marketing/review_requests_list_widget.h"
#include "app/roadside/roadside_board_screen.h"
#include "app/roadside/roadside_call_detail_screen.h"
#include "app/manufacturing/build_order_screen.h"
#include "app/manufacturing/cad_bom_import_screen.h"
#include "app/manufacturing/change_savings_screen.h"
#include "app/manufacturing/part_sourcing_screen.h"
#include "app/manufacturing/rfq_screens.h"

#include "app/manufacturing/make_hub_screen.h"
#include "app/manufacturing/shop_report_builder_screen.h"
#include "app/manufacturing/engineering_change_dashboard_screen.h"
#include "app/manufacturing/make_buy_week_screen.h"
#include "app/manufacturing/manufacturing_reports_screen.h"
#include "app/manufacturing/mrp_planning_screen.h"
#include "app/manufacturing/zoziv_import_screen.h"
#include "app/manufacturing/chassis_receive_screen.h"
#include "app/manufacturing/eco_list_screen.h"
#include "app/manufacturing/machine_screens.h"
#include "app/engagement/engagement_home_screen.h"
#include "app/engagement/engagement_screen.h"
#include "app/manufacturing/ecr_list_screen.h"
#include "app/manufacturing/rma_screens.h"
#include "app/manufacturing/sales_order_screens.h"
#include "app/manufacturing/shop_floor_screens.h"
#include "app/mileage/mileage_log_widget.h"
#include "app/onboarding/onboarding_wizard.h"
#include "app/plan/house_plan_screen.h"
#include "app/plan/house_week_screen.h"
#include "app/plan/plan_buy_week_screen.h"
#include "app/plan/plan_home_screen.h"
#include "app/plan/plan_hub_screen.h"
#include "app/plan/plan_rfq_detail_screen.h"
#include "app/portal/client_portal_widget.h"
#include "app/portal/machine_status_portal_widget.h"
#include "app/portal/portal_intake_settings_screen.h"
#include "app/portal/quote_portal_settings_screen.h"
#include "app/portal/quote_portal_widget.h"
#include "app/portal/quote_request_detail_widget.h"
#include "app/portal/quote_requests_list_widget.h"
#include "app/pricebook/pricebook_parts.h"
#include "app/pricebook/pricebook_screen.h"
#include "app/purchase_orders/create_purchase_order_widget.h"
#include "app/purchase_orders/purchase_order_screens.h"
#include "app/purchase_requests/purchase_request_list_widget.h"
#include "app/quality/quality_inspection_screen.h"
#include "app/schedule/availability_calendar_screen.h"
#include "app/schedule/employee_pto_screen.h"
#include "app/schedule/schedule_approvals_screen.h"
#include "app/schedule/schedule_hub_screen.h"
#include "app/schedule/schedule_rules_screen.h"
#include "app/suppliers/supplier_screens.h"
#include "app/support/customer_support_screen.h"
#include "app/user_data/notification_settings_screen.h"
#include "app/user_data/profile_edit.h"
#include "app/user_data/security_settings_screen.h"
#include "app/utils/unicode_text.h"
#include "app/widgets/not_available_screen.h"
#include "app/workspace/workspace_search_box.h"
#include "app/widgets/primary_nav.h"
#include "app/widgets/secondary_shell.h"
#include "app/widgets/trade_settings_screen.h"
#include "engine/core/widget.h"

namespace app {

using namespace ui;

// The table is built on the first call and is const from then on, so references to its rows stay
// valid until the program ends. The builders made in appRoutes rely on that; returning the vector
// by value here would leave them pointing at rows that are gone.
const std::vector<RouteDef>& routeDefs() {
  static const std::vector<RouteDef> defs = {
#include "app/wexloom/nav/route_table.inc"
  };
  return defs;
}

namespace {

// Accepts the text only when the whole of it is one base-10 number that fits 64 bits. from_chars
// takes a leading minus but no plus sign and no leading space, so "-7" gives -7 while "+7" and "
// 7" give nothing.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
  std::int64_t out = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  // Reaching the end matters as much as the error code: for "12a" from_chars reports success with
  // 12 and stops at the "a", and only p != end rejects it. A number too large for 64 bits is
  // caught by ec.
  if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
  return out;
}

// An integer kept; anything else parsed from its text form ("15.0" is no integer).
std::optional<std::int64_t> intOf(const base::Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  // A string is handed over bare because dump() would wrap it in quotes, and parseDecimal would
  // then refuse "15" as well. Other kinds go through their JSON text, so true becomes the word
  // "true" and yields nothing.
  return parseDecimal(v.is_string() ? v.get<std::string>() : v.dump());
}

// A list element: numbers truncated, text parsed, -1 for what reads as no id.
std::int64_t listIdOf(const base::Json& v) {
  // The result uses -1 as its "no id" mark, so a real -1 in the list cannot be told from an
  // unreadable element; ExtraIdList in readOne drops both.
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    // Truncation goes toward zero: 15.9 becomes 15 and -15.9 becomes -15. The value stays a double
    // until the range check below has passed, because casting NaN, an infinity or a double beyond
    // the 64-bit range to an integer is undefined.
    const double d = std::trunc(v.get<double>());
    // Outside what an id can be (and what the cast may take): no id.
    if (!std::isfinite(d) || d < -9.0e18 || d > 9.0e18) return -1;
    return static_cast<std::int64_t>(d);
  }
  // Text has to be a complete whole number here, unlike a JSON float: the number 4.7 counts as 4,
  // but the text "4.7" counts as no id.
  if (v.is_string()) return parseDecimal(v.get<std::string>()).value_or(-1);
  // Booleans, nulls, nested arrays and objects end here.
  return -1;
}

// Keeps "no value" apart from a JSON value: an empty optional stays empty and does not become a
// JSON null. readScreenArgs depends on the difference, since an empty optional makes it use the
// fallback and a JSON null would not.
std::optional<base::Json> some(std::optional<std::int64_t> v) {
  if (!v) return std::nullopt;
  return base::Json(*v);
}
std::optional<base::Json> some(std::optional<std::string> v) {
  if (!v) return std::nullopt;
  return base::Json(*v);
}

// Text without JSON quotes: the string abc stays abc, where dump() would give it with quotation
// marks around it. A number such as 12 becomes the text 12, and an array or object becomes its
// JSON source.
std::string textForm(const base::Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// Reads one parameter in the way its table row prescribes. An empty result means "not given or not
// usable" and lets the caller put the row's fallback in its place. The Bool and TextOrEmpty kinds
// return a value in every case, so a fallback on such a row has no effect.
std::optional<base::Json> readOne(const ParamDef& def, const WxParameters& params) {
  // The extra is the value handed over in memory by the navigating code under this name; the kinds
  // whose names start with Extra look at it, the others read through the getters of params. A null
  // extra is treated as none.
  const base::Json extra = params.extra(def.name);
  switch (def.read) {
    case Read::Text:
      return some(params.getString(def.name));
    case Read::TextOrEmpty:
      return base::Json(params.getString(def.name).value_or(""));
    case Read::TextTrimmed: {
      auto text = params.getString(def.name);
      if (!text) return std::nullopt;
      std::string trimmed = trimText(*text);
      // Text that is empty after trimming counts as missing, so a parameter made of blanks ends at
      // the fallback and not at an empty string.
      if (trimmed.empty()) return std::nullopt;
      return base::Json(trimmed);
    }
    case Read::Int:
      return some(params.getInt(def.name));
    case Read::Bool:
      return base::Json(params.getBool(def.name));
    case Read::DocId:
      return some(docIdParam(params, def.name));
    case Read::DocIdPositive: {
      auto id = docIdParam(params, def.name);
      // Zero and negative ids are dropped: 1 is the smallest id that gets through, and 0 leads to
      // the fallback. Plain DocId, above, passes whatever docIdParam returns.
      if (!id || *id < 1) return std::nullopt;
      return base::Json(*id);
    }
    case Read::Parsed:
      // A missing parameter becomes empty text, which parseDecimal refuses, so missing and
      // malformed both end as no value.
      return some(parseDecimal(params.getString(def.name).value_or("")));
    case Read::ExtraText:
      // The kind of the extra has to match exactly: the number 12 gives nothing here, while
      // ExtraAnyText below turns it into the text 12. In the same way ExtraInt refuses the text
      // "12" that ExtraIntOrParsed accepts.
      if (extra.is_string()) return extra;
      return std::nullopt;
    case Read::ExtraInt:
      if (extra.is_number_integer()) return extra;
      return std::nullopt;
    case Read::ExtraIntOrParsed:
      if (extra.is_null()) return std::nullopt;
      return some(intOf(extra));
    case Read::ExtraAnyText:
      if (extra.is_null()) return std::nullopt;
      return base::Json(textForm(extra));
    case Read::ExtraIdList: {
      // Reads a list of ids, keeping the first appearance of each and the original order. For
      // example [3, "3", 4.7, "x"] becomes [3, 4]: "3" repeats the 3, 4.7 is cut to 4, and "x"
      // reads as no id.
      if (!extra.is_array()) return std::nullopt;
      base::Json ids = base::Json::array();
      for (const base::Json& element : extra) {
        const std::int64_t id = listIdOf(element);
        if (id == -1) continue;
        // The search runs over the ids already kept, so the work grows with the square of the
        // list's length. The comparison is between JSON integers, which is why "3" and 3 meet as
        // equals after listIdOf.
        if (std::find(ids.begin(), ids.end(), base::Json(id)) == ids.end()) ids.push_back(id);
      }
      // A list with no usable id counts as not given, so a screen does not receive an empty list
      // from this kind of read.
      if (ids.empty()) return std::nullopt;
      return ids;
    }
    case Read::ExtraThenInt:
    case Read::ExtraThenParsed: {
      // A non-null extra settles the matter even when it cannot be read. With the extra "abc" and
      // the parameter text "7" the result is no value, not 7; the text is consulted only when
      // there is no extra.
      if (!extra.is_null()) return some(intOf(extra));
      auto text = params.getString(def.name);
      if (!text) return std::nullopt;
      return some(parseDecimal(*text));
    }
    case Read::ExtraThenText:
      // An extra of another kind is turned into text and used as it is, so the number 5 given as
      // an extra wins over the parameter text and arrives as the text 5.
      if (!extra.is_null()) return base::Json(textForm(extra));
      return some(params.getString(def.name));
  }
  // Reached only if def.read holds a value that has no case above; the parameter then falls back
  // like a missing one.
  return std::nullopt;
}

// Wraps a page in the app's main tab bar. The callers in appRoutes pass an empty page when they
// want the shell with at most a tab chosen, and a built screen when that screen is to be shown
// inside it.
Widget tabShell(std::optional<std::string> initialPage, Widget page) {
  return make<NavBarPage>(std::move(initialPage), std::move(page));
}
Widget secondaryShell(Widget child, const std::string& tab) {
  return make<SecondaryShell>(std::move(child), tab);
}

// Adds the shell for secondaryShell rows and returns the screen unchanged for other frames. That
// includes tabShell rows, whose shell is applied earlier, in the route builder.
Widget frame(const RouteDef& def, Widget screen) {
  if (def.frame == Frame::secondaryShell) {
    // A row that names no tab is shown under Settings, so a new secondaryShell row belonging to
    // another tab has to say so in the table.
    return secondaryShell(std::move(screen), def.tab.empty() ? "Settings" : def.tab);
  }
  return screen;
}

}  // namespace

// Gives exactly one entry per definition, in table order, even when there is neither a value nor a
// fallback. Such an entry holds an empty optional, so code that walks the result has to test the
// optional before it dereferences it.
ScreenArgs readScreenArgs(const std::vector<ParamDef>& defs, const WxParameters& params) {
  ScreenArgs out;
  out.reserve(defs.size());
  for (const ParamDef& def : defs) {
    std::optional<base::Json> value = readOne(def, params);
    // The fallback replaces only an empty result. A row read as Int with the fallback 5 gives 5
    // when nothing was sent, but gives 0 when 0 was sent, because 0 is a value.
    out.emplace_back(def.name, value ? value : def.fallback);
  }
  return out;
}

// Looks up by route name, not by screen name, so two routes that open the same screen can differ
// in what they hand over, as a normal store page and its embedded form do. A route that is not
// listed gets the shared empty list. The returned reference points at static data and may be kept,
// but a changed route name in the table has to be changed here too, or its entries silently stop
// applying.
const ScreenArgs& fixedScreenArgs(const std::string& route) {
  // What some routes hand their screen besides the parameters.
  static const std::map<std::string, ScreenArgs> fixed = {
      {"DispatchBoard", {{"embedded", false}}},
      {"RecurringJobs", {{"embedded", false}}},
      {"ZivoZore", {{"embedded", false}}},
      {"InvoiceListAll", {{"embedded", false}, {"extraBottomPadding", 0}}},
      {"InvoiceList", {{"embedded", false}, {"extraBottomPadding", 0}}},
      {"PublicShowProduct", {{"cart", "the store's cart"}}},
      {"PublicShowEmbedStore", {{"embedded", true}, {"cart", std::nullopt}}},
      {"PublicShowEmbedProduct", {{"embedded", true}, {"cart", std::nullopt}}},
      {"WorkInstructions", {{"buildOrderId", std::nullopt}}},
      {"BuildWorkInstructions", {{"bomId", 0}}},
  };
  // A static empty list is needed because the function returns a reference; a local one would be
  // destroyed on return.
  static const ScreenArgs none;
  auto it = fixed.find(route);
  return it == fixed.end() ? none : it->second;
}

// Picks the screen by comparing its name with one branch after another; the first match returns.
// Branches take their input from two places: args holds the values read by the table's rules, with
// fallbacks and fixed arguments, while params gives the raw route parameters. Where a branch reads
// params directly, changing the read kind or fallback in the table does not change what the screen
// gets. A new branch has to stand above the closing NotAvailableScreen return.
Widget buildScreen(BuildContext&, const std::string& screen, const ScreenArgs& args,
                   const WxParameters& params) {
  if (screen == "LoginPageWidget") {
    // The sign-in page gets the address's whole query map instead of chosen parameters, so the
    // query keys it understands are not limited by the route table.
    return make<LoginPageWidget>(
        LoginPageProps{.queryParameters = params.state().queryParameters, .checkServer = true});
  }
  if (screen == "SupabaseConfigScreen") return make<SupabaseConfigScreen>();
  if (screen == "ApplePhotosConnectScreen") return make<ApplePhotosConnectScreen>();
  if (screen == "GoogleDriveConnectScreen") return make<GoogleDriveConnectScreen>();
  if (screen == "GooglePhotosConnectScreen") return make<GooglePhotosConnectScreen>();
  if (screen == "OneDriveConnectScreen") return make<OneDriveConnectScreen>();
  if (screen == "ImmichConnectScreen") return make<ImmichConnectScreen>();
  if (screen == "StripeReturnScreen") {
    // A missing action becomes empty text, since the property is filled with a plain string.
    // Branches for screens that can tell "missing" apart, such as the invite token's below, pass
    // the optional on.
    return StripeReturnScreen({.action = params.getString("action").value_or("")});
  }
  if (screen == "BetaFeedbackWidget") return make<BetaFeedbackWidget>();
  if (screen == "DebugLogScreen") return make<DebugLogScreen>();
  if (screen == "ShopLocationsScreen") return make<ShopLocationsScreen>();
  if (screen == "TaxSettingsScreen") return make<TaxSettingsScreen>();
  if (screen == "HostVehiclePolicyScreen") return make<HostVehiclePolicyScreen>();
  if (screen == "BookingAvailabilityScreen") return make<BookingAvailabilityScreen>();
  if (screen == "TeamLocationScreen") return make<TeamLocationScreen>();
  if (screen == "DispatchBoardWidget") return make<DispatchBoardWidget>();
  // The public booking page and the staff inbox of what it sends.
  if (screen == "OnlineBookingWidget")
    return make<OnlineBookingWidget>(params.getString("orgSlug").value_or(""));
  if (screen == "AppointmentRequestsListWidget") return make<AppointmentRequestsListWidget>();
  if (screen == "TimeCardScreen") return make<TimeCardScreen>();
  if (screen == "ScheduleRulesScreen") return make<ScheduleRulesScreen>();
  if (screen == "EmployeePtoScreen") return make<EmployeePtoScreen>();
  if (screen == "TimeAdjustmentsScreen") return makeTimeAdjustmentsScreen(args);
  if (screen == "PermissionGroupsScreen") return make<PermissionGroupsScreen>();
  if (screen == "AdminWidget") return make<AdminWidget>();
  if (screen == "AcceptInviteScreen") return make<AcceptInviteScreen>(params.getString("token"));
  if (screen == "SecuritySettingsScreen") return make<SecuritySettingsScreen>();
  if (screen == "NotificationSettingsScreen") return make<NotificationSettingsScreen>();
  if (screen == "NotificationRulesScreen") return make<NotificationRulesScreen>();
  if (screen == "ProfileEditWidget") return make<ProfileEditWidget>();
  if (screen == "OnboardingWizardWidget") return make<OnboardingWizardWidget>();
  if (screen == "AuditLogScreen") return make<AuditLogScreen>();
  if (screen == "TimesheetScreen") return make<TimesheetScreen>();
  if (screen == "RemoteLogViewerScreen") return make<RemoteLogViewerScreen>();
  // loadPricebookParts is handed over as a function and is not called here, so building the widget
  // does not itself start the load.
  if (screen == "PricebookScreen") return make<PricebookScreen>(nullptr, loadPricebookParts);
  if (screen == "HelpCenterScreen") return make<HelpCenterScreen>(params.getString("q"));
  if (screen == "CustomerSupportScreen") return make<CustomerSupportScreen>();
  if (screen == "JobsWidget") return make<JobsWidget>(params.getString("tab"));
  if (screen == "CreateClientWidget") return make<CreateClientWidget>();
  // The calendar's "prefillDate" is not read.
  if (screen == "ClientJobPlannerWidget") return make<ClientJobPlannerWidget>();
  if (screen == "JobCalendarScreen") return makeJobCalendarScreen();
  if (screen == "ClientOskendelWithMaterialsWidget") {
    return makeClientOskendelWithMaterialsWidget({.jobID = params.getString("jobID"),
                                                  .clientID = params.getString("clientID"),
                                                  .jobTitle = params.getString("jobTitle"),
                                                  .autoStart = params.getBool("autoStart")});
  }
  if (screen == "ArchivedClientsScreen") return make<ArchivedClientsScreen>();
  if (screen == "DashboardWidget") return make<DashboardWidget>();
  if (screen == "FinanceHubScreen") return make<FinanceHubScreen>();
  if (screen == "ClientListWidget") return make<ClientListWidget>();
  if (screen == "PartListWidget") return make<PartListWidget>();
  if (screen == "PartNamingScreen") return make<PartNamingScreen>();
  if (screen == "InactivePartsScreen") return make<InactivePartsScreen>();
  if (screen == "InventoryValuationScreen") return make<InventoryValuationScreen>();
  if (screen == "InventoryAvailabilityWidget") return make<InventoryAvailabilityWidget>();
  if (screen == "CreatePartWidget") return make<CreatePartWidget>();
  if (screen == "CreatePartScreen") {
    CreatePartScreenProps p;
    // Collects the optional texts by name. Values of another type are skipped without a message,
    // so a table row for one of these names has to use a read kind that yields text; a number
    // would leave the field at its default.
    for (const auto& [key, value] : args) {
      if (!value || !value->is_string()) continue;
      if (key == "barcode") p.barcode = value->get<std::string>();
      if (key == "partNumber") p.partNumber = value->get<std::string>();
      if (key == "description") p.description = value->get<std::string>();
    }
    return make<CreatePartScreen>(std::move(p));
  }
  if (screen == "PartNumberWidget") {
    std::optional<std::string> partIDInfo;
    for (const auto& [key, value] : args)
      if (key == "partIDInfo" && value && value->is_string())
        partIDInfo = value->get<std::string>();
    return PartNumberWidget(std::move(partIDInfo));
  }
  if (screen == "ClientInfoWidget") {
    ClientInfoProps p;
    for (const auto& [key, value] : args) {
      // The test for an empty optional has to come first, because the arguments include entries
      // without a value and dereferencing one is undefined.
      if (!value || value->is_null()) continue;
      // The two ids of a client differ in type: clientIDInfo is taken only as text and
      // clientPrimaryID only as an integer. A value of the wrong type leaves its property unset.
      if (key == "clientIDInfo" && value->is_string()) p.clientIDInfo = value->get<std::string>();
      if (key == "clientPrimaryID" && value->is_number_integer())
        p.clientPrimaryID = value->get<std::int64_t>();
    }
    return make<ClientInfoWidget>(std::move(p));
  }
  if (screen == "AddClientContactWidget") {
    AddClientContactArgs a;
    for (const auto& [key, value] : args) {
      if (!value || value->is_null()) continue;
      // The integer id has to be handled before the string test that follows, which skips
      // everything that is not text. With the two swapped, clientContactID would never be filled.
      if (key == "clientContactID" && value->is_number_integer())
        a.clientContactID = value->get<std::int64_t>();
      if (!value->is_string()) continue;
      if (key == "clientContactNameTextField")
        a.clientContactNameTextField = value->get<std::string>();
      if (key == "clientContactAddressTextField")
        a.clientContactAddressTextField = value->get<std::string>();
      if (key == "clientContactPhoneNumberTextField")
        a.clientContactPhoneNumberTextField = value->get<std::string>();
      if (key == "clientContactEmailTextField")
        a.clientContactEmailTextField = value->get<std::string>();
    }
    return make<AddClientContactWidget>(std::move(a));
  }
  // Finds an integer argument by name and returns the first entry that fits. Text is not
  // converted: the argument "12" as a string gives none, so the table has to read such a parameter
  // with a kind that yields an integer. Branches that follow use value_or(0) where the screen
  // wants a plain number and pass the optional on where having no id is a case of its own. The
  // lambda refers to args and is used only within this call.
  const auto intArg = [&args](const char* name) -> std::optional<std::int64_t> {
    for (const auto& [key, value] : args) {
      if (key == name && value && value->is_number_integer()) return value->get<std::int64_t>();
    }
    return std::nullopt;
  };
  // The storefront hub and the public store addresses; a store's cart exists from its first visit.
  if (screen == "ShowHubScreen") return make<ShowHubScreen>();
  if (screen == "ShowStorefrontsScreen") return make<ShowStorefrontsScreen>();
  if (screen == "ShowRequestsScreen") return make<ShowRequestsScreen>();
  if (screen == "ShowStoreSettingsScreen") return make<ShowStoreSettingsScreen>();
  if (screen == "ShowPricingRulesScreen") return make<ShowPricingRulesScreen>();
  if (screen == "ShowPublishPartsScreen") return make<ShowPublishPartsScreen>();
  if (screen == "ShowCatalogEditorScreen") return make<ShowCatalogEditorScreen>();
  if (screen == "ShowProductEditorScreen")
    return make<ShowProductEditorScreen>(params.getString("productId").value_or(""));

  if (screen == "ShowCatalogSourcesScreen") return make<ShowCatalogSourcesScreen>();
  if (screen == "BaltruneShowScreen") return make<BaltruneShowScreen>(intArg("bomId"));
  // False unless an argument named embedded holds a boolean. The value can come from the table or
  // from fixedScreenArgs, which is how the embedded store routes turn it on without anything in
  // their address.
  const bool embedded = [&args] {
    for (const auto& [key, value] : args)
      if (key == "embedded" && value && value->is_boolean()) return value->get<bool>();
    return false;
  }();
  if (screen == "PublicShowStoreScreen") {
    const std::string slug = params.getString("slug").value_or("");
    // Called for its effect, with the result dropped: the cart for this slug is set up when the
    // store page is built, before a product page asks for it. An embedded store has no cart, so
    // the call is skipped there.
    if (!embedded) (void)ShowCartStore::forSlug(slug);
    return make<PublicShowStoreScreen>(slug, embedded);
  }
  if (screen == "PublicShowProductScreen") {
    // The cart is looked up by slug, so the product page and the store page meet at the same one
    // as long as both use the same slug. An embedded product page gets a null cart. The text given
    // as "cart" in fixedScreenArgs is not read here.
    const std::string slug = params.getString("slug").value_or("");
    return make<PublicShowProductScreen>(slug, params.getString("productSlug").value_or(""),
                                         embedded,
                                         embedded ? nullptr : ShowCartStore::forSlug(slug));
  }
  if (screen == "PublicShowCartScreen")
    return make<PublicShowCartScreen>(params.getString("slug").value_or(""));
  if (screen == "ChangeOrdersScreen") {
    // A missing job becomes 0, while a missing client stays empty, so the screen can tell that no
    // client was named but sees a missing job as job 0.
    return make<ChangeOrdersScreen>(intArg("jobId").value_or(0), intArg("clientId"));
  }
  if (screen == "MaterialHandlerHomeScreen") return make<MaterialHandlerHomeScreen>();
  if (screen == "MaterialLabelPrintScreen") return make<MaterialLabelPrintScreen>();
  if (screen == "InventoryHubWidget") return make<InventoryHubWidget>();
  if (screen == "PartsCounterScreen") return make<PartsCounterScreen>();
  // Without a sessionId the screen gets an empty optional and not 0, unlike the pick run below,
  // which gets 0 for a missing runId.
  if (screen == "CycleCountScreen") return make<CycleCountScreen>(intArg("sessionId"));
  if (screen == "MaterialPickRunScreen") {
    return make<MaterialPickRunScreen>(intArg("runId").value_or(0));
  }
  if (screen == "CreatePurchaseOrderWidget") return make<CreatePurchaseOrderWidget>();
  if (screen == "PurchaseOrderListWidget") return make<PurchaseOrderListWidget>();
  if (screen == "PurchaseRequestListWidget") return make<PurchaseRequestListWidget>();
  if (screen == "PurchaseOrderDetailWidget") {
    return make<PurchaseOrderDetailWidget>(intArg("purchaseOrderId").value_or(0));
  }
  if (screen == "BomDesignerScreen") return make<BomDesignerScreen>(intArg("bomId").value_or(0));
  if (screen == "BomListScreen") return make<BomListScreen>();
  if (screen == "BomUploadScreen") return make<BomUploadScreen>();
  if (screen == "CreateBomScreen") {
    std::optional<std::string> engagementId;
    for (const auto& [key, value] : args)
      if (key == "engagementId" && value && value->is_string()) engagementId = value->get<std::string>();
    return make<CreateBomScreen>(std::move(engagementId));
  }
  if (screen == "BomRecordsScreen") return make<BomRecordsScreen>();
  if (screen == "BomRevisionDiffScreen") {
    // The bill's id falls back to 0 but the two snapshot ids stay optional. Both have the same
    // type, so swapping them would compile and turn the comparison around; from comes first.
    return make<BomRevisionDiffScreen>(intArg("bomId").value_or(0), intArg("fromSnapshotId"),
                                       intArg("toSnapshotId"));
  }
  if (screen == "WhereUsedScreen") {
    WhereUsedArgs a{.partId = intArg("partId")};
    // partId was already taken as an integer through intArg; the loop adds the two texts. Each of
    // the three can be missing independently of the others.
    for (const auto& [key, value] : args) {
      if (!value || !value->is_string()) continue;
      if (key == "partNumber") a.partNumber = value->get<std::string>();
      if (key == "partLabel") a.partLabel = value->get<std::string>();
    }
    return make<WhereUsedScreen>(std::move(a));
  }
  if (screen == "EcoListScreen") return make<EcoListScreen>();
  if (screen == "EngagementHomeScreen") return make<EngagementHomeScreen>();
  if (screen == "EngagementScreen") {
    // An id that is missing or not text leaves the empty string. CreateBomScreen, above, keeps the
    // same argument optional because it can be opened without one.
    std::string id;
    for (const auto& [key, value] : args)
      if (key == "engagementId" && value && value->is_string()) id = value->get<std::string>();
    return make<EngagementScreen>(std::move(id));
  }
  if (screen == "EcoDetailScreen") return make<EcoDetailScreen>(intArg("id").value_or(0));
  if (screen == "EcrListScreen") return make<EcrListScreen>();
  if (screen == "CadBomImportScreen") return make<CadBomImportScreen>();
  if (screen == "ChangeSavingsScreen") return make<ChangeSavingsScreen>();
  if (screen == "PartSourcingScreen") return make<PartSourcingScreen>();
  if (screen == "RfqListScreen") return make<RfqListScreen>();
  if (screen == "RfqDetailScreen") return make<RfqDetailScreen>(intArg("id").value_or(0));
  if (screen == "MakeHubScreen") return MakeHubPage();
  if (screen == "ShopReportBuilderScreen") return make<ShopReportBuilderScreen>();
  if (screen == "MakeBuyWeekScreen") return make<MakeBuyWeekScreen>();
  if (screen == "MrpPlanningScreen") return make<MrpPlanningScreen>();
  if (screen == "ManufacturingReportsScreen") return make<ManufacturingReportsScreen>();
  if (screen == "EngineeringChangeDashboardScreen") return make<EngineeringChangeDashboardScreen>();
  if (screen == "ZozivImportScreen") return make<ZozivImportScreen>();
  if (screen == "EcrDetailScreen") return make<EcrDetailScreen>(intArg("id").value_or(0));
  if (screen == "RmaListScreen") return make<RmaListScreen>();
  if (screen == "SalesOrderListScreen") return make<SalesOrderListScreen>();
  if (screen == "SalesOrderDetailScreen")
    return make<SalesOrderDetailScreen>(intArg("id").value_or(0));
  if (screen == "BuildOrderListScreen") return make<BuildOrderListScreen>();
  // The bill comes from bomId and the second argument from the entry named id, which stays empty
  // when the route gives none. For the route BuildWorkInstructions, fixedScreenArgs supplies a
  // bomId of 0.
  if (screen == "WorkInstructionsScreen")
    return make<WorkInstructionsScreen>(intArg("bomId").value_or(0), intArg("id"));
  if (screen == "TravelerPrintScreen") return make<TravelerPrintScreen>(intArg("id").value_or(0));
  if (screen == "ShopFloorHubScreen") return make<ShopFloorHubScreen>();
  if (screen == "BuildOrderDetailScreen")
    return make<BuildOrderDetailScreen>(intArg("id").value_or(0));
  if (screen == "WorkstationQueueScreen") return make<WorkstationQueueScreen>();
  if (screen == "MachineListScreen") return make<MachineListScreen>();
  // Two screens share the name "id" but want different types. The history screen takes it as text
  // from the loop, the process updates screen as an integer through intArg. The read kind in each
  // route's row therefore decides whether the id arrives: the text "12" reaches the first and
  // leaves the second at 0.
  if (screen == "MachineHistoryScreen" || screen == "MachineProcessUpdatesScreen") {
    std::string id, orderNumber;
    for (const auto& [key, value] : args) {
      if (!value || !value->is_string()) continue;
      if (key == "id") id = value->get<std::string>();
      if (key == "orderNumber") orderNumber = value->get<std::string>();
    }
    if (screen == "MachineHistoryScreen") return make<MachineHistoryScreen>(std::move(id));
    // An order number that is empty text is passed as no order number, so the screen has one way
    // of being told there is none.
    return make<MachineProcessUpdatesScreen>(
        intArg("id").value_or(0),
        orderNumber.empty() ? std::nullopt : std::optional<std::string>(orderNumber));
  }
  if (screen == "ChassisReceiveScreen") return make<ChassisReceiveScreen>(intArg("buildOrderId"));
  // The argument is called "bo" in the route, not buildOrderId as for the chassis screen just
  // above; the name has to match the table's spelling exactly.
  if (screen == "QualityInspectionScreen") return make<QualityInspectionScreen>(intArg("bo"));
  if (screen == "ReleaseBuildOrderScreen") {
    ReleaseBuildOrderArgs a{.bomId = intArg("bomId")};
    for (const auto& [key, value] : args) {
      if (!value || value->is_null()) continue;
      if (key == "quantity" && value->is_string()) a.quantity = value->get<std::string>();
      // The JSON list becomes an ordered set, so duplicates fall away and the order of the list is
      // lost. Elements that are not integers are skipped.
      if (key == "selectedOptionalLineIds" && value->is_array()) {
        std::set<std::int64_t> ids;
        for (const auto& id : *value)
          if (id.is_number_integer()) ids.insert(id.get<std::int64_t>());
        // The field is left at its default when nothing usable was in the list, so the screen is
        // not handed an empty selection.
        if (!ids.empty()) a.selectedOptionalLineIds = std::move(ids);
      }
    }
    return make<ReleaseBuildOrderScreen>(std::move(a));
  }
  if (screen == "CreateEstimateWidget") {
    // Three optional integers of the same type stand side by side, so a change in their order
    // would still compile and open the wrong record. The order is client, estimate, bill.
    return make<CreateEstimateWidget>(intArg("clientId"), intArg("estimateId"), intArg("bomId"));
  }
  if (screen == "QboConnectScreen") return make<QboConnectScreen>();
  if (screen == "StripeConnectScreen") return make<StripeConnectScreen>();
  if (screen == "FinancingConfigScreen") return make<FinancingConfigScreen>();
  if (screen == "BusinessReportScreen") return make<BusinessReportScreen>();
  if (screen == "CrmOpsReportScreen") return make<CrmOpsReportScreen>();
  if (screen == "CommissionsScreen") return make<CommissionsScreen>();
  if (screen == "MembershipsScreen") return make<MembershipsScreen>();
  if (screen == "ExpenseReceiptListWidget") return make<ExpenseReceiptListWidget>();
  if (screen == "TieredEstimateScreen") {
    return make<TieredEstimateScreen>(intArg("clientId").value_or(0), intArg("jobId"));
  }
  if (screen == "EstimateListWidget") {
    std::optional<std::string> clientName;
    for (const auto& [key, value] : args) {
      if (key == "clientName" && value && value->is_string())
        clientName = value->get<std::string>();
    }
    return make<EstimateListWidget>(intArg("clientId"), std::move(clientName));
  }
  if (screen == "CreateInvoiceWidget") {
    std::optional<std::string> localJobId;
    // localJobId is text and jobId is an integer; they are separate arguments, and both are passed
    // on when both are given.
    for (const auto& [key, value] : args) {
      if (key == "localJobId" && value && value->is_string())
        localJobId = value->get<std::string>();
    }
    return make<CreateInvoiceWidget>(intArg("clientId"), intArg("jobId"), std::move(localJobId),
                                     intArg("invoiceId"));
  }
  if (screen == "InvoiceListWidget") {
    InvoiceListProps p{.clientId = intArg("clientId")};
    for (const auto& [key, value] : args) {
      if (!value || value->is_null()) continue;
      if (key == "clientName" && value->is_string()) p.clientName = value->get<std::string>();
      if (key == "embedded" && value->is_boolean()) p.embedded = value->get<bool>();
      // Any JSON number is accepted, not just a float, because fixedScreenArgs gives this padding
      // as the integer 0. A test for floats alone would skip it. The property it fills has another
      // name, listBottomPadding.
      if (key == "extraBottomPadding" && value->is_number())
        p.listBottomPadding = value->get<double>();
    }
    return make<InvoiceListWidget>(std::move(p));
  }
  if (screen == "InvoiceDetailWidget")
    return make<InvoiceDetailWidget>(intArg("invoiceId").value_or(0));
  if (screen == "EstimateDetailWidget")
    return make<EstimateDetailWidget>(intArg("estimateId").value_or(0));
  if (screen == "SupplierListWidget") return make<SupplierListWidget>();
  // No supplierId stays an empty optional, so the form can tell opening without a supplier from
  // opening one with an id.
  if (screen == "SupplierFormWidget") return make<SupplierFormWidget>(intArg("supplierId"));
  if (screen == "SmsInboxWidget") return make<SmsInboxWidget>();
  // The false is written here directly; the "embedded" entry for RecurringJobs in fixedScreenArgs
  // is not what reaches this screen.
  if (screen == "RecurringJobsScreen") return make<RecurringJobsScreen>(false);
  if (screen == "SmsSettingsScreen") return make<SmsSettingsScreen>();
  if (screen == "PhoneTimeLogWidget") return make<PhoneTimeLogWidget>();
  if (screen == "OrgMessagesInboxScreen") return make<OrgMessagesInboxScreen>();
  if (screen == "NotificationsInboxScreen") return make<NotificationsInboxScreen>();
  if (screen == "RemindersInboxWidget") return make<RemindersInboxWidget>();
  if (screen == "OrgConversationScreen") {
    return make<OrgConversationScreen>(params.getString("conversationId").value_or(""),
                                       params.getString("title"));
  }
  // The customer's portal page: the address's query stands in for a page address.
  if (screen == "ClientPortalWidget")
    return make<ClientPortalWidget>(params.getString("token").value_or(""),
                                    params.state().queryParameters);
  // The public quote page and the lead pipeline.
  if (screen == "QuotePortalWidget")
    return make<QuotePortalWidget>(params.getString("slug").value_or(""));
  if (screen == "QuotePortalSettingsScreen") return make<QuotePortalSettingsScreen>();
  if (screen == "QuoteRequestsListWidget") return make<QuoteRequestsListWidget>();
  if (screen == "QuoteRequestDetailWidget")
    return make<QuoteRequestDetailWidget>(QuoteRequestDetailProps{.id = intArg("id").value_or(0)});
  // The machine status link and the portal's intake settings.
  if (screen == "MachineStatusPortalWidget")
    return make<MachineStatusPortalWidget>(params.getString("token").value_or(""));
  if (screen == "PortalIntakeSettingsScreen") return make<PortalIntakeSettingsScreen>();
  if (screen == "SettingsWidget") return make<SettingsWidget>();
  if (screen == "JobFormTemplatesScreen") return make<JobFormTemplatesScreen>();

  // Settings and organization setup.
  if (screen == "CompanyBrandingScreen") return make<CompanyBrandingScreen>();
  if (screen == "WorkflowSettingsScreen") return make<WorkflowSettingsScreen>();
  if (screen == "TradeSettingsScreen") return TradeSettingsScreen();
  if (screen == "ScheduleApprovalsScreen") return make<ScheduleApprovalsScreen>();
  if (screen == "ScheduleHubScreen") return make<ScheduleHubScreen>();
  if (screen == "MaintenanceHubWidget") return make<MaintenanceHubWidget>();
  if (screen == "ToolPreferencesScreen") return make<ToolPreferencesScreen>();

  // CSV import and the staged migration.
  if (screen == "CsvImportHubWidget") return make<CsvImportHubWidget>();
  if (screen == "DataMigrationScreen") return make<DataMigrationScreen>();

  if (screen == "AvailabilityCalendarScreen") return make<AvailabilityCalendarScreen>();
  if (screen == "MileageLogWidget") return make<MileageLogWidget>();
  if (screen == "VinHistoryConfigScreen") return make<VinHistoryConfigScreen>();
  if (screen == "PlanHubScreen") return make<PlanHubScreen>(params.getString("tab"));
  // Uses the embedded value worked out above, which is false when the route gives no boolean under
  // that name.
  if (screen == "PlanHomeScreen") return make<PlanHomeScreen>(embedded);
  if (screen == "HousePlanScreen")
    return make<HousePlanScreen>(params.getString("houseId").value_or(""));
  if (screen == "HouseWeekScreen") return make<HouseWeekScreen>();
  if (screen == "PlanBuyWeekScreen") return make<PlanBuyWeekScreen>();
  if (screen == "PlanRfqDetailScreen")
    return make<PlanRfqDetailScreen>(intArg("rfqId").value_or(0));
  if (screen == "NewTabScreen") return make<NewTabScreen>();
  if (screen == "SearchScreen") return make<SearchScreen>();
  if (screen == "MarketingSettingsScreen") return make<MarketingSettingsScreen>();
  if (screen == "ServiceCatalogScreen") return make<ServiceCatalogScreen>();
  if (screen == "ReviewRequestsListWidget") return make<ReviewRequestsListWidget>();
  if (screen == "RoadsideBoardScreen") return make<RoadsideBoardScreen>();
  if (screen == "RoadsideCallDetailScreen")
    return make<RoadsideCallDetailScreen>(intArg("id").value_or(0));
  if (screen == "CampaignsHubWidget") return make<CampaignsHubWidget>();
  if (screen == "CampaignComposerWidget") return make<CampaignComposerWidget>(intArg("campaignId"));
  std::vector<std::pair<std::string, std::string>> shown;
  for (const auto& [name, value] : args) {
    // A value appears as its JSON source, so text keeps its quotation marks and a JSON null reads
    // as null, while an argument without a value reads as none.
    shown.emplace_back(name, value ? value->dump() : "none");
  }
  return NotAvailableScreen({.screen = screen, .arguments = std::move(shown)});
}

// Makes a fresh list on each call, with routes in table order. The parameters are not read here
// but in the builders, each time one is run.
std::vector<WxRoute> appRoutes() {
  std::vector<WxRoute> routes;
  routes.reserve(routeDefs().size());
  for (const RouteDef& def : routeDefs()) {
    // The builder captures def by reference. This refers to the row in the static table and not to
    // the loop variable, so it stays valid after the loop and after this function returns.
    // Iterating over a copy of the table would break it.
    routes.push_back(WxRoute{
        .name = def.name,
        .path = def.path,
        .builder = [&def](BuildContext& context, WxParameters& params) -> Widget {
          // A tabShell row has three ways to open in the shell: with no screen of its own, as the
          // jobs screen on a chosen sub-tab, or with no parameters at all. When none applies,
          // control falls through and the screen is built without the tab bar, since frame adds
          // nothing for this kind of row.
          if (def.frame == Frame::tabShell) {
            if (def.screen.empty()) return tabShell(std::nullopt, {});
            // A sub-tab of the jobs screen opens inside the shell.
            if (def.name == "Jobs") {
              // An empty tab counts as no tab. Jobs opened without parameters then gets the plain
              // shell below, but with some other parameter present it is built as a bare screen.
              const std::string tab = params.getString("tab").value_or("");
              if (!tab.empty()) {
                // This path skips fixedScreenArgs, so an entry added there for Jobs would not take
                // effect when a sub-tab is opened.
                return tabShell("Jobs", buildScreen(context, def.screen,
                                                    readScreenArgs(def.params, params), params));
              }
            }
            // The test is on the route's parameters as a whole, not on those the row defines, so
            // an unlisted one is also enough to open the screen outside the shell if isEmpty
            // counts it.
            if (params.isEmpty()) return tabShell(def.tab, {});
          }
          ScreenArgs args = readScreenArgs(def.params, params);
          const ScreenArgs& fixed = fixedScreenArgs(def.name);
          // The fixed arguments go behind the read ones, and that decides which wins when a name
          // occurs twice. intArg and the embedded lookup stop at the first entry that fits, so a
          // read value goes ahead of the fixed one; the loops in buildScreen that assign on each
          // match keep the last, so there the fixed value wins.
          args.insert(args.end(), fixed.begin(), fixed.end());
          return frame(def, buildScreen(context, def.screen, args, params));
        },
    });
  }
  return routes;
}

}  // namespace app
