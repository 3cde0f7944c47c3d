/*
 * Compares the component lines of one BOM at two points and draws the differing ones as a coloured
 * list. The first load reads the snapshots, picks both sides from the ids given to the widget and
 * computes the first result. After that the two dropdowns change the chosen sides and start a
 * recompute, which replaces only the result, so the page stays up meanwhile. The row title,
 * subtitle and colour come from free functions that need nothing but the one diff entry.
 */
#include "app/manufacturing/bom_revision_diff_screen.h"

#include <exception>
#include <vector>

#include "app/manufacturing/bom_screen_services.h"
#include "app/utils/failure_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/json.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

// The value of the "Live BOM" entry in the "To" dropdown, which shares its value type with the
// snapshot ids. It must never equal a real snapshot id.
constexpr std::int64_t kLive = -1;

// Gives nothing for a missing line, a line that isn't an object, an absent field, a value that
// isn't a string and an empty string alike, so callers can simply try the next candidate. A part
// number stored as a JSON number counts as absent.
std::optional<std::string> textAt(const std::optional<base::Json>& line, const char* name) {
  if (!line || !line->is_object()) return std::nullopt;
  const auto it = line->find(name);
  if (it == line->end() || !it->is_string()) return std::nullopt;
  std::string text = it->get<std::string>();
  if (text.empty()) return std::nullopt;
  return text;
}

std::string snapshotLabel(const BomRevisionSnapshot& s) {
  return "Rev " + s.revision + " · " + intl::formatDate("yMMMd", s.snapshotAt);
}

// The pointer leads into the given list and holds only while that list is unchanged, so callers
// copy the snapshot they keep. No id and an unknown id both give null.
const BomRevisionSnapshot* findSnapshot(const std::vector<BomRevisionSnapshot>& list,
                                        std::optional<std::int64_t> id) {
  if (!id) return nullptr;
  for (const auto& s : list)
    if (s.id == *id) return &s;
  return nullptr;
}

