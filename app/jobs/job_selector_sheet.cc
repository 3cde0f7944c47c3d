/*
 * Shows a bottom sheet that loads the local jobs once, sorts them and filters them in memory as
 * the search text changes. The loaded rows stay in one list, and a second list, derived from it
 * and the query, is what the sheet draws. Loading, filtering and drawing meet in setState, so the
 * visible list and its row count change together. A tapped row is handed to Navigator::pop and
 * becomes the result of the future that show returns, while the sheet's other exits give no row.
 */
#include "app/jobs/job_selector_sheet.h"

#include <algorithm>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/utils/local_datetime.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

// The stored number as a moment: milliseconds and microseconds rows compare alike.
std::int64_t momentUs(std::int64_t stored) {
  // A row taken for milliseconds, say 1767225600000, becomes 1767225600000000; any other value is
  // used as it is.
  return isLikelyMillisecondsEpoch(stored) ? stored * 1000 : stored;
}

// The fields are joined into one line, so a query can run across a border: "filters acme" finds a
// title ending in "filters" whose client is Acme. The order of the fields decides which such pairs
// can match.
std::string searchLine(const GetJobsRow& row) {
  return row.title() + " " + row.displayName().value_or("") + " " + row.status() + " " +
         row.jobId().value_or("");
}

class JobSelectorSheetState : public State<JobSelectorSheet> {
 public:
  void initState() override {
    // The filter runs inside setState, so the rebuild that follows already sees the new list.
    search_->addListener([this] { setState([&] { _filter(); }); });
    // Not awaited, as initState cannot wait; the spinner stands in until the rows arrive.
    _load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = Theme::of(context);
    const Color secondary = theme.colorScheme.onSurface.withOpacity(0.6);

    Widget header = Row({.children = {
                             Expanded({.child = Text("Select job",
                                                     {.style = theme.textTheme.titleLarge})}),
                             IconButton({.key = ValueKey("job-picker-close"),
                                         .onPressed = [this] { Navigator::pop(this->context()); },
                                         .tooltip = "Close",
                                         .child = Icon(Icons::close)}),
                         }});
    Widget field = TextField({.key = ValueKey("job-picker-search"),
                              .controller = search_,
                              .decoration = {.hintText = "Search title, client, status…",
                                             .prefixIcon = Icon(Icons::search)},
                              .autofocus = true});

    Widget body;
    // Checked before the empty case: shown_ is also empty while loading, and the other order would
    // claim there are no jobs before the database has answered.
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else if (shown_.empty()) {
      body = Center(Text("No jobs found.", {.key = ValueKey("job-picker-empty")}));
    } else {
      // The count is taken at build time while rows are fetched by index later, so shown_ may only
      // change within setState, which brings a new count along.
      body = ListViewBuilder({
          .key = ValueKey("job-picker-list"),
          .itemCount = static_cast<int>(shown_.size()),
          .itemBuilder = [this](BuildContext& c, int i) { return _row(c, i); },
          .separatorBuilder = [](BuildContext&, int) { return Divider({.height = 1}); },
          .itemExtent = 64,
      });
    }

    return Container({
        .padding = EdgeInsets::fromLTRB(16, 8, 16, 16),
        .decoration = BoxDecoration{.color = theme.colorScheme.surface,
                                    .borderRadius = BorderRadius{.topLeft = 20, .topRight = 20}},
        .child = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .spacing = 8,
            .children = {_dragArea(Column(
                             {.crossAxisAlignment = CrossAxisAlignment::stretch,
                              .spacing = 8,
                              .children = {Center(Container({.key = ValueKey("job-picker-handle"),
                                                             .decoration = BoxDecoration{
                                                                 .color = secondary.withOpacity(0.4),
                                                                 .borderRadius =
                                                                     BorderRadius::circular(2)},
                                                             .width = 40,
                                                             .height = 4})),
                                           header}})),
                         field, Expanded({.child = body})},
        }),
    });
  }

 private:
  Task<> _load() {
    // Rows are collected in a local and reach all_ only after loading and sorting have both
    // succeeded.
    std::vector<GetJobsRow> rows;
    bool loaded = false;
    try {
      co_await SQLiteManager::instance().initialize();
      rows = co_await SQLiteManager::instance().getJobs("");
      // Sorted once here. The filter keeps the order of its input, so a search never has to sort
      // again.
      sortJobsForPicker(rows);
      loaded = true;
    } catch (const std::exception&) {
      // The picker then offers nothing to choose; the user can only close it.
    }
    // The sheet may have been closed during the awaits, and setState must not run on a state that
    // has left the tree.
    if (!mounted()) co_return;
    setState([&] {
      // Cleared after a failure as well, so the sheet ends on "No jobs found." instead of spinning
      // forever.
      loading_ = false;
      if (loaded) all_ = std::move(rows);
      // Uses the current search text, so anything typed while the rows were loading takes effect
      // at once.
      _filter();
    });
  }

  // Pulling the handle and title down far enough closes the sheet without a result.
  Widget _dragArea(Widget child) {
    // Adds up the vertical movement of one drag. Moving back up subtracts: 100 down and 30 up
    // leaves 70, which is not enough to close. Only the handle and the title row are wrapped, so
    // the list below keeps its own scrolling.
    return GestureDetector({.key = ValueKey("job-picker-drag"),
                            .onPanStart = [this](DragStartDetails) { dragged_ = 0; },
                            .onPanUpdate = [this](DragUpdateDetails d) { dragged_ += d.delta.dy; },
                            .onPanEnd =
                                [this](DragEndDetails) {
                                  // Decided on release, not during the drag, and strictly: a total
                                  // of exactly 80 leaves the sheet open.
                                  if (dragged_ > kDismissDrag) Navigator::pop(context());
                                  dragged_ = 0;
                                },
                            .child = std::move(child)});
  }

  // Rebuilds shown_ from the full list each time, so deleting characters brings rows back. Callers
  // wrap it in setState.
  void _filter() { shown_ = filterJobsForPicker(all_, search_->text()); }

  Widget _row(BuildContext& context, int index) {
    const auto& theme = Theme::of(context);
    // A reference for drawing only. The onTap lambda below captures the row by value, so a tap
    // returns the job that was drawn even if shown_ has been replaced since.
    const GetJobsRow& row = shown_[index];
    // "Client" is used only when the row carries no display name at all.
    const std::string line = row.displayName().value_or("Client") + " · " + row.status() + " · " +
                             jobPickerDateText(row.scheduledDate());
    return ListTile({
        .key = ValueKey("job-picker-row-" + std::to_string(index)),
        .leading = Icon(Icons::work),
        .title = Text(row.title(), {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
        .subtitle = Text(line, {.style = TextStyle{.color = theme.colorScheme.onSurface.withOpacity(
                                                       0.6)},
                                .maxLines = 1,
                                .overflow = TextOverflow::ellipsis}),
        .trailing = Icon(Icons::chevron_right),
        .onTap = [this, row] { Navigator::pop(this->context(), row); },
    });
  }

  std::shared_ptr<TextEditingController> search_ = TextEditingController::create();
  // all_ holds every loaded job in picker order; shown_ is the part that matches the search and
  // the only list that is drawn.
  std::vector<GetJobsRow> all_, shown_;
  bool loading_ = true;
  double dragged_ = 0;
  static constexpr double kDismissDrag = 80;
};

}  // namespace

