/*
 * Reads and writes an organization's service catalog through the backend client, turning JSON
 * answers into plain structs. The reads, creation and adoption first take the current
 * organization's id and stop early when there is none; update goes by the service's id alone. A
 * failure inside a backend step is logged and becomes an empty list, a missing id or a sentence to
 * show. Adoption builds on creation, because linking the existing work needs the new service's id.
 */
#include "app/services/marketing/service_catalog_service.h"

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/marketing/marketing_json.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {

namespace {

using base::Json;

// Counts and ids: 0 when missing or not a number.
std::int64_t countOf(const Json& row, const char* key) {
  return marketing_json::whole(row, key).value_or(0);
}

using marketing_json::currentUserIdOrNull;
using marketing_json::orNull;

void logFailure(const char* operation) {
  marketing_json::logFailure(std::string("ServiceCatalogService.") + operation);
}

}  // namespace

// Throws when the id is missing, and list() converts its rows inside its try block, so a single
// row without an id empties the whole answer instead of being skipped.
ServiceOffering ServiceOffering::fromRow(const Json& row) {
  const auto id = marketing_json::whole(row, "id");
  if (!id) throw std::runtime_error("service row without an id");
  ServiceOffering s;
  s.id = *id;
  const auto name = marketing_json::text(row, "name");
  s.name = name ? trimText(*name) : "Untitled";
  s.description = marketing_json::text(row, "description");
  s.category = marketing_json::text(row, "category");
  // A missing or non-numeric price stays empty instead of becoming 0, which keeps "no price set"
  // apart from "free".
  if (const auto it = row.find("default_price"); it != row.end() && it->is_number())
    s.defaultPrice = it->get<double>();
  s.cadence = marketing_json::text(row, "cadence").value_or("either");
  s.pitchBlurb = marketing_json::text(row, "pitch_blurb");
  // Anything but a real boolean leaves the struct's default, so a row without the column counts as
  // active.
  if (const auto it = row.find("active"); it != row.end() && it->is_boolean())
    s.active = it->get<bool>();
  return s;
}

// Unlike an offering, an uptake row is never refused: a missing figure, even the service id,
// becomes 0.
ServiceUptake ServiceUptake::fromRow(const Json& row) {
  return {.serviceId = countOf(row, "service_id"),
          .subscribed = countOf(row, "subscribed"),
          .oneTime = countOf(row, "one_time"),
          .lapsed = countOf(row, "lapsed"),
          .declined = countOf(row, "declined"),
          .notOnIt = countOf(row, "not_on_it")};
}

// The clients not on the service decide the wording, and lapsed ones are only added to it: 7 not
// on it with 2 lapsed gives "7 not on it, 2 lapsed", while 0 not on it gives "Everyone is on
// this." whatever lapsed holds.
std::string ServiceUptake::opportunity() const {
  if (notOnIt < 1) return "Everyone is on this.";
  std::string text = std::to_string(notOnIt) + " not on it";
  if (lapsed > 0) text += ", " + std::to_string(lapsed) + " lapsed";
  return text;
}

ServiceCatalogService& ServiceCatalogService::instance() {
  // Made on the first call and never deleted, so no destructor runs at exit while other code may
  // still use it.
  static ServiceCatalogService* service = new ServiceCatalogService();
  return *service;
}

base::Future<std::vector<ServiceOffering>> ServiceCatalogService::list(bool activeOnly) {
  std::vector<ServiceOffering> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  try {
    auto query = SupaLoom::client()->from("services").select("*").eq("organization_id", *org);
    if (activeOnly) query.eq("active", true);
    // Highest sort_order first, equal ones by name in descending order; nulls go last in both.
    query.order("sort_order", /*ascending=*/false, /*nullsFirst=*/false)
        .order("name", /*ascending=*/false, /*nullsFirst=*/false);
    const Json rows = co_await query.list();
    for (const auto& row : rows) out.push_back(ServiceOffering::fromRow(row));
  } catch (...) {
    logFailure("list");
    // A row may fail after earlier ones were converted; clearing keeps a partial list from passing
    // as the whole catalog.
    out.clear();
  }
  co_return out;
}

base::Future<std::optional<std::int64_t>> ServiceCatalogService::create(
    std::string name, std::string cadence, std::optional<std::string> category,
    std::optional<double> defaultPrice, std::optional<std::string> pitchBlurb) {
  const auto org = AuthService::instance().currentOrganizationId();
  const std::string trimmed = trimText(name);
  // A name that is empty after trimming is turned away before any backend call, with the same
  // empty answer as a missing organization or a failed insert.
  if (!org || trimmed.empty()) co_return std::nullopt;
  try {
    const Json row = co_await SupaLoom::client()
                         ->from("services")
                         .insert(Json{{"organization_id", *org},
                                      {"name", trimmed},
                                      {"description", nullptr},
                                      {"category", orNull(category)},
                                      {"default_price", orNull(defaultPrice)},
                                      {"cadence", cadence},
                                      {"pitch_blurb", orNull(pitchBlurb)},
                                      {"created_by", currentUserIdOrNull()}})
                         .select("id")
                         .single();
    co_return countOf(row, "id");
  } catch (...) {
    logFailure("create");
  }
  co_return std::nullopt;
}

base::Future<std::optional<std::string>> ServiceCatalogService::update(std::int64_t id,
                                                                       ServiceChanges c) {
  // An empty category or pitch is written as null and erases the stored one, so the caller has to
  // pass the current values of what should stay. The description is not part of the update.
  Json changes = {{"name", trimText(c.name)},
                  {"category", orNull(c.category)},
                  {"cadence", c.cadence},
                  {"pitch_blurb", orNull(c.pitchBlurb)},
                  {"active", c.active},
                  {"updated_at", base::DateTime::nowUtc().toIso8601String()}};
  // The key is left out when there is no price, since sending null would erase the stored one;
  // this call therefore cannot clear a price.
  if (c.defaultPrice) changes["default_price"] = *c.defaultPrice;
  try {
    co_await SupaLoom::client()->from("services").update(std::move(changes)).eq("id", id).execute();
  } catch (...) {
    logFailure("update");
    co_return std::string(kCouldNotSave);
  }
  co_return std::nullopt;
}

// Lenient towards the answer's shape: anything but an array gives an empty list, and elements that
// are not objects are skipped.
base::Future<std::vector<ServiceSuggestion>> ServiceCatalogService::suggestions() {
  std::vector<ServiceSuggestion> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  try {
    const Json answer =
        co_await SupaLoom::client()->rpc("suggest_services", {{"p_organization_id", *org}});
    if (!answer.is_array()) co_return out;
    for (const auto& element : answer) {
      if (!element.is_object()) continue;
      ServiceSuggestion s{.name = trimText(marketing_json::text(element, "name").value_or("")),
                          .clients = countOf(element, "clients")};
      if (const auto it = element.find("recurring"); it != element.end() && it->is_boolean())
        s.recurring = it->get<bool>();
      // A suggestion without a name could not be adopted, because create() refuses an empty name.
      if (!s.name.empty()) out.push_back(std::move(s));
    }
  } catch (...) {
    logFailure("suggestions");
    out.clear();
  }
  co_return out;
}

// Two separate backend calls, not one transaction: when the linking fails, the new service stays
// in the catalog, and the sentence returned says so.
base::Future<std::optional<std::string>> ServiceCatalogService::adoptSuggestion(
    ServiceSuggestion suggestion) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::string(kNoOrganization);
  // A suggestion knows only recurring or not, so an adopted service starts as "recurring" or
  // "one_time", never "either", and without category, price or pitch.
  const auto id =
      co_await create(suggestion.name, suggestion.recurring ? "recurring" : "one_time");
  if (!id) co_return std::string(kCouldNotCreate);
  try {
    co_await SupaLoom::client()->rpc(
        "adopt_service",
        {{"p_organization_id", *org}, {"p_service_id", *id}, {"p_match", suggestion.name}});
  } catch (...) {
    logFailure("adoptSuggestion");
    co_return std::string(kNotLinked);
  }
  co_return std::nullopt;
}

base::Future<std::vector<ServiceUptake>> ServiceCatalogService::uptake() {
  std::vector<ServiceUptake> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  try {
    const Json answer =
        co_await SupaLoom::client()->rpc("service_uptake", {{"p_organization_id", *org}});
    if (!answer.is_array()) co_return out;
    for (const auto& element : answer)
      if (element.is_object()) out.push_back(ServiceUptake::fromRow(element));
  } catch (...) {
    logFailure("uptake");
    // As in list(), figures gathered before the failure are dropped, so the caller gets the full
    // set or nothing.
    out.clear();
  }
  co_return out;
}

}  // namespace app
