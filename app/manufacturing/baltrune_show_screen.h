// The desktop configurator ("/show/configure"): a catalog product and the BOM that builds it, its
// 3D model from named cameras, the BOM's options, the materials and checklist they give, the
// model link saved on the BOM, and the hand-off to the build-order release screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/assembly_bom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/show/show_configurator_catalog.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads and writes: the BOM core and the catalog by default; a test wraps members.
struct BaltruneShowServices {
  std::function<base::Future<std::vector<AssemblyBom>>()> listBoms;
  std::function<base::Future<std::vector<ShowMachineSummary>>()> listMachines;
  std::function<base::Future<std::vector<BomLine>>(std::int64_t bomId)> getLinesForBom;
  std::function<base::Future<std::vector<ExplodedBomRequirement>>(
      std::int64_t bomId, double quantity, BomOptionSelection selected)>
      explodeBom;
  std::function<base::Future<std::vector<BomLine>>(std::int64_t bomId, BomOptionSelection selected)>
      qbomChecklistLines;
  std::function<base::Future<void>(std::int64_t bomId, base::Json fields)> updateBom;

  static BaltruneShowServices app();
  static BaltruneShowServices current();
  static void setForTesting(std::optional<BaltruneShowServices> services);
};

// The quantity the preview is computed for: the text as a number, 1 when it is none or not above 0.
double showPreviewQuantity(const std::string& text);


class BaltruneShowScreen : public ui::StatefulWidget {
 public:
  explicit BaltruneShowScreen(std::optional<std::int64_t> bomId, ui::Key key = {})
      : StatefulWidget(std::move(key)), bomId(bomId) {}
  std::optional<std::int64_t> bomId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
