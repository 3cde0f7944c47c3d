/*
 * Turns the part form's texts into the catalog input of a save, and a stored row back into form
 * texts. Loading goes through tolerant column readers, so a missing or null column gives a default
 * instead of an error. Saving parses the numbers with the same kinds that the field rules carry,
 * and relies on those rules having been checked first. The Make save starts from the ordinary edit
 * input and then overrides what differs. No state is kept between calls.
 */
#include "app/inventory/create_part_form.h"

#include <charconv>
#include <cmath>

#include "app/utils/real_text.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

bool blank(const std::string& text) {
  return trimText(text).empty();
}

// The type is tested before get, so a missing, null or numeric column reads as an empty string.
std::string textOf(const base::Json& row, const char* column) {
  const auto it = row.find(column);
  if (it == row.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

// A display value: blank, or the word null, opens as an empty field.
std::string displayOf(const base::Json& row, const char* column) {
  const std::string text = textOf(row, column);
  return isBlankDisplayValue(text) ? std::string() : text;
}

// A quantity or cost may be stored as a number or as text: 12.5 and "2.5" both read, while null or
// unreadable text gives none, leaving the default to the caller.
std::optional<double> numberOf(const base::Json& row, const char* column) {
  const auto it = row.find(column);
  if (it == row.end()) return std::nullopt;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) return parsePartNumberText(it->get<std::string>());
  return std::nullopt;
}

}  // namespace

