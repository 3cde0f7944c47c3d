/*
 * Turns stored product and option rows into editable text and switches, then turns the edited
 * values back into the JSON a save writes. Prices leave as two-decimal text and return through
 * showTypedCents as whole cents, so a stored 450000 is edited as 4500.00 and saved as 450000
 * again. An empty optional from the typed parsers becomes an exception for a price and a null for
 * a lead time. The form and draft objects carry the values from load to save.
 */
#include "app/show/show_product_form.h"

#include <charconv>
#include <limits>
#include <regex>
#include <stdexcept>

#include "app/models/show_camera_view.h"
#include "app/show/show_json_read.h"
#include "app/show/show_option_spreadsheet.h"
#include "app/show/show_public_links.h"
#include "app/show/show_storefront_records.h"
#include "app/utils/money.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

using base::Json;

std::string textOf(const Json& row, const char* key) {
  return show_read::textForm(row, key).value_or("");
}

// A missing, null or non-boolean value counts as false, so this suits the switches whose struct
// default is off.
bool isTrue(const Json& row, const char* key) {
  const Json* v = show_read::member(row, key);
  return v && v->is_boolean() && v->get<bool>();
}

// The mirror of isTrue: a stored boolean false is needed to turn the switch off, which matches the
// fields that default to true.
bool notFalse(const Json& row, const char* key) {
  const Json* v = show_read::member(row, key);
  return !(v && v->is_boolean() && !v->get<bool>());
}

// Json() is null, so emptying a control clears the column instead of storing an empty string.
Json blank(const std::string& text) {
  std::string t = trimText(text);
  return t.empty() ? Json() : Json(t);
}

}  // namespace

