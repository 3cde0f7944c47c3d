// A client's saved places besides the address on the client record (a cabin, a parent's home,
// rental properties). They live only on the backend; jobs keep their own copy of a place.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/client_locations.h"
#include "app/models/service_place.h"
#include "base/future.h"

namespace app {

// A save refused before anything is written (no organization, a blank name).
struct PlaceRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ClientLocationService {
 public:
  static ClientLocationService& instance();

  static constexpr const char* kNameRequired = "Name this place before saving it.";
  static constexpr const char* kNoOrganization =
      "Organization not found. Sign out and back in, then try again.";

  // The client's places that are not archived, the usual place first, then by name.
  base::Future<std::vector<ClientLocationsRow>> listForClient(std::int64_t clientId);

  // Saves the place's name, address, note and pin on the client (a new row without
  // `locationId`); the place's own location id and one-off mark are not used.
  base::Future<ClientLocationsRow> savePlace(std::int64_t clientId, bool isPrimary,
                                             ServicePlace place,
                                             std::optional<std::int64_t> locationId = std::nullopt);

  struct PlaceFields {
    std::string name;
    std::optional<std::string> street, unit, city, state, zip, notes;
    std::optional<double> latitude, longitude;
  };
  // The saved row as the backend holds it after the write. Fails with kNoOrganization or
  // kNameRequired before any write; making the place usual unmarks the client's other places.
  base::Future<ClientLocationsRow> save(std::int64_t clientId, PlaceFields fields, bool isPrimary,
                                        std::optional<std::int64_t> locationId = std::nullopt);

  // The row stays (jobs may have copied it); it is no longer listed nor usual.
  base::Future<void> archive(std::int64_t id);

 private:
  ClientLocationService() = default;
};

}  // namespace app
