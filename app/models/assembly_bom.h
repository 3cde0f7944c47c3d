// The header of an assembly BOM (`assembly_boms`): how the company builds one product, its links
// and the host-vehicle columns quotes read.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/models/show_camera_view.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct AssemblyBom {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> assemblyNumber;
  std::string revision = "A";
  std::optional<std::string> description;
  std::optional<std::string> category;
  std::optional<double> estimatedHours;
  std::optional<std::string> notes;
  bool isActive = true;
  std::optional<std::int64_t> finishedPartId;
  std::optional<std::int64_t> ebomRecordId;
  std::optional<std::int64_t> mbomRecordId;
  std::optional<std::int64_t> qbomRecordId;
  std::optional<std::string> glbUrl;
  std::vector<ShowCameraView> showViews;
  bool isFrozen = false;
  std::optional<base::DateTime> releasedAt;
  std::optional<std::int64_t> unfrozenByEcoId;
  bool includeHostVehicle = false;
  std::optional<std::string> hostVehicleKind;
  std::optional<std::string> hostVehicleSpec;
  base::Json hostVehicleBrands = base::Json::array();
  bool allowCustomerSuppliedHost = true;
  std::optional<std::string> hostVehicleDisclaimer;
  std::optional<std::string> hostPrepChargeMode;
  std::optional<double> hostPrepChargeAmount;

  // One row. Throws base::JsonTypeError when "id" or "name" is missing or a column holds another
  // kind of value (a decimal where an integer belongs); a text that is no date gives no date.
  static AssemblyBom fromMap(const base::Json& row);
  // The 18 columns the BOM screens and quotes read, host-vehicle columns included; never the
  // record links, model link, views or freeze state.
  base::Json toMap() const;
  // The same BOM with another model link.
  AssemblyBom copyWith(std::string glbUrl) const;
};

// The ids of the optional lines chosen for a build; none means every optional line follows its
// own default, an empty set means none is chosen.
using BomOptionSelection = std::optional<std::set<std::int64_t>>;

// One component line of an assembly BOM (`assembly_bom_lines`): a part, a nested sub-assembly
// (`componentBomId`), or an optional or phantom item.
struct BomLine {
  std::int64_t id = 0;
  int sequence = 10;
  std::optional<std::int64_t> partId;
  std::optional<std::string> partNumber;
  std::optional<std::string> description;
  double quantity = 0;  // per one unit of the parent
  std::string unit = "ea";
  int leadTimeDays = 0;
  std::optional<std::string> notes;
  bool isCritical = false;
  std::optional<std::int64_t> componentBomId;
  bool isPhantom = false;
  bool isOptional = false;
  std::optional<std::string> optionCode;
  std::optional<std::string> optionGroup;
  bool defaultIncluded = true;
  bool includeInQbom = false;
  std::optional<std::string> drawingUrl;
  std::optional<std::string> drawingRev;

  // Throws base::JsonTypeError when "id", "quantity" or an integral "bom_id" is missing, or a
  // column holds another kind of value.
  static BomLine fromMap(const base::Json& row);
  // Whether a build with that choice of options takes this line.
  bool includedByDefault(const BomOptionSelection& selected) const;
};

// One routing step of an assembly BOM (`assembly_bom_operations`).
struct BomOperation {
  std::int64_t id = 0;
  int sequence = 10;
  std::string name;
  std::optional<std::string> description;
  double estimatedHours = 0;  // per built unit
  std::optional<std::string> workCenter;
  std::optional<std::string> notes;
  bool isQualityGate = false;
  bool requiresQualitySignoff = false;
  std::optional<std::string> travelerNotes;
  std::optional<double> setupMinutes;
  std::optional<double> runMinutesPerUnit;

  // Throws base::JsonTypeError when "id", "name", "estimated_hours" or an integral "bom_id" is
  // missing, or a column holds another kind of value.
  static BomOperation fromMap(const base::Json& row);
};

}  // namespace app