namespace {

// A typed amount showTypedCents reads as itself, rather than as the 0 it gives for no number.
bool readsAsNumber(const std::string& trimmed) {
  // Takes an optional sign, digits with a point on either side, and an exponent: "5.", ".5" and
  // "1e3" match, "." does not. regex_match must cover the whole text, so "12abc" fails too.
  static const std::regex kNumber(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
  return showSpreadsheetAmount(trimmed) == trimmed || std::regex_match(trimmed, kNumber);
}

}  // namespace

bool showTypedAmountReads(std::string_view text) {
  const std::string t = trimText(text);
  return t.empty() || readsAsNumber(t);
}

std::optional<std::int64_t> showTypedCents(std::string_view text) {
  const std::string t = trimText(text);
  if (t.empty()) return 0;
  // Plain decimals go exactly, whatever their size; other number forms ("1e3") through Money.
  if (showSpreadsheetAmount(t) == t) return showCentsFromAmount(t);
  // This 0 looks the same as a typed zero; showTypedAmountReads is what tells the two apart.
  if (!readsAsNumber(t)) return 0;
  // A number Money cannot hold is past the cents range too.
  const auto money = Money::parse(t);
  if (!money) return std::nullopt;
  // The limit is 92233720368547758.07 in currency units. Comparing before toCents keeps the
  // conversion within int64, and abs() applies the same bound to negative amounts.
  const Money limit = Money::fromCents(std::numeric_limits<std::int64_t>::max());
  if (money->abs() > limit) return std::nullopt;
  return money->toCents();
}

std::optional<std::int64_t> showTypedWhole(std::string_view text) {
  const std::string t = trimText(text);
  std::string_view digits = t;
  // from_chars accepts a leading minus but no plus, so the plus is dropped by hand. Without the
  // second check "+-3" would then read as -3.
  if (!digits.empty() && digits[0] == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits[0] == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Blank text and overflow set the error, while "10.5" parses 10 and stops at the point, so the
  // end check is what rejects it.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

ShowProductForm ShowProductForm::fromRow(const Json& row) {
  ShowProductForm f;
  f.name = textOf(row, "name");
  f.engineeringName = textOf(row, "engineering_name");
  f.slug = textOf(row, "slug");
  f.sku = textOf(row, "sku");
  f.modelNumber = textOf(row, "model_number");
  f.category = textOf(row, "category");
  f.summary = textOf(row, "summary");
  f.description = textOf(row, "description");
  f.heroImageUrl = textOf(row, "hero_image_url");
  f.glbUrl = textOf(row, "glb_url");
  f.leadTimeDays = textOf(row, "lead_time_days");
  f.unit = textOf(row, "unit");
  // Whole cents convert exactly; a fractional number goes through double. Zero leaves basePrice
  // empty, and an empty price saves as 0 again.
  if (const Json* cents = show_read::member(row, "base_price_cents");
      cents && cents->is_number()) {
    const Money m = cents->is_number_integer() ? Money::fromCents(cents->get<std::int64_t>())
                                               : Money::fromDouble(cents->get<double>() / 100);
    if (!m.isZero()) f.basePrice = m.toString(2);
  }
  f.published = isTrue(row, "published");
  f.buyable = isTrue(row, "buyable");
  f.quotable = notFalse(row, "quotable");
  f.configurable = notFalse(row, "configurable");
  f.showPartNumber = isTrue(row, "show_part_number");
  f.trackInventory = isTrue(row, "track_inventory");
  // Assigned only when the row has a text form, so a missing value leaves the struct's default in
  // place.
  if (auto k = show_read::textForm(row, "product_kind")) f.productKind = *k;
  if (auto s = show_read::textForm(row, "stock_policy")) f.stockPolicy = *s;
  if (auto d = show_read::textForm(row, "display_mode")) f.displayMode = *d;
  return f;
}

Json ShowProductForm::savePayload(const std::string& updatedAt) const {
  // Checked before anything is built, so a price out of range yields no partial payload. Text that
  // is no number passes as 0.
  const auto cents = showTypedCents(basePrice);
  if (!cents) throw std::runtime_error("The base price " + trimText(basePrice) + " is too large");
  // A blank address falls back to the name, so "Crew Cab 4x4" alone gives crew-cab-4x4. Typed
  // addresses are slugified as well.
  const std::string address = trimText(slug).empty() ? name : slug;
  const auto lead = showTypedWhole(leadTimeDays);
  Json p = Json::object();
  p["name"] = trimText(name);
  p["engineering_name"] = blank(engineeringName);
  p["show_part_number"] = showPartNumber;
  p["slug"] = showSlugify(address);
  p["sku"] = blank(sku);
  p["model_number"] = blank(modelNumber);
  p["category"] = blank(category);
  p["summary"] = blank(summary);
  p["description"] = blank(description);
  p["hero_image_url"] = blank(heroImageUrl);
  p["glb_url"] = blank(glbUrl);
  p["unit"] = blank(unit);
  p["base_price_cents"] = *cents;
  p["lead_time_days"] = lead ? Json(*lead) : Json();
  p["published"] = published;
  p["buyable"] = buyable;
  p["quotable"] = quotable;
  p["configurable"] = configurable;
  p["track_inventory"] = trackInventory;
  p["product_kind"] = productKind;
  p["stock_policy"] = stockPolicy;
  p["display_mode"] = displayMode;
  p["updated_at"] = updatedAt;
  return p;
}

ShowOptionDraft ShowOptionDraft::fromOption(const Json* option) {
  ShowOptionDraft d;
  if (!option) return d;
  d.name = textOf(*option, "name");
  d.group = textOf(*option, "option_group");
  d.description = textOf(*option, "description");
  if (const Json* cents = show_read::member(*option, "price_cents");
      cents && cents->is_number_integer() && cents->get<std::int64_t>() != 0)
    d.price = Money::fromCents(cents->get<std::int64_t>()).toString(2);
  d.defaultSelected = isTrue(*option, "default_selected");
  d.visible = notFalse(*option, "published");
  d.id = show_read::textForm(*option, "id");
  // Held as the raw JSON value, so an edit writes back the same value and type; null counts as
  // having no order.
  if (const Json* sort = show_read::member(*option, "sort_order"); sort && !sort->is_null())
    d.sortOrder = *sort;
  return d;
}

std::optional<Json> ShowOptionDraft::fields(const std::string& productId,
                                            std::int64_t listed) const {
  const std::string trimmed = trimText(name);
  // The name is tested before the price, so a nameless draft returns nothing even when its price
  // would throw.
  if (trimmed.empty()) return std::nullopt;
  const auto cents = showTypedCents(price);
  if (!cents) throw std::runtime_error("The price " + trimText(price) + " is too large");
  Json f = Json::object();
  // The key is left out for a new option, not written as null, so its presence is what marks an
  // edit of an existing row.
  if (id) f["id"] = *id;
  f["machine_id"] = productId;
  f["name"] = trimmed;
  f["option_group"] = blank(group);
  f["description"] = blank(description);
  f["price_cents"] = *cents;
  f["default_selected"] = defaultSelected;
  f["published"] = visible;
  f["sort_order"] = sortOrder ? *sortOrder : Json(listed);
  return f;
}

std::string showOptionSubtitle(const Json& option) {
  const Json* cents = show_read::member(option, "price_cents");
  // A missing or non-integer price shows as zero.
  const std::int64_t value = cents && cents->is_number_integer() ? cents->get<std::int64_t>() : 0;
  const std::string group = textOf(option, "option_group");
  const std::string price = formatCents(value, "USD");
  return group.empty() ? price : group + " \u00b7 " + price;
}

}  // namespace app
