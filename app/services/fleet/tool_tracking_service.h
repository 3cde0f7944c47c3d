// The company's tool register: listing and finding tools, registering them, and their custody
// (checked out to a person, or in at a place) with one history row per change.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

// Someone a tool can be checked out to.
struct ToolHolderOption {
  std::string userId;
  std::string name;
  bool operator==(const ToolHolderOption&) const = default;
};

// The custody rules and the one-line whereabouts of a tool.
struct ToolCustody {
  static bool isCheckedOut(const std::optional<std::string>& checkedOutName);
  static std::optional<std::string> refuseCheckout(const std::optional<std::string>& currentHolder,
                                                   const std::string& newHolder);
  static std::optional<std::string> refuseCheckIn(const std::optional<std::string>& currentHolder);
  static std::string placeLabel(const std::optional<std::string>& holder,
                                const std::optional<std::string>& locationName);
};

class ToolTrackingService {
 public:
  static ToolTrackingService& instance();

  // The organization's tool_assets rows, each with its place under "storage_locations" (name and
  // location_type, or null), by name descending with unnamed ones last. Empty without an
  // organization; failures reach the caller.
  base::Future<std::vector<base::Json>> listTools();
  // The same through another device's client and organization.
  static base::Future<std::vector<base::Json>> listTools(SyncContext ctx);
  base::Future<std::optional<base::Json>> getTool(std::int64_t id);
  // The first tool whose barcode is one of the code's variants, tried in order.
  base::Future<std::optional<base::Json>> findByBarcode(std::string code);

  // Each write gives none on success, else the sentence to show.
  base::Future<std::optional<std::string>> registerTool(
      std::string barcode, std::optional<std::int64_t> locationId, std::string name,
      std::optional<std::string> brand = std::nullopt,
      std::optional<std::string> model = std::nullopt,
      std::optional<std::string> serialNumber = std::nullopt);
  base::Future<std::optional<std::string>> checkoutTool(std::string holderName,
                                                        std::optional<std::string> holderUserId,
                                                        std::int64_t toolId);
  base::Future<std::optional<std::string>> checkInTool(std::int64_t locationId,
                                                       std::int64_t toolId);
  // Custody stays as it is. Backend failures reach the caller instead of a sentence.
  base::Future<std::optional<std::string>> moveTool(
      std::int64_t toLocationId, std::int64_t toolId,
      std::optional<std::string> barcode = std::nullopt);

  // The organization's members by name, the signed-in user first; the signed-in user alone when
  // the members cannot be read.
  base::Future<std::vector<ToolHolderOption>> listHolders();

  // What a failed registration tells the user.
  static std::string registrationFailure(const std::exception& error);

  static constexpr std::size_t kProfileBatch = 100;

 private:
  ToolTrackingService() = default;
};

}  // namespace app
