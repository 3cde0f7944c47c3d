/*
 * Looks up which BOMs use a part directly and which assemblies lie further up, and shows both in
 * one list. The subject is a part id, a part number or both, taken from the screen arguments, the
 * search field or a picked suggestion; _load asks the services for the direct uses, then for the
 * parents, and publishes the two together. Typing refreshes the suggestions alone, while
 * submitting, the search button or a pick starts a new load. Loads and suggestion searches each
 * carry a run number, and an answer whose number is no longer current is dropped, so a slow reply
 * cannot overwrite a newer one.
 */
#include "app/manufacturing/where_used_screen.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include "app/manufacturing/bom_screen_services.h"
#include "app/utils/real_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const IconData kUsedTree{0xe97a}, kFinished{0xe8d1};

std::string usedJoin(const std::vector<std::string>& pieces) { return joinNonEmpty(pieces, " · "); }

// Turns a missing value into an empty string, so callers can fall back from one column to the next
// with a plain empty() test.
std::string rowField(const PartsRow& row, const char* column) {
  return row.getField<std::string>(column).value_or("");
}

// Prints whole quantities without decimals and others with two: 2 gives "2" and 1.5 gives "1.50".
// Whole values from 1e15 up take the second form as well, which keeps the first one well inside
// its 32-byte buffer.
std::string perUnitText(double qty) {
  if (qty == std::floor(qty) && std::fabs(qty) < 1e15) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", qty);
    return buffer;
  }
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.2f", qty);
  return buffer;
}

// Counts the finished products if there are some, otherwise all nodes. Three nodes with one top
// give "into 1 finished product", two nodes with no top give "into 2 more assemblies". An empty
// list would read "0 more assemblies", so the card is drawn only when parents exist.
std::string reachSentence(const std::vector<WhereUsedNode>& parents) {
  int tops = 0;
  for (const auto& p : parents) tops += p.isTop ? 1 : 0;
  const std::string x =
      tops > 0 ? std::to_string(tops) + " finished " + (tops == 1 ? "product" : "products")
               : std::to_string(parents.size()) + " more " +
                     (parents.size() == 1 ? "assembly" : "assemblies");
  return "Through sub-assemblies, into " + x + ".";
}

