// One BOM file read ("/bom-upload"), its lines compared with the organization's parts and saved as
// a BOM record of the chosen kind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/manufacturing/cad_bom_import_screen.h"
#include "app/services/assembly_boms/bom_record_service.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// Every part of the current organization with the columns the comparison reads, in pages past the
// server's row cap; empty without an organization.
base::Future<std::vector<base::Json>> readPartsForBomComparison();

struct BomUploadServices {
  std::function<base::Future<std::optional<CadExportFile>>()> pickFile;
  std::function<base::Future<std::vector<base::Json>>()> readParts;
  std::function<base::Future<std::int64_t>(BomType, std::vector<BomLineItem>, std::string,
                                           BomRecordExtras)>
      saveRecord;
  std::function<base::Future<void>(std::int64_t recordId)> createInspections;

  static BomUploadServices app();
  static BomUploadServices current();
  static void setForTesting(std::optional<BomUploadServices> services);
};

class BomUploadScreen : public ui::StatefulWidget {
 public:
  explicit BomUploadScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
