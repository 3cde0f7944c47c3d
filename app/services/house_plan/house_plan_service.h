// The one service through which house plans are read and written on the backend: houses, phases
// and their crews, homeowners, the buy list, draws and site records, seeding from templates, and
// the bundle of one house. Holds nothing: each call reads the organization and user of the moment.
// Requests of one call go one after another, but for the owner desk's reads, which need only the
// house ids and go out together. List reads that the screens show catch their failures (a debug
// line, an empty answer); writes pass failures on.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/technicians.h"
#include "app/models/flip_plan.h"
#include "app/models/house_draft.h"
#include "app/models/two_product_ops.h"
#include "base/future.h"

namespace app {

struct NewHouse {
  HouseBuilderInfo builder;
  std::string name;
  std::optional<std::string> city, state, street, zip;
  std::optional<double> rehabBudget;
  std::optional<std::string> clientId, notes;
};

inline constexpr const char* kNoOrganization = "No organization.";

// A draft's house was written but a later write failed: the house, what it still lacks and the
// failure's text. Handing the house back to applyDraft writes the rest.
class HouseDraftIncomplete : public std::runtime_error {
 public:
  HouseDraftIncomplete(HouseRecord house, std::string missing, std::string cause);
  const HouseRecord& house() const { return house_; }
  const std::string& missing() const { return missing_; }  // "its phases and its buy list"
  const std::string& cause() const { return cause_; }

 private:
  HouseRecord house_;
  std::string missing_, cause_;
};

class HousePlanService {
 public:
  static HousePlanService& instance();

  // Houses and phases.
  base::Future<std::vector<HouseRecord>> listHouses();
  // As listHouses, but a failed read reaches the caller.
  base::Future<std::vector<HouseRecord>> readHouses();
  base::Future<std::optional<HousePlanBundle>> loadHouse(std::string houseId);
  // As loadHouse, but a failed read reaches the caller: none only when there is no such house.
  base::Future<std::optional<HousePlanBundle>> readHouse(std::string houseId);
  base::Future<HouseRecord> createHouse(NewHouse house);
  base::Future<void> updateHouse(HouseRecord house);
  base::Future<std::vector<HousePhaseRecord>> listPhases(std::string houseId);
  base::Future<HousePhaseRecord> addPhase(std::string houseId, std::string title);
  base::Future<void> updatePhase(HousePhaseRecord phase);
  base::Future<void> deletePhase(std::string phaseId);
  // Replaces the crew in one backend transaction: a refused technician keeps the old crew.
  base::Future<void> setPhaseAssignments(std::string phaseId,
                                         std::vector<std::int64_t> technicianIds);
  base::Future<std::vector<TechniciansRow>> listCrew();
  base::Future<std::vector<HouseClientRef>> listHomeowners();
  base::Future<std::optional<HouseClientRef>> resolveHomeowner(std::optional<std::string> clientId);
  // The same by the house's id, with no need to read the house first.
  base::Future<std::optional<HouseClientRef>> homeownerOfHouse(std::string houseId);
  // Moves the house's remaining phases by calendar days; the number of phases moved.
  base::Future<int> slipRemaining(int days, std::string fromPhaseId, std::string houseId);

  // Seeding.
  base::Future<std::vector<HousePhaseRecord>> seedTemplate(std::string houseId, HouseDay start,
                                                           const HousePlanTemplate& plan);
  base::Future<std::vector<HousePhaseRecord>> seedFromSpecs(std::string houseId,
                                                            std::string jobKind,
                                                            std::vector<FlipPhaseSpec> specs,
                                                            HouseDay start);
  // Fills the kit lists the house has none of; a failed read seeds nothing and reaches the caller.
  base::Future<void> seedBuilderKit(std::string houseId, std::optional<double> contractPrice);

