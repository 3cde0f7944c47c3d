// The assembly BOMs of the organization (headers, component lines, routing operations), their
// explosion into leaf parts, where a part is used, the quality checklist, and the catalog parts
// that build and purchase screens pick from; and the build orders made from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/parts.h"
#include "app/models/assembly_bom.h"
#include "app/models/build_order.h"
#include "base/future.h"

namespace app {

// One merged leaf part of an explosion, for the whole quantity built.
struct ExplodedBomRequirement {
  std::optional<std::int64_t> partId;
  std::optional<std::string> partNumber;   // of the first line met
  std::optional<std::string> description;  // of the first line met
  double quantity = 0;
  std::string unit;
  int leadTimeDays = 0;  // the longest of the merged lines
  bool isCritical = false;
  int bomLevel = 0;  // the shallowest depth; 0 is a line of the top BOM
  std::int64_t bomLineId = 0;
};

// One assembly that uses a part directly.
struct WhereUsedHit {
  std::int64_t bomId = 0;
  std::string name;
  std::optional<std::string> assemblyNumber;
  std::optional<std::string> revision;
  double quantity = 1;
};

// A new component line; the defaults are a plain part line.
struct NewBomLine {
  int sequence = 10;
  std::optional<std::int64_t> partId;
  std::string unit = "ea";
  int leadTimeDays = 0;
  std::optional<std::int64_t> componentBomId;
  bool isPhantom = false;
  bool isOptional = false;
  std::optional<std::string> optionGroup;
  std::optional<std::string> optionCode;
  bool defaultIncluded = true;
  bool includeInQbom = false;
  std::optional<std::string> drawingUrl;
  std::optional<std::string> drawingRev;
};

// What an order brought over from another system keeps of its own at release.
struct KeptOrderFields {
  // Taken instead of a drawn number; one the organization already has fails the release.
  std::optional<std::string> orderNumber;
  // Stored as the required date instead of its day, empty for none; the schedule still counts
  // back from the required date.
  std::optional<std::string> requiredDateText;
};

class BuildOrderService {
 public:
  static BuildOrderService& instance();

  // None when there is no such BOM (or it is another organization's); failures reach the caller.
  base::Future<std::optional<AssemblyBom>> getBom(std::int64_t bomId);
  // The current organization's BOMs by name, Z first; none without an organization.
  base::Future<std::vector<AssemblyBom>> listBoms(bool activeOnly = true);
  // The active BOMs whose quotes carry a host vehicle, in the same order.
  base::Future<std::vector<AssemblyBom>> listBomsWithHostVehicle();
  // The active BOMs whose finished good is that backend part, by name, Z first; none without an
  // organization.
  base::Future<std::vector<AssemblyBom>> listBomsForFinishedPart(std::int64_t partId);

  struct NewBomLinks {
    std::optional<std::string> description;
    std::optional<std::string> notes;
    std::optional<std::int64_t> finishedPartId;
    std::optional<std::int64_t> ebomRecordId;
    std::optional<std::int64_t> mbomRecordId;
    std::optional<std::int64_t> qbomRecordId;
    std::optional<std::int64_t> sourceBomRecordId;
  };
  // A new BOM at revision "A" of the current organization, created by the signed-in user. Fails
  // with "Not signed in." without an organization.
  base::Future<AssemblyBom> createBom(std::optional<std::string> assemblyNumber, std::string name,
                                      NewBomLinks links = {});
  // Changes the given columns of a BOM, stamping it updated now.
  base::Future<void> updateBom(std::int64_t bomId, base::Json fields);

  // Component lines. An optional line always goes on the quality checklist.
  base::Future<BomLine> addLine(std::int64_t bomId, std::optional<std::string> description,
                                std::optional<std::string> partNumber, double quantity,
                                NewBomLine line = {});
  base::Future<void> updateLine(std::int64_t lineId, base::Json fields);
  base::Future<void> deleteLine(std::int64_t lineId);
  // In sequence order, lines without one last.
  base::Future<std::vector<BomLine>> getLinesForBom(std::int64_t bomId);

  // Routing operations, in the order a build works them. A quality gate always asks sign-off.
  base::Future<BomOperation> addOperation(std::int64_t bomId, std::string name,
                                          std::optional<std::string> description,
                                          double estimatedHours, int sequence,
                                          std::optional<std::string> workCenter,
                                          bool isQualityGate, bool requiresQualitySignoff);
  base::Future<void> updateOperation(std::int64_t operationId, base::Json fields);
  base::Future<void> deleteOperation(std::int64_t operationId);
  base::Future<std::vector<BomOperation>> getOperationsForBom(std::int64_t bomId);

