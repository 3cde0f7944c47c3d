/*
 * Draws the activity log as a row of table chips above a list of cards, each opening to the fields
 * an edit changed or to a line saying the record was created or deleted. The state object fills in
 * missing actions from the services, then reads entries through _load, which the chips, the
 * refresh button and the pull gesture also use. Which cards are open is kept in the state by list
 * position, so each finished load closes them all. Someone who may not view the log gets the
 * refusal text in place of the chips and the list.
 */
#include "app/admin/audit_log_screen.h"

#include <functional>
#include <set>
#include <utility>

#include "app/services/identity/audit_log_service.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

const IconData kAddCircleOutline{0xe148};
const IconData kRemoveCircleOutline{0xe15d};
constexpr Color kCreatedGreen{0xFF16A34A};
constexpr Color kDeletedRed{0xFFDC2626};

constexpr const char* kTitle = "Activity log";

// A tableName of nullopt means no narrowing. The value is compared with filter_ to mark the chosen
// chip and is passed unchanged to the recent action.
struct FilterChoice {
  const char* label;
  std::optional<std::string> tableName;
};
const FilterChoice kFilters[] = {{"All", std::nullopt},
                                 {"Jobs", "jobs"},
                                 {"Invoices", "invoices"},
                                 {"Estimates", "estimates"},
                                 {"Clients", "clients"}};

// Anything other than INSERT or DELETE falls through to the primary colour, just as actionIcon
// falls through to the edit icon; keep the two in step when adding an action.
Color _actionColor(const WexloomTheme& theme, const std::string& action) {
  if (action == "INSERT") return kCreatedGreen;
  if (action == "DELETE") return kDeletedRed;
  return theme.primary();
}

const IconData& actionIcon(const std::string& action) {
  if (action == "INSERT") return kAddCircleOutline;
  if (action == "DELETE") return kRemoveCircleOutline;
  return Icons::edit;
}

// Builds one card. The open flag comes from the caller, which must rebuild with the new value when
// onExpansionChanged reports a tap, as the details are rows of this card and not children of the
// tile.
Widget _AuditTile(const WexloomTheme& theme, const AuditEntry& entry, std::size_t index,
                  bool open, std::function<void(bool)> onExpansionChanged) {
  // Bookkeeping columns are left out of the count: an edit of status, updated_at and notes reads
  // "2 field(s) changed", and one of updated_at alone gets no count.
  const auto fields = entry.meaningfulFields();
  std::string subtitle = dateTimeFormat("MMM d, h:mm a", entry.time);
  if (!fields.empty()) subtitle += " · " + std::to_string(fields.size()) + " field(s) changed";
  TextStyle secondary = theme.bodySmall();
  secondary.color = theme.secondaryText();
  TextStyle fieldName = theme.labelMedium();
  fieldName.fontWeight = 700;

  std::vector<Widget> details;
  if (entry.action == "UPDATE") {
    // A field may be on one side only, or a whole side may be absent. Both cases show the
    // placeholder _short gives for no value, so notes found only in the new values reads "—  →
    // Pads replaced".
    auto value = [](const std::optional<base::Json>& values, const std::string& name) {
      if (!values || !values->contains(name)) return AuditEntry::_short(std::nullopt);
      return AuditEntry::_short(values->at(name));
    };
    for (const auto& name : fields)
      details.push_back(Padding({
          .padding = EdgeInsets::fromLTRB(56, 0, 16, 8),
          .child = Column({
              .crossAxisAlignment = CrossAxisAlignment::start,
              .spacing = 2,
              .children = {Text(name, {.style = fieldName}),
                           Text(value(entry.oldValues, name) + "  →  " +
                                    value(entry.newValues, name),
                                {.style = theme.bodyMedium()})},
          }),
      }));
  } else if (entry.action == "DELETE" || entry.action == "INSERT") {
    // An insert or delete has no field list, only this line. An action that is none of the three
    // opens to nothing.
    details.push_back(Padding({
        .padding = EdgeInsets::fromLTRB(56, 0, 16, 12),
        .child = Text(entry.action == "DELETE" ? "Record deleted." : "Record created.",
                      {.style = secondary}),
    }));
  }
  // The key follows the position in the list and not the entry, which matches how open_ remembers
  // opened cards. The inner tile adds "-tile" so the card and its tile can be found separately.
  const std::string key = "entry-" + std::to_string(index);
  // The tile centres what it opens to; the details are laid out here to read from the left.
  std::vector<Widget> rows = {ExpansionTile({
      .key = ValueKey(key + "-tile"),
      .title = Text(entry.headline()),
      .subtitle = Text(subtitle, {.style = secondary}),
      .leading = Icon(actionIcon(entry.action), {.color = _actionColor(theme, entry.action)}),
      .initiallyExpanded = open,
      .onExpansionChanged = std::move(onExpansionChanged),
  })};
  // The details are built for closed cards too but join the column only when open, so a closed
  // card holds just its tile.
  if (open) rows.insert(rows.end(), details.begin(), details.end());
  return Card({
      .key = ValueKey(key),
      .margin = EdgeInsets::symmetric(12, 4),
      .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                       .mainAxisSize = MainAxisSize::min,
                       .children = std::move(rows)}),
  });
}

