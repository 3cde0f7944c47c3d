/*
 * Lists an organization's parts with a price for each, lets the user tick some and sends them to
 * the store in the order picked. A load reads the listed ids, the part types and the matching
 * rows, swaps them in together, then fetches prices one at a time. A new search text, another part
 * type, a visit to the markup rules and a successful publish each start a load, and a running
 * number makes an overtaken load drop its result. The selection is kept by part id apart from the
 * list, so it survives reloads, while hiding listed parts just filters what is loaded.
 */
#include "app/show/show_publish_parts_screen.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

#include "app/services/identity/auth_service.h"
#include "app/show/show_json_read.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/snack_message.h"
#include "base/debouncer.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

using namespace ui;
using base::Json;

namespace {

const IconData kRulesIcon{0xeb58};
// Quiet time after a keystroke before a load starts, so that typing a word does not send a query
// per letter.
constexpr auto kSearchPause = std::chrono::milliseconds(350);
const Color kAmber(0xffd97706);

ShowPricingService& publishService(ShowPricingService* s) {
  return s ? *s : ShowPricingService::instance();
}

// Reads leniently: a field that yields no value becomes 0 or empty text, and the part type stays
// unset. The listed flag is a snapshot of the ids read in the same load, and the quote is left
// empty for loadQuotes to fill.
ShowPublishCandidate candidateOf(const Json& row, const std::set<std::int64_t>& listed) {
  ShowPublishCandidate c;
  c.partId = show_read::whole(row, "id").value_or(0);
  c.partNumber = show_read::optText(row, "part_number").value_or("");
  c.description = show_read::optText(row, "description").value_or("");
  c.partType = show_read::optText(row, "part_type");
  c.onHand = show_read::real(row, "quantity").value_or(0);
  c.alreadyListed = listed.count(c.partId) != 0;
  return c;
}

// Whatever build shows is changed inside setState, so a rebuild follows. Results of awaited calls
// are collected in locals first and stored afterwards.
class PublishPartsState : public State<ShowPublishPartsScreen> {
 public:
  void initState() override {
    // Must exist before load runs, because load takes the search text from it.
    search_ = TextEditingController::create("");
    (void)load();
  }
  void dispose() override {
    // A search still waiting out its pause holds a pointer to this state, so it is cancelled
    // before the state goes away.
    debouncer_.cancelAll();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    // Worked out once per build and shared by the choice of view and the row builder, so the item
    // count and the rows agree.
    const auto visible = visibleIndexes();
    Widget listArea;
    // Loading wins over an error, and an error over the rows. During a reload the old candidates
    // are still held, but the spinner covers them.
    if (loading_) {
      listArea = Center(CircularProgressIndicator());
    } else if (loadError_) {
      listArea = BaltruneLoadFailure(
          "Could not load the parts.", *loadError_, [this] { (void)load(); }, "publish-retry");
    } else if (!visible.empty()) {
      // The builder gets a copy of the indexes because it runs after this method has returned.
      // With three candidates and the second one hidden, visible is {0, 2}, so list position 1
      // shows candidate 2.
      listArea = ListViewBuilder(
          {.key = ValueKey("publish-list"),
           .padding = EdgeInsets::fromLTRB(0, 0, 0, 88),
           .itemCount = static_cast<int>(visible.size()),
           .itemBuilder = [this, visible](BuildContext& c,
                                          int i) { return row(c, candidates_[visible[i]]); },
           .itemExtent = 72});
    } else {
      listArea = empty(context);
    }
    // Stays an empty widget while nothing is picked, so there is no bar. It depends on the
    // selection alone and therefore remains during loading, after a load error and when a search
    // hides the picked parts.
    Widget bottom;
    if (!selection_.empty()) {
      const std::string label = "Add " + std::to_string(selection_.size()) + " to the store";
      // While publishing, the button gets an empty callback, so a second tap cannot send the same
      // parts again.
      bottom = Padding(
          {.padding = EdgeInsets::all(12),
           .child = FilledButton(
               {.key = ValueKey("publish-add"),
                .onPressed = publishing_ ? std::function<void()>() : [this] { (void)publish(); },
                .child = Row(
                    {.mainAxisAlignment = MainAxisAlignment::center,
                     .mainAxisSize = MainAxisSize::min,
                     .spacing = 8,
                     .children =
                         publishing_ ? std::vector<Widget>{SizedBox(
                                                               {.width = 16,
                                                                .height = 16,
                                                                .child = CircularProgressIndicator(
                                                                    {.strokeWidth = 2})}),
                                                           Text("Adding\u2026")}
                                     : std::vector<Widget>{Icon(Icons::storefront),
                                                           Text(label)}})})});
    }
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = "Add inventory to the store",
                          .actions = {IconButton({.key = ValueKey("publish-rules"),
                                                  .onPressed = [this] { (void)openRules(); },
                                                  .tooltip = "Markup rules",
                                                  .child = Icon(kRulesIcon)})},
                          .leading = baltruneAppBarLeading(context)}),
                     .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .children = {filters(context), Divider({.height = 1}),
                                                  Expanded({.child = std::move(listArea)})}}),
                     .bottomNavigationBar = std::move(bottom)});
  }

 private:
  // Returns positions in candidates_ rather than copies, in list order, so a quote stored later is
  // seen by the rows. The positions hold only until the next load replaces the list.
  std::vector<std::size_t> visibleIndexes() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < candidates_.size(); ++i)
      if (!(hideListed_ && candidates_[i].alreadyListed)) out.push_back(i);
    return out;
  }
  // Counts the rows that can be ticked. Listed parts are left out even when they are shown, so
  // switching the hide chip does not change the number.
  std::size_t visibleSelectableCount() const {
    std::size_t n = 0;
    for (std::size_t i : visibleIndexes()) n += candidates_[i].alreadyListed ? 0 : 1;
    return n;
  }

  Widget filters(BuildContext& context) {
    std::vector<Widget> chips;
    chips.push_back(Chip({.key = ValueKey("publish-hide-listed"),
                          .label = Text("Hide ones already listed"),
                          .selected = hideListed_,
                          .onSelected = [this](bool on) { setState([&] { hideListed_ = on; }); }}));
    // The type menu appears once a load has brought types. They are kept when a later load fails,
    // so the filter does not vanish.
    if (!partTypes_.empty()) {
      std::vector<DropdownMenuItem<std::string>> items;
      // The menu works with plain strings, so the empty value stands for no type filter and is
      // turned back into an unset partType_ below.
      items.push_back({.value = "", .child = Text("All part types")});
      for (const std::string& t : partTypes_) items.push_back({.value = t, .child = Text(t)});
      chips.push_back(SizedBox(
          {.width = 220,
           .child = DropdownButton<std::string>({.key = ValueKey("publish-type"),
                                                 .value = partType_.value_or(""),
                                                 .items = std::move(items),
                                                 .onChanged =
                                                     [this](std::optional<std::string> v) {
                                                       // The type must be stored before load runs, since
                                                       // load builds its query from it. A menu choice is a
                                                       // single event, so it skips the search pause.
                                                       setState([&] {
                                                         partType_ =
                                                             v && !v->empty() ? v : std::nullopt;
                                                       });
                                                       (void)load();
                                                     },
                                                 .hint = Text("All part types"),
                                                 .isExpanded = true})}));
    }
    // The flag is passed as a pointer to a member of this state, and the callback keeps that
    // pointer by value because it runs after this method has ended. The two flags are read when
    // publishing, so a change needs no reload.
    auto box = [this](const char* key, const char* label, bool* flag) {
      return Expanded(
          {.child = CheckboxListTile({.key = ValueKey(key),
                                      .value = *flag,
                                      .onChanged =
                                          [this, flag](std::optional<bool> v) {
                                            setState([&] { *flag = v.value_or(false); });
                                          },
                                      .title = Text(label),
                                      .controlAffinity = ListTileControlAffinity::leading,
                                      .dense = true})});
    };
    std::vector<Widget> rows;
    rows.push_back(TextField({.key = ValueKey("publish-search"),
                              .controller = search_,
                              .decoration = {.hintText = "Search part number or description",
                                             .prefixIcon = Icon(Icons::search)},
                              .onChanged = [this](const std::string&) { onSearchChanged(); }}));
    rows.push_back(
        SingleChildScrollView({.scrollDirection = Axis::horizontal,
                               .child = Row({.spacing = 8, .children = std::move(chips)})}));
    rows.push_back(Row({.children = {box("publish-right-away", "Publish right away", &publishNow_),
                                     box("publish-buyable", "Allow online purchase", &buyable_)}}));
    const std::size_t selectable = visibleSelectableCount();
    if (selectable > 0) {
      // Compares the size of the whole selection, including parts outside the current search, with
      // the rows on view. Two picked and five selectable offers "Select all 5"; five picked and
      // two selectable offers "Clear selection". toggleAll makes the same comparison, and the two
      // must stay in step for the label to tell what a tap does.
      const bool fewer = selection_.size() < selectable;
      rows.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child = TextButton({.key = ValueKey("publish-select-all"),
                                .onPressed = [this] { toggleAll(); },
                                .child = Text(fewer ? "Select all " + std::to_string(selectable)
                                                    : "Clear selection")})}));
    }
    (void)context;
    return Padding({.padding = EdgeInsets::fromLTRB(12, 8, 12, 4),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .spacing = 6,
                                     .children = std::move(rows)})});
  }

  Widget empty(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Called when no row is visible. If candidates exist while the hide filter is on, the filter
    // must have removed them all, so the cause is that they are listed and not that the search
    // found nothing.
    const bool allListed = hideListed_ && !candidates_.empty();
    return Center(Padding(
        {.padding = EdgeInsets::all(24),
         .child =
             Column({.mainAxisSize = MainAxisSize::min,
                     .spacing = 12,
                     .children = {
                         Icon(Icons::inventory_2, {.size = 48, .color = theme.secondaryText()}),
                         Text(allListed ? "Every matching part is already in the store."
                                        : "No parts match this search.",
                              {.style = theme.bodyMedium(), .textAlign = TextAlign::center})}})}));
  }

  Widget row(BuildContext& context, const ShowPublishCandidate& c) {
    const auto& theme = WexloomTheme::of(context);
    const TextStyle small = theme.bodySmall();
    const TextStyle muted = small.merge({.color = theme.secondaryText()});
    std::vector<Widget> lines{Text(c.detailLine(), {.style = small})};
    // The reason for a price is shown once its quote is in. The test for less than one cent covers
    // the same amounts for which priceText asks for a price.
    if (c.quote && !c.alreadyListed)
      lines.push_back(Text(c.quote->priceCents < 1
                               ? "No cost or catalog price \u2014 it will come in as a draft."
                               : c.quote->explanation(),
                           {.style = muted}));
    const std::string price = c.priceText();
    // Relies on the exact wording returned by priceText, so a change there has to be made here
    // too.
    const bool warn = price == "Needs a price";
    // Dim and amber exclude each other: the warning needs an unlisted part with a quote, and dim
    // needs a listed part or no quote yet.
    const bool dim = c.alreadyListed || !c.quote;
    TextStyle priceStyle = theme.titleMedium();
    if (warn) priceStyle = priceStyle.merge({.color = kAmber});
    if (dim) priceStyle = priceStyle.merge({.color = theme.secondaryText()});
    const bool picked = selection_.count(c.partId) != 0;
    // The callback keeps the id and not the candidate, because a reload replaces the vector that
    // the reference points into.
    const std::int64_t id = c.partId;
    // A listed part gets an empty callback, which disables its checkbox. This keeps listed parts
    // from being picked by hand, as toggleAll skips them too.
    return CheckboxListTile(
        {.key = ValueKey("publish-row-" + std::to_string(id)),
         .value = picked,
         .onChanged = c.alreadyListed
                          ? std::function<void(std::optional<bool>)>()
                          : [this, id](std::optional<bool> v) { pick(id, v.value_or(false)); },
         .title =
             Row({.children = {Expanded({.child = Text(
                                             c.title(),
                                             {.maxLines = 1, .overflow = TextOverflow::ellipsis})}),
                               Text(price, {.key = ValueKey("publish-price-" + std::to_string(id)),
                                            .style = priceStyle})}}),
         .subtitle = Column(
             {.crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(lines)}),
         .controlAffinity = ListTileControlAffinity::leading,
         .isThreeLine = lines.size() > 1});
  }

  // Updates the set and the order together. A repeated tick adds nothing, so an id cannot be
  // published twice in one call. Picking 1 and 2, then unticking and ticking 1 again, gives the
  // order 2, 1.
  void pick(std::int64_t id, bool on) {
    setState([&] {
      if (on) {
        if (!selection_.count(id)) {
          selection_.insert(id);
          order_.push_back(id);
        }
      } else {
        selection_.erase(id);
        std::erase(order_, id);
      }
    });
  }

  void toggleAll() {
    setState([&] {
      // Selecting replaces what was picked instead of adding to it: parts chosen under another
      // search are dropped, and the order becomes that of the list. The choice goes by counts, not
      // by which ids are held.
      if (selection_.size() < visibleSelectableCount()) {
        selection_.clear();
        order_.clear();
        for (std::size_t i : visibleIndexes())
          if (!candidates_[i].alreadyListed) {
            selection_.insert(candidates_[i].partId);
            order_.push_back(candidates_[i].partId);
          }
      } else {
        selection_.clear();
        order_.clear();
      }
    });
  }

  void onSearchChanged() {
    // Calls share one key, so a new keystroke takes the place of the load still waiting from the
    // one before.
    debouncer_.call("search", kSearchPause, [this] { (void)load(); });
  }

  Task<> openRules() {
    Router* router = Router::maybeOf(context());
    if (!router) co_return;
    co_await router->pushNamed("ShowPricingRules");
    // Runs when the rules screen has been left. Changed rules can change the prices, and a new
    // load discards the old quotes and asks again.
    co_await load();
  }

  Task<> load() {
    // Taken before anything else, so even a load that ends early for lack of an organization makes
    // the earlier ones stale.
    const int seq = ++loadSeq_;
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    const auto org = AuthService::instance().currentOrganizationId();
    // No organization is not treated as an error: the list is emptied and the screen shows its
    // message for no matches. The selection is left alone.
    if (!org) {
      setState([&] {
        loading_ = false;
        candidates_.clear();
      });
      co_return;
    }
    ShowPricingService& service = publishService(widget().service);
    // Results gather in locals until the three reads are done. A failure halfway, or a newer load,
    // thus leaves the fields as they were.
    std::set<std::int64_t> listed;
    std::vector<std::string> types;
    std::vector<ShowPublishCandidate> loaded;
    std::exception_ptr failure;
    try {
      listed = co_await service.publishedPartIds();
      types = co_await service.partTypes();
      // The text is read here, after two awaits, so it is what the box holds now and not what it
      // held when the load began.
      ShowPartsQuery query{.search = trimText(search_->text()), .partType = partType_};
      const auto rows = widget().parts ? co_await widget().parts(std::move(query))
                                       : co_await showReadPublishableParts(std::move(query));
      for (const Json& r : rows) loaded.push_back(candidateOf(r, listed));
    } catch (...) {
      // Kept for later instead of being shown at once, so the check for a stale load also silences
      // the failure of an overtaken one.
      failure = std::current_exception();
    }
    // A later load has started: this one is stale.
    if (seq != loadSeq_) co_return;
    setState([&] {
      loading_ = false;
      // The earlier candidates stay in place behind the error message, and the next load clears
      // the error when it starts.
      if (failure) {
        loadError_ = failureText(failure);
        return;
      }
      listedIds_ = std::move(listed);
      partTypes_ = std::move(types);
      candidates_ = std::move(loaded);
    });
    // Not awaited: the rows are already on screen, and callers waiting for load do not wait for
    // the prices.
    if (!failure) (void)loadQuotes(seq);
  }

  // Asks for one price at a time and shows each as it arrives. The limit counts from the top of
  // the loaded list, listed and hidden parts included: with 70 candidates the first 60 are asked
  // for, and the others keep the placeholder.
  Task<> loadQuotes(int seq) {
    ShowPricingService& service = publishService(widget().service);
    const std::size_t n =
        std::min(candidates_.size(), static_cast<std::size_t>(ShowPublishPartsScreen::kQuoteLimit));
    for (std::size_t i = 0; i < n; ++i) {
      if (seq != loadSeq_) co_return;
      std::optional<ShowPriceQuote> quote;
      try {
        quote = co_await service.previewPrice(candidates_[i].partId);
      } catch (...) {
        co_return;  // the rest keep showing "…"
      }
      // During the await a newer load may have replaced or shortened candidates_, so index i could
      // mean another part or lie past the end. This check has to come before the write below.
      if (seq != loadSeq_) co_return;
      if (quote) setState([&] { candidates_[i].quote = std::move(quote); });
    }
  }

  Task<> publish() {
    if (selection_.empty()) co_return;
    setState([&] { publishing_ = true; });
    ShowPublishResult result;
    std::exception_ptr failure;
    try {
      // Sends the ids in the order picked, including those the current search or filter does not
      // show.
      result =
          co_await publishService(widget().service).publishParts(order_, publishNow_, buyable_);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // The selection is kept after a failure, so the user can try again without picking anew.
      setState([&] { publishing_ = false; });
      snack(context(), "Could not add to the store: " + failureText(failure));
      co_return;
    }
    // Cleared before the reload, because the parts just sent may come back as listed and could
    // then no longer be unticked by hand.
    setState([&] {
      publishing_ = false;
      selection_.clear();
      order_.clear();
    });
    snack(context(), result.summary());
    co_await load();
  }

  std::shared_ptr<TextEditingController> search_;
  base::Debouncer debouncer_;
  // Replaced as a whole by load; loadQuotes then fills in prices by index, which is valid only for
  // the load that set the list.
  std::vector<ShowPublishCandidate> candidates_;
  // Holds the same ids as order_. The set answers whether a part is picked, the vector keeps the
  // sequence, and both must change together.
  std::set<std::int64_t> selection_;
  std::vector<std::int64_t> order_;  // the selection in the order picked
  std::set<std::int64_t> listedIds_;
  std::vector<std::string> partTypes_;
  // Unset means parts of every type.
  std::optional<std::string> partType_;
  std::optional<std::string> loadError_;
  // Number of the newest load. An older number held by a running load or quote pass tells it to
  // stop.
  int loadSeq_ = 0;
  bool loading_ = true, publishing_ = false;
  bool hideListed_ = true, publishNow_ = true, buyable_ = true;
};

}  // namespace

