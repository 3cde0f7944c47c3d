/*
 * Reads and updates the store's request tables through the shared Supabase client. The list
 * methods go through listRows, which limits a query to the current organization and turns JSON
 * rows into records. Status changes share setStatus, a decision is handed to a database function,
 * and a promotion is two writes in sequence. Errors from queries travel to the caller through the
 * returned future, except in counts, which absorbs them. Nothing is cached between calls: the
 * organization is looked up again by the methods that need it.
 */
#include "app/show/show_requests_service.h"

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"

namespace app {
namespace {

using base::Json;

std::string utcNow() {
  return base::DateTime::nowUtc().toIso8601String();
}

// The const char* arguments are kept as bare pointers while the query is awaited, so callers must
// pass string literals or text that lives as long. R needs a static fromRow that takes a JSON row.
template <typename R>
base::Future<std::vector<R>> listRows(const char* operation, const char* table,
                                      const char* columns) {
  std::vector<R> out;
  const auto org = AuthService::instance().currentOrganizationId();
  // Without an organization no query is sent, and the caller gets the same empty list as for an
  // organization with no rows.
  if (!org) co_return out;
  auto query = SupaLoom::client()->from(table);
  query.select(columns)
      .eq("organization_id", *org)
      .order("created_at")
      .limit(ShowRequestsService::kListLimit);
  const Json rows = co_await query.execute();
  if (!rows.is_array()) co_return out;
  for (const Json& row : rows) {
    // The try sits inside the loop: around it, a bad third row of five would also cost the two
    // after it.
    try {
      // An element that is not an object is read as an empty one, which leaves it to fromRow to
      // fill in defaults or throw.
      out.push_back(R::fromRow(row.is_object() ? row : Json::object()));
    } catch (...) {
      base::debugConsole(std::string("ShowRequestsService.") + operation + ": " +
                         base::describeError(std::current_exception()));
    }
  }
  co_return out;
}

// org is a reference used by a coroutine, so the caller's string must live until the future
// completes. counts meets this by awaiting the call while holding its own copy.
base::Future<int> countOpen(const char* table, const std::string& org, std::vector<Json> statuses) {
  auto query = SupaLoom::client()->from(table);
  query.select("id").eq("organization_id", org).in("status", statuses);
  // kListLimit is not applied here, so a count may be higher than the number of rows a list method
  // returns.
  co_return static_cast<int>((co_await query.listAll()).size());
}

// id and status are taken by value so that they stay alive in the coroutine while the update is
// awaited.
base::Future<void> setStatus(const char* table, std::string id, std::string status) {
  auto query = SupaLoom::client()->from(table);
  query.update({{"status", status}, {"updated_at", utcNow()}}).eq("id", id);
  co_await query.execute();
}

}  // namespace

ShowRequestsService& ShowRequestsService::instance() {
  // Created on first use and not deleted, so code that runs late during shutdown can still use the
  // reference.
  static ShowRequestsService* service = new ShowRequestsService();
  return *service;
}

base::Future<std::vector<ShowFeatureRequestRecord>> ShowRequestsService::listFeatureRequests() {
  // The embedded select brings the linked machine's name nested in the request's row, which saves
  // a second query.
  return listRows<ShowFeatureRequestRecord>("listFeatureRequests", "show_feature_requests",
                                            "*,show_machines(name)");
}

base::Future<std::vector<ShowConfigurationRecord>> ShowRequestsService::listConfigurations() {
  return listRows<ShowConfigurationRecord>("listConfigurations", "show_configurations", "*");
}

base::Future<std::vector<ShowOrderRecord>> ShowRequestsService::listOrders() {
  return listRows<ShowOrderRecord>(
      "listOrders", "show_orders",
      "*,show_order_items(name,sku,quantity,line_total_cents,sort_order)");
}

// Absent values are sent as explicit nulls, so the database function can tell no estimate from an
// estimate of 0.
base::Future<void> ShowRequestsService::decideFeatureRequest(
    std::string requestId, std::string status, std::optional<std::string> notes,
    std::optional<double> estimatedHours, std::optional<std::int64_t> estimatedCostCents) {
  co_await SupaLoom::client()->rpc(
      "decide_show_feature_request",
      {{"p_request_id", requestId},
       {"p_status", status},
       {"p_notes", notes ? Json(*notes) : Json()},
       {"p_estimated_hours", estimatedHours ? Json(*estimatedHours) : Json()},
       {"p_estimated_cost_cents", estimatedCostCents ? Json(*estimatedCostCents) : Json()}});
}

base::Future<void> ShowRequestsService::promoteToOption(ShowFeatureRequestRecord request,
                                                        std::string productId,
                                                        std::string optionName,
                                                        std::int64_t priceCents,
                                                        std::optional<std::string> description) {
  const auto org = AuthService::instance().currentOrganizationId();
  // Unlike the lists, a write without an organization is an error, since an empty result would
  // look like success.
  if (!org) throw std::runtime_error("No organization selected");
  auto insert = SupaLoom::client()->from("show_machine_options");
  insert
      .insert({{"organization_id", *org},
               {"machine_id", productId},
               {"name", optionName},
               {"description", description ? Json(*description) : Json()},
               {"price_cents", priceCents},
               {"option_group", nullptr},
               {"published", true}})
      .select("id");
  // The insert has to finish first because the request is linked by the new option's id. If it
  // fails, the request is left untouched.
  const Json option = co_await insert.single();
  auto link = SupaLoom::client()->from("show_feature_requests");
  link.update({{"created_option_id", option.at("id")}, {"updated_at", utcNow()}})
      .eq("id", request.id);
  co_await link.execute();
}

base::Future<void> ShowRequestsService::setConfigurationStatus(std::string id, std::string status) {
  return setStatus("show_configurations", std::move(id), std::move(status));
}

base::Future<void> ShowRequestsService::setOrderStatus(std::string id, std::string status) {
  return setStatus("show_orders", std::move(id), std::move(status));
}

base::Future<ShowRequestCounts> ShowRequestsService::counts() {
  ShowRequestCounts c;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return c;
  try {
    c.newConfigurations = co_await countOpen("show_configurations", *org, {"new"});
    c.openFeatureRequests = co_await countOpen("show_feature_requests", *org,
                                               {"new", "engineering_review", "needs_info"});
    c.openOrders = co_await countOpen("show_orders", *org, {"new", "pending_payment", "reviewing"});
  } catch (...) {
    base::debugConsole("ShowRequestsService.counts: " +
                       base::describeError(std::current_exception()));
    // Counts already gathered are dropped: with 4 configurations counted and the next query
    // failing, the result is zeros throughout, not a partial mix.
    co_return ShowRequestCounts{};
  }
  co_return c;
}

}  // namespace app
