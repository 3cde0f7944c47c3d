// Change orders: the list ("/engineering-changes"), the dialog that raises one with its part
// search field, and one order's detail ("/engineering-changes/:id") where lines are added,
// effectivity set, and the order approved and cut in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/parts.h"
#include "app/models/assembly_bom.h"
#include "app/services/engineering/eco_service.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

// What the new-change dialog hands back, texts as typed.
struct EngineeringChangeDraft {
  std::string title;
  std::string description;
  EcoTargetType targetType = EcoTargetType::bom;
  std::optional<AssemblyBom> selectedBom;
  std::optional<PartsRow> selectedPart;
  std::string machineText;
};

// The first refusal of a draft's target, or none when it may be created.
std::optional<std::string> engineeringChangeDraftRefusal(const EngineeringChangeDraft& draft);
// "Dec 19, 2026".
std::string ecoShortDate(const base::DateTime& date);

// Keys: "eco-import", "eco-refresh", "eco-add", "eco-loading", "eco-retry",
// "eco-row-<id>".
class EcoListScreen : public ui::StatefulWidget {
 public:
  explicit EcoListScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "eco-title", "eco-target", "eco-bom", "eco-machine", "eco-description", "eco-cancel",
// "eco-create".
class NewEngineeringChangeDialog : public ui::StatefulWidget {
 public:
  explicit NewEngineeringChangeDialog(std::vector<AssemblyBom> boms, ui::Key key = {})
      : StatefulWidget(std::move(key)), boms(std::move(boms)) {}
  std::vector<AssemblyBom> boms;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "eco-part", "eco-part-clear", "eco-part-result-<id>".
class PartPickerField : public ui::StatefulWidget {
 public:
  PartPickerField(std::optional<PartsRow> selected,
                  std::function<void(std::optional<PartsRow>)> onPicked, ui::Key key = {})
      : StatefulWidget(std::move(key)), selected(std::move(selected)), onPicked(std::move(onPicked)) {}
  std::optional<PartsRow> selected;
  std::function<void(std::optional<PartsRow>)> onPicked;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "eco-detail-loading", "eco-detail-retry", "eco-approve", "eco-cut-in",
// "eco-add-line", "eco-effectivity", "eco-line-action", "eco-line-part", "eco-line-qty",
// "eco-line-cancel", "eco-line-add".
class EcoDetailScreen : public ui::StatefulWidget {
 public:
  explicit EcoDetailScreen(std::int64_t ecoId, ui::Key key = {})
      : StatefulWidget(std::move(key)), ecoId(ecoId) {}
  std::int64_t ecoId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
