/*
 * Shows a barcode hit in a modal bottom sheet and reports what the user chose. The static show
 * opens the modal and returns its future, while build lays out the product lines, the offers under
 * their headings and a closing button. A tap on an offer pops the sheet with the hit and that
 * offer; the closing button pops it with the hit alone. Both hand over a ProductOfferSelection,
 * the result type show asks the modal for. Opening a link does not itself pop the sheet.
 */
#include "app/inventory/product_offers_sheet.h"

#include <utility>
#include <vector>

#include "app/inventory/affiliate_link.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/navigator.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// Offers and recorded prices carry no currency here, so each amount is formatted as US dollars.
std::string offerMoney(double amount) { return intl::formatCurrency(amount, "USD"); }

// Joins the source, the brand and the price range with middle dots, leaving out what is absent.
// Recorded prices of 18.5 and 39.99 become one part with a dash between them.
std::string secondaryLine(const ProductBarcodeHit& hit) {
  std::vector<std::string> parts{hit.source};
  if (const auto brand = hit.bestBrand()) parts.push_back(*brand);
  std::string range;
  if (hit.lowestRecordedPrice) range = offerMoney(*hit.lowestRecordedPrice);
  // An empty optional differs from a set one, so a highest price on its own is still shown,
  // without a dash. Equal prices are shown once.
  if (hit.highestRecordedPrice && hit.highestRecordedPrice != hit.lowestRecordedPrice)
    range += (range.empty() ? "" : " \u2013 ") + offerMoney(*hit.highestRecordedPrice);
  if (!range.empty()) parts.push_back(range);
  std::string out;
  // The separator depends on the text so far, so an empty source does not leave a leading dot.
  for (const auto& p : parts) out += (out.empty() ? "" : " \u00b7 ") + p;
  return out;
}

}  // namespace

Widget ProductOffersSheet::build(BuildContext& context) const {
  const auto& theme = WexloomTheme::of(context);
  TextStyle secondary = theme.bodySmall();
  secondary.color = theme.secondaryText();
  // The callbacks run after build has returned, so they keep the address of the context, which
  // must still be valid when the user taps.
  BuildContext* ctx = &context;
  // The barcode stands in only for an absent title; a title that is present but empty is used as
  // it is.
  const std::string productTitle = hit.title ? *hit.title : "Barcode " + hit.barcode;

  std::vector<Widget> list;
  // Ranked once, so the passes below share one order and one set of indexes.
  const std::vector<ProductOffer> ranked = hit.rankedOffers();
  // The order here is the order on screen. An offer gets a row only if its kind equals one of
  // these strings.
  const struct {
    const char* kind;
    const char* heading;
  } sections[] = {{"maker", "From the maker"}, {"store", "Stores"}, {"quantity", "Buy in quantity"}};
  for (const auto& section : sections) {
    // The heading is added with the first matching offer, so a section without offers shows no
    // heading.
    bool headed = false;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
      const ProductOffer& offer = ranked[i];
      if (offer.kind != section.kind) continue;
      if (!headed) {
        list.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 8, 0, 4),
                                .child = Text(section.heading,
                                              {.key = ValueKey(std::string("offers-section-") +
                                                               section.kind),
                                               .style = theme.titleMedium()})}));
        headed = true;
      }
      // Falls back from the offer's own title to the product's, then to the barcode. A pack count
      // of 12 adds "Case of 12"; a count of 1 or none adds nothing.
      std::string lines =
          offer.title ? *offer.title : (hit.title ? *hit.title : hit.barcode);
      if (offer.packCount && *offer.packCount > 1)
        lines += "\nCase of " + std::to_string(*offer.packCount);
      // The index is the place in the ranked list, not in the section, so keys stay unique across
      // sections and need not rise down the screen.
      const std::string index = std::to_string(i);
      list.push_back(ListTile({
          .key = ValueKey("offer-" + index),
          .title = Text(offer.store),
          .subtitle = Text(lines, {.maxLines = 3, .overflow = TextOverflow::ellipsis}),
          .trailing = Column({.crossAxisAlignment = CrossAxisAlignment::end,
                              .mainAxisSize = MainAxisSize::min,
                              .children = {Text(offer.price ? offerMoney(*offer.price) : "Price N/A",
                                                {.style = theme.titleSmall()}),
                                           TextButton({.key = ValueKey("offer-open-" + index),
                                                       .onPressed =
                                                           [url = offer.url] {
                                                             // The url is captured by value because ranked ends
                                                             // with build, and the returned future is
                                                             // deliberately not waited for.
                                                             base::unawaited(openAffiliateLink(url, "ProductOffersSheet"));
                                                           },
                                                       .child = Text("Open")})}}),
          .onTap = [ctx, selection = ProductOfferSelection{hit, offer}] {
            // The selection was copied when the row was built, so it does not depend on ranked or
            // on this widget.
            Navigator::pop(*ctx, selection);
          },
      }));
    }
  }

  std::vector<Widget> rows{Text("Online matches", {.style = theme.titleLarge()}),
                           Text(productTitle, {.style = theme.titleMedium()}),
                           Text(secondaryLine(hit), {.style = secondary})};
  // A description that only repeats the title is left out, and one made of blanks counts as empty
  // after trimming.
  const std::string description = hit.description ? trimText(*hit.description) : "";
  if (!description.empty() && description != productTitle)
    rows.push_back(Text(description, {.maxLines = 4, .overflow = TextOverflow::ellipsis}));
  rows.push_back(
      Text("Home Depot, Lowe's, and Amazon are listed when a product page is still available. "
           "Save the one you want. A search page is not a listing.",
           {.style = secondary}));
  // Takes the height left over, so the offers scroll while the button below stays in view. Only
  // the chosen branch is evaluated, and list is not read again after the move.
  rows.push_back(Expanded(
      {.child = list.empty()
                    ? Align({.alignment = Alignments::topLeft,
                             .child = Text("No live product page at Home Depot, Lowe's, or Amazon.",
                                           {.key = ValueKey("offers-none")})})
                    : ListView({.children = std::move(list)})}));
  rows.push_back(OutlinedButton({.key = ValueKey("offers-product-only"),
                                 .onPressed =
                                     [ctx, selection = ProductOfferSelection{hit, std::nullopt}] {
                                       Navigator::pop(*ctx, selection);
                                     },
                                 .child = Text("Use product info only")}));
  return fixedSheetPanel(ValueKey("offers-sheet"), theme.secondaryBackground(), std::move(rows));
}

base::Future<std::optional<ProductOfferSelection>> ProductOffersSheet::show(BuildContext& context,
                                                                            ProductBarcodeHit hit) {
  return showModalBottomSheet<ProductOfferSelection>(
      context, {.builder =
                    [hit = std::move(hit)](BuildContext&) {
                      // The lambda is not mutable, so hit is const in it and is copied into each
                      // sheet; the builder can therefore run more than once.
                      return makeModalSheetSafeArea({.child = make<ProductOffersSheet>(hit),
                                                     .heightFactor = 0.92,
                                                     .fixedHeight = true});
                    },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent,
                .showDragHandle = true});
}

}  // namespace app
