/*
 * Builds the weekly buy list from two sources: short lines of the availability computation, keyed
 * by part id, and free-text build materials, keyed by lowercased label. load() computes a single
 * cutoff date and hands it to both queries, so the due marks of one list are judged against the
 * same day. Both sources are flattened into BuyNeed records, which BuyWeekEngine merges into
 * lines. The query for due part ids swallows its errors because it feeds only the due mark, while
 * a failure in either source of needs reaches the caller.
 */
#include "app/services/planning/make_buy_week_service.h"

#include <cstdio>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/reports/report_rows.h"
#include "app/utils/unicode_text.h"
#include "platform/supabase/supabase_client.h"

namespace app {

namespace {

using namespace report_rows;
namespace rows = report_rows;

const std::vector<base::Json> kOpenJobStatuses = {"Planned", "In Progress", "Scheduled"};

// Plain text comparison works because year, month and day are zero-padded and in that order. A
// missing date gives false here, so callers that treat undated work as due must test for that
// themselves.
bool dueBy(const std::optional<std::string>& date, const std::string& cutoff) {
  return date && *date <= cutoff;
}

bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

}  // namespace

MakeBuyWeekService& MakeBuyWeekService::instance() {
  static MakeBuyWeekService service;
  return service;
}

std::string MakeBuyWeekService::cutoffFor(const base::DateTime& today) {
  // Sunday still belongs to the week begun the Monday before: 2024-03-10 goes back to 2024-03-04
  // and then forward to 2024-03-11.
  const base::DateTime end =
      ZivoZoreOps::weekStart(today.toLocal()).add(std::chrono::hours(7 * 24)).toLocal();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", end.year(), end.month(), end.day());
  return text;
}

std::string MakeBuyWeekService::_why(const InventoryAvailabilityLine& line) {
  std::string out;
  const auto add = [&](double demand, const char* kind) {
    if (demand > 0) out += (out.empty() ? "" : " + ") + std::string(kind);
  };
  add(line.buildDemand, "Builds");
  add(line.serviceDemand, "Jobs");
  add(line.quotedDemand, "Quotes");
  return out;
}

base::Future<std::vector<BuyWeekLine>> MakeBuyWeekService::load() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org || org->empty()) co_return std::vector<BuyWeekLine>{};
  const std::string cutoff = cutoffFor(base::DateTime::now());
  const auto due = co_await _partIdsDueThisWeek(*org, cutoff);

  std::vector<BuyNeed> needs;
  for (const auto& line : co_await InventoryAvailabilityService::instance().computeAvailability()) {
    if (!line.isShort()) continue;
    BuyNeed need;
    // The "p:" and "n:" prefixes keep the two key spaces apart: part id 12 is "p:12", while a
    // free-text material labelled "12" is "n:12".
    need.key = "p:" + std::to_string(line.partId);
    need.label = line.partNumber.empty() ? line.description : line.partNumber;
    // This is the whole demand, not the shortfall. Stock travels beside it in onHand and is taken
    // off later, so a demand of 12 with 5 on hand ends up as 7 to buy.
    need.quantity = line.demand();
    need.onHand = line.onHand;
    need.reason = _why(line);
    need.partId = line.partId;
    need.dueThisWeek = due.contains(line.partId);
    needs.push_back(std::move(need));
  }
  for (auto& need : co_await _unlabeledBuildMaterials(*org, cutoff)) needs.push_back(std::move(need));
  co_return BuyWeekEngine::merge(needs);
}

