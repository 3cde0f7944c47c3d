/*
 * Draws one job's material lines as a card and removes lines from it. Each load takes a number,
 * sends and pulls through the store, reads the lines back and puts them in lastLines_ if no newer
 * load has begun. Building shows those lines minus the keys in hiddenKeys_, so a removal can take
 * a row off the screen before the store has answered. A removal that succeeds starts a new load;
 * one that fails gives the row back.
 */
#include "app/widgets/job_materials_list.h"

#include <exception>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/services/materials/job_materials_service.h"
#include "app/utils/money.h"
#include "app/utils/real_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// Looked up again on each call, so an override has to be in place before the card is shown, as its
// first load starts at once.
JobMaterialsService& store() {
  auto* overridden = JobMaterialsListServices::overrides().materials;
  return overridden ? *overridden : JobMaterialsService::instance();
}

// Amounts are in US dollars whatever the language; only the labels around them are translated.
std::string currency(Money amount) {
  return intl::formatCurrency(amount.toString(), "USD");
}

// Rounded to the cent on its own, so the total adds what each row shows.
Money lineAmount(const JobMaterialLine& line) {
  // Four rows of 1.1 at 0.12 come to 0.132 each and show 0.13, so the total is 0.52; rounding only
  // their sum of 0.528 would give 0.53.
  return (Money::fromDouble(line.quantity) * Money::fromDouble(line.priceAtTime)).roundedTo(2);
}

// Names a line in hiddenKeys_ and in the widget keys of its row and remove button. A line with a
// blank job part id goes by its local row, as "row:7"; the prefix keeps that apart from a job part
// id "7".
std::string hideKey(const JobMaterialLine& line) {
  const std::string id = trimmedText(line.jobPartId);
  if (!id.empty()) return id;
  return "row:" + (line.localRowId ? std::to_string(*line.localRowId) : std::string());
}

class JobMaterialsListWidget : public StatefulWidget {
 public:
  // The base is initialised before the member, so p.key is read before p is moved from.
  explicit JobMaterialsListWidget(JobMaterialsListProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  JobMaterialsListProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class JobMaterialsListView : public State<JobMaterialsListWidget> {
 public:
  void initState() override {
    attachHandle();
    startLoad();
  }

  // The handle is dealt with first because the return for an unchanged job would skip it. A new
  // job drops the old lines and hidden keys, so nothing of the previous job shows while the new
  // one loads.
  void didUpdateWidget(const JobMaterialsListWidget& old) override {
    if (old.props.handle != props().handle) {
      if (old.props.handle) old.props.handle->detach(this);
      attachHandle();
    }
    if (old.props.jobId == props().jobId) return;
    lastLines_.reset();
    hiddenKeys_.clear();
    startLoad();
  }

  // The host shares the handle and may keep it longer than the card. Detaching with this leaves
  // alone a handle that another card has since taken.
  void dispose() override {
    if (props().handle) props().handle->detach(this);
  }

  // Lines already shown stay up while the new load runs.
  void refresh() {
    setState([] {});
    startLoad();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& l10n = AppLocalizations::of(context);
    // Hidden lines are dropped before anything is counted, so the title, the rows and the total
    // agree while a removal is under way.
    std::vector<JobMaterialLine> visible;
    for (const auto& line : lastLines_.value_or(std::vector<JobMaterialLine>{}))
      if (!hiddenKeys_.count(hideKey(line))) visible.push_back(line);

    std::vector<Widget> header = {
        Icon(Icons::inventory_2, {.size = 22, .color = theme.primary()}),
        SizedBox({.width = 8}),
        Text(visible.empty() ? l10n.materials()
                             : l10n.materials() + " (" + std::to_string(visible.size()) + ")",
             {.key = ValueKey("job-materials-title"), .style = theme.titleMedium()}),
    };
    // Only a job with no finished load gets the spinner; a reload works behind the lines on
    // screen.
    if (loading_ && !lastLines_) {
      header.push_back(SizedBox({.width = 10}));
      header.push_back(
          SizedBox({.width = 16,
                    .height = 16,
                    .child = CircularProgressIndicator(
                        {.key = ValueKey("job-materials-loading"), .strokeWidth = 2})}));
    }
    std::vector<Widget> children = {Row({.children = std::move(header)}), SizedBox({.height = 8})};

    if (visible.empty()) {
      children.push_back(Text(l10n.noMaterialsAddedYet(), {.style = theme.bodyMedium().merge(
                                                               {.color = theme.secondaryText()})}));
    } else {
      Money total;
      for (const auto& line : visible) {
        const Money amount = lineAmount(line);
        total += amount;
        children.push_back(row(theme, l10n, line, amount));
      }
      children.push_back(SizedBox({.height = 8}));
      children.push_back(
          Align({.alignment = Alignments::centerRight,
                 .child = Text(l10n.materialsTotal() + currency(total),
                               {.key = ValueKey("job-materials-total"),
                                .style = theme.bodyLarge().merge({.fontWeight = 700})})}));
    }
    return Card(
        {.child = Padding({.padding = EdgeInsets::all(16),
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .children = std::move(children)})})});
  }

 private:
  const JobMaterialsListProps& props() const { return widget().props; }

  // If load 1 for one job is still waiting when a change of job starts load 2, load 1 finds load_
  // at 2 and its lines are dropped.
  void startLoad() {
    ++load_;
    loading_ = true;
    (void)runLoad(load_);
  }

