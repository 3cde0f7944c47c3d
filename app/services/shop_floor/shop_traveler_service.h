// The shop traveler that goes with a build through the shop: its identity, its phases in order
// (all, or one station's) and its materials, as a Letter PDF printed through the print dialog;
// and the plain-text copy of a build's traveler data.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/models/build_order.h"
#include "app/services/shop_floor/shop_floor_service.h"
#include "base/future.h"
#include "platform/pdf/pdf.h"

namespace app {

class ShopTravelerService {
 public:
  static ShopTravelerService& instance();

  // With a non-empty filter only the phases at that station, compared in lower case untrimmed; a
  // phase without a work center never matches.
  static std::vector<BuildPhase> phasesAtStation(const std::vector<BuildPhase>& phases,
                                                 const std::optional<std::string>& workCenter);

  pdf::Document document(const std::vector<BuildMaterial>& materials, const BuildOrder& order,
                         const std::vector<BuildPhase>& phases,
                         const std::optional<std::string>& workCenterFilter,
                         const base::DateTime& printedAt) const;
  pdf::Bytes buildPdf(const std::vector<BuildMaterial>& materials, const BuildOrder& order,
                      const std::vector<BuildPhase>& phases,
                      const std::optional<std::string>& workCenterFilter) const;
  // Hands the traveler to the print dialog as "Traveler " and the order number; a cancelled
  // dialog is not an error.
  base::Future<void> printTraveler(std::vector<BuildMaterial> materials, BuildOrder order,
                                   std::vector<BuildPhase> phases,
                                   std::optional<std::string> workCenterFilter);

  // The traveler data as lines of plain text, each ending in a line break.
  static std::string copyText(const TravelerDocument& doc);
  // The traveler view prices a build's estimate only while none is stored, so the plan taken at
  // release stays what it was.
  static bool needsEstimateSnapshot(const BuildOrder& order) {
    return order.estimatedMaterialCost == 0 && order.estimatedLaborCost == 0;
  }
};

}  // namespace app
