// The Quotes tab: quotes and service agreements to sign, and the quote sheet in which the
// customer picks a package and add-ons, watching the totals the backend prices, then signs.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/portal/client_portal_state.h"
#include "app/services/assembly_boms/host_vehicle_requirements.h"
#include "app/services/portal/client_portal_service.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/estimate_signature_dialog.h"
#include "app/widgets/host_vehicle_quote_card.h"
#include "app/widgets/portal_document_actions.h"
#include "app/widgets/signature_pad.h"
#include "engine/core/binding.h"
#include "engine/widgets/badge.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"

namespace app {

using namespace ui;

namespace {


// Maps the stored tier key to the text on its chip. The match is exact and case-sensitive, and any
// other key gives an empty string rather than an error.
const char* tierLabel(const std::string& tier) {
  if (tier == "good") return "Good";
  if (tier == "better") return "Better";
  if (tier == "best") return "Best";
  return "";
}

// A snapshot taken when the sheet opens. The sheet does not work out expiry or the status label
// itself, so both keep the values they had at opening for as long as the sheet is shown.
struct QuoteSheetProps {
  std::string token;
  PortalQuote quote;
  bool expired = false;
  std::string statusLabel;
  // Both actions are bound to a particular quote by the page that opens the sheet, so the sheet
  // can run them without knowing how signing or declining works.
  AsyncAction onAccept;
  AsyncAction onDecline;
};

class PortalQuoteSheet : public StatefulWidget {
 public:
  explicit PortalQuoteSheet(QuoteSheetProps p) : props(std::move(p)) {}
  QuoteSheetProps props;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds what the customer has chosen and what the backend last priced. Choices are not applied
// optimistically: a tap goes through _push, and the selection, tier and totals change together
// once the service has answered without an error.
class PortalQuoteSheetState : public State<PortalQuoteSheet> {
 public:
  void initState() override {
    const PortalQuote& quote = widget().props.quote;
    // Start from the totals and tier that came with the quote, so the sheet shows a priced state
    // before any request is made.
    _totals = quote.totals;
    _tier = quote.totals.tier;
    // Add-ons already marked as selected start ticked. Later requests send the whole set, so
    // leaving these out would drop them on the first toggle.
    for (const auto& item : quote.optionalItems())
      if (item.isSelected) _selected.insert(item.id);
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& p = widget().props;
    const EstimatesRow& estimate = p.quote.estimate;
    const std::string status = estimate.getField<std::string>("status").value_or("");
    // open decides whether the quote can still be changed and signed; reacts also needs no request
    // to be in flight. A sent quote past its date gives open = false, so its chips and checkboxes
    // are disabled and the accept button is left out.
    const bool open = status == "sent" && !p.expired;
    const bool reacts = open && !_busy;
    std::vector<Widget> rows;
    rows.push_back(Center(Container({.decoration = BoxDecoration{
                                         .color = theme.alternate(),
                                         .borderRadius = BorderRadius::circular(2)},
                                     .width = 40,
                                     .height = 4,
                                     .margin = EdgeInsets::fromLTRB(0, 0, 0, 12)})));
    rows.push_back(Text(estimate.getField<std::string>("estimate_number").value_or(""),
                        {.style = theme.headlineSmall()}));
    rows.push_back(Text(p.statusLabel, {.style = theme.bodyMedium()}));
    if (auto valid = estimate.getField<base::DateTime>("valid_until"))
      rows.push_back(Text("Valid until " + portalDate(*valid), {.style = theme.bodySmall()}));
    // The signed and declined lines depend on their own timestamps, not on the status field, so
    // each appears whenever its date is present.
    if (auto signedAt = estimate.getField<base::DateTime>("signed_at")) {
      rows.push_back(Text("Signed by " +
                              estimate.getField<std::string>("signature_name").value_or("client") +
                              " on " + portalDate(*signedAt),
                          {.key = ValueKey("portal-quote-signed"), .style = theme.bodyMedium()}));
      const std::string data = estimate.getField<std::string>("signature_data").value_or("");
      if (!data.empty()) rows.push_back(SignatureImagePreview({.dataUrl = data, .height = 80}));
    }
    if (auto declined = estimate.getField<base::DateTime>("declined_at"))
      rows.push_back(Text("Declined on " + portalDate(*declined),
                          {.style = theme.bodyMedium().merge({.color = theme.error()})}));

    const auto tiers = p.quote.tiers();
    // With a single tier there is nothing to choose, so the chips appear from two tiers up.
    if (tiers.size() >= 2) {
      rows.push_back(SizedBox({.height = 8}));
      rows.push_back(Text("Choose your package", {.style = theme.titleMedium()}));
      std::vector<Widget> chips;
      for (const auto& tier : tiers) {
        const bool selected = _tier == tier;
        chips.push_back(Chip({.key = ValueKey("portal-tier-" + tier),
                              .label = Text(tierLabel(tier)),
                              .selected = selected,
                              .onSelected = [this, tier, selected](bool) {
                                if (!selected) _push(std::nullopt, tier);
                              },
                              .enabled = reacts}));
      }
      rows.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    }

    rows.push_back(SizedBox({.height = 8}));
    rows.push_back(Text("Included", {.style = theme.titleMedium()}));
    bool anyLine = false;
    for (const auto& item : p.quote.requiredItems()) {
      // Items without a tier key belong to every package and are shown whatever is chosen. With
      // _tier at "better", an item keyed "good" is skipped, while one keyed "better" and one with
      // no key are both listed.
      if (item.tierKey && item.tierKey != _tier) continue;
      anyLine = true;
      rows.push_back(line(theme, item, nullptr));
    }
    // Filtering by tier can leave nothing to show even when the quote has required items, so the
    // empty text depends on what was listed and not on the size of the source list.
    if (!anyLine) rows.push_back(Text("No line items.", {.style = theme.bodyMedium()}));

    const auto optional = p.quote.optionalItems();
    if (!optional.empty()) {
      rows.push_back(SizedBox({.height = 8}));
      rows.push_back(Text("Add-ons", {.style = theme.titleMedium()}));
      rows.push_back(Text(open ? "Tick anything you would like included."
                               : "Chosen when this quote was settled.",
                          {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
      for (const auto& item : optional) {
        // The tick is read from _selected, so after a tap the box keeps its old value until the
        // backend has accepted the change. A null handler disables the box while reacts is false.
        Widget box = Checkbox({.key = ValueKey("portal-option-" + std::to_string(item.id)),
                               .value = _selected.count(item.id) > 0,
                               .onChanged = reacts ? std::function<void(std::optional<bool>)>(
                                                         [this, item](std::optional<bool> on) {
                                                           _toggleOption(item, on.value_or(false));
                                                         })
                                                   : nullptr});
        rows.push_back(line(theme, item, std::move(box)));
      }
    }

    rows.push_back(SizedBox({.height = 8}));
    rows.push_back(_buildTotals(theme));
    if (auto vehicle = estimate.hostVehicle())
      rows.push_back(HostVehicleQuoteCard(HostVehicleSpec::fromJson(base::Json(*vehicle))));
    const std::string notes = estimate.getField<std::string>("notes").value_or("");
    if (!notes.empty()) {
      rows.push_back(Text("Notes", {.style = theme.titleMedium()}));
      rows.push_back(Text(notes, {.style = theme.bodyMedium()}));
    }
    rows.push_back(PortalDocumentActions({.accessToken = p.token,
                                          .documentType = PortalDocumentType::estimate,
                                          .documentId = estimate.getField<std::int64_t>("id").value_or(0)}));
    // Declining is offered for every quote still marked sent, expired or not; accepting also needs
    // open. Any other status gets neither button.
    if (status == "sent") {
      if (open) {
        // The amount comes from the latest priced totals, so the label follows each change of
        // package or add-on. With no deposit due the plain wording is used.
        const std::string label =
            _totals.depositDue > Money()
                ? "Sign & Accept \u2014 " + portalMoney(_totals.depositDue) + " due now"
                : std::string("Sign & Accept Quote");
        // While a selection is being saved the button gets an empty action in place of onAccept,
        // because the totals on screen may be about to change and the customer should sign for the
        // settled ones.
        rows.push_back(WxButton({.key = ValueKey("portal-quote-accept"),
                                 .text = label,
                                 .onPressed = _busy ? AsyncAction() : p.onAccept,
                                 .options = {.height = 44, .width = kPortalFullWidth}}));
      }
      rows.push_back(WxButton(
          {.key = ValueKey("portal-quote-decline"),
           .text = "Decline Quote",
           .onPressed = _busy ? AsyncAction() : p.onDecline,
           .options = {.textStyle = theme.labelLarge().merge({.color = theme.error()}),
                       .height = 44,
                       .width = kPortalFullWidth,
                       .color = Colors::transparent,
                       .borderSide = BorderSide{.color = theme.error(), .width = 1}}}));
      if (p.expired)
        rows.push_back(Text(
            "This quote has expired. Contact your contractor for an updated quote.",
            {.style = theme.bodyMedium().merge({.color = theme.error()})}));
    }

    return DraggableScrollableSheet(
        {.key = ValueKey("portal-quote-sheet"),
         .initialChildSize = 0.8,
         .minChildSize = 0.45,
         .maxChildSize = 0.95,
         .expand = false,
         .builder = [rows](BuildContext&, std::shared_ptr<ScrollController> scroll) {
           // This builder runs after build() has returned and may run again, so it owns a copy of
           // rows and copies each widget out instead of moving it. The list takes the scroll
           // controller handed in by the sheet, which ties scrolling to dragging.
           std::vector<Widget> spaced;
           for (const auto& r : rows) {
             spaced.push_back(r);
             spaced.push_back(SizedBox({.height = 6}));
           }
           return ListView({.controller = std::move(scroll),
                            .padding = EdgeInsets::fromLTRB(20, 12, 20, 24),
                            .children = std::move(spaced)});
         }});
  }

 private:
  // Draws one quote item for both the included list and the add-ons. A null leading widget is left
  // out, so included items have no checkbox. The line total is shown as received and is not
  // recomputed from quantity and unit price.
  Widget line(const WexloomTheme& theme, const PortalQuoteItem& item, Widget leading) {
    std::vector<Widget> row;
    if (leading) row.push_back(std::move(leading));
    row.push_back(Expanded({.child = Column(
                                {.crossAxisAlignment = CrossAxisAlignment::start,
                                 .children = {Text(item.description, {.style = theme.bodyMedium()}),
                                              Text(portalQuantity(item.quantity) + " \u00d7 " +
                                                       portalMoney(item.unitPrice),
                                                   {.style = theme.bodySmall().merge(
                                                        {.color = theme.secondaryText()})})}})}));
    row.push_back(Text(portalMoney(item.lineTotal), {.style = theme.bodyMedium()}));
    return Row({.spacing = 8, .children = std::move(row)});
  }

  Widget _totalRow(const WexloomTheme& theme, const std::string& label, Money value,
                   bool emphasis = false, bool highlight = false) {
    // Emphasis picks the base style and highlight then only overrides its colour, so the two flags
    // can be combined.
    TextStyle style = emphasis ? theme.titleMedium() : theme.bodyMedium();
    if (highlight) style = style.merge({.color = theme.primary()});
    return Row({.children = {Expanded({.child = Text(label, {.style = style})}),
                             Text(portalMoney(value), {.style = style})}});
  }

  // Shows the figures held in _totals without doing any arithmetic on them. Tax is hidden when it
  // is not above zero, and the deposit and balance rows appear or vanish as a pair, since a
  // balance means little without a deposit.
  Widget _buildTotals(const WexloomTheme& theme) {
    std::vector<Widget> rows = {_totalRow(theme, "Subtotal", _totals.subtotal)};
    if (_totals.tax > Money()) rows.push_back(_totalRow(theme, "Tax", _totals.tax));
    rows.push_back(Divider());
    rows.push_back(_totalRow(theme, "Total", _totals.total, true));
    if (_totals.depositDue > Money()) {
      rows.push_back(_totalRow(theme, "Deposit due on acceptance", _totals.depositDue, false, true));
      rows.push_back(_totalRow(theme, "Balance on completion", _totals.balanceAfterDeposit));
    }
    // The old figures stay visible under the progress bar while new ones are being priced.
    if (_busy) rows.push_back(LinearProgressIndicator({.key = ValueKey("portal-quote-busy")}));
    return Card({.child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .spacing = 6,
                                                    .children = std::move(rows)})})});
  }

