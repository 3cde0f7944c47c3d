#include "app/inventory/order_online_sheet.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/inventory/affiliate_link.h"
#include "app/inventory/purchase_choice_dialog.h"
#include "app/services/online_lookup/coupon_lookup.h"
#include "app/services/online_lookup/store_links.h"
#include "app/services/online_lookup/store_memberships.h"
#include "app/services/online_lookup/vendor_quote_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace app {

using namespace ui;

namespace {

// Material icon points the engine's set does not name.
const IconData kCouponIcon{0xe54e}, kAddToListIcon{0xe03b}, kLinkIcon{0xe157};

std::string trimmedOr(const std::optional<std::string>& text) {
  return text ? trimText(*text) : "";
}

std::optional<std::string> nonEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::string dollars(double amount) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "$%.2f", amount);
  return buffer;
}

// The catalog parts the search texts find, each once, in the order found; an error keeps what
// was found before it.
base::Future<std::vector<CatalogPartSnapshot>> catalogParts(std::vector<std::string> texts,
                                                            std::function<bool()> stillOpen) {
  std::vector<CatalogPartSnapshot> parts;
  std::set<std::pair<std::string, std::string>> taken;
  try {
    for (const std::string& text : texts) {
      // The search runs on the database thread.
      const auto rows = co_await SQLiteManager::instance().getParts(text);
      if (!stillOpen()) co_return parts;
      for (const auto& row : rows) {
        const std::string number = row.partNumber().value_or(row.mfgPartNumber().value_or(""));
        if (!taken.insert({textFormOf(row.data["id"]).value_or(""), number}).second) continue;
        parts.push_back({.partNumber = number,
                         .mfgPartNumber = row.mfgPartNumber(),
                         .description = row.description(),
                         .partType = row.partType(),
                         .websiteUrl = row.websiteUrl()});
      }
    }
  } catch (...) {
    base::debugConsole("OrderOnlineSheet.catalogParts: " +
                       base::describeError(std::current_exception()));
  }
  co_return parts;
}

