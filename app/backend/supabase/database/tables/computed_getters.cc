// The hand-written getters of the generated row classes: values combined from several columns.
#include <cctype>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/models/service_place.h"
#include "app/utils/text_format.h"

namespace app {
namespace {

// The cast to unsigned char matters because std::toupper is undefined for negative values other
// than EOF, and a plain char holding a non-ASCII byte may be negative.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A real from whatever the column holds: numbers as they are, anything else read as text.
std::optional<double> asDouble(const std::optional<supabase::JsonView>& v) {
  if (!v || v->isNull()) return std::nullopt;
  if (v->isNumber()) return v->number();
  // Strings are taken without JSON quotes, while other kinds go through dump(); true becomes the
  // text "true", which std::stod rejects below.
  std::string text = v->isString() ? std::string(v->string()) : v->toJson().dump();
  text = trimmedText(text);
  if (text.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const double d = std::stod(text, &used);
    // std::stod stops at the first character it can't use, so the whole text must be consumed:
    // "45.5 N" uses 4 of 6 characters and gives nullopt. Trimming first keeps trailing blanks from
    // failing this test.
    if (used != text.size()) return std::nullopt;
    return d;
  } catch (const std::exception&) {
    // Text with no leading number, such as "north", and numbers out of range both throw, and both
    // count as no value.
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> ClientsRow::displayName() const {
  const auto company = companyName();
  // The company wins over the person, but a blank one or the literal text "NULL" is passed over,
  // so "NULL" with first name "Ann" gives "Ann".
  if (!isBlankDisplayValue(company)) return trimmedText(company);
  const std::string person = clientPersonName(firstName(), lastName());
  if (person.empty()) return std::nullopt;
  return person;
}

bool ClientContactsRow::isArchived() const {
  return deletedAt().has_value();
}

std::optional<double> ClientLocationsRow::latitude() const {
  return asDouble(column("latitude"));
}
std::optional<double> ClientLocationsRow::longitude() const {
  return asDouble(column("longitude"));
}
bool ClientLocationsRow::isArchived() const {
  return deletedAt().has_value();
}
// The id has to be present: a row without one throws NullCheckError here, and displayLabel() goes
// through this method too.
ServicePlace ClientLocationsRow::place() const {
  return ServicePlace{.name = name(),
                      .street = street(),
                      .unit = unit(),
                      .city = city(),
                      .state = state(),
                      .zip = zip(),
                      .note = notes(),
                      .latitude = latitude(),
                      .longitude = longitude(),
                      .clientLocationId = id(),
                      .temporary = false};
}
std::string ClientLocationsRow::displayLabel() const {
  return place().summary();
}

bool ClientVehiclesRow::isArchived() const {
  return deletedAt().has_value();
}

// The nickname leads, followed by year, make and model. Without any of these the plate, then the
// VIN, then the id stands in, so the label is never empty.
std::string ClientVehiclesRow::displayLabel() const {
  std::vector<std::string> words;
  if (auto y = year()) words.push_back(std::to_string(*y));
  words.push_back(trimmedText(make()));
  words.push_back(trimmedText(model()));
  const std::string vehicle = joinNonEmpty(words, " ");
  const std::string nick = trimmedText(nickname());
  if (!nick.empty()) return vehicle.empty() ? nick : nick + " · " + vehicle;
  if (!vehicle.empty()) return vehicle;
  if (auto plate = trimmedText(licensePlate()); !plate.empty()) return upper(plate);
  if (auto v = trimmedText(vin()); !v.empty()) return "VIN " + v;
  return "Vehicle #" + std::to_string(id());
}

std::string ClientVehiclesRow::subtitle() const {
  const std::string v = trimmedText(vin());
  const auto miles = mileage();
  // The test on miles asks whether a reading exists, not whether it is nonzero, so a recorded 0
  // shows as "0 mi" and null shows nothing.
  return joinNonEmpty({upper(trimmedText(licensePlate())), v.empty() ? "" : "VIN " + v,
                       trimmedText(color()), miles ? std::to_string(*miles) + " mi" : ""},
                      " · ");
}

std::optional<JsonMap> EstimatesRow::hostVehicle() const {
  const auto v = column("host_vehicle");
  if (!v || !v->isObject()) return std::nullopt;
  return v->toJson().get<JsonMap>();
}

double InvoicesRow::subtotal() const {
  const double total = requireField(amount(), "amount");
  const auto tax = taxAmount();
  // Only a positive tax is taken off: 110 with tax 10 gives 100, while a null, 0 or -5 tax leaves
  // 110.
  return tax && *tax > 0 ? total - *tax : total;
}

JsonList InvoicesRow::taxBreakdown() const {
  const auto v = column("tax_breakdown");
  if (!v || !v->isArray()) return {};
  return v->toJson().get<JsonList>();
}

double InvoiceItemsRow::lineTotal() const {
  return quantity() * unitPrice();
}

double PurchaseOrderItemsRow::lineTotal() const {
  // A missing quantity counts as one and a missing price as zero, so a price of 12.5 alone totals
  // 12.5.
  return quantity().value_or(1.0) * unitPrice().value_or(0.0);
}

bool OrganizationLocationsRow::isArchived() const {
  return deletedAt().has_value();
}

std::string OrganizationLocationsRow::displayLabel() const {
  const std::string n = name();
  const std::string c = trimmedText(code());
  return c.empty() ? n : c + " · " + n;
}

std::string OrganizationLocationsRow::addressLine() const {
  // The line is built from the inside out because the separators differ: a comma between city and
  // state, a blank before the zip, a comma after the street. Empty parts take their separator with
  // them, so no state gives "1 Main, Springfield 62704".
  const std::string cityState = joinNonEmpty({trimmedText(city()), trimmedText(state())}, ", ");
  const std::string withZip = joinNonEmpty({cityState, trimmedText(zip())}, " ");
  return joinNonEmpty({trimmedText(street()), withZip}, ", ");
}

}  // namespace app
