/*
 * Reads a client's activity one source at a time and shows it in a card that folds. The state
 * starts a load when it is created and again when the client changes, using the widget's reader
 * or, without one, readClientActivity. Until the latest load ends, build shows only a progress
 * bar; then the sorted and capped items replace the old ones. Failures go to the debug log and the
 * card shows what could be read. Folding hides the rows but keeps the items, so it needs no new
 * read.
 */
#include "app/widgets/client_activity_timeline_card.h"

#include <exception>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"
#include "platform/supabase/postgrest.h"

namespace app {

using namespace ui;

// The map is taken by value because this is a coroutine: its own copy lasts across the awaits,
// while a reference to a caller's temporary would not.
base::Future<std::vector<ActivityItem>> readClientActivity(
    std::int64_t clientId, std::map<ActivitySource, std::string> tables) {
  std::vector<ActivityItem> items;
  const auto& context = AuthService::instance().organizationContext();
  if (!context) co_return items;
  // Copied before the first await, so that all the reads use the same organization even if the
  // current one changes meanwhile.
  const std::string organization = context->organizationId;
  for (const auto& read : activitySources()) {
    const auto other = tables.find(read.source);
    const std::string table = other != tables.end() ? other->second : read.table;
    // The try is inside the loop, so a source that fails does not keep the next one from being
    // asked.
    try {
      auto query = SupaLoom::client()->from(table);
      query.select(read.columns)
          .eq("organization_id", organization)
          .eq("client_id", clientId)
          .order(read.orderBy)
          .limit(read.limit);
      // Waiting for each source before asking the next keeps the items in source order, which
      // later settles ties in the sort.
      const base::Json rows = co_await query.list();
      for (const auto& row : rows) items.push_back(activityItemFromRow(read.source, row));
    } catch (...) {
      // A table not there yet, a changed column or no connection: that source adds no more.
      base::debugConsole("Activity: " + table +
                         " not read: " + base::describeError(std::current_exception()));
    }
  }
  co_return items;
}

namespace {

const IconData kTimelineIcon{0xe922};

class ClientActivityTimelineCardState : public State<ClientActivityTimelineCard> {
 public:
  void initState() override { _load(); }

  void didUpdateWidget(const ClientActivityTimelineCard& old) override {
    // Only another client id reloads. A rebuild with a new reader for the same client keeps the
    // items already there.
    if (old.clientId != widget().clientId) _load();
  }

  Widget build(BuildContext& context) override {
    // The bar replaces the whole card, header included, so an earlier client's items and count are
    // not seen during a reload.
    if (loading_)
      return LinearProgressIndicator({.key = ValueKey("activity-loading"), .minHeight = 2});
    const auto& theme = WexloomTheme::of(context);
    const auto& l10n = AppLocalizations::of(context);
    TextStyle secondary = theme.bodySmall();
    secondary.color = theme.secondaryText();

    std::vector<Widget> children{header(theme, l10n, secondary)};
    if (expanded_) {
      const std::string language = l10n.isSpanish() ? "es" : "en";
      for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        // The place in the sorted list names the row's keys, so a key belongs to a position and
        // not to a particular event.
        const std::string place = std::to_string(i);
        const std::string subtitle = activitySubtitle(l10n, item);
        children.push_back(ListTile(
            {.key = ValueKey("activity-item-" + place),
             .leading = Icon(activityIcon(item.kind), {.size = 20, .color = theme.secondaryText()}),
             .title = Text(activityTitle(l10n, item), {.style = theme.bodyMedium()}),
             .subtitle = subtitle.empty() ? Widget()
                                          : Text(subtitle, {.style = secondary,
                                                            .maxLines = 2,
                                                            .overflow = TextOverflow::ellipsis}),
             .trailing = Text(activityTimeText(item.at, language),
                              {.key = ValueKey("activity-item-time-" + place), .style = secondary}),
             .dense = true}));
      }
    }
    return Card(
        {.child = Padding({.padding = EdgeInsets::all(12),
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .children = std::move(children)})})});
  }

 private:
  // The timeline icon, the title and the count line, and the button; a tap anywhere toggles.
  Widget header(const WexloomTheme& theme, const AppLocalizations& l10n,
                const TextStyle& secondary) {
    Widget titles = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                            .mainAxisSize = MainAxisSize::min,
                            .children = {
                                Text(l10n.activity(), {.style = theme.titleMedium()}),
                                Text(activityCountLine(l10n, items_.size()),
                                     {.key = ValueKey("activity-count"), .style = secondary}),
                            }});
    // The button sits inside the InkWell that also toggles and handles its own tap, so one tap
    // toggles once.
    Widget button =
        IconButton({.key = ValueKey("activity-toggle"),
                    .onPressed = [this] { _toggle(); },
                    .child = Icon(expanded_ ? Icons::expand_less : Icons::expand_more)});
    return InkWell(
        {.key = ValueKey("activity-header"),
         .onTap = [this] { _toggle(); },
         .borderRadius = BorderRadius::circular(8),
         .child = Row(
             {.children = {Icon(kTimelineIcon, {.color = theme.primary()}), SizedBox({.width = 12}),
                           Expanded({.child = std::move(titles)}), std::move(button)}})});
  }

  void _toggle() {
    setState([&] { expanded_ = !expanded_; });
  }

  // A rebuild with another client starts a new load; whichever load finishes, only the latest
  // one's items are shown.
  Task<> _load() {
    // Remembers which load this is. If client 8 replaces client 7 during load 1, the counter goes
    // to 2, and load 1 finds 1 != 2 when it finishes.
    const int generation = ++generation_;
    // loading_ starts out true, so the load begun in initState makes no setState call; nor does
    // one that starts while another is running.
    if (!loading_) setState([&] { loading_ = true; });
    // The reader and the id are copied before the await: widget() may be another widget
    // afterwards, and the copy keeps the reader's captures alive while its read runs.
    const ClientActivityReader reader = widget().reader;
    const std::int64_t clientId = widget().clientId;
    std::vector<ActivityItem> items;
    // A failed read leaves the items empty and goes on below, so the bar still comes to an end.
    try {
      items = co_await (reader ? reader(clientId) : readClientActivity(clientId));
    } catch (...) {
      base::debugConsole("Activity: not read: " + base::describeError(std::current_exception()));
    }
    // Checked before any member changes, so an outdated load neither replaces the items nor ends
    // the bar of the newer one.
    if (generation != generation_) co_return;
    // Items and flag change together, so no build shows the card with the former client's items.
    setState([&] {
      items_ = newestActivity(std::move(items));
      loading_ = false;
    });
  }

  // Already sorted and capped, so the count line shows at most kActivityItemCap.
  std::vector<ActivityItem> items_;
  bool loading_ = true;
  bool expanded_ = true;
  int generation_ = 0;
};

}  // namespace

ClientActivityTimelineCard::ClientActivityTimelineCard(std::int64_t clientId, Key key,
                                                       ClientActivityReader reader)
    : StatefulWidget(std::move(key)), clientId(clientId), reader(std::move(reader)) {}

std::shared_ptr<StateBase> ClientActivityTimelineCard::createState() const {
  return std::make_shared<ClientActivityTimelineCardState>();
}

}  // namespace app
