/*
 * Shows part sourcing in two tabs: one sets chosen catalog parts side by side, the other lists
 * parts in use that are going away. The screen builds just the selected tab, and each tab's state
 * loads its own data from PartSourcingService when it starts. Loads run as coroutines that are not
 * awaited by the widgets, so they check mounted() after waiting and then publish their result
 * through setState. The report tables near the end turn the same lists into rows of text for the
 * export actions, and one urgency rule serves both the header count and the chips.
 */
#include "app/manufacturing/part_sourcing_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <set>
#include <utility>

#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/sourcing/part_sourcing_service.h"
#include "app/manufacturing/sourcing_screen_text.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/controllers.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

using namespace ui;
using sourcing_screens::joinedDots;
using sourcing_screens::showSnack;

// These cap what is drawn, not what is held: the lists behind them keep their full length, and
// entries past the cap are left out without a note.
constexpr std::size_t kResultLines = 8, kTwinLinks = 3, kDuplicateGroups = 12, kGroupMembers = 4;
// The limit is inclusive, and a last-buy date already past counts as within it. Both the urgency
// rule and the red status text use it.
constexpr std::int64_t kUrgentDays = 120;

// A small negative value printed without decimals comes out as "-0"; it is turned into "0". So
// fixed(-0.4, 0) gives "0".
std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return std::string(buffer) == "-0" ? "0" : buffer;
}

// Rounding first sends halves away from zero, so 2.5 shows as "3"; the formatter alone would
// usually round that tie to the even "2".
std::string whole(double value) { return fixed(std::round(value), 0); }

// A missing date gives an empty string, which leaves an empty cell in the tables. Otherwise the
// date's own year, month and day are used, as in "2031-04-09".
std::string isoDay(const std::optional<base::DateTime>& at) {
  if (!at) return "";
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", at->year(), at->month(), at->day());
  return buffer;
}

std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A number that is missing or empty falls back to the id, so part 42 reads "Part 42" and a line
// always has something to show.
std::string numberOr(const std::optional<std::string>& number, std::int64_t id) {
  return number && !number->empty() ? *number : "Part " + std::to_string(id);
}

// The catalog row a twin or a duplicate member is added from: its identity, no figures.
PartsRow rowOf(const CatalogPartIdentity& identity) {
  // A missing text becomes a JSON null, which keeps it apart from a text that is present but
  // empty.
  const auto text = [](const std::optional<std::string>& v) {
    return v ? base::Json(*v) : base::Json(nullptr);
  };
  // The id is the part that matters most: _add() uses it to spot a part already compared and to
  // fetch the full figures that this row lacks.
  return PartsRow(base::Json{{"id", identity.id},
                             {"part_number", text(identity.partNumber)},
                             {"description", text(identity.description)},
                             {"mfg_part_number", text(identity.mfgPartNumber)},
                             {"barcode", text(identity.barcode)}});
}

Widget fact(const WexloomTheme& theme, const std::string& label, const std::string& value) {
  return Column({.crossAxisAlignment = CrossAxisAlignment::start,
                 .mainAxisSize = MainAxisSize::min,
                 .children = {Text(label, {.style = theme.labelSmall().merge(
                                               {.color = theme.secondaryText()})}),
                              Text(value, {.style = theme.bodyMedium()})}});
}

Widget tinted(Color tone, Widget child) {
  return Container({.padding = EdgeInsets::all(8),
                    .decoration = BoxDecoration{.color = tone.withOpacity(0.12),
                                                .borderRadius = BorderRadius::circular(6)},
                    .child = std::move(child)});
}

// ---- The compare tab.

