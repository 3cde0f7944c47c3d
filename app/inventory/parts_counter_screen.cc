/*
 * Receives stock into one chosen location by scan, search or label photo, and lists and totals
 * what the session took in. Scanned and photographed barcodes are looked up in _handleScan, label
 * readings are matched against the catalog in _handleLabel, and a tapped search result already is
 * a part; all three end in _receivePart, which checks location and quantity, calls the inventory
 * service and resets the controls. Search and label matching share one catalog held in memory.
 * While busy_ is set, the scan field, the camera button and the result rows are off.
 */
#include "app/inventory/parts_counter_screen.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/sqlite/part_search.h"
#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/inventory/barcode_scanner_screen.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/inventory_service.h"
#include "app/services/scanning/barcode_lookup_service.h"
#include "app/services/scanning/part_label_reader.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"
#include "app/widgets/brand.h"
#include "app/widgets/wedge_barcode_field.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "engine/core/binding.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace counter_screen {

using namespace ui;
using namespace std::chrono_literals;

const IconData kBox{0xe1a1}, kRemove{0xe15b}, kCamera{0xe412};

constexpr std::int64_t kCatalogRows = 500;
constexpr std::size_t kResults = 12;
// Compared with the width the body is given, the limit included: 719 gives one column, 720 two
// panes.
constexpr double kTwoPaneWidth = 720;

std::string textOf(const std::optional<std::string>& text) {
  return text.value_or("");
}

// 3 as "3", 2.5 as "2.5".
std::string countText(double value) {
  // The text also goes back into the quantity field, so it has to stay in a form _receiveQty can
  // parse; a unit or a thousands separator would turn the quantity into none.
  return editableNumberText(value);
}

struct CounterLine {
  std::string code, title;
  std::int64_t partId = 0;
  std::string how;
  double quantity = 0;
  base::DateTime time;
};

class PartsCounterState : public State<PartsCounterScreen> {
 public:
  void initState() override { _load(); }