base::Future<std::vector<InvestigatedPart>> storeListings(std::string barcode,
                                                          std::optional<std::string> brand) {
  if (barcode.empty()) co_return std::vector<InvestigatedPart>{};
  try {
    const auto hit = co_await ProductBarcodeLookupService::instance().lookup(barcode, brand);
    if (hit) co_return PartWebSearch::fromStoreOffers(hit->offers);
  } catch (...) {
    base::debugConsole("OrderOnlineSheet.storeListings: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::vector<InvestigatedPart>{};
}

class OrderOnlineSheetWidget : public StatefulWidget {
 public:
  explicit OrderOnlineSheetWidget(OrderOnlineSheet::Opened opened) : opened(std::move(opened)) {}
  std::shared_ptr<StateBase> createState() const override;
  OrderOnlineSheet::Opened opened;
};

class OrderOnlineSheetState : public State<OrderOnlineSheetWidget> {
 public:
  void initState() override { load(); }
  void dispose() override { *open_ = false; }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& o = widget().opened;
    TextStyle secondary = theme.bodySmall();
    secondary.color = theme.secondaryText();
    BuildContext* ctx = &context;

    std::vector<Widget> rows = {
        Row({.children = {IconButton({.key = ValueKey("compare-back"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx); },
                                      .tooltip = "Back",
                                      .child = Icon(Icons::arrow_back)}),
                          Expanded({.child = Text("Compare parts", {.style = theme.titleLarge()})}),
                          IconButton({.key = ValueKey("compare-close"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx); },
                                      .tooltip = "Close",
                                      .child = Icon(Icons::close)})}}),
        Text(o.title && !o.title->empty() ? *o.title : o.query, {.style = secondary}),
        Text("Home Depot, Lowe's, and Amazon are listed when a product page is available. A "
             "missing store means that store has no live page for this part. Save link keeps "
             "that product page. A search page is not saved.",
             {.style = secondary}),
        Divider(),
    };
    Widget body;
    if (!results_) {
      body = Align({.alignment = Alignments::topCenter,
                    .child = Padding({.padding = EdgeInsets::all(24),
                                      .child = CircularProgressIndicator(
                                          {.key = ValueKey("compare-loading")})})});
    } else if (results_->empty()) {
      body = Align({.alignment = Alignments::topLeft,
                    .child = Text("No comparable parts found.", {.key = ValueKey("compare-none")})});
    } else {
      const auto results = results_;
      body = ListViewBuilder(
          {.key = ValueKey("compare-list"),
           .itemCount = static_cast<int>(results->size()),
           .itemBuilder = [this, results](BuildContext& c,
                                          int i) { return finding(c, (*results)[i], i); },
           .separatorBuilder = [](BuildContext&, int) { return Divider(); },
           .itemExtent = 140});
    }
    rows.push_back(Expanded({.child = std::move(body)}));
    return fixedSheetPanel(ValueKey("compare-sheet"), theme.secondaryBackground(),
                           std::move(rows));
  }

 private:
  Widget finding(BuildContext& context, const InvestigatedPart& f, int index) {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    const std::string key = std::to_string(index);
    std::vector<Widget> lines = {
        Text(f.inCatalog ? "In Baltrune \u00b7 " + f.source : f.source,
             {.key = ValueKey("finding-source-" + key), .style = theme.titleMedium()}),
        Text(f.title, {.maxLines = 3, .overflow = TextOverflow::ellipsis}),
        Text(f.reason, {.style = theme.bodySmall().merge({.color = theme.primary()})}),
    };
    if (f.priceAfterCoupon || f.price) {
      const std::string line = f.hasCouponCode() && f.priceAfterCoupon
                                   ? "Coupon " + *f.couponCode + " \u00b7 " +
                                         dollars(*f.priceAfterCoupon)
                                   : dollars(f.priceAfterCoupon ? *f.priceAfterCoupon : *f.price);
      lines.push_back(Text(line, {.key = ValueKey("finding-price-" + key),
                                  .style = theme.titleSmall()}));
    }
    const auto button = [](std::string k, IconData icon, std::string label,
                           std::function<void()> onPressed) {
      return TextButton({.key = ValueKey(std::move(k)),
                         .onPressed = std::move(onPressed),
                         .child = Row({.mainAxisSize = MainAxisSize::min,
                                       .spacing = 6,
                                       .children = {Icon(icon, {.size = 16}), Text(label)}})});
    };
    std::vector<Widget> buttons;
    if (!f.hasCouponCode() && f.couponUrl && !f.couponUrl->empty())
      buttons.push_back(button("finding-coupons-" + key, kCouponIcon, "Coupons",
                               [url = *f.couponUrl] {
                                 base::unawaited(openAffiliateLink(url, "OrderOnlineSheet"));
                               }));
    if (f.isListing || f.inCatalog)
      buttons.push_back(button("finding-add-" + key, kAddToListIcon, "Add to list",
                               [this, f] { addToList(f); }));
    if (const auto link = StoreProductLinks::linkToSave(f.openUrl()); link && !f.inCatalog)
      buttons.push_back(button("finding-save-" + key, kLinkIcon, "Save link",
                               [ctx, link = *link] { Navigator::pop(*ctx, link); }));
    const std::string open = f.openUrl().value_or("");
    buttons.push_back(button("finding-open-" + key, Icons::open_in_new,
                             f.isListing ? "Open" : "Investigate",
                             open.empty() ? std::function<void()>()
                                          : [open] {
                                              base::unawaited(
                                                  openAffiliateLink(open, "OrderOnlineSheet"));
                                            }));
    lines.push_back(Wrap({.spacing = 4, .runSpacing = 4, .children = std::move(buttons)}));
    return Padding({.key = ValueKey("finding-" + key),
                    .padding = EdgeInsets::symmetric(0, 8),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                     .spacing = 4,
                                     .children = std::move(lines)})});
  }

  Task<> load() {
    auto open = open_;
    results_ = std::make_shared<std::vector<InvestigatedPart>>(
        co_await OrderOnlineSheet::gather(widget().opened, [open] { return *open; }));
    setState([] {});
  }

  Task<> addToList(InvestigatedPart finding) {
    const auto& o = widget().opened;
    std::string number = trimmedOr(o.extras.mfgPartNumber);
    if (number.empty()) number = trimmedOr(o.partNumber);
    const VendorQuotes quotes =
        co_await VendorQuoteService::instance().forPartNumber(number.empty() ? finding.source
                                                                             : number);
    const auto line = co_await showPurchaseChoice(context(), finding, quotes.partId,
                                                  nonEmpty(number), quotes.prices);
    if (!line) co_return;
    const PurchasingAddResult result =
        co_await PurchaseRequestService::instance().addToPurchasingList(*line);
    (void)ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(OrderOnlineSheet::addedMessage(*line, result))}));
  }

  std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
  std::shared_ptr<std::vector<InvestigatedPart>> results_;
};

