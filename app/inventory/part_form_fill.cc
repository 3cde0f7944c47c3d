/*
 * Puts a label read or an online product into PartFormValues, changing the form in place and
 * keeping no state of its own. Texts mostly pass through fillIfEmpty and costs through putCost, so
 * the blank test, and the trimming of texts, live there, and whoever fills a field first keeps it.
 * Two fields give way more easily: the description also yields when it is a placeholder, and the
 * website link when it is a search page. The message functions only word what their callers pass
 * in.
 */
#include "app/inventory/part_form_fill.h"

#include <cmath>

#include "app/models/receipt_cost.h"
#include "app/services/online_lookup/store_links.h"
#include "app/services/scanning/part_label_reader.h"
#include "app/utils/text_format.h"
#include "app/utils/tire_size.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

bool isBlankText(const std::string& text) { return trimText(text).empty(); }
bool isBlankText(const std::optional<std::string>& text) { return !text || isBlankText(*text); }

// Into a blank field only; true when it was filled.
bool fillIfEmpty(std::string& field, const std::optional<std::string>& value) {
  if (isBlankText(value) || !isBlankText(field)) return false;
  field = trimText(*value);
  return true;
}

bool isPlaceholderText(const std::optional<std::string>& text) {
  return text && PartLabelParser::isPlaceholderDescription(trimText(*text));
}

// Also over a placeholder an earlier lookup left.
void putCatalog(std::string& field, const std::string& value) {
  if (isBlankText(value) || !(isBlankText(field) || isPlaceholderText(field))) return;
  field = trimText(value);
}

std::optional<Money> priceMoney(std::optional<double> price) {
  // Prices past a trillion are garbage, not parts.
  if (!price || !std::isfinite(*price) || std::abs(*price) >= 1e12) return std::nullopt;
  return Money::fromDouble(*price);
}

}  // namespace

bool putCost(std::string& cost, std::optional<Money> amount) {
  if (!amount || amount->isZero() || amount->isNegative() || !isBlankText(cost)) return false;
  const std::string text = amount->toString(2);
  // A positive amount can still round to nothing: 0.001 prints as "0.00". Storing it would also
  // make the field non-blank and block a real cost later.
  if (text == "0.00") return false;
  cost = text;
  return true;
}

std::vector<std::string> applyLabelTo(PartFormValues& form, const ScannedLabel& label) {
  std::vector<std::string> filled;
  // Comes before the cost step, which looks at the barcode now in the form.
  if (label.hasBarcode() && fillIfEmpty(form.barcode, label.barcode)) filled.push_back("barcode");
  const TireSpec tyre = TireSpec::parse(label.text);
  // A size without its rim, such as "LT245/75 120/116Q", is not complete and is treated as
  // ordinary text.
  if (!tyre.hasCompleteSize()) {
    if (isBlankText(form.userDescription) && label.hasText()) {
      std::string joined;
      int taken = 0;
      for (const std::string& line : label.lines()) {
        // Skipped before counting, so totals don't use up the four places. If no other line is
        // left, joined stays empty and nothing is reported.
        if (ReceiptCost::isPaymentLine(line)) continue;
        joined += (joined.empty() ? "" : " \u00b7 ") + line;
        if (++taken == 4) break;
      }
      if (fillIfEmpty(form.userDescription, joined)) filled.push_back("description");
    }
  } else {
    if (fillIfEmpty(form.brand, tyre.brand)) filled.push_back("brand");
    // Manufacturer and unit are filled without being named in the report.
    fillIfEmpty(form.manufacturer, tyre.brand);
    if (fillIfEmpty(form.mfgPartNumber, tyre.model)) filled.push_back("model");
    if (fillIfEmpty(form.partType, std::string("Tire"))) filled.push_back("type");
    if (fillIfEmpty(form.userDescription, tyre.specSummary())) filled.push_back("size and load");
    fillIfEmpty(form.unit, std::string("ea"));
  }
  if (label.text) {
    const std::string typed = trimText(form.barcode);
    // The form's barcode goes before the label's, as it can tell which item of a receipt with
    // several is meant.
    const std::optional<std::string> barcode =
        typed.empty() ? label.barcode : std::optional<std::string>(typed);
    if (putCost(form.cost, ReceiptCost::fromText(*label.text, barcode))) filled.push_back("cost");
  }
  return filled;
}