  // Builds the next selection on a copy, leaving _selected untouched in case the request fails.
  // Add-ons sharing an option group exclude each other: with {11, 20} selected and 11 and 12 in
  // one group, ticking 12 erases 11 and gives {12, 20}. Unticking removes just that item, so a
  // group may end up with none selected.
  void _toggleOption(const PortalQuoteItem& item, bool ticked) {
    std::set<std::int64_t> next = _selected;
    if (ticked) {
      if (item.optionGroup)
        for (const auto& other : widget().props.quote.optionalItems())
          if (other.optionGroup == item.optionGroup) next.erase(other.id);
      next.insert(item.id);
    } else {
      next.erase(item.id);
    }
    _push(next, std::nullopt);
  }

  // Sends one change to the backend and adopts its answer. Each caller fills one argument and
  // passes nullopt for the other. The arguments are taken by value because they are read again
  // after the coroutine has been suspended.
  Task<> _push(std::optional<std::set<std::int64_t>> selection, std::optional<std::string> tier) {
    // One request at a time: a second change made while the first is pending is dropped, not
    // queued. This also covers a tap that arrives before the disabled controls have been rebuilt.
    if (_busy) co_return;
    setState([&] { _busy = true; });
    // Nullopt and an empty list mean different things here. Unticking the last add-on yields a
    // list with no ids, which says that nothing is selected, while a tier change leaves ids as
    // nullopt.
    std::optional<std::vector<std::int64_t>> ids;
    if (selection) ids = std::vector<std::int64_t>(selection->begin(), selection->end());
    const std::int64_t id = widget().props.quote.estimate.getField<std::int64_t>("id").value_or(0);
    auto result = co_await ClientPortalService::instance().setQuoteSelection(widget().props.token,
                                                                             id, ids, tier);
    setState([&] {
      _busy = false;
      // On an error the previous totals, selection and tier all stay, so the controls still match
      // the figures beside them. Busy has been cleared by then, so the customer can try again.
      if (result.error) return;
      // A successful answer may come without totals; the last known figures are then kept while
      // the choice itself is still applied.
      if (result.totals) _totals = *result.totals;
      if (selection) _selected = *selection;
      if (tier) _tier = tier;
    });
    if (result.error)
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text(*result.error)})));
  }

  // The figures shown and used in the accept label: first those loaded with the quote, then those
  // of the latest successful selection change.
  PortalQuoteTotals _totals;
  std::set<std::int64_t> _selected;
  // Empty when the quote came without a chosen tier. Items tied to a tier are then hidden until
  // the customer picks a package.
  std::optional<std::string> _tier;
  bool _busy = false;
};

