// The organization's own sites (shops, yards): their listing, the primary one whose address heads
// invoices, and the writes owners and admins make from the shop locations screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/organization_locations.h"
#include "base/future.h"

namespace app {

// One site as the editor hands it over; `id` is none for a new site.
struct OrganizationLocationInput {
  std::optional<std::int64_t> id;
  std::string name;
  std::string code, street, city, state, zip, phone, notes;
  bool isPrimary = false;
  bool isActive = true;
  std::int64_t sortOrder = 0;
};

class OrganizationLocationService {
 public:
  static OrganizationLocationService& instance();

  static constexpr const char* kNameRequired = "Location name is required.";
  static constexpr const char* kNotAllowed = "Only admins can manage shop locations.";
  static constexpr const char* kNoOrganization =
      "Organization not found. Sign out and back in, then try again.";

  // The saved row. Saving a site as primary leaves it the only primary among the organization's
  // non-archived sites; the backend does both in one transaction.
  base::Future<OrganizationLocationsRow> saveLocation(OrganizationLocationInput input);
  // The site keeps its row and id, so that old jobs and invoices still point to it.
  base::Future<void> archiveLocation(std::int64_t id);
  // The first primary among the active sites, in listing order.
  base::Future<std::optional<OrganizationLocationsRow>> getPrimary();
  // None for a missing, archived or inactive site.
  base::Future<std::optional<OrganizationLocationsRow>> getById(std::int64_t id);

  struct ListOptions {
    bool includeInactive = false;
  };
  // Non-archived sites by sort order, then name, both descending.
  base::Future<std::vector<OrganizationLocationsRow>> listActive(ListOptions options);
  base::Future<std::vector<OrganizationLocationsRow>> listActive() { return listActive({}); }

  // The current organization id; refreshes the context once when there is none.
  base::Future<std::string> _requireOrgId();

 private:
  OrganizationLocationService() = default;
};

}  // namespace app
