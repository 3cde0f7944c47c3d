// The organization's imported BOM records ("/bom-records"), each promoted one step further: an
// engineering record into the shop BOM, a shop record into a build BOM.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

struct BomRecordsScreenServices {
  std::function<base::Future<std::vector<base::Json>>()> listRecords;
  std::function<base::Future<std::int64_t>(std::int64_t recordId)> promoteRecord;
  // Whether the user may promote; tells the user when not.
  std::function<bool(ui::BuildContext&)> allowEdit;

  static BomRecordsScreenServices app();
  static BomRecordsScreenServices current();
  static void setForTesting(std::optional<BomRecordsScreenServices> services);
};

class BomRecordsScreen : public ui::StatefulWidget {
 public:
  explicit BomRecordsScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