std::shared_ptr<StateBase> PortalQuoteSheet::createState() const {
  return std::make_shared<PortalQuoteSheetState>();
}

}  // namespace

// A quote stays valid through the whole local day named in valid_until, whatever time that field
// carries. With 10 March it is still open at 23:59:59 that evening and expired at midnight.
// Without a date it does not expire.
bool portalQuoteExpired(const EstimatesRow& estimate, const base::DateTime& now) {
  const auto valid = estimate.getField<base::DateTime>("valid_until");
  if (!valid) return false;
  const base::DateTime lastMoment =
      base::DateTime::local(valid->year(), valid->month(), valid->day(), 23, 59, 59);
  return lastMoment.isBefore(now);
}

// The order of the checks matters. A settled quote keeps its outcome even after its date has
// passed, so an accepted one does not turn into "Expired". Expiry then overrides any remaining
// status; otherwise the raw status is shown, or "draft" if there is none.
std::string portalQuoteStatusLabel(const EstimatesRow& estimate, bool expired) {
  const auto status = estimate.getField<std::string>("status");
  if (status == "accepted") return "Accepted";
  if (status == "declined") return "Declined";
  if (expired) return "Expired";
  return status.value_or("draft");
}

// Drops trailing zeros after the decimal point: "2.50" becomes "2.5", and "3.00" becomes "3." and
// then "3". The check for a point protects whole numbers, since "10" would otherwise shrink to
// "1".
std::string portalQuantity(Money quantity) {
  std::string text = quantity.toString();
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

// Builds the tab from a fixed head, with the titles and any agreements awaiting signature,
// followed by one row builder per quote.
Widget ClientPortalState::_buildEstimatesTab(const WexloomTheme& theme) {
  std::vector<Widget> children = {
      Text("Your Quotes", {.style = theme.titleLarge()}),
      Text("Tap a quote to review details and sign to accept.",
           {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}),
      SizedBox({.height = 12})};
  if (!_pendingAgreements.empty()) {
    children.push_back(Text("Service agreements to sign", {.style = theme.titleMedium()}));
    for (const auto& agreement : _pendingAgreements) {
      // Agreements are loose JSON, so a field may be absent or of another type. Both cases give
      // nullopt and let the caller supply a fallback instead of failing on the conversion.
      auto text = [&](const char* key) {
        auto at = agreement.find(key);
        return at != agreement.end() && at->second.is_string()
                   ? std::optional(at->second.get<std::string>())
                   : std::nullopt;
      };
      auto id = agreement.find("id");
      const std::string key =
          id != agreement.end() && id->second.is_number_integer() ? id->second.dump() : "none";
      // The button captures its own copy of the agreement, so a press does not depend on the loop
      // variable or on the list, which may have been replaced by then.
      children.push_back(Card({.child = ListTile(
                                   {.title = Text(text("title").value_or("Service agreement")),
                                    .subtitle = Text(text("frequency").value_or("") +
                                                     " \u00b7 awaiting signature"),
                                    .trailing = FilledButton(
                                        {.key = ValueKey("portal-agreement-sign-" + key),
                                         .onPressed = [this, agreement] { _acceptAgreement(agreement); },
                                         .child = Text("Sign")})})}));
    }
    children.push_back(SizedBox({.height = 12}));
  }
  // The tab is empty only when both lists are. The headings built above are then discarded, as
  // their hint to tap a quote would make no sense. With agreements but no quotes, the normal page
  // is shown.
  if (_estimates.empty() && _pendingAgreements.empty())
    return tabPage("quotes", {Text("No quotes yet.", {.style = theme.bodyMedium()})}, true);
  std::vector<PortalRow> rows = fixedRows(std::move(children));
  // Each row captures an index and looks the quote up when it is built, so it draws the current
  // data. The list may have become shorter by then, hence the bounds check and the empty box.
  for (std::size_t i = 0; i < _estimates.size(); ++i)
    rows.push_back([this, i](BuildContext& c) {
      return i < _estimates.size() ? quoteCard(WexloomTheme::of(c), _estimates[i]) : SizedBoxShrink();
    });
  return tabPage("quotes", std::move(rows));
}

// Expiry is worked out afresh on each build of the card, and the status text and the pen icon both
// use that one result.
Widget ClientPortalState::quoteCard(const WexloomTheme& theme, const EstimatesRow& estimate) {
  const bool expired = portalQuoteExpired(estimate, base::DateTime::now());
  const std::int64_t id = estimate.getField<std::int64_t>("id").value_or(0);
  std::string subtitle = "Status: " + portalQuoteStatusLabel(estimate, expired);
  if (auto valid = estimate.getField<base::DateTime>("valid_until"))
    subtitle += " \u00b7 Valid until " + portalDate(*valid);
  std::vector<Widget> trailing = {PortalDocumentActions({.accessToken = token(),
                                                         .documentType = PortalDocumentType::estimate,
                                                         .documentId = id,
                                                         .compact = true})};
  // The pen marks quotes that can still be signed, by the same test the sheet uses to offer its
  // accept button: sent and not expired.
  if (estimate.getField<std::string>("status") == "sent" && !expired)
    trailing.push_back(Icon(kPortalPen, {.size = 18, .color = theme.primary()}));
  trailing.push_back(Text(portalMoney(estimate.getField<double>("amount").value_or(0)),
                          {.style = theme.titleMedium()}));
  return Card({.key = ValueKey("portal-quote-" + std::to_string(id)),
               .child = ListTile({.title = Text(estimate.getField<std::string>("estimate_number")
                                                    .value_or("")),
                                  .subtitle = Text(subtitle),
                                  .trailing = Row({.mainAxisSize = MainAxisSize::min,
                                                   .spacing = 4,
                                                   .children = std::move(trailing)}),
                                  .onTap = [this, estimate] { _openEstimateDetail(estimate); }})});
}

// Fetches the full quote, then shows the sheet and stays suspended until it closes. The row is
// taken by value because the coroutine goes on using it after the tap handler has returned.
Task<> ClientPortalState::_openEstimateDetail(EstimatesRow estimate) {
  if (!_session) co_return;
  const std::int64_t id = estimate.getField<std::int64_t>("id").value_or(0);
  auto quote = co_await ClientPortalService::instance().getQuote(token(), id);
  if (!quote) {
    notice("Could not open this quote.");
    co_return;
  }
  const bool expired = portalQuoteExpired(estimate, base::DateTime::now());
  // The sheet's callbacks hold the page state weakly, so they neither keep it alive nor use it
  // once it is gone. If it has been destroyed or unmounted, the action finishes at once and does
  // nothing.
  std::weak_ptr<ClientPortalState> weak = selfAs<ClientPortalState>();
  // Makes either action from one flag: true leads to signing, false to declining. The returned
  // future lets the button follow the whole flow, dialogs included.
  auto action = [weak, estimate](bool accept) -> AsyncAction {
    return [weak, estimate, accept]() -> base::Future<void> {
      auto s = weak.lock();
      if (!s || !s->mounted()) return base::readyFuture();
      return (accept ? s->_acceptEstimate(estimate) : s->_declineEstimate(estimate)).future();
    };
  };
  QuoteSheetProps props{.token = token(),
                        .quote = *quote,
                        .expired = expired,
                        .statusLabel = portalQuoteStatusLabel(estimate, expired),
                        .onAccept = action(true),
                        .onDecline = action(false)};
  // Set before the wait and cleared after it, so the flag is true for exactly as long as this call
  // waits on the sheet, whether the sheet is popped by code or dismissed by the customer.
  sheetOpen_ = true;
  co_await showModalBottomSheet<bool>(
      context(), {.builder = [props](BuildContext&) { return make<PortalQuoteSheet>(props); },
                  .isScrollControlled = true,
                  .backgroundColor = std::nullopt});
  sheetOpen_ = false;
}

void ClientPortalState::closeQuoteSheet() {
  // The sheet is the navigator's top route; popping by the page's own context would close the page.
  NavigatorState& navigator = Navigator::of(context());
  // Does nothing when no sheet is showing, so the accept and decline flows can call it without
  // checking. The flag is not reset here: the pop resumes _openEstimateDetail, which clears it.
  if (sheetOpen_ && navigator.canPop()) navigator.pop();
}

// Collects a signature, submits it, and on success closes the sheet and reloads. The signature
// dialog has to be finished before closeQuoteSheet runs, because that pops whichever route is on
// top.
Task<> ClientPortalState::_acceptEstimate(EstimatesRow estimate) {
  auto signature = co_await showEstimateSignatureDialog(context(), EstimateSignatureMode::acceptQuote);
  if (!signature) co_return;
  auto error = co_await ClientPortalService::instance().acceptEstimateFromPortal(
      token(), estimate.getField<std::int64_t>("id").value_or(0), signature->signerName,
      signature->signatureDataUrl);
  // A refused signature leaves the sheet open and the lists as they were, so the customer can read
  // the message and try again.
  if (error) {
    notice(*error);
    co_return;
  }
  notice("Quote accepted. Thank you! Your contractor has been notified.");
  // The sheet holds a snapshot still marked as sent, which a reload would not update, so it is
  // closed before the tab fetches the new status.
  closeQuoteSheet();
  co_await _load();
}

Task<> ClientPortalState::_declineEstimate(EstimatesRow estimate) {
  auto sure = co_await showDialog<bool>(context(), {.builder = [](BuildContext& c) {
    BuildContext* ctx = &c;
    // Each button pops the dialog with a bool, which becomes the result awaited above. The
    // dialog's own context is used so that the pop applies to the dialog.
    return AlertDialog(
        {.title = Text("Decline quote?"),
         .content = Text("Are you sure you want to decline this quote? Your contractor will be "
                         "notified."),
         .actions = {TextButton({.key = ValueKey("portal-decline-cancel"),
                                 .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                 .child = Text("Cancel")}),
                     FilledButton({.key = ValueKey("portal-decline-confirm"),
                                   .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                   .child = Text("Decline")})}});
  }});
  // Dismissing the dialog without pressing a button gives no value, which counts as a no. Only an
  // explicit confirmation reaches the backend.
  if (!sure.value_or(false)) co_return;
  auto error = co_await ClientPortalService::instance().declineEstimateFromPortal(
      token(), estimate.getField<std::int64_t>("id").value_or(0));
  if (error) {
    notice(*error);
    co_return;
  }
  notice("Quote declined.");
  closeQuoteSheet();
  co_await _load();
}

// Follows the same path as accepting a quote, but starts from a card on the tab. There is no sheet
// to close, so success leads straight to the reload that refreshes the list of pending agreements.
Task<> ClientPortalState::_acceptAgreement(JsonMap agreement) {
  auto signature = co_await showEstimateSignatureDialog(context(), EstimateSignatureMode::acceptQuote);
  if (!signature) co_return;
  auto id = agreement.find("id");
  if (id == agreement.end() || !id->second.is_number_integer()) co_return;
  auto error = co_await ClientPortalService::instance().acceptServiceAgreementFromPortal(
      token(), id->second.get<std::int64_t>(), signature->signerName, signature->signatureDataUrl);
  // Without a reload the agreement stays listed with its Sign button, so a failed attempt can be
  // repeated.
  if (error) {
    notice(*error);
    co_return;
  }
  notice("Agreement signed. Thank you!");
  co_await _load();
}

}  // namespace app
