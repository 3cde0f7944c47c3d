/*
 * Shows a client's jobs in three tabs, all filtered from a single read of the local jobs. The
 * state reads when it is created and again on each widget update, and keeps the rows until a newer
 * answer replaces them. Each build sorts these rows into the lists with clientJobShownIn and hands
 * taps to the owner's callbacks. The owner also supplies the tab controller, which the tab bar and
 * the lists share, so their order has to agree.
 */
#include "app/client_info/client_page/client_jobs_page.h"

#include <utility>

#include "app/client_info/client_page/client_page_values.h"
#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/framework_errors.h"
#include "engine/core/task.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

const IconData kDirectionsIcon{0xe52e};

// Room under each list's end for the page's floating button.
constexpr double kListBottomRoom = 96;

// Gives the last part of a list's key, for example "client-jobs-scheduled".
const char* tabName(ClientJobTab tab) {
  switch (tab) {
    case ClientJobTab::estimate:
      return "estimate";
    case ClientJobTab::scheduled:
      return "scheduled";
    case ClientJobTab::completed:
      return "completed";
  }
  // Reached only for a value outside the three cases. The switch has no default, so a compiler can
  // warn when a new tab is not handled.
  return "";
}

// "JOB001 Fence: New posts"; a part left empty leaves no stray space.
std::string firstLine(const ClientJobLine& line) {
  // The space depends on text already holding an id: with an empty id and the title "Fence" the
  // line starts "Fence: ", not " Fence: ".
  std::string text = line.jobId;
  if (!line.title.empty()) text += (text.empty() ? "" : " ") + line.title;
  return text + ": " + line.description;
}

// Holds the rows of the last good read. It never opens a job or a map itself, and it does not own
// the tab selection.
class ClientJobsPageState : public State<ClientJobsPage> {
 public:
  void initState() override { _read(); }
  // Runs when the owner rebuilds with a new widget, which the client page does after each of its
  // refreshes. The old widget is not compared, because jobs may have changed under the same client
  // key.
  void didUpdateWidget(const ClientJobsPage&) override { _read(); }

