/*
 * Builds one fixed table of column-name lists, one entry per export tool, and hands out references
 * into it. Each entry goes through one builder, which takes what differs between the tools and
 * adds the unit and assembly names that the entries share. The table is made on the first request
 * and is constant from then on, so the lookup by id is a plain scan that falls back to the last
 * entry. No export is read and no column is matched here; the code only supplies the names.
 */
#include "app/services/engineering/cad_bom_templates.h"

namespace app {

namespace {

using Names = std::vector<std::string>;

// A function-local static is built on first use, so the list is ready whenever the template table
// asks for it and does not depend on the initialization order of globals.
const Names& unitNames() {
  static const Names names{"unit", "uom", "units"};
  return names;
}

// The spaced and the underscored spelling are entries of their own. As with unitNames(), make()
// copies the list into each template, so a name added here reaches all of them.
const Names& assemblyNames() {
  static const Names names{"assembly", "parent", "parent part", "assembly number",
                           "assembly_number"};
  return names;
}

// The five texts share one type and so do the six name lists, so the compiler accepts two swapped
// arguments silently. Check a new entry against this order: part number, description, quantity,
// manufacturer, drawing link, drawing revision.
CadBomTemplate make(std::string id, CadExportSource source, std::string label,
                    std::string shortLabel, std::string description, std::string instructions,
                    Names partNumber, Names descriptionNames, Names qty, Names manufacturer,
                    Names drawingUrl, Names drawingRev) {
  // Aggregate initialization fills CadBomTemplate by position, so this order has to follow the
  // struct's fields: the unit names sit between quantity and manufacturer, and the assembly names
  // come last. A field added in the middle of the struct needs its value at the same place here.
  return {std::move(id),         source,
          std::move(label),      std::move(shortLabel),
          std::move(description), std::move(instructions),
          std::move(partNumber), std::move(descriptionNames),
          std::move(qty),        unitNames(),
          std::move(manufacturer), std::move(drawingUrl),
          std::move(drawingRev), assemblyNames()};
}

}  // namespace

// The reference and the elements behind it stay valid until the program's statics are destroyed,
// so a caller may hold on to a template without copying it.
const std::vector<CadBomTemplate>& CadBomTemplates::all() {
  // The same word can mean different fields in different tools: "number" is a part number for
  // "openbom" but a quantity for "automation_studio", and "name" is a part number for "fusion360"
  // but a description for "solidworks". That is why the lists are kept per tool. Within one
  // template no name stands in two lists; keep it so, or a header could point to two fields.
  static const std::vector<CadBomTemplate> templates{
      make("solidworks", CadExportSource::solidWorks, "SolidWorks", "SW",
           "SolidWorks BOM table export (CSV or XML).",
           "File → Save As → CSV/XML from the BOM table. Include Part Number, Description, Qty, "
           "and optional Revision / Drawing Path columns.",
           {"part number", "part_number", "partnumber", "item number", "item no", "file name",
            "filename", "document", "pn"},
           {"description", "part description", "title", "name", "component name"},
           {"qty", "quantity", "qnty", "count", "item qty"},
           {"manufacturer", "vendor", "supplier", "mfg"},
           {"drawing_url", "drawing url", "drawing", "drawing link", "file path", "filepath"},
           {"drawing_rev", "drawing rev", "drawing revision", "dwg rev", "revision", "rev"}),
      make("inventor", CadExportSource::inventor, "Autodesk Inventor", "Inventor",
           "Inventor Parts List / BOM export.",
           "Parts List → Export → CSV. Map ITEM, QTY, PART NUMBER, DESCRIPTION, and REV when "
           "available.",
           {"part number", "part_number", "item", "item number", "stock number", "pn"},
           {"description", "title", "part name", "material"},
           {"qty", "quantity", "item qty", "qnty"},
           {"manufacturer", "vendor", "supplier", "mfg"},
           {"drawing_url", "drawing url", "drawing", "drawing link", "file path", "filepath"},
           {"rev", "revision", "drawing revision", "drawing_rev"}),
      make("fusion360", CadExportSource::fusion360, "Fusion 360", "Fusion",
           "Fusion 360 BOM / Parts List CSV or XML.",
           "Browser → BOM → Export CSV (or Save as XML). Typical columns: Part Number, "
           "Description, Quantity, Material, Revision.",
           {"part number", "part_number", "partnumber", "component name", "name", "pn"},
           {"description", "part description", "title", "material"},
           {"quantity", "qty", "count", "instance count"},
           {"manufacturer", "vendor", "supplier", "mfg"},
           {"drawing_url", "drawing url", "thumbnail", "link", "url"},
           {"revision", "rev", "version", "drawing_rev"}),
      make("onshape", CadExportSource::onshape, "Onshape", "Onshape",
           "Onshape BOM table CSV export.",
           "Assemblies → BOM → Export CSV. Include Item, Part number, Description, Quantity, "
           "Revision, and Drawing if configured.",
           {"part number", "part_number", "item", "item number", "part", "pn"},
           {"description", "name", "title", "part name"},
           {"quantity", "qty", "amount"},
           {"manufacturer", "vendor", "supplier", "mfg"},
           {"drawing", "drawing url", "drawing_url", "href", "link"},
           {"revision", "rev", "version", "drawing revision", "drawing_rev"}),
      make("openbom", CadExportSource::openBom, "OpenBOM", "OpenBOM",
           "OpenBOM catalog / BOM CSV export.",
           "OpenBOM → Export CSV. Prefer Part Number, Description, Quantity, Vendor, and "
           "Drawing / Document columns.",
           {"part number", "partnumber", "number", "item number", "pn"},
           {"description", "name", "title"},
           {"quantity", "qty", "count"},
           {"manufacturer", "vendor", "supplier", "mfg", "vendor name"},
           {"drawing", "document", "document url", "drawing_url", "file"},
           {"revision", "rev", "drawing revision"}),
      make("automation_studio", CadExportSource::automationStudio, "Automation Studio", "AS",
           "Famic Automation Studio project / BOM parts list export.",
           "Project → Reports / Bill of Materials → Export CSV or TXT. Common columns: "
           "Reference, Description, Quantity, Manufacturer, Part Number.",
           {"part number", "part_number", "reference", "ref", "catalog number", "catalog", "pn",
            "item"},
           {"description", "designation", "name", "component", "title"},
           {"quantity", "qty", "count", "nb", "number"},
           {"manufacturer", "maker", "vendor", "supplier", "brand"},
           {"drawing", "drawing_url", "datasheet", "link", "url"},
           {"revision", "rev", "version"}),
      make("generic", CadExportSource::generic, "Generic CSV / XML", "Generic",
           "Flexible header matching for any CAD or spreadsheet BOM.",
           "Any CSV/XML with part number + quantity columns. Drawing URL and revision columns "
           "are picked up when present.",
           {"part number", "part_number", "partnumber", "item number", "item", "pn", "component"},
           {"description", "name", "title", "part name"},
           {"quantity", "qty", "count", "qnty"},
           {"manufacturer", "vendor", "supplier", "mfg"},
           {"drawing_url", "drawing url", "drawing", "drawing link", "file path", "filepath"},
           {"drawing_rev", "drawing rev", "drawing revision", "dwg rev", "revision", "rev"}),
  };
  return templates;
}

// The comparison is exact and case-sensitive: "onshape" finds its template, while "Onshape"
// matches no id and gets the fallback. The view is only read during the call.
const CadBomTemplate& CadBomTemplates::byId(std::string_view id) {
  for (const CadBomTemplate& t : all())
    if (t.id == id) return t;
  // This relies on "generic" being the last entry of the table. A template appended after it would
  // silently become the answer for unknown ids.
  return all().back();
}

}  // namespace app
