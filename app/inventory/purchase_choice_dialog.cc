/*
 * Asks how a found listing should be bought and answers with the finished purchase line, or none.
 * showPurchaseChoice first checks that there is something to buy, then packs its arguments into
 * one shared, constant input for the dialog. The dialog's state holds just the memberships, the
 * vendor picked and the typed member price; build works out the ranking, the chosen vendor and
 * both possible lines from these, so a change needs no more than setState. The add buttons carry
 * the line of the latest build, check the form, and pop that line as the dialog's answer.
 */
#include "app/inventory/purchase_choice_dialog.h"

#include <memory>

#include "app/inventory/store_memberships_sheet.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/material.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text_field.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

using namespace ui;

namespace {

// A member price above 0 ("$18.50" reads as 18.50), or blank for none.
NumberRules memberPriceRules() {
  // Shared by the field and by typedPriceOf, so a price the field refuses is not counted in a line
  // either.
  return {.kind = NumberKind::money, .zero = false};
}

// The member price its rules took; none when blank or refused.
std::optional<double> typedPriceOf(const std::string& typed) {
  // Only whether there is a problem matters here, not its wording, so the locale is fixed to
  // English. "0" and "-18" give none; " $18.50 " goes on to be read as 18.5.
  if (numberProblem(typed, memberPriceRules(), EngineLocalizations::forLocale({"en", ""})))
    return std::nullopt;
  return readNumber(typed, NumberKind::money);
}

// What the dialog was opened with. It is constant and held by shared pointer, so rebuilding the
// dialog copies neither the listing nor the prices.
struct ChoiceInput {
  InvestigatedPart listing;
  std::optional<std::int64_t> partId;
  std::optional<std::string> partNumber;
  std::vector<VendorPrice> prices;
};

class PurchaseChoiceDialog : public StatefulWidget {
 public:
  explicit PurchaseChoiceDialog(std::shared_ptr<const ChoiceInput> input)
      : input(std::move(input)) {}
  std::shared_ptr<const ChoiceInput> input;
  std::shared_ptr<StateBase> createState() const override;
};

class PurchaseChoiceDialogState : public State<PurchaseChoiceDialog> {
 public:
  // The dialog can be built before the memberships arrive; it then ranks without them and ranks
  // again once they are loaded.
  void initState() override { _loadMemberships(); }

