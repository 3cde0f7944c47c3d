// Where each technician works: the permanent home site on the roster row, the further sites the
// technician may also be sent to, and a site for a single day (a fill-in).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/technicians.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/supabase/supabase_client.h"

namespace app {

class TechnicianLocationService {
 public:
  // The backend and organization the day operations work on.
  struct Scope {
    std::shared_ptr<supabase::SupabaseClient> client;
    std::string organizationId;
  };

  static TechnicianLocationService& instance();

  // The day's key, "2026-03-07".
  static std::string dateKey(const base::DateTime& day);

  // Technician id to the sites where it works that day: the fill-in's alone, else the home site
  // and the further ones. Every given technician is a key. Fails with "Organization not found."
  // without an organization; other backend errors reach the caller.
  base::Future<std::map<std::int64_t, std::set<std::int64_t>>> locationsForDay(
      base::DateTime day, std::vector<TechniciansRow> technicians);
  static base::Future<std::map<std::int64_t, std::set<std::int64_t>>> locationsForDayIn(
      Scope scope, base::DateTime day, std::vector<TechniciansRow> technicians);
  // The same for technicians still being read: the day's rows and the organization's allowed
  // sites are asked for meanwhile. A failing read of the technicians reaches the caller.
  static base::Future<std::map<std::int64_t, std::set<std::int64_t>>> locationsForDayIn(
      Scope scope, base::DateTime day, base::Future<std::vector<TechniciansRow>> technicians);
  // Technician id to the fill-in's site, else the home site, else none.
  base::Future<std::map<std::int64_t, std::optional<std::int64_t>>> effectiveLocationsForDay(
      base::DateTime day, std::vector<TechniciansRow> technicians);
  // The organization's fill-in rows of the day, by technician id descending.
  base::Future<std::vector<base::Json>> listDayAssignments(base::DateTime day);
  // Sends the technician to the site for the day; a second call for the same day changes the
  // one row (its creator stays). A site of another organization is refused by the backend.
  base::Future<void> setDayAssignment(base::DateTime day, std::int64_t organizationLocationId,
                                      std::int64_t technicianId);
  // Back to the home and further sites for the day; no row is fine.
  base::Future<void> clearDayAssignment(base::DateTime day, std::int64_t technicianId);

  // Technician id to the ids of its further sites. Empty for no ids; never fails (a failure is
  // printed and gives an empty map).
  base::Future<std::map<std::int64_t, std::set<std::int64_t>>> allowedLocationsForTechnicians(
      std::vector<std::int64_t> technicianIds);
  // The technician's further sites; never fails (a failure is printed and gives none).
  base::Future<std::set<std::int64_t>> listAllowedLocations(std::int64_t technicianId);
  // None clears the home site. Errors reach the caller.
  base::Future<void> setHomeLocation(std::optional<std::int64_t> locationId,
                                     std::int64_t technicianId);
  // Makes the technician's further sites exactly `locationIds`. Write errors reach the caller.
  base::Future<void> setAllowedLocations(std::set<std::int64_t> locationIds,
                                         std::int64_t technicianId);

 private:
  TechnicianLocationService() = default;
  // The signed-in user's organization, asked again once when unknown.
  static base::Future<Scope> scope();
  static base::Future<std::vector<base::Json>> dayRows(Scope scope, base::DateTime day);
  static base::Future<std::map<std::int64_t, std::set<std::int64_t>>> allowedIn(
      std::shared_ptr<supabase::SupabaseClient> client, std::vector<std::int64_t> technicianIds);
  // Every technician's allowed sites in the organization; empty when they cannot be read (logged).
  static base::Future<std::map<std::int64_t, std::set<std::int64_t>>> allowedInOrganization(
      Scope scope);
};

}  // namespace app
