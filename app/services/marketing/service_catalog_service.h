// The services the company sells as repeatable work, with the backend's figures of which clients
// buy them, and the services it finds in existing work that the catalog lacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

struct ServiceOffering {
  std::int64_t id = 0;
  std::string name;  // "Untitled" when null
  std::optional<std::string> description;
  std::optional<std::string> category;
  std::optional<double> defaultPrice;
  std::string cadence = "either";  // "recurring", "one_time" or "either"
  std::optional<std::string> pitchBlurb;
  bool active = true;

  // "id" is required.
  static ServiceOffering fromRow(const base::Json& row);
};

struct ServiceSuggestion {
  std::string name;
  std::int64_t clients = 0;
  bool recurring = false;
};

struct ServiceUptake {
  std::int64_t serviceId = 0;
  std::int64_t subscribed = 0;
  std::int64_t oneTime = 0;
  std::int64_t lapsed = 0;
  std::int64_t declined = 0;
  std::int64_t notOnIt = 0;

  static ServiceUptake fromRow(const base::Json& row);
  std::string opportunity() const;
};

// What an update changes; a missing price keeps the stored one.
struct ServiceChanges {
  std::string name;
  std::optional<std::string> category;
  std::optional<double> defaultPrice;
  std::string cadence = "either";
  std::optional<std::string> pitchBlurb;
  bool active = true;
};

class ServiceCatalogService {
 public:
  static ServiceCatalogService& instance();

  base::Future<std::vector<ServiceOffering>> list(bool activeOnly = true);
  // The new id; none when nothing was created.
  base::Future<std::optional<std::int64_t>> create(std::string name, std::string cadence,
                                                   std::optional<std::string> category = {},
                                                   std::optional<double> defaultPrice = {},
                                                   std::optional<std::string> pitchBlurb = {});
  // None on success, else the sentence.
  base::Future<std::optional<std::string>> update(std::int64_t id, ServiceChanges changes);
  base::Future<std::vector<ServiceSuggestion>> suggestions();
  base::Future<std::optional<std::string>> adoptSuggestion(ServiceSuggestion suggestion);
  base::Future<std::vector<ServiceUptake>> uptake();

  static constexpr const char* kCouldNotSave = "Could not save that service.";
  static constexpr const char* kNoOrganization = "No organization.";
  static constexpr const char* kCouldNotCreate = "Could not create that service.";
  static constexpr const char* kNotLinked =
      "Created the service, but could not link the existing work.";

 private:
  ServiceCatalogService() = default;
};

}  // namespace app
