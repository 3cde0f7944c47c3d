// The assembly BOM headers of the organization as the quote screens read them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/models/assembly_bom.h"
#include "base/future.h"

namespace app {

class BuildOrderService {
 public:
  static BuildOrderService& instance();

  // None when there is no such BOM (or it is another organization's); failures reach the caller.
  base::Future<std::optional<AssemblyBom>> getBom(std::int64_t bomId);
  // The current organization's BOMs by name, Z first; none without an organization.
  base::Future<std::vector<AssemblyBom>> listBoms(bool activeOnly = true);
  // The active BOMs whose quotes carry a host vehicle, in the same order.
  base::Future<std::vector<AssemblyBom>> listBomsWithHostVehicle();
};

}  // namespace app