class CompareTab : public StatefulWidget {
 public:
  // `share` is only handed on to the export actions in the header.
  explicit CompareTab(ShareFile share) : share(std::move(share)) {}
  ShareFile share;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the search, the compared parts and the duplicate groups. Search results, twin links and
// duplicate lines all add through _add(), which keeps each part id in `compared_` at most once;
// the card keys and removal by id rely on that.
class CompareTabState : public State<CompareTab> {
 public:
  // The scan is not awaited, so the tab can be used at once and the duplicates section appears
  // when the scan returns something.
  void initState() override { (void)_scanDuplicates(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> items;
    items.push_back(TextField({.key = ValueKey("sourcing-search"),
                               .controller = search_,
                               .decoration = {.labelText = "Add a part to compare",
                                              .hintText = "Part number or description",
                                              .suffixIcon = Icon(Icons::search)},
                               .busy = searching_,
                               .onChanged = [this](const std::string& text) { (void)_find(text); }}));
    if (!results_.empty()) {
      std::vector<Widget> lines;
      for (std::size_t i = 0; i < results_.size() && i < kResultLines; ++i) {
        // The row is copied into the tap handler because _add() clears `results_`; a reference
        // into that list would be left dangling.
        const PartsRow row = results_[i];
        const std::string description = row.description().value_or("");
        lines.push_back(ListTile(
            {.key = ValueKey("sourcing-result-" + std::to_string(row.id())),
             .title = Text(numberOr(row.partNumber(), row.id())),
             .subtitle = description.empty()
                             ? Widget()
                             : Text(description, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
             .dense = true,
             .onTap = [this, row] { (void)_add(row); }}));
      }
      items.push_back(Card({.child = Column({.children = std::move(lines)})}));
    }
    if (compared_.empty()) {
      items.push_back(Text(
          "Add the part you are looking at and the one it would replace. Every quote on file, "
          "what we last paid, the lead time and how much life the part has left, in one place.",
          {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
    } else {
      std::vector<Widget> header{Expanded({.child = Text(plural(static_cast<std::int64_t>(compared_.size()), "part", "parts"),
                                                         {.style = theme.titleMedium()})})};
      // The table is built when the callback is called, so it holds the parts compared at that
      // moment, not those present when the button was drawn.
      for (Widget& w : ReportExport::actions(
               context, [this] { return partComparisonTable(compared_); }, widget().share))
        header.push_back(std::move(w));
      items.push_back(Row({.children = std::move(header)}));
      // With no cheapest part this is empty, and an empty optional equals no id, so no card gets
      // the chip.
      const std::optional<std::int64_t> cheapest = cheapestId();
      for (const PartSourcing& part : compared_)
        items.push_back(_card(theme, part, cheapest == part.id));
    }
    if (!groups_.empty()) {
      items.push_back(Text("Possible duplicates", {.style = theme.titleMedium()}));
      items.push_back(Text("These catalog parts look like the same item entered more than once.",
                           {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
      // Only the first groups get a card, but _twinsOf() searches all of them, so a card can still
      // link to a twin from a group that is not drawn.
      for (std::size_t g = 0; g < groups_.size() && g < kDuplicateGroups; ++g)
        items.push_back(_duplicateCard(theme, groups_[g], g));
    }
    return SingleChildScrollView(
        {.padding = EdgeInsets::all(16),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 12,
                          .children = std::move(items)})});
  }

 private:
  // Among two or more compared parts, the first of the lowest effective price.
  std::optional<std::int64_t> cheapestId() const {
    // A single part has nothing to be cheaper than, so it is never marked.
    if (compared_.size() < 2) return std::nullopt;
    const PartSourcing* best = nullptr;
    for (const PartSourcing& p : compared_) {
      const auto price = p.effectivePrice();
      // Parts without a price are passed over, so `best` only ever points at a priced part and its
      // price can be dereferenced. If two parts are compared and one has a price, that one is
      // marked.
      if (price && (!best || *price < *best->effectivePrice())) best = &p;
    }
    return best ? std::optional<std::int64_t>(best->id) : std::nullopt;
  }

  bool isCompared(std::int64_t id) const {
    return std::any_of(compared_.begin(), compared_.end(),
                       [id](const PartSourcing& p) { return p.id == id; });
  }

  // Gathers the other members of every duplicate group that holds the part, in group order and
  // each id once. With groups {1, 2} and {1, 2, 3}, part 1 gets 2 and then 3.
  std::vector<CatalogPartIdentity> _twinsOf(std::int64_t partId) const {
    std::vector<CatalogPartIdentity> out;
    std::set<std::int64_t> taken;
    for (const PossibleDuplicateGroup& group : groups_) {
      const bool holds = std::any_of(group.parts.begin(), group.parts.end(),
                                     [&](const CatalogPartIdentity& m) { return m.id == partId; });
      if (!holds) continue;
      for (const CatalogPartIdentity& m : group.parts)
        if (m.id != partId && taken.insert(m.id).second) out.push_back(m);
    }
    return out;
  }

  // Builds one compared part's card from whatever is known so far. It is first drawn from the
  // catalog row alone and drawn again once _add() has the full record, so missing values are
  // skipped or worded instead of shown as zero.
  Widget _card(const WexloomTheme& theme, const PartSourcing& part, bool isCheapest) {
    const std::int64_t id = part.id;
    std::vector<Widget> head{Expanded({.child = Text(part.partNumber, {.style = theme.titleMedium()})})};
    if (isCheapest)
      head.push_back(Chip({.key = ValueKey("sourcing-cheapest"),
                           .label = Text("Cheapest", {.style = TextStyle{.color = theme.success()}}),
                           .backgroundColor = theme.success().withOpacity(0.12),
                           .borderColor = theme.success()}));
    head.push_back(IconButton({.key = ValueKey("sourcing-remove-" + std::to_string(id)),
                               .onPressed = [this, id] {
                                 setState([&] {
                                   // Removal goes by id because positions in the list may have
                                   // shifted since the card was built. If the part's full record
                                   // is still on its way, _add() finds no entry for it later and
                                   // drops it.
                                   std::erase_if(compared_,
                                                 [id](const PartSourcing& p) { return p.id == id; });
                                 });
                               },
                               .tooltip = "Remove",
                               .child = Icon(Icons::close)}));
    std::vector<Widget> body{Row({.spacing = 8, .children = std::move(head)})};
    if (part.description && !part.description->empty())
      body.push_back(Text(*part.description, {.style = theme.bodySmall()}));
    const auto twins = _twinsOf(id);
    for (std::size_t i = 0; i < twins.size() && i < kTwinLinks; ++i) {
      // `twins` lives only as long as this call, so the handler takes its own copy. The link stays
      // even when the twin is already compared; tapping it then just clears the search.
      const CatalogPartIdentity twin = twins[i];
      body.push_back(TextButton(
          {.key = ValueKey("sourcing-twin-" + std::to_string(twin.id)),
           .onPressed = [this, twin] { (void)_add(rowOf(twin)); },
           .child = Text("Might be the same part as " + numberOr(twin.partNumber, twin.id),
                         {.style = TextStyle{.color = theme.warning()}})}));
    }
    if (const auto price = part.effectivePrice())
      body.push_back(Text(sourcingMoney(*price), {.style = theme.headlineSmall()}));
    else
      body.push_back(Text("No price on file", {.style = theme.titleMedium().merge({.color = theme.warning()})}));
    // A quote of 100 and up from an unnamed supplier reads "from a vendor at 100+". A stale quote
    // keeps its price but gets the warning colour and a note on its age.
    if (const auto best = part.bestQuote()) {
      const bool stale = best->isStale();
      body.push_back(Text("from " + best->supplierName.value_or("a vendor") + " at " +
                              whole(best->priceBreakQty) + "+" +
                              (stale ? " · quote is over a year old" : ""),
                          {.style = theme.bodySmall().merge(
                               {.color = stale ? theme.warning() : theme.secondaryText()})}));
    }
    std::vector<Widget> facts;
    // fastestQuote() has to return a quote with a lead time or nothing at all, because the value
    // is dereferenced here without a check. The comparison table relies on the same rule.
    if (const auto fastest = part.fastestQuote())
      facts.push_back(fact(theme, "Lead time", std::to_string(*fastest->leadTimeDays) + " days"));
    if (part.standardCost) facts.push_back(fact(theme, "Standard", sourcingMoney(*part.standardCost)));
    if (part.lastPurchaseCost) facts.push_back(fact(theme, "Last paid", sourcingMoney(*part.lastPurchaseCost)));
    if (part.onHand) facts.push_back(fact(theme, "On hand", whole(*part.onHand)));
    // The quote count is added without a condition, so the row of facts is never empty and a part
    // with no quotes says 0.
    facts.push_back(fact(theme, "Quotes", std::to_string(part.quotes.size())));
    body.push_back(Wrap({.spacing = 20, .runSpacing = 8, .children = std::move(facts)}));
    // Only a part that is not active gets this box. The label comes first, followed by the days to
    // the last buy and the source when they are known.
    if (part.lifecycle != PartLifecycle::active) {
      std::vector<std::string> life{partLifecycleLabel(part.lifecycle)};
      if (const auto days = part.daysToLastBuy())
        life.push_back("last buy in " + std::to_string(*days) + " days");
      if (part.lifecycleSource) life.push_back(*part.lifecycleSource);
      body.push_back(tinted(theme.warning(), Text(joinedDots(life), {.style = theme.bodySmall()})));
    }
    return Card({.key = ValueKey("sourcing-card-" + std::to_string(id)),
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .spacing = 6,
                                                    .children = std::move(body)})})});
  }

  // `index` is the group's position in `groups_`, used only in the keys.
  Widget _duplicateCard(const WexloomTheme& theme, const PossibleDuplicateGroup& group,
                        std::size_t index) {
    std::vector<Widget> lines{Padding({.padding = EdgeInsets::fromLTRB(16, 12, 16, 0),
                                       .child = Text(group.reason, {.style = theme.titleSmall()})})};
    for (std::size_t i = 0; i < group.parts.size() && i < kGroupMembers; ++i) {
      const CatalogPartIdentity member = group.parts[i];
      const std::string description = member.description.value_or("");
      lines.push_back(ListTile(
          {.key = ValueKey("sourcing-dup-" + std::to_string(index) + "-" + std::to_string(member.id)),
           .title = Text(numberOr(member.partNumber, member.id)),
           .subtitle = description.empty()
                           ? Widget()
                           : Text(description, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
           .trailing = isCompared(member.id)
                           ? Widget(Icon(Icons::check, {.color = theme.success()}))
                           : Widget(Text("Add", {.style = TextStyle{.color = theme.primary()}})),
           .dense = true,
           .onTap = [this, member] { (void)_add(rowOf(member)); }}));
    }
    return Card({.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .children = std::move(lines)})});
  }

  // Runs on every change of the search field. The text is taken by value because the coroutine
  // goes on after the caller's string may be gone.
  Task<> _find(std::string text) {
    // The length is counted in code points after trimming, so " 7 " counts as one. Below two the
    // old results are cleared and no search is made.
    if (codePoints(trimText(text)).size() < 2) {
      setState([&] { results_.clear(); });
      co_return;
    }
    setState([&] { searching_ = true; });
    // This stays empty when the search throws. The previous results are then left on screen, while
    // the busy mark is still taken off below.
    std::optional<std::vector<PartsRow>> found;
    try {
      found = co_await BuildOrderService::instance().searchCatalogParts(text, 25);
    } catch (...) {
    }
    // Switching tabs during the wait drops this state, and a dropped state must not be updated.
    if (!mounted()) co_return;
    setState([&] {
      if (found) results_ = std::move(*found);
      searching_ = false;
    });
  }

  // Adds a part in two steps: a card from the catalog row at once, then the full sourcing record
  // in its place when it arrives.
  Task<> _add(PartsRow row) {
    const std::int64_t id = row.id();
    // The check and the push below have no wait between them, so a quick second tap on the same
    // part finds it already in the list and adds nothing.
    if (isCompared(id)) {
      setState([&] { results_.clear(); });
      search_->setText("");
      co_return;
    }
    setState([&] {
      // The card appears without waiting for the service. It also reserves the part's place, so
      // cards stay in the order they were added however the loads finish.
      compared_.push_back(PartSourcing::fromCatalogRow(row));
      results_.clear();
    });
    search_->setText("");
    std::optional<PartSourcing> full;
    try {
      full = co_await PartSourcingService::instance().forPart(id);
    } catch (...) {
    }
    // When the load fails, the card made from the catalog row stays as it is.
    if (!mounted() || !full) co_return;
    setState([&] {
      // The part is looked up again by id, because others may have been added or removed during
      // the wait. If it was removed itself, nothing matches and the record is dropped.
      for (PartSourcing& p : compared_)
        if (p.id == id) {
          p = std::move(*full);
          break;
        }
    });
  }

  Task<> _scanDuplicates() {
    std::vector<PossibleDuplicateGroup> groups;
    try {
      groups = co_await PartSourcingService::instance().possibleDuplicates();
    } catch (...) {
      // The duplicates are an extra, so a failed scan shows no message; `groups_` stays empty and
      // the section is not drawn.
      co_return;
    }
    if (!mounted()) co_return;
    setState([&] { groups_ = std::move(groups); });
  }

  std::shared_ptr<TextEditingController> search_ = TextEditingController::create();
  // In the order the parts were added. Changed only inside setState, by _add() and by a card's
  // remove button.
  std::vector<PartSourcing> compared_;
  std::vector<PartsRow> results_;
  // Filled once by the scan at the start and used both for the duplicate cards and for the twin
  // links.
  std::vector<PossibleDuplicateGroup> groups_;
  bool searching_ = false;
};

std::shared_ptr<StateBase> CompareTab::createState() const {
  return std::make_shared<CompareTabState>();
}

// ---- The going-away tab.

class ObsolescenceTab : public StatefulWidget {
 public:
  explicit ObsolescenceTab(ShareFile share) : share(std::move(share)) {}
  ShareFile share;
  std::shared_ptr<StateBase> createState() const override;
};

// Three fields decide what is drawn: `loading_` wins over everything, `error_` counts only until
// something has loaded, and after that `items_` is shown, empty or not.
class ObsolescenceTabState : public State<ObsolescenceTab> {
 public:
  void initState() override { (void)_load(); }