  // Draws.
  base::Future<std::vector<HouseDrawRecord>> listDraws(std::string houseId);
  base::Future<void> updateDraw(HouseDrawRecord draw);
  // The key of the draw's one draft invoice; a second press (or a retry after the draw update
  // failed) finds the invoice already drafted for the draw and returns its key.
  base::Future<std::int64_t> invoiceDraw(HouseDrawRecord draw, HouseClientRef homeowner,
                                         HouseRecord house);

  // Site records.
  base::Future<std::vector<HousePermitRecord>> listPermits(std::string houseId);
  base::Future<std::vector<HouseInspectionRecord>> listInspections(std::string houseId);
  base::Future<std::vector<HouseSelectionRecord>> listSelections(std::string houseId);
  base::Future<std::vector<HousePunch>> listPunches(std::string houseId);
  base::Future<std::vector<HouseChangeOrder>> listChangeOrders(std::string houseId);
  base::Future<std::vector<HouseDailyLog>> listDailyLogs(std::string houseId);
  base::Future<void> updatePermit(HousePermitRecord permit);
  base::Future<void> updateInspection(HouseInspectionRecord inspection);
  base::Future<void> updateSelection(HouseSelectionRecord selection);
  base::Future<void> setPunchDone(std::string punchId, bool done);
  base::Future<void> updateChangeOrderStatus(std::string changeOrderId, std::string status);
  base::Future<HousePunch> addPunch(std::string houseId, std::string title);
  base::Future<HouseChangeOrder> addChangeOrder(std::string houseId, std::string title,
                                                std::optional<double> amount);
  base::Future<HouseDailyLog> upsertDailyLog(std::string houseId, HouseDay day, std::string notes,
                                             std::string weather);

  // Buy list.
  base::Future<std::vector<HouseBuyItem>> listBuyItems(std::string houseId);
  base::Future<std::vector<HouseBuyItem>> addBuyItems(std::vector<HouseBuyItemDraft> drafts,
                                                      std::string houseId, std::string source);
  base::Future<HouseBuyItem> addBuyItem(std::string houseId, std::string title, double quantity,
                                        std::optional<std::string> store = std::nullopt,
                                        std::optional<double> estimatedCost = std::nullopt);
  base::Future<void> setBuyItemBought(std::string itemId, bool bought);
  base::Future<void> deleteBuyItem(std::string itemId);

  // The open lines (not bought, on no purchase request), newest first; empty on any failure.
  base::Future<std::vector<HousePurchaseDemandLine>> listOpenPurchaseDemand(
      std::optional<std::string> houseId = std::nullopt);
  // The same, passing a failed read on.
  base::Future<std::vector<HousePurchaseDemandLine>> readOpenPurchaseDemand(
      std::optional<std::string> houseId);
  // Never fails: a failure is a debug line.
  base::Future<void> markBuyItemsRequested(std::vector<std::string> ids, std::int64_t requestId);

  // Owner desk: all houses, the week's phases and what needs the owner: the houses, then their
  // counts and the desk's six reads together.
  base::Future<HouseOwnerDesk> loadOwnerDesk();
  // As loadOwnerDesk, but a failed houses read reaches the caller (the other reads still count
  // as empty), so a screen can tell "no houses" from "could not read them".
  base::Future<HouseOwnerDesk> readOwnerDesk();

  // Creates the house of an accepted draft with its phases and buy list. Given the house of an
  // earlier HouseDraftIncomplete, writes only what the house does not hold yet (read back).
  base::Future<HouseRecord> applyDraft(HouseDraftPlan draft,
                                       std::optional<HouseRecord> created = std::nullopt);

  // "2025-03-07".
  static std::string dateText(const HouseDay& day);

 private:
  base::Future<HouseOwnerDesk> ownerDesk(bool passHousesFailure);
  // The phases laid out from start in one insert, unless the house has phases already;
  // *laidOut tells which.
  base::Future<std::vector<HousePhaseRecord>> seedPhases(std::string houseId,
                                                         std::vector<FlipPhaseSpec> specs,
                                                         HouseDay start, bool* laidOut = nullptr);
};

}  // namespace app
