// The sheet that puts a catalog part on a job as a used material: the part is found among the
// parts on the device by typing or scanning (an unknown code can become a new part on the spot),
// then saved with its quantity and unit price. When the job is on the backend, its materials
// readiness is worked out again afterwards.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class AddJobMaterialsSheet : public ui::StatefulWidget {
 public:
  explicit AddJobMaterialsSheet(std::string jobId) : jobId(std::move(jobId)) {}
  std::string jobId;  // the job's local business id
  std::shared_ptr<ui::StateBase> createState() const override;

  // True after a material was added; none when the sheet is dismissed.
  static base::Future<std::optional<bool>> show(ui::BuildContext& context, std::string jobId);
};

}  // namespace app