class AuditLogScreenState : public State<AuditLogScreen> {
 public:
  // Each action is defaulted separately, so a caller can replace one and keep the service for the
  // other. The load comes last because it calls actions_.recent at once.
  void initState() override {
    actions_ = widget().actions;
    if (!actions_.recent)
      actions_.recent = [](std::optional<std::string> table) {
        return AuditLogService::instance().recent(std::move(table));
      };
    if (!actions_.canView)
      actions_.canView = [] { return AuthService::instance().canManageOrganization(); };
    _load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Asked again at each build, so a changed answer shows at the next rebuild. The load started
    // by initState runs whatever the answer is.
    if (!actions_.canView())
      return Scaffold({
          .appBar = BaltruneAppBar({.title = kTitle}),
          .body = Center(Padding({
              .padding = EdgeInsets::all(24),
              .child = Text(AuditLogService::kNotAllowed,
                            {.style = theme.bodyLarge(), .textAlign = TextAlign::center}),
          })),
      });
    return Scaffold({
        .appBar = BaltruneAppBar({.title = kTitle,
                                  .actions = {IconButton({.key = ValueKey("refresh"),
                                                          .onPressed = [this] { _load(); },
                                                          .tooltip = "Refresh",
                                                          .child = Icon(Icons::refresh)})}}),
        .body = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .children = {chips(), Expanded({.child = body(theme)})},
        }),
    });
  }

 private:
  Widget _chip(const char* label, const std::optional<std::string>& tableName) {
    return Chip({
        .key = ValueKey(std::string("chip-") + label),
        .label = Text(label),
        .selected = filter_ == tableName,
        .onSelected =
            [this, tableName](bool) {
              // No setState is needed around this line: _load begins with one, and that rebuild
              // shows the new chip as selected. Choosing the selected chip again simply reloads.
              filter_ = tableName;
              _load();
            },
    });
  }

  Widget chips() {
    std::vector<Widget> row;
    for (const auto& f : kFilters) row.push_back(_chip(f.label, f.tableName));
    return SingleChildScrollView({
        .scrollDirection = Axis::horizontal,
        .padding = EdgeInsets::fromLTRB(12, 8, 12, 8),
        .child = Row({.mainAxisSize = MainAxisSize::min, .spacing = 8, .children = std::move(row)}),
    });
  }

  // The wait comes before the empty check, because entries_ is also empty during the first load
  // and would otherwise claim that nothing was recorded.
  Widget body(const WexloomTheme& theme) {
    if (loading_) return Center(CircularProgressIndicator());
    if (entries_.empty()) {
      TextStyle style = theme.bodyMedium();
      style.color = theme.secondaryText();
      return Center(Padding({
          .padding = EdgeInsets::all(24),
          .child = Text("No activity recorded yet. Changes to jobs, invoices, estimates, and "
                        "clients show up here.",
                        {.style = style, .textAlign = TextAlign::center}),
      }));
    }
    std::vector<Widget> tiles;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      tiles.push_back(_AuditTile(theme, entries_[i], i, open_.contains(i), [this, i](bool open) {
        // The position is captured by value, since the callback runs long after the loop has
        // ended. The setState makes build pass the new open flag to _AuditTile.
        setState([&] {
          if (open)
            open_.insert(i);
          else
            open_.erase(i);
        });
      }));
    return RefreshIndicator({
        .onRefresh = [this] { return _load().future(); },
        .child = ListView({.key = ValueKey("audit-log-list"),
                           .padding = EdgeInsets::fromLTRB(0, 4, 0, 24),
                           .children = std::move(tiles)}),
    });
  }

  // Reads the entries for the current filter into a local and swaps them in with a single
  // setState, so build never sees new entries paired with the old open positions.
  Task<> _load() {
    setState([&] { loading_ = true; });
    std::vector<AuditEntry> entries;
    try {
      entries = co_await actions_.recent(filter_);
    } catch (const std::exception& e) {
      // The service's refusal: the access text is already shown in place of the log.
      base::debugConsole(std::string("AuditLogScreen._load: ") + e.what());
    }
    setState([&] {
      entries_ = std::move(entries);
      // Position 2 may be another entry after a reload, so positions kept from the old list would
      // open the wrong cards.
      open_.clear();
      loading_ = false;
    });
  }

  AuditLogScreenActions actions_;
  std::vector<AuditEntry> entries_;
  std::set<std::size_t> open_;  // indexes of the opened entries
  bool loading_ = true;
  // Starts as nullopt, which is the "All" chip.
  std::optional<std::string> filter_;
};

}  // namespace

AuditLogScreen::AuditLogScreen(AuditLogScreenActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> AuditLogScreen::createState() const {
  return std::make_shared<AuditLogScreenState>();
}

}  // namespace app
