#include "app/services/resources/capacity_service.h"

#include <cctype>
#include <set>
#include <stdexcept>

namespace app {
namespace {

std::string textOrEmpty(const base::Json& row, const char* key) {
  auto it = row.find(key);
  return it == row.end() ? "" : trimmedText(resourceTextOf(*it));
}

}  // namespace

base::Future<std::vector<base::Json>> CapacityService::listResources(
    SyncContext ctx, bool activeOnly, std::optional<std::string> type) {
  std::vector<base::Json> out;
  if (!ctx.organizationId) co_return out;
  auto query = ctx.client->from("org_resources");
  query.select("*").eq("organization_id", *ctx.organizationId);
  if (activeOnly) query.eq("is_active", true);
  if (type) query.eq("resource_type", *type);
  query.order("resource_type", /*ascending=*/true).order("name", /*ascending=*/true);
  base::Json rows = co_await query.list();
  for (auto& row : rows) out.push_back(std::move(row));
  co_return out;
}

base::Future<std::vector<AssignedResource>> CapacityService::resourcesAssignedToJob(
    SyncContext ctx, std::int64_t jobId) {
  auto query = ctx.client->from("job_requirements");
  query.select("*, org_skills(name), org_resources(name, resource_type)").eq("job_id", jobId);
  base::Json rows = co_await query.list();
  std::vector<AssignedResource> out;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    auto joined = row.find("org_resources");
    if (joined == row.end() || !joined->is_object()) continue;
    base::Json map = {{"id", row.value("resource_id", base::Json(nullptr))},
                      {"name", joined->value("name", base::Json(nullptr))},
                      {"type", joined->value("resource_type", base::Json(nullptr))}};
    if (auto r = AssignedResource::fromResourceRow(map)) out.push_back(std::move(*r));
  }
  co_return out;
}

base::Future<void> CapacityService::replaceResourceRequirements(
    SyncContext ctx, std::int64_t jobId, std::vector<std::int64_t> resourceIds) {
  if (!ctx.organizationId) co_return;
  const std::string org = *ctx.organizationId;
  auto existing = ctx.client->from("job_requirements");
  existing.select("id, resource_id").eq("job_id", jobId).eq("organization_id", org);
  base::Json rows = co_await existing.list();
  std::vector<base::Json> stale;
  for (const auto& row : rows)
    if (row.is_object() && !row.value("resource_id", base::Json(nullptr)).is_null())
      stale.push_back(row["id"]);
  if (!stale.empty()) {
    auto remove = ctx.client->from("job_requirements");
    remove.deleteRows().in("id", stale).eq("organization_id", org);
    co_await remove.execute();
  }
  std::set<std::int64_t> seen;
  base::Json inserts = base::Json::array();
  for (auto id : resourceIds) {
    if (!seen.insert(id).second) continue;
    inserts.push_back(
        {{"organization_id", org}, {"job_id", jobId}, {"resource_id", id}, {"quantity", 1}});
  }
  if (inserts.empty()) co_return;
  auto insert = ctx.client->from("job_requirements");
  insert.insert(std::move(inserts));
  co_await insert.execute();
}

std::string CapacityService::labelForType(const std::string& type) {
  if (type == "workstation") return "Workstation";
  if (type == "specialty_tool") return "Specialty tool";
  if (type == "tool") return "Tool";
  if (type == "truck") return "Truck";
  if (type == "technician") return "Technician";
  return type;
}

base::Future<std::vector<base::Json>> FleetVehicleService::listFleet(SyncContext ctx) {
  if (!ctx.organizationId)
    throw std::runtime_error("Organization not found. Sign out and back in, then try again.");
  auto query = ctx.client->from("fleet_vehicles");
  query.select("*")
      .eq("organization_id", *ctx.organizationId)
      .is("deleted_at", nullptr)
      .order("unit_number", /*ascending=*/true)
      .order("updated_at", /*ascending=*/false);
  base::Json rows = co_await query.list();
  std::vector<base::Json> out;
  for (auto& row : rows)
    if (row.is_object() && row.value("status", base::Json(nullptr)) != "retired")
      out.push_back(std::move(row));
  co_return out;
}

std::string FleetVehicleService::displayLabel(const base::Json& vehicle) {
  std::string description;
  for (const char* key : {"year", "make", "model"}) {
    std::string part = textOrEmpty(vehicle, key);
    if (part.empty()) continue;
    description += (description.empty() ? "" : " ") + part;
  }
  auto withDescription = [&](std::string label) {
    return description.empty() ? label : label + " \u00b7 " + description;
  };
  if (auto unit = textOrEmpty(vehicle, "unit_number"); !unit.empty())
    return withDescription("Unit " + unit);
  if (auto nickname = textOrEmpty(vehicle, "nickname"); !nickname.empty())
    return withDescription(nickname);
  if (!description.empty()) return description;
  if (auto plate = textOrEmpty(vehicle, "license_plate"); !plate.empty()) {
    for (auto& c : plate) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return plate;
  }
  if (auto vin = textOrEmpty(vehicle, "vin"); !vin.empty()) return "VIN " + vin;
  return "Fleet #" + textOrEmpty(vehicle, "id");
}

}  // namespace app
