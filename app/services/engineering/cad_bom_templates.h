// The CAD/PLM export templates: for each tool, its texts and the header names its BOM exports use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class CadExportSource {
  solidWorks,
  inventor,
  fusion360,
  onshape,
  openBom,
  automationStudio,
  generic
};

struct CadBomTemplate {
  std::string id;
  CadExportSource source = CadExportSource::generic;
  std::string label;
  std::string shortLabel;
  std::string description;
  std::string instructions;
  std::vector<std::string> partNumberHeaders;
  std::vector<std::string> descriptionHeaders;
  std::vector<std::string> qtyHeaders;
  std::vector<std::string> unitHeaders;
  std::vector<std::string> manufacturerHeaders;
  std::vector<std::string> drawingUrlHeaders;
  std::vector<std::string> drawingRevHeaders;
  std::vector<std::string> assemblyHeaders;
};

struct CadBomTemplates {
  // In the order the screen offers them; "generic" last.
  static const std::vector<CadBomTemplate>& all();
  // The generic template for an unknown id.
  static const CadBomTemplate& byId(std::string_view id);
};

}  // namespace app
