/*
 * Shows estimates as a scrolled list of cards and reads them again whenever they may have changed.
 * The state copies its services once when it starts, loads rows through them into rows_, and
 * builds cards from those rows as they come into view. Each way to another screen is a task that
 * pushes the screen, waits for it to close and then reloads; the finance notice and
 * pull-to-refresh use the same reload. Loads are numbered so that a slow older answer cannot
 * replace a newer one. Cards are cached by estimate id, so a reload replaces just those that would
 * look different.
 */
#include "app/estimates/estimate_list_widget.h"

#include <exception>
#include <unordered_map>
#include <utility>

#include "app/clients/client_selector_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/services/documents/document_navigation.h"
#include "app/services/estimates/estimate_service.h"
#include "app/services/identity/app_area.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "app/services/plan/plan_document_send_service.h"
#include "app/utils/failure_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/document_editor.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kRequestQuoteIcon{0xf1b6};
// Passed to the list as a fixed item extent, so whatever is added to a card still has to fit in
// this height.
constexpr double kRowExtent = 80;

// Returns a reference to the one process-wide slot, so that setForTesting() writes what current()
// reads. An empty slot means the app's own services.
std::optional<EstimateListServices>& overridden() {
  static std::optional<EstimateListServices> services;
  return services;
}

// What one card shows; a card is rebuilt only when this changes.
struct RowTexts {
  std::string title;
  std::string subtitle;
  std::string amount;
  // Part of the comparison because it decides whether the card has a menu: after a role change the
  // texts are equal but the card must still be rebuilt.
  bool edit = false;
  bool operator==(const RowTexts&) const = default;
};

// A missing number gives an empty title and a missing amount counts as 0; 1234.5 becomes
// "$1,234.50". The result depends on now as well as on the row, so a card can change without new
// data once its validity day is over.
RowTexts rowTexts(const EstimatesRow& estimate, base::DateTime now, bool edit) {
  return {.title = estimate.getField<std::string>("estimate_number").value_or(""),
          .subtitle = estimateListSubtitle(estimate, now),
          .amount = intl::formatCurrency(estimate.getField<double>("amount").value_or(0), "USD"),
          .edit = edit};
}

class EstimateListState : public State<EstimateListWidget> {
 public:
  // The services come first because _reload() reads through them. The listener is added before the
  // first read, so a notice that arrives while that read is pending starts a newer load.
  void initState() override {
    services_ = EstimateListServices::current();
    financeListener_ = FinanceRefreshBus::instance().addListener([this] { _onFinanceChanged(); });
    _reload();
  }
  // The listener captures this, so it must be removed before the state goes away. Loads still
  // pending are not cancelled; they find mounted() false and stop.
  void dispose() override {
    FinanceRefreshBus::instance().removeListener(financeListener_);
    State::dispose();
  }
  // The client id alone decides which rows are read. A changed client name affects just the title,
  // which build() makes anew.
  void didUpdateWidget(const EstimateListWidget& old) override {
    if (old.clientId != widget().clientId) _reload();
  }

  Widget build(BuildContext& context) override {
    const bool edit = services_.canEdit();
    std::vector<Widget> actions;
    if (edit) {
      actions.push_back(PopupMenuButton({
          .key = ValueKey("estimates-new"),
          .itemBuilder =
              [](BuildContext&) {
                return std::vector<PopupMenuItem>{{"single", Text("New estimate")},
                                                  {"tiered", Text("Good / Better / Best")}};
              },
          .onSelected =
              [this](const std::string& value) {
                if (value == "tiered")
                  _openTiered();
                else
                  _openCreate();
              },
          .tooltip = "New estimate",
          .icon = Icon(Icons::add),
      }));
    }
    // _reload() catches a failed read itself, so the future handed to the refresh indicator
    // completes normally in that case too.
    return Scaffold({.appBar = BaltruneAppBar({.title = title(), .actions = std::move(actions)}),
                     .body = RefreshIndicator({.key = ValueKey("estimates-refresh"),
                                               .onRefresh = [this] { return _reload().future(); },
                                               .child = body(context, edit)})});
  }

 private:
  // A name wins even without an id: "Lee Farms" gives "Estimates — Lee Farms" although all
  // estimates are listed. An id alone gives "Estimates", and neither gives "All Estimates".
  std::string title() const {
    const auto& w = widget();
    if (w.clientName) return "Estimates — " + *w.clientName;
    if (!w.clientId) return "All Estimates";
    return "Estimates";
  }