// Once loaded, live_ is true exactly when later_ is empty; code that changes one has to change the
// other in the same setState. The chosen sides are copies, not pointers into snapshots_.
class BomRevisionDiffState : public State<BomRevisionDiffScreen> {
 public:
  void initState() override {
    // The services are taken once, before _load uses them, so a test override has to be in place
    // before the screen is created.
    services_ = BomScreenServices::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "BOM revision diff",
                                  .leading = baltruneAppBarLeading(context)}),
        .body = body(context),
    });
  }

 private:
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Loading hides an earlier error, and an error hides the lists, so the code below runs only
    // after a successful load.
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("bom-diff-loading")}));
    if (error_) return Center(Text(*error_, {.key = ValueKey("bom-diff-error"), .textAlign = TextAlign::center}));
    std::vector<Widget> items;
    items.push_back(Text(snapshots_.empty()
                             ? "No frozen revisions yet. Use Bump revision on the BOM first."
                             : "Compare a frozen revision to live (or another snapshot).",
                         {.key = ValueKey("bom-diff-intro"), .style = theme.bodyMedium()}));
    if (!snapshots_.empty()) {
      std::vector<DropdownMenuItem<std::int64_t>> from, to;
      // Only the "To" side offers the live BOM; the "From" side is always a frozen revision.
      to.push_back({kLive, Text("Live BOM")});
      for (const auto& s : snapshots_) {
        from.push_back({s.id, Text(snapshotLabel(s))});
        to.push_back({s.id, Text(snapshotLabel(s))});
      }
      std::optional<std::int64_t> fromValue;
      if (earlier_) fromValue = earlier_->id;
      items.push_back(DropdownButton<std::int64_t>({
          .key = ValueKey("bom-diff-from"),
          .value = fromValue,
          .items = std::move(from),
          .onChanged =
              [this](std::optional<std::int64_t> id) {
                // An id that isn't in snapshots_ is ignored and keeps both the selection and the
                // result.
                if (const auto* s = findSnapshot(snapshots_, id)) {
                  setState([&] { earlier_ = *s; });
                  _recompute();
                }
              },
          .decoration = InputDecoration{.labelText = "From revision"},
          .isExpanded = true,
      }));
      items.push_back(DropdownButton<std::int64_t>({
          .key = ValueKey("bom-diff-to"),
          .value = live_ || !later_ ? kLive : later_->id,
          .items = std::move(to),
          .onChanged =
              [this](std::optional<std::int64_t> id) {
                if (!id) return;
                if (*id == kLive) {
                  // Both fields change together, so no build sees the live choice next to an old
                  // snapshot.
                  setState([&] {
                    live_ = true;
                    later_.reset();
                  });
                } else if (const auto* s = findSnapshot(snapshots_, id)) {
                  setState([&] {
                    live_ = false;
                    later_ = *s;
                  });
                } else {
                  return;
                }
                _recompute();
              },
          .decoration = InputDecoration{.labelText = "To"},
          .isExpanded = true,
      }));
    }
    // These pointers lead into result_, which stays as it is while the widgets are built.
    // Unchanged entries are left out of the count too: five entries with three unchanged give "2
    // change(s)".
    std::vector<const BomLineDiff*> changed;
    for (const auto& d : result_)
      if (d.kind != BomLineDiffKind::unchanged) changed.push_back(&d);
    items.push_back(Text(std::to_string(changed.size()) + " change(s)",
                         {.key = ValueKey("bom-diff-count"), .style = theme.titleSmall()}));
    if (changed.empty()) {
      items.push_back(Padding(
          {.padding = EdgeInsets::all(24),
           .child = Center(Text(earlier_ ? "No component differences." : "Nothing to compare yet.",
                                {.key = ValueKey("bom-diff-none"),
                                 .style = theme.bodyMedium().merge({.color = theme.secondaryText()})}))}));
    } else {
      for (std::size_t i = 0; i < changed.size(); ++i) {
        // A divider goes before each row but the first, so three rows get two dividers.
        if (i > 0) items.push_back(Divider());
        const BomLineDiff& d = *changed[i];
        const Color color = bomDiffKindColor(d.kind);
        items.push_back(ListTile({
            .key = ValueKey("bom-diff-row-" + d.key),
            .leading = Container({.decoration = BoxDecoration{.color = color, .shape = BoxShape::circle},
                                  .width = 12,
                                  .height = 12}),
            .title = Text(bomDiffRowTitle(d)),
            .subtitle = Text(bomDiffRowSubtitle(d), {.style = theme.bodySmall().merge({.color = color})}),
            .dense = true,
        }));
      }
    }
    // The button is pressed after this method has returned, so the closure keeps the context by
    // address and the BOM id by value.
    BuildContext* ctx = &context;
    const std::int64_t bomId = widget().bomId;
    items.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 0),
                             .child = OutlinedButton({.key = ValueKey("bom-diff-designer"),
                                                      .onPressed =
                                                          [ctx, bomId] {
                                                            (void)Router::of(*ctx).push(
                                                                "/boms/" + std::to_string(bomId));
                                                          },
                                                      .child = Text("Open BOM designer")})}));
    return ListView({.key = ValueKey("bom-diff-list"),
                     .padding = EdgeInsets::all(16),
                     .children = std::move(items)});
  }

  // Members other than loading_ and error_ are written only after the reads and the diff have
  // succeeded. A failure anywhere in between ends the loading state and shows its text.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    try {
      const std::int64_t bomId = widget().bomId;
      auto snapshots = co_await services_.listSnapshots(bomId);
      std::optional<BomRevisionSnapshot> earlier;
      // A missing or unknown "from" id falls back to the first snapshot listed; a missing or
      // unknown "to" id falls back to the live BOM. With no snapshots at all, the live lines are
      // compared with an empty list.
      if (const auto* s = findSnapshot(snapshots, widget().fromSnapshotId)) earlier = *s;
      else if (!snapshots.empty()) earlier = snapshots.front();
      std::optional<BomRevisionSnapshot> later;
      if (const auto* s = findSnapshot(snapshots, widget().toSnapshotId)) later = *s;
      std::vector<base::Json> laterLines;
      if (later) {
        laterLines = later->linesJson;
      } else {
        // The live lines are read only when no later snapshot was found, and are turned into the
        // JSON form that snapshots store, so the diff gets two lists of the same kind.
        laterLines = BomRevisionService::liveLinesToJson(co_await services_.getLinesForBom(bomId));
      }
      auto result = BomRevisionService::diffLines(
          earlier ? earlier->linesJson : std::vector<base::Json>{}, laterLines);
      setState([&] {
        snapshots_ = std::move(snapshots);
        earlier_ = std::move(earlier);
        later_ = std::move(later);
        // Reads the member, so it has to come after the assignment to later_.
        live_ = !later_;
        result_ = std::move(result);
        loading_ = false;
      });
    } catch (...) {
      const std::string text = failureText(std::current_exception());
      setState([&] {
        loading_ = false;
        error_ = text;
      });
    }
  }

  // A failed read of the live lines keeps the previous result.
  Task<> _recompute() {
    // Numbers this run so that a slow read can't overwrite a newer choice. If run 1 waits for live
    // lines and the user then picks a snapshot, run 2 finishes first; when run 1 resumes, 1
    // differs from 2 and its lines are dropped.
    const int run = ++recomputeRun_;
    // Copied before the wait below, during which the user may choose another earlier snapshot.
    const std::vector<base::Json> before = earlier_ ? earlier_->linesJson : std::vector<base::Json>{};
    std::vector<base::Json> after;
    if (live_ || !later_) {
      try {
        after = BomRevisionService::liveLinesToJson(co_await services_.getLinesForBom(widget().bomId));
      } catch (...) {
        co_return;
      }
    } else {
      // A snapshot carries its own lines, so this branch needs no read and finishes without
      // waiting.
      after = later_->linesJson;
    }
    if (run != recomputeRun_) co_return;
    auto result = BomRevisionService::diffLines(before, after);
    setState([&] { result_ = std::move(result); });
  }

  BomScreenServices services_;
  std::vector<BomRevisionSnapshot> snapshots_;
  std::optional<BomRevisionSnapshot> earlier_;
  std::optional<BomRevisionSnapshot> later_;
  bool live_ = true;
  std::vector<BomLineDiff> result_;
  // Starts true, so a build before the first read has finished shows the progress indicator, not
  // an empty comparison.
  bool loading_ = true;
  // Set only by a failed _load; a failed recompute leaves it empty.
  std::optional<std::string> error_;
  int recomputeRun_ = 0;
};

}  // namespace