  Widget build(BuildContext& context) override {
    // The callback waits for _load() to finish, so the refresh is not reported as done before the
    // new list is in or has failed.
    return RefreshIndicator({.onRefresh = [this]() -> base::Future<void> { co_await _load(); },
                             .child = body(context)});
  }

 private:
  Widget body(BuildContext& context) {
    // This also covers a refresh: the list gives way to the progress mark until the load ends.
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("exposure-loading")}));
    // Nothing read yet: the empty texts would claim what the failed read never said.
    if (error_ && !loaded_)
      return BaltruneLoadFailure("Could not load the parts going away.", *error_,
                                 [this] { (void)_load(); }, "exposure-retry");
    const auto& theme = WexloomTheme::of(context);
    // Reached only after a successful load, so an empty list here really means that the service
    // returned no parts.
    if (items_.empty())
      return Center(Padding(
          {.padding = EdgeInsets::all(24),
           .child = Column(
               {.mainAxisSize = MainAxisSize::min,
                .spacing = 8,
                .children = {
                    Text("Nothing you build depends on a part that is going away.",
                         {.style = theme.titleMedium(), .textAlign = TextAlign::center}),
                    Text("Parts get listed here once someone marks them end-of-life or "
                         "not-for-new-design and they still appear in an active assembly. "
                         "Obsolete parts nothing uses are left out — a list that is mostly "
                         "dead catalogue entries gets ignored.",
                         {.style = theme.bodySmall().merge({.color = theme.secondaryText()}),
                          .textAlign = TextAlign::center})}})}));
    // Urgent parts take over the header: 2 urgent out of 5 reads "2 need a replacement chosen",
    // and with none urgent it reads "5 being watched".
    const auto urgent = std::count_if(items_.begin(), items_.end(), exposureIsUrgent);
    std::vector<Widget> header{Expanded({.child = Text(
        urgent > 0 ? std::to_string(urgent) + " need a replacement chosen"
                   : std::to_string(items_.size()) + " being watched",
        {.key = ValueKey("exposure-header"), .style = theme.titleMedium()})})};
    for (Widget& w : ReportExport::actions(
             context, [this] { return obsolescenceTable(items_); }, widget().share))
      header.push_back(std::move(w));
    std::vector<Widget> rows{Row({.children = std::move(header)})};
    for (const ObsolescenceExposure& item : items_) rows.push_back(_row(theme, item));
    return SingleChildScrollView(
        {.padding = EdgeInsets::all(16),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 12,
                          .children = std::move(rows)})});
  }

  // Builds one part's card. The chip and the status colour follow different rules, so a part can
  // have red text without the chip.
  Widget _row(const WexloomTheme& theme, const ObsolescenceExposure& item) {
    const std::string id = std::to_string(item.partId);
    const bool urgent = exposureIsUrgent(item);
    std::vector<Widget> head{Expanded({.child = Text(item.partNumber, {.style = theme.titleMedium()})})};
    if (urgent)
      head.push_back(Chip({.key = ValueKey("exposure-urgent-" + id),
                           .label = Text("No replacement", {.style = TextStyle{.color = theme.error()}}),
                           .backgroundColor = theme.error().withOpacity(0.12),
                           .borderColor = theme.error()}));
    std::vector<Widget> body{Row({.spacing = 8, .children = std::move(head)})};
    if (item.description && !item.description->empty())
      body.push_back(Text(*item.description, {.style = theme.bodySmall()}));
    std::string status = partLifecycleLabel(item.lifecycle);
    if (item.daysToLastBuy) {
      const std::int64_t days = *item.daysToLastBuy;
      // The sign picks the wording: -12 becomes "last buy passed 12 days ago", while 0 still reads
      // "0 days to last buy".
      status += days < 0 ? " · last buy passed " + std::to_string(-days) + " days ago"
                         : " · " + std::to_string(days) + " days to last buy";
    }
    // Unlike exposureIsUrgent(), this ignores whether a replacement is on file. With 30 days left
    // and a replacement chosen, the status is red but there is no "No replacement" chip.
    const bool soon = item.daysToLastBuy && *item.daysToLastBuy <= kUrgentDays;
    body.push_back(Text(status, {.style = theme.bodyMedium().merge(
                                     {.color = soon ? theme.error() : theme.primaryText()})}));
    // Each count takes its own singular or plural, as in "1 product affected, across 2
    // assemblies".
    std::string impact = plural(item.productsAffected, "product", "products") + " affected, across " +
                         plural(item.assembliesUsedIn, "assembly", "assemblies");
    if (item.onHand) impact += " · " + whole(*item.onHand) + " on hand";
    body.push_back(Text(impact, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    return Card({.key = ValueKey("exposure-" + id),
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .spacing = 6,
                                                    .children = std::move(body)})})});
  }

  // Shared by the first load, the retry button and the pull to refresh. Every path that is still
  // mounted ends with `loading_` off, whether the read worked or not.
  Task<> _load() {
    setState([&] { loading_ = true; });
    std::optional<std::vector<ObsolescenceExposure>> items;
    std::optional<std::string> failure;
    try {
      items = co_await PartSourcingService::instance().exposure();
    } catch (...) {
      // The exception is turned into text here because it is only current inside the handler,
      // while the text is needed after it.
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    setState([&] {
      // A failed read leaves the old items alone, so after one good load a bad refresh brings the
      // earlier list back and only the snack bar tells of the failure.
      if (items) {
        items_ = std::move(*items);
        loaded_ = true;
      }
      // On success `failure` is empty, so this also clears the error of an earlier attempt.
      error_ = failure;
      loading_ = false;
    });
    // Shown for a failed first load too, in addition to the failure view. The mounted() check
    // above has to come first, since this uses the context.
    if (failure) showSnack(context(), *failure);
  }

  std::vector<ObsolescenceExposure> items_;
  // `loading_` starts true so that the first frame shows progress and not the empty text.
  // `loaded_` turns true with the first good read and is never reset.
  bool loading_ = true, loaded_ = false;
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> ObsolescenceTab::createState() const {
  return std::make_shared<ObsolescenceTabState>();
}

// ---- The screen.

class PartSourcingScreenState : public State<PartSourcingScreen> {
 public:
  void initState() override {
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 2, .vsync = this});
    // build() reads the index from the controller, so a tab change needs a rebuild to swap the
    // page. The id is kept so that dispose() can remove the listener.
    listener_ = tabs_->addListener([this] {
      if (mounted()) setState();
    });
  }
  void dispose() override {
    // The listener captures `this`, so it is taken off before the state goes away.
    tabs_->removeListener(listener_);
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Each tab is built only while shown, so coming back to one starts it afresh.
    Widget page = tabs_->index() == 0 ? Widget(std::make_shared<CompareTab>(widget().share))
                                      : Widget(std::make_shared<ObsolescenceTab>(widget().share));
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Part sourcing", .leading = baltruneAppBarLeading(context)}),
        .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {TabBar({.key = ValueKey("sourcing-tabs"),
                                             .controller = tabs_,
                                             .tabs = {{.text = "Compare"}, {.text = "Going away"}},
                                             .labelColor = theme.primaryText()}),
                                     Expanded({.child = std::move(page)})}}),
    });
  }

 private:
  std::shared_ptr<TabController> tabs_;
  base::Listenable::ListenerId listener_ = 0;
};

}  // namespace