base::Future<std::set<std::int64_t>> MakeBuyWeekService::_partIdsDueThisWeek(
    std::string organizationId, std::string cutoff) {
  // Declared outside the try block so that ids already collected survive an error: if the jobs
  // query throws, the parts of due builds are still returned.
  std::set<std::int64_t> out;
  try {
    auto orders = SupaLoom::client()->from("build_orders");
    orders.select("id,required_date").eq("organization_id", organizationId).in("status", kOpenBuildStatuses);
    std::vector<base::Json> dueOrders;
    for (const auto& row : co_await orders.listByKeyRanges("id")) {
      const auto id = rows::integer(row, "id");
      if (!id) continue;
      const auto required = rows::text(row, "required_date");
      // A build without a required date counts as due.
      if (!required || dueBy(required, cutoff)) dueOrders.push_back(*id);
    }
    if (!dueOrders.empty()) {
      auto materials = SupaLoom::client()->from("build_order_materials");
      materials.select("id,part_id").in("build_order_id", dueOrders);
      for (const auto& row : co_await materials.listByKeyRanges("id"))
        if (const auto part = rows::integer(row, "part_id")) out.insert(*part);
    }
    auto jobs = SupaLoom::client()->from("jobs");
    jobs.select("id,scheduled_date,scheduled_end_date")
        .eq("organization_id", organizationId)
        .in("status", kOpenJobStatuses);
    std::vector<base::Json> dueJobs;
    for (const auto& row : co_await jobs.listByKeyRanges("id")) {
      const auto id = rows::integer(row, "id");
      if (!id) continue;
      const auto start = rows::text(row, "scheduled_date");
      const auto end = rows::text(row, "scheduled_end_date");
      // A missing start makes the job due whatever its end says, whereas a missing end adds
      // nothing. Either date alone is enough: a job starting in 40 days but ending today is due.
      if (!start || dueBy(start, cutoff) || dueBy(end, cutoff)) dueJobs.push_back(*id);
    }
    if (!dueJobs.empty()) {
      auto parts = SupaLoom::client()->from("job_parts");
      parts.select("id,part_id").in("job_id", dueJobs);
      for (const auto& row : co_await parts.listByKeyRanges("id"))
        if (const auto part = rows::integer(row, "part_id")) out.insert(*part);
    }
  } catch (...) {
    // The due mark is a hint: the lines stay without it.
  }
  co_return out;
}

base::Future<std::vector<BuyNeed>> MakeBuyWeekService::_unlabeledBuildMaterials(
    std::string organizationId, std::string cutoff) {
  std::vector<BuyNeed> out;
  auto orders = SupaLoom::client()->from("build_orders");
  orders.select("id,order_number,required_date")
      .eq("organization_id", organizationId)
      .in("status", kOpenBuildStatuses);
  struct Order {
    std::string name;
    bool due = false;
  };
  std::unordered_map<std::int64_t, Order> byId;
  std::vector<base::Json> ids;
  for (const auto& row : co_await orders.listByKeyRanges("id")) {
    const auto id = rows::integer(row, "id");
    if (!id) continue;
    const auto required = rows::text(row, "required_date");
    byId[*id] = {rows::text(row, "order_number").value_or("Build"), !required || dueBy(required, cutoff)};
    ids.push_back(*id);
  }
  if (ids.empty()) co_return out;
  auto materials = SupaLoom::client()->from("build_order_materials");
  materials.select("id,build_order_id,part_id,part_number,description,required_qty,picked_qty,status")
      .in("build_order_id", ids)
      .is("part_id", nullptr);
  for (const auto& row : co_await materials.listByKeyRanges("id")) {
    if (rows::integer(row, "part_id")) continue;
    // The status wins over the quantities: a picked row is dropped even if picked_qty is below
    // required_qty.
    if (rows::text(row, "status") == "picked") continue;
    const double remaining =
        rows::number(row, "required_qty").value_or(0) - rows::number(row, "picked_qty").value_or(0);
    if (!(remaining > 0)) continue;
    const std::string number = rows::text(row, "part_number").value_or("");
    const std::string description = rows::text(row, "description").value_or("");
    // A part number of only spaces falls through to the description. Rows with neither share the
    // label "Material", hence one key, and are merged together.
    std::string label = !blank(number) ? number : !description.empty() ? description : "Material";
    const auto order = rows::integer(row, "build_order_id");
    const auto it = order ? byId.find(*order) : byId.end();
    BuyNeed need;
    // The key has to be built before the label is moved from on the next line.
    need.key = "n:" + toLowerText(label);
    need.label = std::move(label);
    need.quantity = remaining;
    need.reason = it != byId.end() ? it->second.name : "Build";
    // A row whose build is not in the map is marked due and gets the plain reason "Build".
    need.dueThisWeek = it == byId.end() || it->second.due;
    out.push_back(std::move(need));
  }
  co_return out;
}

}  // namespace app