std::string labelReadReport(const std::vector<std::string>& filled, int photos) {
  const std::string phrase = photos < 2 ? "the photo" : std::to_string(photos) + " photos";
  if (filled.empty()) return "Read " + phrase + " but every matching field was already filled.";
  std::string names;
  for (const auto& n : filled) names += (names.empty() ? "" : ", ") + n;
  return "Filled " + names + " from " + phrase + ". Check it before saving.";
}

void clearMatchingPlaceholder(PartFormValues& form) {
  const std::string description = trimText(form.userDescription);
  if (!PartLabelParser::isPlaceholderDescription(description)) return;
  std::string digits;
  for (char c : description)
    if (c >= '0' && c <= '9') digits += c;
  // Compares digits only, so "Barcode 0123456789" goes when the barcode is 0123456789 and stays
  // when it is 555.
  if (digits == trimText(form.barcode)) form.userDescription.clear();
}

bool hasEmptyCatalogFields(const PartFormValues& form) {
  return isBlankText(form.manufacturer) || isBlankText(form.brand) || isBlankText(form.mfgPartNumber) ||
         isBlankText(form.userDescription) || isBlankText(form.partType);
}

std::optional<std::string> applyProductHitTo(PartFormValues& form, const ProductBarcodeHit& hit,
                                             const std::optional<ProductOffer>& offer,
                                             bool skipIdentity) {
  const bool placeholder = hit.isPlaceholder();
  // Either case skips the product's identity, yet the link, picture and price below are still
  // taken.
  if (skipIdentity || placeholder) {
    clearMatchingPlaceholder(form);
  } else {
    fillIfEmpty(form.manufacturer, hit.manufacturer ? hit.manufacturer : hit.bestBrand());
    fillIfEmpty(form.brand, hit.bestBrand());
    fillIfEmpty(form.mfgPartNumber, hit.model);
    if (!isBlankText(hit.title) && !isPlaceholderText(hit.title)) {
      putCatalog(form.userDescription, titleCaseWords(trimText(*hit.title)));
    } else if (!isBlankText(hit.description) && !isPlaceholderText(hit.description)) {
      putCatalog(form.userDescription, trimText(*hit.description));
    }
    if (isBlankText(form.partType) && !isBlankText(hit.category)) {
      const std::string& path = *hit.category;
      // Keeps the last level of the path: "Tools > Hand Tools >  plumbing wrenches " gives
      // "Plumbing Wrenches". Without a ">" the whole text is used.
      const std::size_t last = path.rfind('>');
      const std::string level = trimText(last == std::string::npos ? path : path.substr(last + 1));
      fillIfEmpty(form.partType, titleCaseWords(level));
    }
  }
  const std::optional<std::string> link =
      StoreProductLinks::linkToSave(offer && !offer->url.empty() ? offer->url : hit.productUrl);
  if (link && (isBlankText(form.websiteUrl) || StoreProductLinks::isSearchPage(form.websiteUrl)))
    form.websiteUrl = *link;
  // A photo already picked keeps the product's picture out, even when no image link is set.
  if ((!form.imageUrl || form.imageUrl->empty()) && !form.photoBytes && !isBlankText(hit.imageUrl))
    form.imageUrl = trimText(*hit.imageUrl);
  // An offer without a price falls back to the hit's suggested price.
  putCost(form.cost, priceMoney(offer && offer->price ? offer->price : hit.suggestedPrice()));
  if (placeholder) return std::nullopt;
  return offer ? offer->store + " via " + hit.source : hit.source;
}

std::string autoFillMessage(const ProductBarcodeHit& hit,
                            const std::optional<ProductOffer>& offer) {
  std::string offerPart;
  if (offer) {
    std::string pricePart;
    // An offer with no usable price is named by its store alone.
    if (const auto price = priceMoney(offer->price)) pricePart = " \u00b7 $" + price->toString(2);
    offerPart = " (" + offer->store + pricePart + ")";
  }
  return "Filled from " + hit.source + offerPart + ". Tap Lookup online to compare listings.";
}

std::string pickedFillMessage(const std::optional<ProductOffer>& offer) {
  if (!offer || isBlankText(offer->store)) return "Filled product info. Review and edit before saving.";
  return "Filled from " + offer->store + ". Review and edit before saving.";
}

}  // namespace app