  Widget build(BuildContext& context) override {
    const auto& l10n = AppLocalizations::of(context);
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> lists;
    // The lists follow kClientJobTabs while the labels below are written out by hand. Both have to
    // run estimate, scheduled, completed, since the shared controller matches them by index and is
    // created by the client page with a length of 3.
    for (ClientJobTab tab : kClientJobTabs) lists.push_back(_list(context, tab));
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .children = {TabBar({.key = ValueKey("client-jobs-tabs"),
                              .controller = widget().props.tabs,
                              .tabs = {Tab{.text = l10n.estimate()}, Tab{.text = l10n.scheduled()},
                                       Tab{.text = l10n.completed()}},
                              .labelColor = theme.primaryText()}),
                      Expanded({.child = TabBarView({.controller = widget().props.tabs,
                                                     .children = std::move(lists)})})}});
  }

 private:
  // A read that fails leaves what was shown (the spinner before the first answer).
  Task<> _read() {
    // Owner rebuilds can come faster than the reads finish. If read 2 starts while read 1 is
    // pending, read 1 finds generation_ at 2 and leaves the rows alone.
    const int generation = ++generation_;
    try {
      // readJobs is called without a test, so the owner has to provide it; the client page fills
      // in a default when it has none.
      auto rows = co_await widget().props.readJobs(widget().props.clientKey);
      if (!mounted() || generation != generation_) co_return;
      // The rows are never changed in place: each answer becomes a new constant vector and the
      // pointer is swapped inside setState.
      auto shared = std::make_shared<const std::vector<GetJobRow>>(std::move(rows));
      setState([&] { jobs_ = std::move(shared); });
    } catch (...) {
      reportFrameworkError(std::current_exception());
    }
  }

  // Builds one tab's list. The spinner carries the same key as the list, so the tab can be found
  // by that key in either state.
  Widget _list(BuildContext& context, ClientJobTab tab) {
    const Key key = ValueKey(std::string("client-jobs-") + tabName(tab));
    // A null pointer means no answer yet. An empty vector is an answer, and gives an empty list
    // instead of a spinner.
    if (!jobs_) return Center(CircularProgressIndicator({.key = key}));
    std::vector<Widget> rows;
    for (const GetJobRow& job : *jobs_) {
      // Status and invoiced together decide the tab, and jobs that don't belong are passed over
      // before any spacing is added.
      if (!clientJobShownIn(tab, job.status(), job.invoiced())) continue;
      // Testing rows instead of the loop position keeps gaps strictly between shown jobs: two
      // matches among five jobs give row, gap, row, with nothing before the first.
      if (!rows.empty()) rows.push_back(SizedBox({.height = 10}));
      rows.push_back(_row(context, tab, job));
    }
    return ListView({.key = key,
                     .padding = EdgeInsets::fromLTRB(8, 8, 8, kListBottomRoom),
                     .children = std::move(rows)});
  }

  // Builds one job's card. The text depends on the tab, so clientJobLine is given the tab as well
  // as the job.
  Widget _row(BuildContext& context, ClientJobTab tab, const GetJobRow& job) {
    const auto& l10n = AppLocalizations::of(context);
    const auto& theme = WexloomTheme::of(context);
    const ClientJobLine line = clientJobLine(tab, job, l10n);
    // Each closure keeps its own copy of the job, because a later read can replace jobs_ and the
    // reference would then dangle. A callback the owner left empty makes the tap do nothing.
    auto open = [this, job] {
      if (widget().props.onOpen) widget().props.onOpen(job);
    };
    auto directions = [this, job] {
      if (widget().props.onDirections) widget().props.onDirections(job);
    };
    return Card(
        {.margin = EdgeInsets::all(0),
         .child =
             InkWell({
                 .key = ValueKey("client-job-row"),
                 .onTap = open,
                 .child = Padding({
                     .padding = EdgeInsets::all(10),
                     .child = Row({
                         .spacing = 12,
                         .children =
                             {CircleAvatar({.child = Icon(Icons::person)}),
                              Expanded({.child = Column(
                                            {.crossAxisAlignment = CrossAxisAlignment::start,
                                             .children = {Text(firstLine(line),
                                                               {.style = theme.bodyLarge(),
                                                                .maxLines = 2,
                                                                .overflow =
                                                                    TextOverflow::ellipsis}),
                                                          Row({.children =
                                                                   {
                                                                       IconButton({.key =
                                                                                       ValueKey("cl"
                                                                                                "ie"
                                                                                                "nt"
                                                                                                "-j"
                                                                                                "ob"
                                                                                                "-o"
                                                                                                "pe"
                                                                                                "n"),
                                                                                   .onPressed = open,
                                                                                   .child =
                                                                                       Icon(Icons::
                                                                                                chevron_right)}),
                                                                       IconButton({.key =
                                                                                       ValueKey("cl"
                                                                                                "ie"
                                                                                                "nt"
                                                                                                "-j"
                                                                                                "ob"
                                                                                                "-d"
                                                                                                "ir"
                                                                                                "ec"
                                                                                                "ti"
                                                                                                "on"
                                                                                                "s"),
                                                                                   .onPressed = directions,
                                                                                   .tooltip =
                                                                                       l10n.directions(),
                                                                                   .child = Icon(
                                                                                       kDirectionsIcon)}),
                                                                   }})}})})},
                     }),
                 }),
             })});
  }

  // Null until the first read succeeds; after that it holds the rows of the newest accepted
  // answer, possibly none.
  std::shared_ptr<const std::vector<GetJobRow>> jobs_;
  // Raised at the start of each read, so only the latest one may store its rows.
  int generation_ = 0;
};

}  // namespace

std::shared_ptr<StateBase> ClientJobsPage::createState() const {
  return std::make_shared<ClientJobsPageState>();
}

}  // namespace app
