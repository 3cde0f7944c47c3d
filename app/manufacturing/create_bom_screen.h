// A new assembly BOM ("/boms/new"), optionally from a BOM file saved as a record labelled eBOM,
// mBOM and/or qBOM, and optionally linked to a machine R&D engagement.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/manufacturing/cad_bom_import_screen.h"
#include "app/models/assembly_bom.h"
#include "app/services/assembly_boms/bom_record_service.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/engineering/engagement_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct CreateBomServices {
  std::function<base::Future<std::vector<EngagementRecord>>()> listEngagements;
  std::function<base::Future<void>(std::int64_t bomId, std::string engagementId)> attachAssemblyBom;
  // One xml or csv file with its bytes; none when cancelled.
  std::function<base::Future<std::optional<CadExportFile>>()> pickFile;
  std::function<base::Future<std::int64_t>(BomType, std::vector<BomLineItem>, std::string,
                                           BomRecordExtras)>
      saveRecord;
  std::function<base::Future<void>(std::int64_t recordId)> createInspections;
  std::function<base::Future<AssemblyBom>(std::optional<std::string> number, std::string name,
                                          BuildOrderService::NewBomLinks)>
      createBom;
  std::function<base::Future<BomLine>(std::int64_t bomId, std::optional<std::string> description,
                                      std::optional<std::string> partNumber, double quantity,
                                      NewBomLine)>
      addLine;
  std::function<base::Future<std::vector<BomOperation>>(std::int64_t bomId)> getOperations;
  std::function<base::Future<BomOperation>(std::int64_t bomId, std::string name,
                                           std::optional<std::string> description, double hours,
                                           int sequence, std::optional<std::string> workCenter,
                                           bool qualityGate, bool signoff)>
      addOperation;

  static CreateBomServices app();
  static CreateBomServices current();
  static void setForTesting(std::optional<CreateBomServices> services);
};

// The record's name: the assembly name, " · " and the roles' tags joined by "+".
std::string createBomRecordName(const std::string& assemblyName, const std::vector<BomType>& roles);

class CreateBomScreen : public ui::StatefulWidget {
 public:
  explicit CreateBomScreen(std::optional<std::string> engagementId, ui::Key key = {})
      : StatefulWidget(std::move(key)), engagementId(std::move(engagementId)) {}
  std::optional<std::string> engagementId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