  void attachHandle() {
    if (!props().handle) return;
    // A strong pointer here would let the host's handle keep the view alive. The mounted check
    // covers a view that still exists but has left the tree.
    std::weak_ptr<JobMaterialsListView> weak = selfAs<JobMaterialsListView>();
    props().handle->attach(this, [weak] {
      if (auto self = weak.lock(); self && self->mounted()) self->refresh();
    });
  }

  Widget row(const WexloomTheme& theme, const AppLocalizations& l10n, const JobMaterialLine& line,
             Money amount) {
    const std::string number = trimmedText(line.partNumber);
    std::string title;
    if (line.description)
      title = *line.description;
    else if (line.partNumber)
      title = *line.partNumber;
    else
      title = l10n.part();
    std::vector<std::string> parts;
    // A number that is blank or equal to the description is left out; otherwise 2 at 12.50 reads
    // "PN-a · 2.0 × $12.50".
    if (!number.empty() && line.partNumber != line.description) parts.push_back(number);
    parts.push_back(realToText(line.quantity) + " × " +
                    currency(Money::fromDouble(line.priceAtTime)));
    const std::string key = hideKey(line);

    std::vector<Widget> cells = {
        Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                   .mainAxisSize = MainAxisSize::min,
                                   .children =
                                       {
                                           Text(title, {.style = theme.bodyLarge()}),
                                           Text(joinNonEmpty(parts, " · "),
                                                {.style = theme.bodySmall().merge(
                                                     {.color = theme.secondaryText()})}),
                                       }})}),
        SizedBox({.width = 8}),
        Text(currency(amount), {.style = theme.bodyLarge().merge({.fontWeight = 700})}),
    };
    if (!props().readOnly) {
      // The line is captured by value, as the reference points into a list that ends with the
      // build, long before a press.
      cells.push_back(IconButton({.key = ValueKey("job-material-remove-" + key),
                                  .onPressed = [this, line] { (void)remove(line); },
                                  .tooltip = l10n.remove(),
                                  .child = Icon(Icons::delete_outline, {.size = 20})}));
    }
    return Padding({.key = ValueKey("job-material-" + key),
                    .padding = EdgeInsets::symmetric(0, 4),
                    .child = Row({.children = std::move(cells)})});
  }

  Task<> runLoad(int load) {
    // Stays unset when the load throws, which tells a failure from a job that has no lines.
    std::optional<std::vector<JobMaterialLine>> lines;
    try {
      // The parameter hides the member function of the same name, hence this->.
      lines = co_await this->load();
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobMaterialsList.load: ") + e.what());
    }
    // Only the newest load is shown; a failed one leaves the lines on screen.
    if (load != load_) co_return;
    setState([&] {
      loading_ = false;
      if (lines) lastLines_ = std::move(lines);
    });
  }

  base::Future<std::vector<JobMaterialLine>> load() {
    const std::string jobId = props().jobId;
    if (jobId.empty()) return base::Future<std::vector<JobMaterialLine>>::ready({});
    return loadJob(jobId);
  }

  // Static and given its own copy of the id, so the waits below rely on nothing in the card.
  static base::Future<std::vector<JobMaterialLine>> loadJob(std::string jobId) {
    auto& materials = store();
    try {
      co_await materials.pushToSupabaseIfPossible(jobId);
    } catch (const std::exception& e) {
      // The lines stay unsent; the next load or sync pass sends them.
      base::debugConsole(std::string("JobMaterialsList.push: ") + e.what());
    }
    // Unlike a failed push, an exception from the pull or the read leaves this function and ends
    // up in runLoad.
    co_await materials.hydrateMaterialsFromCloud(jobId);
    co_return co_await materials.getMaterialsForJob(jobId);
  }

  // Takes the line by value because the copy must last across the wait. The row is hidden before
  // the store is asked.
  Task<> remove(JobMaterialLine line) {
    const std::string key = hideKey(line);
    setState([&] { hiddenKeys_.insert(key); });
    bool removed = true;
    try {
      co_await store().removeMaterial(line.jobPartId, line.localRowId);
    } catch (const std::exception&) {
      removed = false;
    }
    // The key stays hidden after a success, since lastLines_ still holds the line until the reload
    // lands.
    if (removed) {
      refresh();
      co_return;
    }
    // lastLines_ was never changed, so dropping the key brings the row back without a load.
    setState([&] { hiddenKeys_.erase(key); });
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(AppLocalizations::of(context()).couldNotRemoveMaterial())})));
  }

  int load_ = 0;
  bool loading_ = false;
  // Unset means no load of this job has succeeded yet; an empty list means one did and found
  // nothing.
  std::optional<std::vector<JobMaterialLine>> lastLines_;
  std::set<std::string> hiddenKeys_;
};

// Defined down here because make_shared needs the complete view class.
std::shared_ptr<StateBase> JobMaterialsListWidget::createState() const {
  return std::make_shared<JobMaterialsListView>();
}

}  // namespace

JobMaterialsListServices& JobMaterialsListServices::overrides() {
  static JobMaterialsListServices services;
  return services;
}

Widget JobMaterialsList(JobMaterialsListProps p) {
  return std::make_shared<const JobMaterialsListWidget>(std::move(p));
}

}  // namespace app