  // The leaf parts that building `quantity` of the BOM takes, through every level of
  // sub-assemblies (13 at most; a BOM among its own ancestors is cut), merged by part, by level
  // and then part number. Fails when any read fails.
  base::Future<std::vector<ExplodedBomRequirement>> explodeBom(
      std::int64_t bomId, double quantity, BomOptionSelection selectedOptionalLineIds = {});
  // The active assemblies of the organization whose own lines use the part (by id, by number, or
  // either), one hit each, by name.
  base::Future<std::vector<WhereUsedHit>> whereUsed(std::optional<std::int64_t> partId,
                                                    std::optional<std::string> partNumber);
  // The lines of the BOM that quality inspects on a build with that choice of options.
  base::Future<std::vector<BomLine>> qbomChecklistLines(std::int64_t bomId,
                                                        BomOptionSelection selected);
  static std::vector<BomLine> filterQbomChecklist(const std::vector<BomLine>& lines,
                                                  const BomOptionSelection& selected);

  // The catalog part with that id, or none.
  base::Future<std::optional<PartsRow>> getCatalogPart(std::int64_t partId);
  // Up to `limit` active parts by part number, highest first, whose number, maker's number,
  // description or type contains the text, ignoring case (matched by the backend over all the
  // organization's parts); the first `limit` for an empty text. None without an organization.
  base::Future<std::vector<PartsRow>> searchCatalogParts(std::string query, int limit = 25);
  // The part is built here, not bought.
  base::Future<void> markPartSourcingMake(std::int64_t partId);

  // The current organization's build orders with their BOM's name, newest first; none without an
  // organization.
  base::Future<std::vector<BuildOrder>> listBuildOrders();
  // The build order of the current organization with that id; fails when there is none.
  base::Future<BuildOrder> getBuildOrder(std::int64_t buildOrderId);
  // Its material lines, highest id first; none without an organization.
  base::Future<std::vector<BuildMaterial>> getMaterials(std::int64_t buildOrderId);

  // Releases `quantity` of the BOM as a new planned build order: its number, the materials of
  // the explosion with what is on hand and what to buy by when, one phase per operation
  // scheduled back to back from the start, and one pending in-process inspection per checklist
  // line, written together by one backend transaction. Without a selection the optional lines
  // included by default are taken. Fails with "Not signed in." without an organization; backend
  // errors reach the caller and leave nothing written.
  base::Future<BuildOrder> releaseBuildOrder(
      std::int64_t bomId, double quantity, base::DateTime requiredDate,
      std::optional<std::string> notes, BomOptionSelection selectedOptionalLineIds = std::nullopt,
      std::optional<base::DateTime> startDate = std::nullopt, KeptOrderFields kept = {});
  // Writes the status (stamping completed_at when it becomes "complete") and logs the change.
  base::Future<void> updateBuildOrderStatus(std::int64_t buildOrderId, std::string status);
  // Puts a complete or cancelled build back in progress, with the reason on record. None, or the
  // refusal to show.
  base::Future<std::optional<std::string>> reopenBuildOrder(std::int64_t buildOrderId,
                                                            std::string reason);

  // The build's phases by sequence, lowest first; none without an organization.
  base::Future<std::vector<BuildPhase>> getPhases(std::int64_t buildOrderId);
  // The shop-floor actions answer none when done, else the sentence to show.
  base::Future<std::optional<std::string>> startPhase(std::int64_t phaseId);
  // A refused finished-goods receipt of the build this completes is answered; the phase stays
  // complete.
  base::Future<std::optional<std::string>> completePhase(std::int64_t phaseId,
                                                         std::optional<double> actualHours);
  base::Future<std::optional<std::string>> signOffQualityPhase(std::int64_t phaseId,
                                                               std::optional<std::string> notes);
  // Writes the status alone: no rule, cost refresh or completion check.
  base::Future<void> updatePhaseStatus(std::int64_t phaseId, std::string status);
  // Issues the line's whole required quantity from the warehouse and marks it picked.
  base::Future<std::optional<std::string>> recordPicked(std::int64_t materialLineId,
                                                        std::optional<std::string> lotNumber,
                                                        std::optional<std::string> serialNumber);
  // Material, labour and WIP cost of the build from its picks and phase hours.
  base::Future<void> refreshWipCosts(std::int64_t buildOrderId);
  // Completes the build once every phase is done and posts its finished goods; answers the
  // posting's refusal, if any.
  base::Future<std::optional<std::string>> checkCompletion(std::int64_t buildOrderId);
  // Receives the build's finished part into stock at its WIP unit cost, once.
  base::Future<std::optional<std::string>> postFinishedGoods(std::int64_t buildOrderId);
  base::Future<bool> allQualityGatesSignedOff(std::int64_t buildOrderId);
  // None when the build may ship, else why not.
  base::Future<std::optional<std::string>> assertReadyToShip(std::int64_t buildOrderId);
  // The open phases of planned and running builds, by work centre and then sequence.
  base::Future<std::vector<WorkstationQueueItem>> listOpenWorkstationQueue();
};

}  // namespace app
