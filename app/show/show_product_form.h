// The product editor's form over a `show_machines` row: what each control starts with, and the
// update a save writes. Pure, so the screen only wires controls to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace app {

struct ShowProductForm {
  std::string name, engineeringName, slug, sku, modelNumber, category, summary, description,
      heroImageUrl, glbUrl, basePrice, leadTimeDays, unit;
  bool published = false, buyable = false, quotable = true, configurable = true,
       showPartNumber = false, trackInventory = false;
  // Kept as stored, also outside the offered values, so a save writes them back unchanged.
  std::string productKind = "machine", stockPolicy = "made_to_order", displayMode = "auto";

  static ShowProductForm fromRow(const base::Json& row);

  // The update of a save, keys in the order the editor writes them. `access_mode` is left out so
  // a private or link-only product keeps its access. Throws when the price is past the cents
  // range.
  base::Json savePayload(const std::string& updatedAt) const;
};

// The option editor's fields over a `show_machine_options` row (none for a new option).
struct ShowOptionDraft {
  std::string name, group, price, description;
  bool defaultSelected = false, visible = true;
  std::optional<std::string> id;
  std::optional<base::Json> sortOrder;

  static ShowOptionDraft fromOption(const base::Json* option);
  // The upsert of a save; none when the trimmed name is blank. An option without a sort order goes
  // last, after `listed` options. Throws when the price is past the cents range.
  std::optional<base::Json> fields(const std::string& productId, std::int64_t listed) const;
};

// An option row's subtitle: its group, when there is one, and its price ("Engine · $4,500.00").
std::string showOptionSubtitle(const base::Json& option);

// Typed currency units in whole cents: 0 when blank or no number; nullopt when too large.
std::optional<std::int64_t> showTypedCents(std::string_view text);
// Whether a typed amount is blank or a number, so showTypedCents reads it rather than giving 0.
bool showTypedAmountReads(std::string_view text);
// A typed whole number; nullopt when blank or not whole.
std::optional<std::int64_t> showTypedWhole(std::string_view text);

}  // namespace app
