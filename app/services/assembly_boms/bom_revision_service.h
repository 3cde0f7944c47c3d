// Revision control of assembly BOMs: release to the shop floor (frozen) and its withdrawal, the
// frozen snapshot of lines and routing each bump to the next revision leaves behind, and the
// comparison of component lines between two states of a BOM.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/assembly_bom.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

// One frozen revision (`assembly_bom_revision_snapshots`).
struct BomRevisionSnapshot {
  std::int64_t id = 0;
  std::int64_t bomId = 0;
  std::string revision = "A";
  base::DateTime snapshotAt = base::DateTime::fromMicrosecondsSinceEpoch(0, true);
  std::optional<std::string> notes;
  std::vector<base::Json> linesJson;       // snapshot line objects, by sequence
  std::vector<base::Json> operationsJson;  // snapshot operation objects, by sequence

  // Throws base::JsonTypeError without an integral "id" or "bom_id", or when a line or operation
  // entry is not an object. A time that does not parse reads as now.
  static BomRevisionSnapshot fromMap(const base::Json& row);
};

enum class BomLineDiffKind { added, removed, changed, unchanged };

struct BomLineDiff {
  BomLineDiffKind kind = BomLineDiffKind::unchanged;
  std::string key;
  std::optional<base::Json> before;  // none for added
  std::optional<base::Json> after;   // none for removed
  std::optional<std::string> detail;
};

class BomRevisionService {
 public:
  static BomRevisionService& instance();

  // The text a release or withdrawal is refused with without edit access to inventory work; the
  // backend refuses with the same.
  static constexpr const char* kReleaseRefused =
      "Releasing or withdrawing a BOM requires edit access to Inventory ops.";

  // Freezes the organization's BOM with that id, stamped released now by the signed-in user. A
  // BOM of another organization is left as it is, without error. State errors "Not signed in."
  // and kReleaseRefused.
  base::Future<void> release(std::int64_t bomId);
  // Clears the freeze and the engineering-change mark; who released it stays.
  base::Future<void> withdrawRelease(std::int64_t bomId);
  // Snapshots the lines and operations under the current revision (replacing a snapshot of that
  // revision) and moves the BOM to the next one; answers the header after the move. State errors
  // "Not signed in." and "BOM not found" (before anything is written).
  base::Future<AssemblyBom> bumpRevision(std::int64_t bomId,
                                         std::optional<std::string> notes = std::nullopt);
  // Newest first.
  base::Future<std::vector<BomRevisionSnapshot>> listSnapshots(std::int64_t bomId);

  static std::vector<base::Json> liveLinesToJson(const std::vector<BomLine>& lines);
  // Every key of either side in byte order of the keys, unchanged lines included.
  static std::vector<BomLineDiff> diffLines(const std::vector<base::Json>& before,
                                            const std::vector<base::Json>& after);

  // A to B and y to z; a whole number plus one; anything else (Z too) with "_2" added.
  static std::string _nextRevision(std::string_view revision);
  // "p:<part id>", else "n:<part number>", else "d:<description>", lower case and trimmed.
  static std::string _lineKey(const base::Json& line);
  static base::Json _lineToJson(const BomLine& line);
  static base::Json _opToJson(const BomOperation& operation);
};

}  // namespace app