std::shared_ptr<StateBase> JobSelectorSheet::createState() const {
  return std::make_shared<JobSelectorSheetState>();
}

base::Future<std::optional<GetJobsRow>> JobSelectorSheet::show(BuildContext& context) {
  // The future completes with the row given to Navigator::pop, or with no value when pop was
  // called without one.
  return showModalBottomSheet<GetJobsRow>(
      context, {.builder = [](BuildContext&) { return make<JobSelectorSheet>(); },
                .isScrollControlled = true,
                .heightFactor = 0.85,
                .backgroundColor = Colors::transparent});
}

void sortJobsForPicker(std::vector<GetJobsRow>& rows) {
  // A stable sort, so jobs at the same moment keep the order the query returned them in.
  std::stable_sort(rows.begin(), rows.end(), [](const GetJobsRow& a, const GetJobsRow& b) {
    // Comparing the raw numbers would sink millisecond rows to the bottom, as they are a
    // thousandth of the same moment in microseconds. The strict comparison is required: with >=,
    // equal rows would break the ordering rule of the sort.
    return momentUs(a.scheduledDate()) > momentUs(b.scheduledDate());
  });
}

std::vector<GetJobsRow> filterJobsForPicker(const std::vector<GetJobsRow>& all,
                                            const std::string& query) {
  // Both sides are lowered with the same function. "  PEND  " becomes "pend", which is found
  // inside "pending".
  const std::string q = toLowerText(trimmedText(query));
  if (q.empty()) return all;
  std::vector<GetJobsRow> out;
  for (const auto& row : all)
    if (toLowerText(searchLine(row)).find(q) != std::string::npos) out.push_back(row);
  return out;
}

std::string jobPickerDateText(std::int64_t scheduled) {
  if (scheduled < 1) return "No date";
  const base::DateTime when = dateTimeFromSqliteEpoch(scheduled);
  // The two parts are formatted apart and joined by a plain blank. The time may itself hold a
  // special space: "9:30" and "AM" are parted by U+202F, so compare against this function's
  // result, not a typed text.
  return intl::formatDate("MMMd", when) + " " + intl::formatDate("jm", when);
}

}  // namespace app
