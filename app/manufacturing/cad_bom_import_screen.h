// The CAD import page ("/cad-import"): pick the export's template and the target BOM, upload the
// export, read its differences from the live BOM, and turn them into a draft change order.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/engineering/cad_bom_import_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct CadExportFile {
  std::string name;
  std::string bytes;
};

// The platform file chooser for one file with one of the extensions, read whole; none when
// cancelled.
base::Future<std::optional<CadExportFile>> pickOneFile(std::string label,
                                                       std::vector<std::string> extensions);
// The platform file chooser, for CSV, TSV, TXT and XML files; none when cancelled.
base::Future<std::optional<CadExportFile>> pickCadExport();

// "ADD · qty 2.0", "REMOVE · was 1.0", "QTY 1.0 → 2.5", "DRAWING update", "Unchanged".
std::string cadDiffActionText(const CadBomDiffLine& line);

// Keys: "cad-loading", "cad-chip-<template id>", "cad-bom", "cad-upload", "cad-error",
// "cad-create", "cad-open-ecos", "cad-title", "cad-dialog-cancel", "cad-dialog-create".
class CadBomImportScreen : public ui::StatefulWidget {
 public:
  explicit CadBomImportScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