// Holds the search, the suggestions and the results. The draw methods only read these fields; the
// handlers and coroutines change them and redraw through setState.
class WhereUsedState : public State<WhereUsedScreen> {
 public:
  void initState() override {
    services_ = BomScreenServices::current();
    // The controller must exist before _load runs, because subject() reads the part number from
    // it.
    search_ = TextEditingController::create(widget().args.partNumber.value_or(""));
    pickedId_ = widget().args.partId;
    _load();
  }
  void dispose() override {
    search_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> top;
    top.push_back(Padding({.padding = EdgeInsets::fromLTRB(16, 16, 16, 8),
                           .child = Text("Assemblies that consume " + _displayTitle(),
                                         {.key = ValueKey("where-used-header"),
                                          .style = theme.titleMedium()})}));
    // A screen opened for a given part id is fixed to that part and gets no search field. The
    // search handlers can therefore clear pickedId_ without subject() falling back to an id from
    // the arguments.
    if (!widget().args.partId) top.push_back(searchArea(context));
    top.push_back(Expanded({.child = results(context)}));
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Where used", .leading = baltruneAppBarLeading(context)}),
        .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(top)}),
    });
  }

 private:
  // Picks the first name available: the given label, the text in the field, the given number, then
  // the id, so an id of 42 alone reads "Part #42". A label wins over typed text, so with one the
  // header does not follow the search.
  std::string _displayTitle() const {
    const auto& a = widget().args;
    if (a.partLabel) return *a.partLabel;
    if (const std::string typed = trimmedText(search_->text()); !typed.empty()) return typed;
    if (a.partNumber) return *a.partNumber;
    if (a.partId) return "Part #" + std::to_string(*a.partId);
    return "this part";
  }

  Widget searchArea(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children;
    children.push_back(TextField({
        .key = ValueKey("where-used-search"),
        .controller = search_,
        .decoration = InputDecoration{
            .labelText = "Search inventory / part number",
            .suffixIcon = IconButton(
                {.key = ValueKey("where-used-search-button"),
                 .onPressed =
                     [this] {
                       // Once the user searches by text, an earlier pick must not count any more;
                       // otherwise its id would be sent along with a number that may belong to
                       // another part.
                       pickedId_.reset();
                       _suggest(search_->text());
                       _load();
                     },
                 .child = searching_ ? SizedBox({.width = 18,
                                                 .height = 18,
                                                 .child = CircularProgressIndicator(
                                                     {.key = ValueKey("where-used-searching"),
                                                      .strokeWidth = 2})})
                                     : Icon(Icons::search)})},
        .onChanged =
            [this](const std::string& text) {
              // Editing the text drops the pick but starts no load, so the results below stay as
              // they were until the search is submitted.
              setState([&] { pickedId_.reset(); });
              _suggest(text);
            },
        .onSubmitted =
            [this](const std::string&) {
              // Needs no setState of its own, since _load redraws at once.
              pickedId_.reset();
              _load();
            },
    }));
    if (!suggestions_.empty()) {
      std::vector<Widget> rows;
      for (const PartsRow& part : suggestions_) {
        std::string number = rowField(part, "part_number");
        // The manufacturer's number stands in when the part has none of its own, and the word
        // "Part" when both are empty. _pickPart repeats the first fallback but not the word, which
        // would otherwise be searched for as a number.
        if (number.empty()) number = rowField(part, "mfg_part_number");
        if (number.empty()) number = "Part";
        const bool make = rowField(part, "sourcing") == "make";
        rows.push_back(ListTile({
            .key = ValueKey("where-used-suggestion-" + std::to_string(part.id())),
            .title = Text(number),
            .subtitle = Text(part.description().value_or(""),
                             {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
            .trailing = Text(make ? "Make" : "Buy", {.style = theme.labelMedium()}),
            .dense = true,
            .onTap = [this, part] { _pickPart(part); },
        }));
      }
      children.push_back(Card({.key = ValueKey("where-used-suggestions"),
                               .child = ConstrainedBox({.constraints = BoxConstraints{.maxHeight = 220},
                                                        .child = ListView({.children = std::move(rows)})})}));
    }
    return Padding({.padding = EdgeInsets::symmetric(4, 16),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .spacing = 4,
                                     .children = std::move(children)})});
  }

  // Checks the states in a fixed order: loading, failed, no direct use, list. Loading comes first
  // because the previous results are still in the fields while a new load runs.
  Widget results(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("where-used-loading")}));
    if (error_) {
      return Center(Column({.mainAxisSize = MainAxisSize::min,
                            .spacing = 12,
                            .children = {Text(*error_, {.key = ValueKey("where-used-error"),
                                                        .textAlign = TextAlign::center}),
                                         FilledButton({.key = ValueKey("where-used-retry"),
                                                       .onPressed = [this] { _load(); },
                                                       .child = Text("Retry")})}}));
    }
    if (direct_.empty()) {
      return Center(Text("Not used on any other assembly BOM yet.",
                         {.key = ValueKey("where-used-none"),
                          .style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
    }
    BuildContext* ctx = &context;
    std::vector<Widget> items;
    for (const WhereUsedHit& hit : direct_) {
      std::vector<std::string> pieces;
      if (hit.assemblyNumber) pieces.push_back(*hit.assemblyNumber);
      if (hit.revision) pieces.push_back("Rev " + *hit.revision);
      pieces.push_back("Qty " + realToText(hit.quantity));
      // The tap handler copies the id instead of the hit, which goes away when the next load
      // replaces direct_.
      const std::int64_t id = hit.bomId;
      items.push_back(Card({.child = ListTile({
                                .key = ValueKey("where-used-bom-" + std::to_string(id)),
                                .leading = Icon(kUsedTree, {.color = theme.primary()}),
                                .title = Text(hit.name),
                                .subtitle = Text(usedJoin(pieces)),
                                .trailing = Icon(Icons::chevron_right),
                                .onTap = [ctx, id] {
                                  (void)Router::of(*ctx).push("/boms/" + std::to_string(id));
                                },
                            })}));
    }
    // A failed lookup of the upper levels gets its own row, so that it is not taken for a part
    // that reaches nothing further up. The direct uses stay visible, and the retry repeats just
    // the failed half.
    if (parentsError_) {
      items.push_back(Card({.child = ListTile({
                                .key = ValueKey("where-used-parents-error"),
                                .leading = Icon(Icons::error_outline, {.color = theme.error()}),
                                .title = Text("Could not load the assemblies further up."),
                                .trailing = TextButton({.key = ValueKey("where-used-parents-retry"),
                                                        .onPressed = [this] { _retryParents(); },
                                                        .child = Text("Retry")}),
                            })}));
    } else if (!parents_.empty()) {
      items.push_back(_parentsCard(context));
    }
    return ListView({.key = ValueKey("where-used-list"),
                     .padding = EdgeInsets::all(12),
                     .children = std::move(items)});
  }

  Widget _parentsCard(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    std::vector<Widget> children = {
        Text("Reaches further up", {.style = theme.titleMedium()}),
        Text(reachSentence(parents_), {.key = ValueKey("where-used-reach"),
                                       .style = theme.bodyMedium().merge({.color = theme.secondaryText()})})};
    for (std::size_t i = 0; i < parents_.size(); ++i) {
      const WhereUsedNode& node = parents_[i];
      std::vector<std::string> pieces;
      if (node.revision) pieces.push_back("Rev " + *node.revision);
      // Depth 1 is a direct use, so the distance shown is one less: depth 2 reads "1 level up" and
      // depth 4 "3 levels up".
      pieces.push_back(std::to_string(node.depth - 1) + " " + (node.depth == 2 ? "level" : "levels") +
                       " up");
      if (node.qtyPer) pieces.push_back("Qty " + perUnitText(*node.qtyPer) + " per unit");
      if (node.isTop) pieces.push_back("Finished product");
      const std::int64_t id = node.bomId;
      children.push_back(ListTile({
          .key = ValueKey("where-used-parent-" + std::to_string(i)),
          .leading = Icon(node.isTop ? kFinished : kUsedTree,
                          {.color = node.isTop ? Colors::green : theme.primary()}),
          .title = Text(node.bomName),
          .subtitle = Text(usedJoin(pieces)),
          .dense = true,
          .onTap = [ctx, id] { (void)Router::of(*ctx).push("/boms/" + std::to_string(id)); },
      }));
    }
    return Card({.key = ValueKey("where-used-parents"),
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .spacing = 4,
                                                    .children = std::move(children)})})});
  }

  // What to look up. Both members may be empty, which is the case when the screen opens without
  // arguments and nothing has been typed.
  struct Subject {
    std::optional<std::int64_t> id;
    std::optional<std::string> number;
  };
  // A picked id wins over the one from the arguments. The typed number wins over the given one, so
  // clearing the field goes back to the number the screen was opened with. Blank text leaves
  // `number` unset instead of passing an empty string.
  Subject subject() const {
    Subject s{.id = pickedId_ ? pickedId_ : widget().args.partId};
    std::string number = trimmedText(search_->text());
    if (number.empty()) number = trimmedText(widget().args.partNumber.value_or(""));
    if (!number.empty()) s.number = number;
    return s;
  }

  // Nodes above the direct parents; none when the part is not named. A failure is reported by
  // the flag, so that the screen can say so.
  Task<std::vector<WhereUsedNode>> _loadParents(Subject s, bool* failed) {
    *failed = false;
    // Without an id or a number there is nothing to look up, and an empty result is not a failure.
    if (!s.id && !s.number) co_return std::vector<WhereUsedNode>{};
    try {
      auto nodes = co_await services_.parents(s.id, s.number);
      std::vector<WhereUsedNode> out;
      for (auto& n : nodes)
        if (n.depth >= 2) out.push_back(std::move(n));
      co_return out;
    } catch (...) {
      *failed = true;
      co_return std::vector<WhereUsedNode>{};
    }
  }

  // Runs the full lookup for the current subject. The run number is taken before the first wait
  // and compared after each one; a stale run leaves without touching a field, including loading_,
  // which then belongs to the newer run.
  Task<> _load() {
    const int run = ++loadRun_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    const Subject s = subject();
    std::vector<WhereUsedHit> direct;
    try {
      direct = co_await services_.directUses(s.id, s.number);
    } catch (...) {
      if (run != loadRun_) co_return;
      // Without the direct uses nothing is shown, so the old lists and the old parents flag are
      // cleared along with the error being set.
      setState([&] {
        direct_.clear();
        parents_.clear();
        parentsError_ = false;
        loading_ = false;
        error_ = "Could not load where-used. Pull to retry.";
      });
      co_return;
    }
    bool failed = false;
    // The flag is a local passed by address. It stays alive because this coroutine waits for
    // _loadParents to finish before reading it.
    auto parents = co_await _loadParents(s, &failed).future();
    if (run != loadRun_) co_return;
    // Everything changes in one step, so the direct uses of one part are never drawn with the
    // parents of another.
    setState([&] {
      direct_ = std::move(direct);
      parents_ = std::move(parents);
      parentsError_ = failed;
      loading_ = false;
    });
  }

  Task<> _retryParents() {
    // Reads the run number without raising it: a retry belongs to the load on screen, and a load
    // started meanwhile makes its answer stale.
    const int run = loadRun_;
    bool failed = false;
    auto parents = co_await _loadParents(subject(), &failed).future();
    if (run != loadRun_) co_return;
    setState([&] {
      parents_ = std::move(parents);
      parentsError_ = failed;
    });
  }

  Task<> _suggest(std::string text) {
    // Raised even for text that is too short to search, so a search still under way for the longer
    // text cannot bring its list back after the field was shortened.
    const int run = ++suggestRun_;
    const std::string needle = trimmedText(text);
    // The length is counted in bytes after trimming, so "a " does not search.
    if (needle.size() < 2) {
      setState([&] {
        suggestions_.clear();
        searching_ = false;
      });
      co_return;
    }
    setState([&] { searching_ = true; });
    std::vector<PartsRow> found;
    try {
      found = co_await services_.searchCatalogParts(needle);
    } catch (...) {
    }
    if (run != suggestRun_) co_return;
    setState([&] {
      suggestions_ = std::move(found);
      searching_ = false;
    });
  }

  void _pickPart(const PartsRow& part) {
    std::string number = rowField(part, "part_number");
    if (number.empty()) number = rowField(part, "mfg_part_number");
    // Drops a search still running for the typed text, which would otherwise reopen the list after
    // the pick.
    ++suggestRun_;
    setState([&] {
      // The id and the field's text are set together before _load, as subject() sends both. If the
      // part has no number the field is emptied and the id carries the lookup.
      pickedId_ = part.id();
      search_->setText(number);
      suggestions_.clear();
      searching_ = false;
    });
    _load();
  }

  BomScreenServices services_;
  std::shared_ptr<TextEditingController> search_;
  // The part chosen by id, from the arguments or a suggestion; empty while the search goes by
  // text.
  std::optional<std::int64_t> pickedId_;
  std::vector<PartsRow> suggestions_;
  bool searching_ = false;
  std::vector<WhereUsedHit> direct_;
  std::vector<WhereUsedNode> parents_;
  // Set when only the upper levels failed to load; a failure of the direct uses goes to error_
  // instead.
  bool parentsError_ = false;
  // Starts true because initState begins a load right away.
  bool loading_ = true;
  std::optional<std::string> error_;
  int loadRun_ = 0;
  int suggestRun_ = 0;
};

}  // namespace

std::shared_ptr<StateBase> WhereUsedScreen::createState() const {
  return std::make_shared<WhereUsedState>();
}

}  // namespace app
