// The material handler's pick runs: making them from a build's open materials or from composed
// lines, recording picks and drop-offs (each drop-off moves the stock), and telling what a scanned
// or typed text names on a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/models/material_pick_run.h"
#include "base/future.h"

namespace app {

// What one scan names: a part, a location, or neither; never both.
struct MaterialScanHit {
  std::optional<PartsRow> part;
  std::optional<std::int64_t> locationId;
  std::optional<std::string> locationName;
  std::optional<std::string> locationType;
  std::string scanned;  // as it came, untrimmed
  // The part was found through its own purchase barcode or maker's part number.
  bool matchedPurchaseBarcode = false;
};

class MaterialHandlerService {
 public:
  static MaterialHandlerService& instance();

  // The current organization's runs that are not done, newest first, with their lines.
  base::Future<std::vector<MaterialPickRun>> listRuns();
  // The run of the current organization with that id, with its lines.
  base::Future<std::optional<MaterialPickRun>> getRun(std::int64_t runId);
  struct RunOptions {
    std::optional<std::int64_t> buildOrderId;
    std::optional<std::string> notes;
  };
  // The new run's id, written together with its lines; none, and nothing written, without an
  // organization or without lines.
  base::Future<std::optional<std::int64_t>> createRun(std::vector<MaterialPickDraftLine> drafts,
                                                      std::string mode, std::string title,
                                                      RunOptions options = {});
  // A run of what is left to pick of the build's materials, from the pick location to the given
  // drop-off; none when nothing is left.
  base::Future<std::optional<std::int64_t>> createRunFromBuild(
      std::int64_t buildOrderId, std::int64_t dropOffLocationId,
      std::optional<std::string> dropOffName = std::nullopt);

  // Each answers the refusal's sentence, or none when it was recorded.
  base::Future<std::optional<std::string>> confirmPick(std::int64_t lineId,
                                                       std::optional<std::string> scan,
                                                       double quantity);
  base::Future<std::optional<std::string>> confirmDrop(std::int64_t lineId, std::string scan,
                                                       std::int64_t toLocationId, double quantity);

  static std::optional<std::string> validatePickQty(const MaterialPickLine& line, double quantity);
  static std::optional<std::string> validateDropQty(const MaterialPickLine& line, double quantity);
  // The run's lines of the part still to pick, in line order.
  static std::vector<MaterialPickLine> pickCandidates(const MaterialPickRun& run,
                                                      std::int64_t partId);
  // The run's other lines still to pick from the same pick location.
  static std::vector<MaterialPickLine> nearbyPending(const MaterialPickRun& run,
                                                     const MaterialPickLine& line);
  // The in-hand lines planned for the location, or every in-hand line when none is.
  static std::vector<MaterialPickLine> dropCandidates(const MaterialPickRun& run,
                                                      std::optional<std::int64_t> locationId);

  // A location label, a part label, the barcode lookup, then a location's name.
  base::Future<MaterialScanHit> resolveScan(std::string text);

  // What label sheets and walks are made from: the current organization's active parts, highest
  // part number first, unnumbered last, at most 400; none without an organization.
  base::Future<std::vector<PartsRow>> activeParts();
  // Where walks start and end: the organization's active locations by name descending, after
  // making the default ones when it has none.
  base::Future<std::vector<StorageLocationsRow>> locations();
  struct PartsAndLocations {
    std::vector<PartsRow> parts;
    std::vector<StorageLocationsRow> locations;
  };
  // activeParts, then locations: what the label and walk screens choose from.
  base::Future<PartsAndLocations> partsAndLocations();

 private:
  base::Future<std::vector<MaterialPickLine>> loadLines(std::int64_t runId);
  base::Future<std::optional<StorageLocationsRow>> warehouse();
};

// The process-wide scan service of supply lists; the desktop app only reaches it.
class MaterialScanService {
 public:
  static MaterialScanService& instance();
};

}  // namespace app