// A description of blanks counts as missing, so such a part is titled by its number.
std::string ShowPublishCandidate::title() const {
  const std::string d = trimText(description);
  return d.empty() ? partNumber : d;
}

std::string ShowPublishCandidate::detailLine() const {
  std::string out;
  auto add = [&](const std::string& piece) {
    if (!out.empty()) out += " \u00b7 ";
    out += piece;
  };
  if (!partNumber.empty()) add(partNumber);
  if (partType && !partType->empty()) add(*partType);
  // Infinity and NaN become 0, since converting them to an integer is undefined. A stock of 12.6
  // shows as 13, and -0.4 rounds to zero and shows as 0.
  const double whole = std::isfinite(onHand) ? std::round(onHand) : 0;
  add(std::to_string(static_cast<long long>(whole == 0 ? 0 : whole)) + " on hand");
  return out;
}

// The order of the checks matters: a listed part says so even if it has a quote, and the amount is
// formatted only when it is above zero.
std::string ShowPublishCandidate::priceText() const {
  if (alreadyListed) return "Already listed";
  if (!quote) return "\u2026";
  if (quote->priceCents <= 0) return "Needs a price";
  // Whole-number arithmetic avoids rounding errors. 123450 gives 1234 and 50, so "$1234.50"; 1005
  // gives 10 and 5, and the added zero makes it "$10.05".
  const std::int64_t c = quote->priceCents;
  const std::int64_t cents = c % 100;
  return "$" + std::to_string(c / 100) + "." + (cents < 10 ? "0" : "") + std::to_string(cents);
}

// The service is kept as a plain pointer and not owned, so it must outlive the screen.
ShowPublishPartsScreen::ShowPublishPartsScreen(ShowPricingService* service, PartsReader parts,
                                               Key key)
    : StatefulWidget(std::move(key)), service(service), parts(std::move(parts)) {}
std::shared_ptr<StateBase> ShowPublishPartsScreen::createState() const {
  return std::make_shared<PublishPartsState>();
}

}  // namespace app
