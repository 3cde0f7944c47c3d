// One assembly BOM built up and put into production ("/boms/:bomId"): header, release state,
// finished part, record links, and the component lines and routing operations in two tabs. Every
// change is written at once and the screen reloads; a BOM frozen by its release offers no edits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/services/sharing/desktop_share.h"
#include "app/models/assembly_bom.h"
#include "engine/core/widget.h"

namespace app {

class BomDesignerScreen : public ui::StatefulWidget {
 public:
  explicit BomDesignerScreen(std::int64_t bomId, ShareFile share = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), bomId(bomId), share(std::move(share)) {}
  std::int64_t bomId;
  // Where the exported file goes: the save dialog and the mail composer unless a test passes its
  // own.
  ShareFile share;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The sequence of a new line or operation: past the highest one, so it never repeats another.
int nextBomSequence(const std::vector<int>& sequences);
// Quantities and hours as typed back: the shortest text that reads as the same value, always
// with a decimal point (1 → "1.0", 2.04 → "2.04").
std::string shortestDecimalText(double value);
// Whether lines and operations may change: not while released and frozen, unless a change order
// opened the BOM.
bool bomEditable(const AssemblyBom& bom);

// Keys: "bom-loading", "bom-load-error", "bom-retry", "bom-menu", "bom-release-build",
// "bom-release-banner", "bom-changes", "bom-fg-banner", "bom-tab-bar"; components:
// "bom-add-component", "bom-line-<id>", "bom-line-delete-<id>", the dialog's
// "component-search", "component-search-button", "component-result-<part id>",
// "component-part-number", "component-description", "component-qty", "component-unit",
// "component-lead", "component-nested", "component-phantom", "component-optional",
// "component-default", "component-group", "component-code", "component-qbom",
// "component-cancel", "component-add"; operations: "bom-add-operation", "bom-operation-<id>",
// "bom-operation-delete-<id>", "bom-operations-list", the dialog's "operation-name",
// "operation-description", "operation-hours", "operation-center", "operation-gate",
// "operation-cancel", "operation-save"; "bom-release-confirm", "bom-release-cancel".

}  // namespace app