  Widget body(BuildContext& context, bool edit) {
    // loading_ is never set back to true, so the progress circle belongs to the first load; later
    // reloads leave the current list on screen until the answer arrives.
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("estimates-loading")}));
    if (rows_.empty()) {
      const auto& l10n = AppLocalizations::of(context);
      BaltruneEmptyStateProps empty{.key = ValueKey("estimates-empty"),
                                    .icon = kRequestQuoteIcon,
                                    .title = l10n.noEstimatesYet()};
      if (edit) {
        empty.actionLabel = l10n.createEstimate();
        empty.onAction = [this] { _openCreate(); };
      }
      // Inside a scrolled list so that pull-to-refresh works on it too.
      return ListView({.key = ValueKey("estimates-list"),
                       .children = {SizedBox({.height = MediaQuery::sizeOf(context).height * 0.55,
                                              .child = BaltruneEmptyState(std::move(empty))})}});
    }
    const bool dark = WexloomTheme::of(context).brightness() == Brightness::dark;
    // Cached cards hold text styles taken from the theme they were built with, and RowTexts does
    // not cover those. A switch between light and dark therefore drops all of them.
    if (dark != cacheDark_) {
      cards_.clear();
      cacheDark_ = dark;
    }
    // One clock reading serves all rows of this build, since card() may run later, when a row
    // scrolls into view.
    now_ = base::DateTime::now();
    return ListViewBuilder({.key = ValueKey("estimates-list"),
                            .padding = EdgeInsets::all(16),
                            .itemCount = static_cast<int>(rows_.size()),
                            .itemBuilder = [this](BuildContext& c, int i) { return card(c, i); },
                            .separatorBuilder =
                                [](BuildContext&, int) { return SizedBox({.height = 8}); },
                            .itemExtent = kRowExtent});
  }

  // Rows are built only when in view; an estimate whose shown texts did not change keeps its
  // widget, so a reload leaves its card alone.
  Widget card(BuildContext& context, int index) {
    const EstimatesRow& estimate = rows_[static_cast<std::size_t>(index)];
    const std::int64_t id = estimate.getField<std::int64_t>("id").value_or(0);
    RowTexts texts = rowTexts(estimate, now_, services_.canEdit());
    auto cached = cards_.find(id);
    // Hands back the same widget object, not an equal new one; the widget tests compare the
    // addresses.
    if (cached != cards_.end() && cached->second.texts == texts) return cached->second.widget;

    const auto& theme = WexloomTheme::of(context);
    TextStyle amountStyle = theme.bodyMedium();
    amountStyle.fontWeight = 700;
    // The menu and the tap below capture the id rather than the row or its index, because a cached
    // card outlives rows_, which each successful load replaces.
    Widget menu = PopupMenuButton({
        .key = ValueKey("estimate-menu-" + std::to_string(id)),
        .itemBuilder =
            [](BuildContext&) {
              return std::vector<PopupMenuItem>{{"duplicate", Text("Duplicate as draft")}};
            },
        .onSelected =
            [this, id](const std::string& value) {
              if (value == "duplicate") _duplicate(id);
            },
        .icon = Icon(Icons::more_vert),
    });
    std::vector<Widget> trailing{Text(texts.amount, {.style = amountStyle})};
    if (texts.edit) trailing.push_back(std::move(menu));
    Widget widget = Card({
        .key = ValueKey("estimate-row-" + std::to_string(id)),
        .margin = EdgeInsets::all(0),
        .child = ListTile({
            .title = Text(texts.title),
            .subtitle = Text(texts.subtitle,
                             {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
            .trailing = Row({.mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}),
            .onTap = [this, id] { _openDetail(id); },
        }),
    });
    // Stored last because texts is moved from here; the card above still needed it.
    cards_[id] = {std::move(texts), widget};
    return widget;
  }

  // Looks at the client id at every load, so a reload after the widget was updated reads the new
  // client's estimates.
  base::Future<std::vector<EstimatesRow>> _refresh() {
    const auto& w = widget();
    return w.clientId ? services_.clientEstimates(*w.clientId) : services_.allEstimates();
  }

  // Each call takes the next number and shows its answer only if no later call was made. Say load
  // 1 is waiting when a notice starts load 2: loads_ is now 2, so load 1 is dropped whenever it
  // arrives, whether it succeeded or failed.
  Task<> _reload() {
    const int load = ++loads_;
    try {
      auto rows = co_await _refresh();
      // Needed after the wait, since the list may have been closed meanwhile and setState() must
      // not run on a disposed state.
      if (!mounted() || load != loads_) co_return;
      setState([&] {
        rows_ = std::move(rows);
        loading_ = false;
      });
    } catch (...) {
      // A failed read shows the empty state; pull-to-refresh tries again.
      if (!mounted() || load != loads_) co_return;
      // Rows from an earlier successful load are removed as well, so a failure does not leave old
      // figures on screen.
      setState([&] {
        rows_.clear();
        loading_ = false;
      });
    }
  }

  void _onFinanceChanged() {
    if (mounted()) _reload();
  }

  // The result of the detail screen is ignored: the list reads again even if nothing was changed
  // there.
  Task<> _openDetail(std::int64_t id) {
    (void)co_await DocumentNavigation::pushDocument(context(), "/estimate-detail",
                                                    {{"estimateId", id}});
    if (mounted()) _reload();
  }

  Task<> _duplicate(std::int64_t id) {
    // The menu is shown only to writers; this guards a stale menu after a role change.
    if (!services_.canEdit()) co_return;
    // Declared outside the try block because it is used after it. Each failure returns from the
    // handler, so copy holds a value once the code gets past it.
    std::optional<EstimatesRow> copy;
    try {
      copy = co_await services_.duplicate(id);
    } catch (...) {
      // The exception has to be taken inside the handler, where it is still the current one.
      if (mounted()) showEditorSnack(context(), failureText(std::current_exception()));
      co_return;
    }
    // If the list was closed while the copy was being made, the copy remains but no screen is
    // opened for it.
    if (!mounted()) co_return;
    (void)co_await Router::of(context()).push("/estimate-detail",
                                              base::Json{{"estimateId", copy->id()}});
    if (mounted()) _reload();
  }

  Task<> _openCreate() {
    // Stays a JSON null when the list covers all clients; for client 7 it becomes {"clientId": 7}.
    base::Json extra = nullptr;
    if (widget().clientId) extra = base::Json{{"clientId", *widget().clientId}};
    (void)co_await Router::of(context()).push("/create-estimate", std::move(extra));
    if (mounted()) _reload();
  }

  // A tiered estimate is opened only with a client id: the list's own if it has one, otherwise
  // that of a picked client.
  Task<> _openTiered() {
    std::optional<std::int64_t> clientId = widget().clientId;
    if (!clientId) {
      auto picked = co_await services_.pickClient(context());
      // Closing the picker without a choice ends the task quietly. The mounted check matters
      // because context() is used on the next line.
      if (!picked || !mounted()) co_return;
      // Yields nothing for a client that cannot be used yet, such as one without a backend id; the
      // user then sees a message and no editor opens.
      auto client = takePickedClient(context(), picked);
      if (!client) co_return;
      clientId = client->id;
    }
    (void)co_await Router::of(context()).push("/create-tiered-estimate",
                                              base::Json{{"clientId", *clientId}});
    if (mounted()) _reload();
  }

  struct CachedCard {
    RowTexts texts;
    Widget widget;
  };

  // A copy taken in initState(), so a later setForTesting() does not reach a list that is already
  // open.
  EstimateListServices services_;
  base::ChangeNotifier::ListenerId financeListener_ = 0;
  int loads_ = 0;  // only the newest load is shown
  std::vector<EstimatesRow> rows_;
  bool loading_ = true;
  std::unordered_map<std::int64_t, CachedCard> cards_;
  // The starting value needs no care: if the first build is dark, it merely clears an empty cache.
  bool cacheDark_ = false;
  base::DateTime now_ = base::DateTime::now();
};

}  // namespace