// A part number on either side wins over a description: if only the earlier line has the number
// "HP-1" and the later one has a description, the title is "HP-1".
std::string bomDiffRowTitle(const BomLineDiff& diff) {
  for (const auto* field : {"part_number", "description"}) {
    if (auto t = textAt(diff.after, field)) return *t;
    if (auto t = textAt(diff.before, field)) return *t;
  }
  return diff.key;
}

std::string bomDiffRowSubtitle(const BomLineDiff& diff) {
  std::string label;
  switch (diff.kind) {
    case BomLineDiffKind::added: label = "Added"; break;
    case BomLineDiffKind::removed: label = "Removed"; break;
    case BomLineDiffKind::changed: label = "Changed"; break;
    case BomLineDiffKind::unchanged: label = "Unchanged"; break;
  }
  // An empty detail is treated like none, so the label doesn't end in a bare separator.
  if (diff.detail && !diff.detail->empty()) label += " · " + *diff.detail;
  return label;
}

Color bomDiffKindColor(BomLineDiffKind kind) {
  switch (kind) {
    case BomLineDiffKind::added: return Colors::green;
    case BomLineDiffKind::removed: return Colors::red;
    case BomLineDiffKind::changed: return Colors::orange;
    // Leaves the switch for the grey below, which also covers a value outside the enumerators.
    case BomLineDiffKind::unchanged: break;
  }
  return Colors::grey;
}

std::shared_ptr<StateBase> BomRevisionDiffScreen::createState() const {
  return std::make_shared<BomRevisionDiffState>();
}

}  // namespace app