std::shared_ptr<StateBase> OrderOnlineSheetWidget::createState() const {
  return std::make_shared<OrderOnlineSheetState>();
}

}  // namespace

OrderOnlineSheet::StandIn& OrderOnlineSheet::standInForTesting() {
  static StandIn* standIn = new StandIn();
  return *standIn;
}

base::Future<std::vector<InvestigatedPart>> OrderOnlineSheet::gather(
    Opened request, std::function<bool()> stillOpen) {
  const std::string description = trimText(request.description);
  const std::string partNumber = trimmedOr(request.partNumber);
  const std::string mfgPartNumber = trimmedOr(request.extras.mfgPartNumber);

  const auto listings = co_await IndustrialPartsService::instance().searchParts(request.query);
  if (!stillOpen()) co_return std::vector<InvestigatedPart>{};
  const auto remote = PartWebSearch::confirmedRemote(
      nonEmpty(mfgPartNumber), partNumber.empty() ? request.query : partNumber, listings,
      nonEmpty(description));

  std::vector<std::string> texts;
  const auto addText = [&texts](const std::string& text) {
    if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end())
      texts.push_back(text);
  };
  addText(mfgPartNumber);
  addText(partNumber);
  const auto tokens = PartWebSearch::distinctiveTokens(description);
  std::string words;
  for (std::size_t i = 0; i < tokens.size() && i < 3; ++i) words += (i ? " " : "") + tokens[i];
  addText(words);
  const auto parts = co_await catalogParts(texts, stillOpen);
  if (!stillOpen()) co_return std::vector<InvestigatedPart>{};
  const auto catalog = PartWebSearch::comparableInCatalog(parts, nonEmpty(mfgPartNumber),
                                                          nonEmpty(partNumber),
                                                          nonEmpty(description));

  std::vector<InvestigatedPart> results =
      co_await storeListings(trimmedOr(request.extras.barcode), request.extras.brand);
  if (!stillOpen()) co_return std::vector<InvestigatedPart>{};
  results.insert(results.end(), catalog.begin(), catalog.end());
  results.insert(results.end(), remote.begin(), remote.end());
  if (!trimText(request.query).empty())
    results.push_back(PartWebSearch::webInvestigation(request.query));

  const auto memberships = co_await StoreMembershipService::instance().load();
  if (!stillOpen()) co_return std::vector<InvestigatedPart>{};
  for (InvestigatedPart& finding : results) {
    if (!finding.isListing) continue;
    const auto coupon = co_await CouponLookupService::instance().lookup(finding.source,
                                                                        finding.title);
    if (!stillOpen()) co_return std::vector<InvestigatedPart>{};
    finding = PurchasingList::applyMembership(PurchasingList::applyCoupon(finding, coupon),
                                              memberships);
  }
  co_return results;
}

std::string OrderOnlineSheet::addedMessage(const PurchaseLine& line,
                                           const PurchasingAddResult& result) {
  if (result.error) return *result.error;
  std::string text = "Added to the purchasing list.";
  if (line.couponCode && !line.couponCode->empty()) text += " Coupon " + *line.couponCode + ".";
  if (result.vendorSaved) text += " This vendor is saved for the next purchase of this part.";
  return text;
}

base::Future<std::optional<std::string>> OrderOnlineSheet::show(
    BuildContext& context, std::optional<std::string> title, std::optional<std::string> partNumber,
    std::string query, std::string description, OrderOnlineExtras extras) {
  Opened opened{title, partNumber, query, description, extras};
  if (auto& standIn = standInForTesting()) co_return standIn(opened);
  co_return co_await showModalBottomSheet<std::string>(
      context, {.builder =
                    [opened](BuildContext&) -> Widget {
                      return makeModalSheetSafeArea(
                          {.child = make<OrderOnlineSheetWidget>(opened),
                           .heightFactor = 0.92,
                           .fixedHeight = true});
                    },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent});
}

}  // namespace app
