// One machine R&D engagement ("/engagements/:engagementId"): customer, gate, linked BOMs, the
// deliverable pack and the cutover checklist, with the sheet that links a BOM already in the app.
#pragma once

#include <memory>
#include <string>

#include "engine/core/widget.h"

namespace app {

// Keys: "engagement-loading", "engagement-notice", "engagement-customer", "engagement-progress",
// "gate-chip-<gate id>", "engagement-advance", "engagement-create-bom", "engagement-attach",
// "engagement-missing", "engagement-no-boms", "bom-link-<id>", "bom-unlink-<id>",
// "engagement-proto", "deliverable-cycle-<id>", "cutover-<id>"; in the sheet "attach-segments",
// "attach-assembly-<id>", "attach-record-<id>".
class EngagementScreen : public ui::StatefulWidget {
 public:
  explicit EngagementScreen(std::string engagementId, ui::Key key = {})
      : StatefulWidget(std::move(key)), engagementId(std::move(engagementId)) {}
  std::string engagementId;
  std::shared_ptr<ui::StateBase> createState() const override;

  static std::string pathFor(const std::string& id) { return "/engagements/" + id; }
};

}  // namespace app