// The status does not matter for the ending, so an accepted estimate can read "expired" too. For a
// validity date of 2026-03-03 the limit is 23:59:59 local time: at 23:59:58 the line ends with the
// date, at 00:00:00 on March 4 it ends with " · expired".
std::string estimateListSubtitle(const EstimatesRow& estimate, base::DateTime now) {
  std::string text = estimateStatusLabel(estimate.status());
  const auto validUntil = estimate.validUntil();
  if (!validUntil) return text;
  const base::DateTime day = validUntil->toLocal();
  text += " · Valid " + intl::formatDate("yMMMd", day);
  // Built from the calendar day alone, so a time of day in the stored value has no effect.
  const base::DateTime lastSecond =
      base::DateTime::local(day.year(), day.month(), day.day(), 23, 59, 59);
  if (lastSecond.isBefore(now)) text += " · expired";
  return text;
}

// The lambdas look up each service when they are called, so making this set does not touch any of
// them.
EstimateListServices EstimateListServices::app() {
  EstimateListServices s;
  s.allEstimates = [] { return EstimateService::instance().getAllEstimates(); };
  s.clientEstimates = [](std::int64_t id) {
    return EstimateService::instance().getEstimatesForClient(id);
  };
  s.duplicate = [](std::int64_t id) { return EstimateService::instance().duplicateEstimate(id); };
  s.pickClient = [](BuildContext& c) { return ClientSelectorSheet::show(c); };
  s.canEdit = [] { return RoleAccessService::instance().canEdit(AppArea::financeEstimates); };
  return s;
}

EstimateListServices EstimateListServices::current() {
  return overridden() ? *overridden() : app();
}

// Passing std::nullopt brings back the app's own services for lists opened afterwards.
void EstimateListServices::setForTesting(std::optional<EstimateListServices> services) {
  overridden() = std::move(services);
}

EstimateListWidget::EstimateListWidget(std::optional<std::int64_t> clientId,
                                       std::optional<std::string> clientName, Key key)
    : StatefulWidget(std::move(key)), clientId(clientId), clientName(std::move(clientName)) {}

std::shared_ptr<StateBase> EstimateListWidget::createState() const {
  return std::make_shared<EstimateListState>();
}

}  // namespace app
