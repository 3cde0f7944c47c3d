// What the part form's aids put into it: a label or receipt read, a product found online, and the
// messages that tell the user what was filled. Each fill takes only fields that are blank.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/inventory/create_part_form.h"
#include "app/models/scanned_label.h"
#include "app/services/online_lookup/product_lookup.h"
#include "app/utils/money.h"

namespace app {

// The amount with two decimals into a blank Cost; false (nothing changed) for no amount, one of 0
// or less, or a Cost already typed.
bool putCost(std::string& cost, std::optional<Money> amount);

// Fills the form from a label read and names what it filled ("barcode", "description", "brand",
// "model", "type", "size and load", "cost"), in order.
std::vector<std::string> applyLabelTo(PartFormValues& form, const ScannedLabel& label);
// "Filled … from the photo. Check it before saving.", or that nothing was left to fill.
std::string labelReadReport(const std::vector<std::string>& filled, int photos);

// Fills the form from a product found online and the offer chosen (none: the product
// information only); answers the new prefill source, none for a placeholder hit.
std::optional<std::string> applyProductHitTo(PartFormValues& form, const ProductBarcodeHit& hit,
                                             const std::optional<ProductOffer>& offer,
                                             bool skipIdentity = false);
// A "Barcode 0123…" description made from the form's own barcode is cleared.
void clearMatchingPlaceholder(PartFormValues& form);
// Any of manufacturer, brand, mfg. part number, your description and part type is blank.
bool hasEmptyCatalogFields(const PartFormValues& form);

// The message of an automatic lookup that filled the form.
std::string autoFillMessage(const ProductBarcodeHit& hit, const std::optional<ProductOffer>& offer);
// The message of a lookup by hand after the offers sheet.
std::string pickedFillMessage(const std::optional<ProductOffer>& offer);

}  // namespace app