  void dispose() override {
    searchTimer_.cancel();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Parts counter",
                                  .actions = {TextButton({.key = ValueKey("counter-clear"),
                                                          .onPressed = [this] { _clearSession(); },
                                                          .child = Text("Clear session")})},
                                  .leading = baltruneAppBarLeading(context)}),
        .body = loading_ ? Center(CircularProgressIndicator({.key = ValueKey("counter-loading")}))
                         : LayoutBuilder(
                               {.builder =
                                    [this](BuildContext& c, const BoxConstraints& constraints) {
                                      return layout(c, constraints.maxWidth >= kTwoPaneWidth);
                                    }}),
    });
  }

 private:
  // Both layouts use the same controls and the same recent list. Side by side they share the width
  // two to three and scroll separately; in one column the list follows the controls in the same
  // scroll.
  Widget layout(BuildContext& context, bool twoPanes) {
    if (twoPanes) {
      return Row({
          .crossAxisAlignment = CrossAxisAlignment::stretch,
          .children =
              {Expanded({.flex = 2,
                         .child = ListView({.key = ValueKey("counter-controls"),
                                            .padding = EdgeInsets::all(16),
                                            .children = _controlChildren(context)})}),
               Divider({.key = ValueKey("counter-divider"), .height = 1, .axis = Axis::vertical}),
               Expanded({.flex = 3, .child = _recent(context)})},
      });
    }
    std::vector<Widget> children = _controlChildren(context);
    children.push_back(SizedBox({.height = 16}));
    // _recent fills the height it gets through an Expanded, and a scrolling column sets no height
    // of its own, so the pane is given a fixed 360 here.
    children.push_back(SizedBox({.height = 360, .child = _recent(context)}));
    return ListView({.key = ValueKey("counter-controls"),
                     .padding = EdgeInsets::all(16),
                     .children = std::move(children)});
  }

  // Runs on every build and reads busy_, results_ and the quantity text as they are then, so
  // whatever changes one of them has to do it inside setState, or follow it with one, for the
  // controls to keep up.
  std::vector<Widget> _controlChildren(BuildContext& context) {
    const auto& theme = Theme::of(context);
    TextStyle small;
    small.fontSize = 12;
    std::vector<Widget> children;
    children.push_back(
        Text("Scanning is the fast way. Set a quantity first when a pack is stored as each — a "
             "100-pack is one scan, not a hundred. Search when there is no scanner. The camera "
             "reads a barcode, or a label that only has a part number and description."));
    children.push_back(SizedBox({.height = 16}));
    std::vector<DropdownMenuItem<std::int64_t>> items;
    for (const auto& location : locations_)
      items.push_back({location.id(), Text(location.getField<std::string>("name").value_or(""))});
    children.push_back(DropdownButton<std::int64_t>({
        .key = ValueKey("counter-location"),
        .value = selected_,
        .items = std::move(items),
        .onChanged =
            [this](std::optional<std::int64_t> id) {
              if (id) setState([&] { selected_ = id; });
            },
        .decoration = {.labelText = "Receive into", .borderRadius = BorderRadius::circular(8)},
        .isExpanded = true,
    }));
    children.push_back(SizedBox({.height = 12}));
    children.push_back(_quantityRow(small));
    children.push_back(SizedBox({.height = 16}));
    children.push_back(TextField({
        .key = ValueKey("counter-search"),
        .controller = search_,
        .decoration = {.labelText = "Search parts",
                       .hintText = "Part number or description",
                       .prefixIcon = Icon(Icons::search),
                       .borderRadius = BorderRadius::circular(8)},
        .textInputAction = TextInputAction::search,
        .onChanged = [this](const std::string& text) { _onSearchChanged(text); },
    }));
    children.push_back(Text("For a counter that is not set up with a scanner.", {.style = small}));
    if (!results_.empty()) {
      // Read once, so all rows carry the same label: "Receive 2.5" for a field with 2.5, "Set qty"
      // when the text is no usable quantity. A row can be tapped either way, and _receivePart then
      // explains the refusal.
      const auto quantity = _receiveQty();
      const std::string trailing = quantity ? "Receive " + countText(*quantity) : "Set qty";
      std::vector<Widget> rows;
      for (const auto& part : results_) {
        const std::string number = textOf(part.partNumber());
        rows.push_back(ListTile({
            .key = ValueKey("counter-result-" + std::to_string(part.id())),
            .leading = Icon(kBox),
            .title = Text(number.empty() ? "Part" : number),
            .subtitle = Text(textOf(part.description()),
                             {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
            .trailing = Text(trailing),
            .dense = true,
            .enabled = !busy_,
            .onTap =
                [this, part] {
                  // A tap can arrive after busy_ is set and before the rows are redrawn as
                  // disabled. The row holds its own copy of the part, because a receipt clears
                  // results_.
                  if (busy_) return;
                  std::string code = textOf(part.barcode());
                  if (code.empty()) code = textOf(part.partNumber());
                  _receivePart(part, code, "Search");
                },
        }));
      }
      children.push_back(Card(
          {.key = ValueKey("counter-results"),
           .child = Column({.mainAxisSize = MainAxisSize::min, .children = std::move(rows)})}));
    }
    children.push_back(SizedBox({.height = 16}));
    // The box carries the name to find it by, because the field's own key is wedge_, which
    // refocus() needs.
    children.push_back(SizedBox({
        .key = ValueKey("counter-scan"),
        .child = make<WedgeBarcodeField>(WedgeBarcodeFieldProps{
            .key = wedge_,
            .onScanned =
                [this](const std::string& code) {
                  if (!busy_) _handleScan(code);
                },
            .label = "Scan barcode",
            .hint = "Scanner, or type + Enter",
            .autofocus = true,
            .enabled = !busy_,
        }),
    }));
    children.push_back(SizedBox({.height = 12}));
    children.push_back(OutlinedButton({
        .key = ValueKey("counter-camera"),
        .onPressed = busy_ ? std::function<void()>() : [this] { _cameraScan(); },
        .child = Row({.mainAxisSize = MainAxisSize::min,
                      .spacing = 8,
                      .children = {Icon(kCamera), Text("Use camera")}}),
    }));
    children.push_back(
        Text("The camera reads a barcode, or a label that only prints the part number and "
             "description.",
             {.style = small}));
    children.push_back(SizedBox({.height = 16}));
    TextStyle big = theme.textTheme.displaySmall;
    big.fontWeight = 700;
    children.push_back(Card({
        .color = theme.colorScheme.secondaryContainerOrTint(),
        .child = Padding(
            {.padding = EdgeInsets::all(16),
             .child = Column(
                 {.crossAxisAlignment = CrossAxisAlignment::start,
                  .mainAxisSize = MainAxisSize::min,
                  .children = {Text("Session count"),
                               Text(countText(sessionCount_),
                                    {.key = ValueKey("counter-session-count"), .style = big})}})}),
    }));
    if (busy_) {
      children.push_back(SizedBox({.height = 8}));
      children.push_back(LinearProgressIndicator({.key = ValueKey("counter-busy")}));
    }
    return children;
  }

  // Every keystroke rebuilds the screen with an empty setState, because the minus button and the
  // "Receive" labels depend on the parsed text and there is no separate number to watch. Minus is
  // on above 1. Plus is always on, so it can also replace an unusable text. Enter in the field
  // moves the focus on to the scan field.
  Widget _quantityRow(const TextStyle& small) {
    const auto quantity = _receiveQty();
    return Row({
        .spacing = 4,
        .children =
            {
                IconButton({.key = ValueKey("counter-less"),
                            .onPressed = quantity && *quantity > 1
                                             ? std::function<void()>([this] { _changeQty(-1); })
                                             : nullptr,
                            .tooltip = "One less",
                            .child = Icon(kRemove)}),
                SizedBox({.width = 88,
                          // What no receive can use says so under the field as it is typed.
                          .child = NumberFormField(
                              {.key = ValueKey("counter-qty"),
                               .controller = qty_,
                               .decoration = {.labelText = "Qty",
                                              .borderRadius = BorderRadius::circular(8)},
                               .rules = {.kind = NumberKind::quantity,
                                         .zero = false,
                                         .required = true,
                                         .refusedText = "Enter how many to receive."},
                               .onChanged = [this](const std::string&) { setState([] {}); },
                               .onSubmitted = [this](const std::string&) { refocus(); }})}),
                IconButton({.key = ValueKey("counter-more"),
                            .onPressed = [this] { _changeQty(1); },
                            .tooltip = "One more",
                            .child = Icon(Icons::add)}),
                SizedBox({.width = 8}),
                Expanded(
                    {.child = Text("Each scan, search, or label uses this count, then it returns "
                                   "to 1.",
                                   {.style = small})}),
            },
    });
  }

  Widget _recent(BuildContext& context) {
    const auto& theme = Theme::of(context);
    Widget list;
    if (lines_.empty()) {
      list = Center(Text("Waiting for scans…"));
    } else {
      list = ListViewBuilder({
          .key = ValueKey("counter-recent"),
          .itemCount = static_cast<int>(lines_.size()),
          .itemBuilder =
              [this](BuildContext&, int i) {
                // Index 0 is the top row and the newest receipt. The builder reads lines_ through
                // this, so the list may only change together with a rebuild, which renews
                // itemCount.
                const CounterLine& line = lines_[static_cast<std::size_t>(i)];
                return ListTile({
                    .leading = Icon(Icons::check_circle),
                    .title = Text(line.title),
                    .subtitle =
                        Text(line.how + " · " + line.code + " · × " + countText(line.quantity)),
                    .trailing = Text(intl::formatDate("jms", line.time)),
                    .dense = true,
                });
              },
      });
    }
    return Padding(
        {.padding = EdgeInsets::all(16),
         .child = Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .children = {Text("Recent scans", {.style = theme.textTheme.titleMedium}),
                           SizedBox({.height = 8}), Expanded({.child = std::move(list)})}})});
  }

  // The quantity each receive uses: a number above zero, else none.
  std::optional<double> _receiveQty() const {
    const std::string t = trimText(qty_->text());
    double value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole trimmed text has to be one number. "5x" and "1,000" leave characters unread, "inf"
    // parses but is not finite, and 0 or -1 is not above zero; all of these give none. The decimal
    // sign is the point in every locale, as from_chars ignores the locale.
    if (t.empty() || error != std::errc() || end != t.data() + t.size() || !std::isfinite(value) ||
        !(value > 0))
      return std::nullopt;
    return value;
  }

  void _changeQty(double delta) {
    // No usable quantity counts as 1, so plus turns "abc" into 2. A step that would end below 1 is
    // dropped, not clamped: 1.5 less one would be 0.5, so the text stays 1.5. Going up from 0.5
    // gives 1.5.
    const double next = _receiveQty().value_or(1) + delta;
    if (next >= 1) setState([&] { qty_->setText(countText(next)); });
  }

  void _clearSession() {
    setState([&] {
      lines_.clear();
      sessionCount_ = 0;
    });
  }

  // After the frame, so the field is enabled again when a busy spell has just ended.
  void refocus() {
    std::weak_ptr<PartsCounterState> weak = selfAs<PartsCounterState>();
    // The callback holds a weak pointer because the screen may be closed before the frame ends.
    // The scan field is asked for only then, and it may not be built, as during loading.
    Binding::instance().addPostFrameCallback([weak] {
      auto self = weak.lock();
      if (!self || !self->mounted()) return;
      if (auto* field = self->wedge_.currentState()) field->refocus();
    });
  }

  void snack(const std::string& text, base::Duration duration = 4s) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = duration})));
  }

  Task<> _load() {
    // Kept as text so that it can be shown once loading_ is off. A failure leaves the screen
    // usable but with no location selected, and _receivePart refuses until there is one.
    std::optional<std::string> failure;
    try {
      auto& inventory = InventoryService::instance();
      co_await inventory.ensureDefaultLocations();
      auto locations = co_await inventory.listLocations();
      setState([&] {
        locations_ = std::move(locations);
        if (!selected_ && !locations_.empty()) selected_ = locations_.front().id();
      });
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    setState([&] { loading_ = false; });
    if (failure) snack(*failure);
  }

  void _onSearchChanged(const std::string& text) {
    // Comes before the length check, so that a text cut down to one letter also stops the search
    // still waiting for the longer one.
    searchTimer_.cancel();
    const std::string query = trimText(text);
    if (query.size() < 2) {
      setState([&] { results_.clear(); });
      return;
    }
    std::weak_ptr<PartsCounterState> weak = selfAs<PartsCounterState>();
    // The results on show stay up until the new search puts its own in their place. The weak
    // pointer keeps a waiting timer from holding on to a closed screen.
    searchTimer_ = base::Timer::oneShot(180ms, [weak, query] {
      if (auto self = weak.lock(); self && self->mounted()) self->_runSearch(query);
    });
  }

  Task<> _runSearch(std::string query) {
    auto catalog = co_await _catalogParts();
    // The first search waits for the catalog, and the text may change meanwhile. A late result for
    // "brass" is dropped once the field says "hex", and also after a receipt has emptied the
    // field.
    if (trimText(search_->text()) != query) co_return;
    auto ranked = PartSearch::rank(
        std::move(catalog), query,
        [&query](const PartsRow& part) {
          return PartSearch::score(part.description(), part.mfgPartNumber(), part.partNumber(),
                                   query, {.barcode = part.barcode()});
        },
        kResults);
    setState([&] { results_ = std::move(ranked); });
  }

  // The organization's active parts, read once; a failed read counts as an empty catalog.
  Task<std::vector<PartsRow>> _catalogParts() {
    if (catalogLoaded_) co_return catalog_;
    std::vector<PartsRow> parts;
    try {
      if (const auto& org = AuthService::instance().organizationContext()) {
        parts = co_await PartsTable().queryRows(
            [id = org->organizationId](supabase::PostgrestQuery q) {
              q.eq("is_active", true).eq("organization_id", id).order("part_number");
              return q;
            },
            kCatalogRows);
      }
    } catch (...) {
      base::debugConsole("PartsCounter: catalog: " + base::describeError(std::current_exception()));
      parts.clear();
    }
    catalog_ = std::move(parts);
    // The flag and not the size tells whether the read is done, so an organization without parts
    // is not asked for again on each search. _handleLabel resets it when a part may have been
    // added.
    catalogLoaded_ = true;
    co_return catalog_;
  }

  // Every way of receiving ends here. The part and the texts are taken by value, since the
  // coroutine runs on after the tap that started it and clears results_ itself.
  Task<> _receivePart(PartsRow part, std::string code, std::string how) {
    if (!selected_) {
      snack("Select a receive location first.");
      co_return;
    }
    // Fixed before the service is called: the session line, the total and the message use this
    // number even if the field is edited while the call runs.
    const auto quantity = _receiveQty();
    if (!quantity) {
      snack("Enter how many to receive.");
      co_return;
    }
    setState([&] { busy_ = true; });
    // A refusal returned by the service and an exception both end up as this text, so one check
    // decides everything below; empty means received.
    std::optional<std::string> refused;
    try {
      refused = co_await InventoryService::instance().receiveInventory(
          *selected_, part.id(), *quantity,
          {.barcode = code.empty() ? std::nullopt : std::optional<std::string>(code),
           .notes = "Parts counter"});
    } catch (...) {
      refused = base::describeError(std::current_exception());
    }
    setState([&] {
      busy_ = false;
      // busy_ is off by now in both cases. After a refusal the quantity, the search and its
      // results stay as they are, ready for another try.
      if (refused) return;
      const std::string number = textOf(part.partNumber());
      const std::string description = textOf(part.description());
      // Inserted at the front to keep the newest on top. The title falls back from the description
      // to the part number to the code, so a part with only a barcode still gets a line that names
      // it.
      lines_.insert(lines_.begin(), CounterLine{.code = code.empty() ? number : code,
                                                .title = !description.empty() ? description
                                                         : !number.empty()    ? number
                                                                              : code,
                                                .partId = part.id(),
                                                .how = how,
                                                .quantity = *quantity,
                                                .time = base::DateTime::now()});
      sessionCount_ += *quantity;
      search_->clear();
      results_.clear();
      // A text typed during the receipt may have a timer running, which would start a search for
      // something no longer in the field.
      searchTimer_.cancel();
      qty_->setText("1");
    });
    if (refused) {
      snack(*refused);
    } else {
      std::string name = textOf(part.partNumber());
      if (name.empty()) name = textOf(part.description());
      if (name.empty()) name = "part";
      snack("Received " + countText(*quantity) + " · " + name, 2s);
    }
    base::unawaited(AnalyticsService::instance().track("parts_counter_scan",
                                                       {{"result", refused ? "error" : "received"},
                                                        {"how", how},
                                                        {"code", code},
                                                        {"quantity", *quantity}}));
    refocus();
  }

  Task<> _handleScan(std::string code) {
    // Looks the code up again after the part editor closes: a part saved with that barcode is now
    // found and received, while an editor closed without saving leads back to the same question.
    // Skipping, closing the question, a failed lookup or a found part ends the loop.
    while (true) {
      setState([&] { busy_ = true; });
      std::optional<PartsRow> part;
      std::optional<std::string> failure;
      try {
        part = (co_await BarcodeLookupService::instance().lookup(code)).part;
      } catch (...) {
        failure = base::describeError(std::current_exception());
      }
      setState([&] { busy_ = false; });
      if (failure) {
        snack(*failure);
        refocus();
        co_return;
      }
      if (part) {
        co_await _receivePart(*part, code, "Scan");
        co_return;
      }
      const bool again = (co_await _promptCreatePart(code)).value_or(false);
      refocus();
      if (!again) co_return;
    }
  }

  Task<std::optional<bool>> _promptCreatePart(std::string code) {
    const auto answer = co_await _askYesNo(
        "Unknown barcode",
        "No part found for " + code + ". Create a new catalog part with this barcode?",
        "counter-skip", "Skip");
    // Waits until the editor is closed. The true that goes back means that it was opened, not that
    // a part was saved; the next lookup in _handleScan finds that out.
    if (answer.value_or(false))
      co_await Router::of(context()).push("/create-part", base::Json{{"barcode", code}});
    co_return answer;
  }

  // A question whose other answer is "Create part": true for it, false for the first button,
  // none when closed.
  Task<std::optional<bool>> _askYesNo(std::string title, std::string text, std::string noKey,
                                      std::string noText) {
    co_return co_await showDialog<bool>(
        context(), {.builder = [title, text, noKey, noText](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog(
              {.title = Text(title),
               .content = Text(text),
               .actions = {TextButton({.key = ValueKey(noKey),
                                       .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                       .child = Text(noText)}),
                           FilledButton({.key = ValueKey("counter-create"),
                                         .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                         .child = Text("Create part")})}});
        }});
  }

  Task<> _cameraScan() {
    const auto capture = co_await BarcodeScannerScreen::showPartLabel(context());
    if (!capture) co_return;
    // A capture with both a barcode and a reading is treated as a scan, and its session line then
    // says "Scan". One with neither ends here without a message.
    if (capture->hasBarcode()) {
      co_await _handleScan(trimText(*capture->code));
    } else if (capture->reading) {
      co_await _handleLabel(*capture->reading);
    }
  }

  // Refuses what is no part label, matches the reading against the catalog, lets the user choose
  // when there are candidates, and offers to create the part when none fits or none was chosen.
  Task<> _handleLabel(PartLabelReading reading) {
    if (reading.isDropOffLabel) {
      snack("That is a location label, not a part. Scan the part.");
      co_return;
    }
    if (!reading.hasPartIdentity()) {
      snack("No part number or description on that label. Search for it instead.");
      co_return;
    }
    const auto catalog = co_await _catalogParts();
    std::vector<PartLabelCatalogEntry> entries;
    entries.reserve(catalog.size());
    for (const auto& part : catalog)
      entries.push_back({.id = part.id(),
                         .partNumber = part.partNumber(),
                         .mfgPartNumber = part.mfgPartNumber(),
                         .description = part.description(),
                         .barcode = part.barcode()});
    const auto decision = PartLabelResolver::resolve(reading, entries);
    std::optional<PartsRow> part;
    // A match is received without a question, candidates are put up for a choice. "DUP-1" as one
    // part's number, another's maker number and a third's barcode gives three candidates and no
    // match.
    if (decision.match) {
      part = _partById(catalog, decision.match->id);
    } else if (!decision.candidates.empty()) {
      if (const auto chosen = co_await _pickChoice(reading, decision.candidates))
        part = _partById(catalog, chosen->id);
    }
    if (part) {
      std::string code = textOf(reading.partNumber);
      // What the label says comes first; the part's own number is used when the label gave only a
      // description.
      if (code.empty()) code = textOf(reading.barcode);
      if (code.empty()) code = textOf(part->partNumber());
      co_await _receivePart(*part, code, "Label");
      co_return;
    }
    // True once the editor was opened. The catalog in memory then lacks a part made there, so it
    // is dropped and the search reads it anew. After "Search instead" the prompt has already
    // started the search, and the catalog is kept.
    if (co_await _promptCreateFromLabel(reading)) {
      catalogLoaded_ = false;
      catalog_.clear();
      searchFor(reading);
    }
  }

  static std::optional<PartsRow> _partById(const std::vector<PartsRow>& parts, std::int64_t id) {
    for (const auto& part : parts)
      if (part.id() == id) return part;
    return std::nullopt;
  }

  // The label's part number (else its description) in the search field, searched.
  void searchFor(const PartLabelReading& reading) {
    std::string text = textOf(reading.partNumber);
    if (text.empty()) text = textOf(reading.description);
    if (text.empty()) return;
    search_->setText(text);
    // Takes the same path as typing, delay included, so "ZX-40" is searched 180 ms later.
    _onSearchChanged(text);
  }

  Task<std::optional<PartLabelCatalogEntry>> _pickChoice(
      PartLabelReading reading, std::vector<PartLabelCatalogEntry> candidates) {
    std::string read;
    for (const auto& part : {textOf(reading.partNumber), textOf(reading.description)}) {
      if (part.empty()) continue;
      if (!read.empty()) read += " — ";
      read += part;
    }
    const auto chosen = co_await showDialog<std::int64_t>(
        context(), {.builder = [read, candidates](BuildContext& c) {
          BuildContext* ctx = &c;
          std::vector<Widget> options;
          options.push_back(Padding({.padding = EdgeInsets::symmetric(24, 8),
                                     .child = Text("The label reads \"" + read + "\".")}));
          for (const auto& candidate : candidates) {
            std::string text = candidate.label();
            const std::string description = textOf(candidate.description);
            if (!description.empty() && description != text) text += " · " + description;
            options.push_back(SimpleDialogOption(
                {.key = ValueKey("counter-pick-" + std::to_string(candidate.id)),
                 .onPressed = [ctx, id = candidate.id] { Navigator::pop(*ctx, id); },
                 .child = Text(text)}));
          }
          // Pops without a value, so this button and closing the dialog look the same to the
          // caller: both give none and lead on to the create offer.
          options.push_back(SimpleDialogOption({.key = ValueKey("counter-pick-none"),
                                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                                .child = Text("None of these")}));
          return SimpleDialog({.title = Text("Which part?"), .children = std::move(options)});
        }});
    if (!chosen) co_return std::nullopt;
    for (const auto& candidate : candidates)
      if (candidate.id == *chosen) co_return candidate;
    co_return std::nullopt;
  }

  Task<bool> _promptCreateFromLabel(PartLabelReading reading) {
    std::string name = textOf(reading.partNumber);
    if (name.empty()) name = textOf(reading.description);
    if (name.empty()) name = "that label";
    const auto create = co_await _askYesNo(
        "No matching part",
        "Nothing in the catalog matches \"" + name + "\". Create it from the label?",
        "counter-search-instead", "Search instead");
    if (create.value_or(false)) {
      // Holds just the keys the label gave, so the editor never gets an empty text for something
      // that was not read.
      base::Json extra = base::Json::object();
      if (!textOf(reading.barcode).empty()) extra["barcode"] = *reading.barcode;
      if (!textOf(reading.partNumber).empty()) extra["partNumber"] = *reading.partNumber;
      if (!textOf(reading.description).empty()) extra["description"] = *reading.description;
      co_await Router::of(context()).push("/create-part", std::move(extra));
      co_return true;
    }
    // Reached by "Search instead" and also when the dialog is closed without an answer, so the
    // label's text ends up in the search field either way.
    searchFor(reading);
    co_return false;
  }

  GlobalKey<WedgeBarcodeFieldState> wedge_;
  // The texts live in controllers shared with the fields, so a receipt can reset them from code.
  // The quantity starts at 1 and has no number member beside it; _receiveQty parses the text
  // whenever it is needed.
  std::shared_ptr<TextEditingController> search_ = TextEditingController::create(),
                                         qty_ = TextEditingController::create("1");
  base::Timer searchTimer_;
  std::vector<StorageLocationsRow> locations_;
  std::optional<std::int64_t> selected_;
  std::vector<PartsRow> catalog_;
  bool catalogLoaded_ = false;
  std::vector<PartsRow> results_;
  // busy_ is true while a lookup or a receipt runs, not while a question or the part editor is
  // open.
  bool loading_ = true, busy_ = false;
  std::vector<CounterLine> lines_;
  // The sum of the quantities, not the number of receipts, so 24 and then 2 give 26; a double
  // because 2.5 can be received.
  double sessionCount_ = 0;
};

}  // namespace counter_screen

// The state has to be held by a shared_ptr, because its timer and frame callbacks keep weak
// pointers to it.
std::shared_ptr<ui::StateBase> PartsCounterScreen::createState() const {
  return std::make_shared<counter_screen::PartsCounterState>();
}

}  // namespace app
