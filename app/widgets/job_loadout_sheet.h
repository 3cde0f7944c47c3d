// Loads a job's materials from the shop's stock onto a truck or a cart: the sheet lists the job's
// material lines, and moves each ticked line's quantity from one storage location to another with
// one stock transfer per line, recorded against the job. Only stock places change; the job's lines
// and the part's total stay as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/services/materials/job_material_line.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class JobLoadoutSheet {
 public:
  // Opens the sheet for the job (its business id). True when a transfer run succeeded and closed
  // it; none when the user dismissed it.
  static base::Future<std::optional<bool>> show(ui::BuildContext& context, std::string jobId);
};

// What the sheet reads and changes, process-wide; an empty member uses the app's own. Tests fill
// members and clear them afterwards.
struct JobLoadoutServices {
  std::function<base::Future<int>()> ensureDefaultLocations;
  std::function<base::Future<std::vector<StorageLocationsRow>>()> listLocations;
  std::function<base::Future<std::optional<std::int64_t>>(std::string name, std::string type)>
      createLocation;
  std::function<base::Future<std::vector<JobMaterialLine>>(std::string jobId)> materialsForJob;
  std::function<base::Future<std::optional<std::int64_t>>(std::string jobId)> supabaseJobId;
  // The refusal's text, or none when the stock moved.
  std::function<base::Future<std::optional<std::string>>(
      std::int64_t from, std::int64_t partId, std::int64_t to, double quantity,
      std::optional<std::int64_t> jobId, std::string notes)>
      transferInventory;

  static JobLoadoutServices& overrides();
};

}  // namespace app