// Formats the absolute amount and puts the sign before the dollar mark, so -12.5 becomes
// "-$12.50". An amount that rounds to nothing loses its sign: -0.001 has the same digits as a
// formatted zero and becomes "$0.00".
std::string sourcingMoney(double amount) {
  const std::string digits = intl::formatDecimal(std::fabs(amount), 2, 2);
  return (amount < 0 && digits != intl::formatDecimal(0, 2, 2) ? "-$" : "$") + digits;
}

// All three conditions must hold, so a part with no known last-buy date is never urgent. Without a
// replacement, 120 days left is urgent and 121 is not; a date already past is urgent too.
bool exposureIsUrgent(const ObsolescenceExposure& item) {
  return !item.replacementPartId && item.daysToLastBuy && *item.daysToLastBuy <= kUrgentDays;
}

// Makes one row for each part, in the order given. The cells are matched to the headers by
// position only, so a column must be added or moved in both lists together.
ReportTable partComparisonTable(const std::vector<PartSourcing>& parts) {
  ReportTable table{.title = "Part comparison",
                    .headers = {"Part", "Description", "Best price", "At quantity", "Vendor",
                                "Lead time (days)", "Standard cost", "Last paid", "On hand",
                                "Lifecycle", "Last time buy"}};
  // Amounts are plain digits with two decimals and no dollar mark, unlike sourcingMoney(). A
  // missing amount is an empty cell, so it can't be mistaken for a price of 0.00.
  const auto money = [](const std::optional<double>& v) { return v ? fixed(*v, 2) : ""; };
  for (const PartSourcing& p : parts) {
    // Price, quantity and vendor all come from this one quote, so they belong together in the row.
    // The card's headline uses effectivePrice() instead.
    const auto best = p.bestQuote();
    // The fastest quote is picked separately, so the lead time may belong to another vendor than
    // the one named in the row.
    const auto fastest = p.fastestQuote();
    table.rows.push_back({p.partNumber, p.description.value_or(""),
                          best ? money(best->unitPrice) : "",
                          best ? fixed(best->priceBreakQty, 0) : "",
                          best ? best->supplierName.value_or("") : "",
                          fastest ? std::to_string(*fastest->leadTimeDays) : "",
                          money(p.standardCost), money(p.lastPurchaseCost),
                          p.onHand ? fixed(*p.onHand, 0) : "", partLifecycleLabel(p.lifecycle),
                          isoDay(p.lastTimeBuyDate)});
  }
  return table;
}

// Makes one row for each item, with cells matched to the headers by position. Days left keeps its
// sign, so a last buy 12 days past is -12 here where the card words it, and unknown dates and
// counts of days stay empty.
ReportTable obsolescenceTable(const std::vector<ObsolescenceExposure>& items) {
  ReportTable table{.title = "Obsolescence exposure",
                    .headers = {"Part", "Description", "Status", "Last time buy", "Days left",
                                "End of life", "On hand", "Assemblies affected",
                                "Products affected", "Replacement on file"}};
  for (const ObsolescenceExposure& e : items)
    table.rows.push_back({e.partNumber, e.description.value_or(""), partLifecycleLabel(e.lifecycle),
                          isoDay(e.lastTimeBuyDate),
                          e.daysToLastBuy ? std::to_string(*e.daysToLastBuy) : "",
                          isoDay(e.endOfLifeDate), e.onHand ? fixed(*e.onHand, 0) : "",
                          std::to_string(e.assembliesUsedIn), std::to_string(e.productsAffected),
                          e.replacementPartId ? "yes" : "no"});
  return table;
}

std::shared_ptr<StateBase> PartSourcingScreen::createState() const {
  return std::make_shared<PartSourcingScreenState>();
}

}  // namespace app
