// The header of an assembly BOM (`assembly_boms`): how the company builds one product, its links
// and the host-vehicle columns quotes read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  std::vector<base::Json> showViews;  // the camera views, objects only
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

}  // namespace app
