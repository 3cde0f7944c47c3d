// What the create/edit part screen sends and hands on, apart from its widgets: the catalog input
// its save builds from the form, the texts a stored part opens with, the where-used extras and the
// name of a BOM made for the part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/parts/part_catalog_service.h"
#include "base/json.h"
#include "engine/widgets/number_field.h"

namespace app {

// The form's texts as typed, and the state around them.
struct PartFormValues {
  std::string barcode, partNumber, mfgPartNumber, manufacturer, partType, brand;
  std::string userDescription, description;
  std::string status = "active";
  std::string location, websiteUrl, filePath;
  std::string quantity = "0";
  std::string unit, cost;
  std::string sourcing = "buy";
  std::optional<std::string> photoBytes;
  std::string photoFileName = "photo.jpg";
  std::optional<std::string> imageUrl;
  // A photo picked or removed on this screen, to be stored with an edit.
  bool photoChanged = false;
  bool autoBuildDescription = true;
  std::string preview;
};

// A decimal number with white space around it allowed; none for anything else.
std::optional<double> parsePartNumberText(const std::string& text);

// What the Stock qty field takes: a quantity of 0 or more, never blank; and the Cost field: an
// amount of 0 or more, blank for none.
ui::NumberRules stockQuantityRules();
ui::NumberRules partCostRules();

// Whether the form gives the catalog anything to name the part by; a save without it is refused
// rather than making a part named by a random key.
bool namesThePart(const PartFormValues& form);

// The input of the form's save, from a form whose numbers passed the rules above. With auto-build on, a new part leaves the description to the
// catalog's naming, an existing one takes the preview (else the Description field).
PartCatalogInput partCatalogInputFor(const PartFormValues& form, bool existing,
                                     bool forceDespiteDuplicates);
// The save that marks the part Make once a BOM is made for it: the Description field whatever the
// switch says, the Manufacturer field alone, no user description and no photo.
PartCatalogInput makePartInputFor(const PartFormValues& form);

// The form of a stored part: the local row, or a backend row of the same columns.
PartFormValues partFormFromRow(const base::Json& row);

// What the where-used page is opened with.
base::Json whereUsedExtras(std::optional<std::int64_t> backendId, const std::string& partNumber,
                           const std::string& description);

struct NewBomNaming {
  std::string name;
  std::optional<std::string> assemblyNumber;
};
NewBomNaming bomNamingFor(const std::string& description, const std::string& partNumber);

// Only web addresses are opened from the form.
bool isOpenableWebLink(const std::string& text);

}  // namespace app
