// How the component lines of one assembly BOM differ between a frozen revision and the live BOM
// or another frozen revision ("/boms/:bomId/diff").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/services/assembly_boms/bom_revision_service.h"
#include "engine/core/widget.h"

namespace app {

// The row title: the first part number, then description, of the later and earlier line, else
// the entry's key.
std::string bomDiffRowTitle(const BomLineDiff& diff);
// The kind's label, with " · " and the detail when there is one.
std::string bomDiffRowSubtitle(const BomLineDiff& diff);
ui::Color bomDiffKindColor(BomLineDiffKind kind);

class BomRevisionDiffScreen : public ui::StatefulWidget {
 public:
  BomRevisionDiffScreen(std::int64_t bomId, std::optional<std::int64_t> fromSnapshotId,
                        std::optional<std::int64_t> toSnapshotId, ui::Key key = {})
      : StatefulWidget(std::move(key)),
        bomId(bomId),
        fromSnapshotId(fromSnapshotId),
        toSnapshotId(toSnapshotId) {}
  std::int64_t bomId;
  std::optional<std::int64_t> fromSnapshotId;
  std::optional<std::int64_t> toSnapshotId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