// std::from_chars accepts neither leading white space nor a plus sign, so both are removed first
// and "+2.25" gives 2.25. The whole text must be consumed: "12,5" stops at the comma and gives
// none.
std::optional<double> parsePartNumberText(const std::string& text) {
  std::string t = trimText(text);
  if (!t.empty() && t.front() == '+') t.erase(0, 1);
  if (t.empty()) return std::nullopt;
  double value = 0;
  const char* end = t.data() + t.size();
  const auto [at, error] = std::from_chars(t.data(), end, value);
  // Infinity and NaN are no quantity or cost the backend can keep.
  if (error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

ui::NumberRules stockQuantityRules() {
  return {.kind = ui::NumberKind::quantity, .required = true};
}

ui::NumberRules partCostRules() {
  return {.kind = ui::NumberKind::money};
}

// White space alone does not count, nor do status, location, quantity or cost, since they say
// nothing about which part it is.
bool namesThePart(const PartFormValues& form) {
  for (const std::string* text :
       {&form.barcode, &form.partNumber, &form.mfgPartNumber, &form.manufacturer, &form.brand,
        &form.partType, &form.userDescription})
    if (!blank(*text)) return true;
  // A description shown as the naming rules' preview is not the user's.
  return !form.autoBuildDescription && !blank(form.description);
}

PartCatalogInput partCatalogInputFor(const PartFormValues& form, bool existing,
                                     bool forceDespiteDuplicates) {
  PartCatalogInput in;
  in.barcode = form.barcode;
  in.partNumber = form.partNumber;
  in.mfgPartNumber = form.mfgPartNumber;
  in.manufacturer = form.manufacturer;
  in.partType = form.partType;
  in.brand = form.brand;
  in.userDescription = form.userDescription;
  // With auto-build on and a new part, neither branch runs and in.description stays without a
  // value, which differs from sending an empty text.
  if (!form.autoBuildDescription) {
    in.description = form.description;
  } else if (existing) {
    in.description = form.preview.empty() ? form.description : form.preview;
  }
  in.status = form.status;
  in.notes = form.location;
  in.websiteUrl = form.websiteUrl;
  in.filePath = form.filePath;
  // An unreadable quantity would silently become 0 here, so the rules must have refused it
  // earlier. A blank cost stays without a value instead of turning into 0.
  in.quantity = ui::readNumber(form.quantity, stockQuantityRules().kind).value_or(0);
  in.unit = form.unit;
  in.cost = ui::readNumber(form.cost, partCostRules().kind);
  in.sourcing = form.sourcing;
  in.imageUrl = form.imageUrl;
  in.photoBytes = form.photoBytes;
  in.photoFileName = form.photoFileName;
  in.replacePhoto = existing && form.photoChanged;
  in.forceDespiteDuplicates = forceDespiteDuplicates;
  return in;
}

// Passing existing as true makes the shared builder choose the preview and follow photoChanged;
// the lines after it undo both. imageUrl is left as the form has it.
PartCatalogInput makePartInputFor(const PartFormValues& form) {
  PartCatalogInput in = partCatalogInputFor(form, /*existing=*/true, false);
  in.description = form.description;
  in.manufacturer = form.manufacturer;
  in.userDescription.reset();
  in.photoBytes.reset();
  // photoChanged also covers a removed photo, so leaving this true once the bytes are gone would
  // look like a removal.
  in.replacePhoto = false;
  in.sourcing = "make";
  return in;
}

// The switch, preview and photo flag keep their defaults, so a loaded form starts with auto-build
// on, no preview and an unchanged photo. Both description fields start from the one stored column.
PartFormValues partFormFromRow(const base::Json& row) {
  PartFormValues form;
  form.barcode = textOf(row, "barcode");
  form.partNumber = textOf(row, "part_number");
  form.mfgPartNumber = textOf(row, "mfg_part_number");
  form.manufacturer = textOf(row, "manufacturer");
  form.partType = textOf(row, "part_type");
  form.userDescription = form.description = textOf(row, "description");
  const auto status = row.find("status");
  // Only a missing or non-text status becomes active; an empty text is kept as it is.
  form.status = status != row.end() && status->is_string() ? status->get<std::string>() : "active";
  form.location = textOf(row, "notes");
  form.websiteUrl = displayOf(row, "website_url");
  form.filePath = displayOf(row, "file_path");
  const auto quantity = numberOf(row, "quantity");
  // An unknown quantity opens as "0" but an unknown cost opens blank, so that saving does not
  // invent a price of 0.
  form.quantity = quantity ? realToText(*quantity) : "0";
  const auto cost = numberOf(row, "cost");
  form.cost = cost ? realToText(*cost) : "";
  form.unit = textOf(row, "unit");
  // The comparison is exact: "MAKE" opens as buy.
  form.sourcing = textOf(row, "sourcing") == "make" ? "make" : "buy";
  if (const std::string image = displayOf(row, "image_url"); !image.empty()) form.imageUrl = image;
  return form;
}

// Absent values leave their key out instead of sending null or an empty text; partLabel is set in
// every case, from the number, then the description, then "Part".
base::Json whereUsedExtras(std::optional<std::int64_t> backendId, const std::string& partNumber,
                           const std::string& description) {
  base::Json extras = base::Json::object();
  const std::string number = trimText(partNumber);
  if (backendId) extras["partId"] = *backendId;
  if (!number.empty()) extras["partNumber"] = number;
  std::string label = number;
  if (label.empty()) label = trimText(description);
  extras["partLabel"] = label.empty() ? "Part" : label;
  return extras;
}

// The number serves as the name when the description is blank, and stays the assembly number as
// well.
NewBomNaming bomNamingFor(const std::string& description, const std::string& partNumber) {
  const std::string number = trimText(partNumber);
  std::string name = trimText(description);
  if (name.empty()) name = number;
  if (name.empty()) name = "Assembly";
  return {.name = name,
          .assemblyNumber = number.empty() ? std::nullopt : std::optional<std::string>(number)};
}

bool isOpenableWebLink(const std::string& text) {
  std::string t = trimText(text);
  const auto colon = t.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = t.substr(0, colon);
  // Schemes ignore case, so "HTTP" has to pass. The cast to unsigned char is needed because
  // std::tolower is undefined for negative values.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return false;
  // A host must follow.
  return t.size() > colon + 3 && t.compare(colon, 3, "://") == 0;
}

}  // namespace app