  Widget build(BuildContext& ctx) override {
    const auto& theme = WexloomTheme::of(ctx);
    const ChoiceInput& in = *widget().input;
    // Best first under the current memberships, so the front is the best price. It can be empty
    // when only the listing can be bought.
    const auto ranked = PurchasingList::ranked(in.prices, memberships_);
    const std::optional<VendorPrice> best =
        ranked.empty() ? std::nullopt : std::optional(ranked.front());
    // What is proposed while nothing is picked: the saved vendor if there is one, even when it is
    // dearer. With Harbor at 20 and a saved Acme at 25, this is Acme.
    const auto fallback = PurchasingList::defaultChoice(in.prices, memberships_);
    const auto saved = PurchasingList::savedVendor(in.prices);
    std::optional<VendorPrice> chosen = fallback;
    // A picked vendor is looked up in the current ranking, so its price follows the memberships.
    // If it is not there, the choice stays at the default.
    if (selected_)
      for (const auto& p : ranked)
        if (p.supplierId == *selected_) chosen = p;
    const auto typed = typedPriceOf(memberPrice_->text());
    const bool isSaved = chosen && saved && chosen->supplierId == saved->supplierId;
    // Picking the vendor that is the default anyway does not count as a selection, so the heading
    // and button keep their "saved" or "best" wording.
    const bool isSelected =
        selected_ && chosen && !(fallback && fallback->supplierId == chosen->supplierId);
    // A typed member price takes the place of the site's: a listing at 24 with 18.50 typed gives a
    // line at 18.50. The part number comes before the part id here, the other way round from
    // fromVendor below.
    const auto listingLine = PurchasingList::fromWebListing(in.listing, in.partNumber, in.partId,
                                                            typed);
    const auto note = [&](std::string text) {
      return Text(std::move(text),
                  {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
    };

    std::vector<Widget> rows = {Text(in.listing.title, {.style = theme.titleSmall()})};
    // The rows below read both, so both must be there; a listing without priced vendors skips the
    // whole block.
    if (best && chosen) {
      // Saved is tested first, here and on the add button, so a vendor that is both saved and
      // selected is called saved.
      rows.push_back(Text(isSaved ? "Saved vendor" : isSelected ? "Selected vendor" : "Best price",
                          {.key = ValueKey("choice-heading"), .style = theme.labelLarge()}));
      rows.push_back(Text(PurchasingList::vendorLabel(*chosen, memberships_),
                          {.key = ValueKey("choice-vendor")}));
      if (isSaved) {
        rows.push_back(note(PurchasingList::approvedVendors(in.prices).size() <= 1
                                ? "This vendor is saved for the next purchase of this part."
                                : "This vendor is saved for the next purchase. The other approved "
                                  "vendors for this part stay in the list."));
      } else if (!isSelected && !best->approved) {
        rows.push_back(note("This vendor is not confirmed yet. The price is still shown."));
      }
      // Shown only when the choice is not the cheapest, so a saved or selected vendor at 25 does
      // not hide another at 20.
      if (chosen->supplierId != best->supplierId)
        rows.push_back(note("Lowest price: " + PurchasingList::vendorLabel(*best, memberships_)));
    }
    // The chosen vendor is left out, as it is already shown above; with none chosen nothing is
    // left out.
    const auto others = PurchasingList::alternatives(
        in.prices, memberships_, chosen ? std::optional(chosen->supplierId) : std::nullopt);
    if (!others.empty()) {
      // Used both as the hint of the closed list and as its "no value" entry. Taking that entry
      // sets selected_ back to none, which brings the default back.
      const std::string keep = saved ? "Keep the saved vendor" : "Keep the best price";
      std::vector<DropdownMenuItem<std::int64_t>> items;
      for (const auto& p : others)
        items.push_back({.value = p.supplierId,
                         .child = Text(PurchasingList::vendorLabel(p, memberships_),
                                       {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
      // The key changes with the selection and the number of memberships, so the list starts
      // afresh from its hint. Without that it could hold on to a picked vendor that has just left
      // its items: picking supplier 3 turns "choice-others-0-0" into "choice-others-3-0".
      rows.push_back(DropdownButton<std::int64_t>(
          {.key = ValueKey("choice-others-" + std::to_string(selected_.value_or(0)) + "-" +
                           std::to_string(memberships_.size())),
           .items = std::move(items),
           .onChanged = [this](std::optional<std::int64_t> id) { setState([&] { selected_ = id; }); },
           .hint = Text(keep),
           .decoration = {.labelText = "Other vendors"},
           .isExpanded = true,
           .noValue = Text(keep)}));
    }
    // The chosen vendor's store goes first; the store the listing was found at is tried only when
    // that one has no membership known here.
    auto club = chosen ? StoreMemberships::match(chosen->supplierName) : std::nullopt;
    if (!club) club = StoreMemberships::match(in.listing.source);
    if (club) {
      // Copied out because the button's callback runs after this build, and club with it, is gone.
      const std::string signIn = club->signInUrl;
      rows.push_back(note("Sign in to " + club->name + " to see the member price. The password "
                          "stays on " + club->name + "."));
      rows.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child = TextButton(
               {.key = ValueKey("choice-signin"),
                .onPressed = [signIn] { base::unawaited(plugins::launchUrl(signIn)); },
                .child = Row({.mainAxisSize = MainAxisSize::min,
                              .spacing = 6,
                              .children = {Icon(Icons::open_in_new, {.size = 16}),
                                           Text("Sign in to " + club->name)}})})}));
      // The text lives in the controller, so setState has nothing to set. The rebuild is still
      // needed: the add buttons hold lines made from the price as it was at the last build.
      rows.push_back(NumberFormField({.key = ValueKey("choice-member-price"),
                                      .controller = memberPrice_,
                                      .decoration = {.labelText = "Member price from the site",
                                                     .isDense = true},
                                      .rules = memberPriceRules(),
                                      .onChanged = [this](const std::string&) { setState([] {}); }}));
    }
    rows.push_back(
        note("A higher price can still be the better buy when the membership includes free "
             "shipping."));
    rows.push_back(Align({.alignment = Alignments::centerLeft,
                          .child = TextButton({.key = ValueKey("choice-memberships"),
                                               .onPressed = [this] { _editMemberships(); },
                                               .child = Text("Store memberships")})}));

    std::vector<Widget> actions = {TextButton({.key = ValueKey("choice-cancel"),
                                               .onPressed = [this] { Navigator::pop(context()); },
                                               .child = Text("Cancel")})};
    if (listingLine)
      actions.push_back(TextButton({.key = ValueKey("choice-listing"),
                                    .onPressed = [this, line = *listingLine] {
                                      // A refused price such as "abc" counts as none, so the line
                                      // made in build carries the site's own price. Without this
                                      // check it would be added at that price without a word.
                                      if (priceRefused()) return;
                                      Navigator::pop(context(), line);
                                    },
                                    .child = Text("Use this listing")}));
    if (chosen) {
      const auto line = PurchasingList::fromVendor(*chosen, in.listing.title, typed, memberships_,
                                                   in.partId, in.partNumber);
      // There may be a chosen vendor but no line for it; the button is then shown with an empty
      // callback and adds nothing.
      actions.push_back(FilledButton(
          {.key = ValueKey("choice-vendor-add"),
           .onPressed = line ? std::function<void()>([this, l = *line] {
                                 if (priceRefused()) return;
                                 Navigator::pop(context(), l);
                               })
                             : std::function<void()>(),
           .child = Text(isSaved      ? "Add saved vendor"
                         : isSelected ? "Add selected vendor"
                                      : "Add best price")}));
    }
    // The form goes around the whole dialog so that the buttons, which sit outside the content,
    // can validate the price field through form_.
    return Form({.key = form_,
                 .child = AlertDialog({.title = Text("Add to purchasing list"),
                                       .content = Column(
                                           {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .spacing = 8,
                                            .children = std::move(rows)}),
                                       .actions = std::move(actions),
                                       .maxContentHeightFactor = 0.7})});
  }

 private:
  // A member price that is typed but refused keeps the dialog open with its reason.
  bool priceRefused() { return form_.currentState() && !form_.currentState()->validate(); }
  Task<> _loadMemberships() {
    auto loaded = co_await StoreMembershipService::instance().load();
    // The dialog may have been closed while the load was waiting, and a state no longer mounted
    // must not be set.
    if (!mounted()) co_return;
    setState([&] { memberships_ = std::move(loaded); });
  }

  Task<> _editMemberships() {
    auto saved = co_await showStoreMemberships(context());
    // None means the sheet was closed without saving, so the memberships in use stay as they are.
    if (!saved || !mounted()) co_return;
    setState([&] { memberships_ = std::move(*saved); });
  }

  std::shared_ptr<TextEditingController> memberPrice_ = TextEditingController::create();
  GlobalKey<FormState> form_;
  std::vector<ShopMembership> memberships_;
  // None follows the default, which may move to another vendor when the memberships change; a
  // picked vendor stays picked through such a change.
  std::optional<std::int64_t> selected_;
};

std::shared_ptr<StateBase> PurchaseChoiceDialog::createState() const {
  return std::make_shared<PurchaseChoiceDialogState>();
}

}  // namespace

base::Future<std::optional<PurchaseLine>> showPurchaseChoice(
    BuildContext& context, InvestigatedPart listing, std::optional<std::int64_t> partId,
    std::optional<std::string> partNumber, std::vector<VendorPrice> prices) {
  // Must run before the arguments are moved from below. The memberships are not loaded yet, so the
  // vendors are ranked without them. One vendor at price 0 and a search result that is no listing
  // answer none at once, with no dialog.
  if (PurchasingList::ranked(prices).empty() &&
      !PurchasingList::fromWebListing(listing, partNumber))
    return base::Future<std::optional<PurchaseLine>>::ready(std::nullopt);
  auto input = std::make_shared<const ChoiceInput>(ChoiceInput{
      std::move(listing), partId, std::move(partNumber), std::move(prices)});
  // The builder runs after this function has returned, so it holds the shared input by value.
  return showDialog<PurchaseLine>(context, {.builder = [input](BuildContext&) -> Widget {
                                              return make<PurchaseChoiceDialog>(input);
                                            }});
}

}  // namespace app
