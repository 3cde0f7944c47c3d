/*
 * Reads an organization's products, then their camera views, and joins the two in memory by the
 * text form of the product id. listMachines drives this: it fetches the product rows, passes their
 * ids to loadViews, and builds one summary per row in the order the rows arrived. Failures stop at
 * two levels. loadViews catches its own, so products are still listed without views, while a
 * failed product read or an unreadable product row empties the whole list.
 */
#include "app/show/show_configurator_catalog.h"

#include <algorithm>
#include <cstddef>
#include <exception>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/show/show_json_read.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using base::Json;

constexpr const char* kFullColumns =
    "id, slug, name, model_number, summary, glb_url, catalog_kind, assembly_bom_id, published";
constexpr const char* kShortColumns = "id, slug, name, model_number, summary, glb_url, published";
constexpr const char* kViewColumns =
    "id, machine_id, name, photo_url, position, target, highlight_option_ids, sort_order";
// Ids per views request, so a large catalog keeps its request line within server limits.
constexpr std::size_t kIdsPerRequest = 150;

// Call this only inside a catch block, since std::current_exception() is null once the handler has
// ended.
void logCatalogFailure(const char* operation) {
  base::debugConsole(std::string("ShowCatalogService.") + operation + ": " +
                     base::describeError(std::current_exception()));
}

// Only a backend without the newer columns earns the second, shorter read.
bool isUnknownColumn(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const supabase::PostgrestException& e) {
    return e.code() == "PGRST204" || e.code() == "42703";
  } catch (...) {
  }
  return false;
}

// org is a reference parameter of a coroutine, so the caller's string must live until the future
// completes; listMachines keeps it in its own frame.
base::Future<Json> readMachines(const std::string& org, const char* columns) {
  auto query = SupaLoom::client()->from("show_machines");
  // Paged past the server's row cap; the id breaks ties so pages neither overlap nor skip.
  query.select(columns).eq("organization_id", org).order("name").order("id", true);
  co_return (co_await query.listAll()).toJson();
}

}  // namespace

ShowMachineSummary ShowMachineSummary::fromRow(const Json& row, std::vector<ShowCameraView> views) {
  ShowMachineSummary s;
  const Json* id = show_read::member(row, "id");
  s.id = id ? showTextForm(*id).value_or("") : "";
  s.name = show_read::optText(row, "name").value_or("Product");
  s.modelNumber = show_read::optText(row, "model_number");
  s.glbUrl = show_read::optText(row, "glb_url");
  s.catalogKind = show_read::optText(row, "catalog_kind").value_or("equipment");
  // Read to be checked, not kept.
  show_read::optText(row, "slug");
  show_read::optText(row, "summary");
  if (const Json* bom = show_read::member(row, "assembly_bom_id")) {
    // A number sent as text, such as "7", is refused rather than parsed, and the throw ends the
    // whole listing.
    if (!bom->is_number_integer()) show_read::wrongType("assembly_bom_id");
    s.assemblyBomId = bom->get<std::int64_t>();
  }
  s.views = std::move(views);
  return s;
}

std::string ShowMachineSummary::displayName() const {
  // A model number that trims to nothing counts as absent, so no empty brackets follow the name.
  const std::string model = trimText(modelNumber.value_or(""));
  return model.empty() ? name : name + " (" + model + ")";
}

ShowCatalogService& ShowCatalogService::instance() {
  // Never deleted, so code running during static destruction can still use it.
  static ShowCatalogService* service = new ShowCatalogService();
  return *service;
}

std::map<std::string, std::vector<ShowCameraView>> ShowCatalogService::groupViewRows(
    const std::vector<Json>& rows) {
  std::map<std::string, std::vector<ShowCameraView>> out;
  for (const Json& row : rows) {
    const Json* machine = show_read::member(row, "machine_id");
    const std::string machineId = machine ? showTextForm(*machine).value_or("") : "";
    if (machineId.empty()) continue;
    // The rows are const, so the id is put into text form on a copy before fromJson reads it.
    Json copy = row;
    const Json* id = show_read::member(row, "id");
    copy["id"] = id ? showTextForm(*id).value_or("view") : "view";
    out[machineId].push_back(ShowCameraView::fromJson(copy));
  }
  return out;
}

// The ids are taken by value so that the coroutine frame owns them across each co_await.
base::Future<std::map<std::string, std::vector<ShowCameraView>>> ShowCatalogService::loadViews(
    std::vector<std::string> machineIds) {
  if (machineIds.empty()) co_return std::map<std::string, std::vector<ShowCameraView>>{};
  try {
    // Each product sits in one batch and each batch is read whole, so its views keep the
    // backend's order.
    std::vector<Json> rows;
    // With 2000 ids this makes 14 batches: 13 of 150 and a last one of 50.
    for (std::size_t start = 0; start < machineIds.size(); start += kIdsPerRequest) {
      const std::size_t end = std::min(machineIds.size(), start + kIdsPerRequest);
      std::vector<Json> batch(machineIds.begin() + static_cast<std::ptrdiff_t>(start),
                              machineIds.begin() + static_cast<std::ptrdiff_t>(end));
      auto query = SupaLoom::client()->from("show_views");
      query.select(kViewColumns).in("machine_id", batch).order("sort_order").order("id", true);
      for (Json& row : show_read::objectRows((co_await query.listAll()).toJson()))
        rows.push_back(std::move(row));
    }
    // Grouping waits for the last batch, so one failed batch leaves every product without views.
    co_return groupViewRows(rows);
  } catch (...) {
    logCatalogFailure("views");
  }
  co_return std::map<std::string, std::vector<ShowCameraView>>{};
}

base::Future<std::vector<ShowMachineSummary>> ShowCatalogService::listMachines() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org || org->empty()) co_return std::vector<ShowMachineSummary>{};
  try {
    Json answer;
    // co_await is not allowed inside a catch handler, so the error is kept here and the second
    // read starts after the handler.
    std::exception_ptr first;
    try {
      answer = co_await readMachines(*org, kFullColumns);
    } catch (...) {
      first = std::current_exception();
    }
    if (first) {
      if (!isUnknownColumn(first)) std::rethrow_exception(first);
      // The short list lacks catalog_kind and assembly_bom_id, so fromRow falls back to
      // "equipment" and no BOM id. An error here goes to the outer catch, with no third read.
      answer = co_await readMachines(*org, kShortColumns);
    }
    const std::vector<Json> rows = show_read::objectRows(answer);
    if (rows.empty()) co_return std::vector<ShowMachineSummary>{};
    std::vector<std::string> ids;
    for (const Json& row : rows) {
      const Json* id = show_read::member(row, "id");
      // This must be the same text form groupViewRows uses for its keys, or the lookup below finds
      // nothing.
      std::string text = id ? showTextForm(*id).value_or("") : "";
      if (!text.empty()) ids.push_back(std::move(text));
    }
    auto views = co_await loadViews(std::move(ids));
    std::vector<ShowMachineSummary> out;
    out.reserve(rows.size());
    for (const Json& row : rows) {
      const Json* id = show_read::member(row, "id");
      // A row without an id looks up "", a key groupViewRows never creates, so it is listed with
      // no views.
      auto found = views.find(id ? showTextForm(*id).value_or("") : "");
      out.push_back(ShowMachineSummary::fromRow(
          row, found == views.end() ? std::vector<ShowCameraView>{} : found->second));
    }
    co_return out;
  } catch (...) {
    logCatalogFailure("listMachines");
  }
  co_return std::vector<ShowMachineSummary>{};
}

}  // namespace app
