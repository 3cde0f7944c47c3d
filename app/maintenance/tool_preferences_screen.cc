/*
 * Shows an organization's preferred tool brands as cards under a form that adds them. The rows
 * come from ToolPreferencesService when the screen starts, and each successful write is followed
 * by a fresh load, so the list shows what was stored and not what was typed. Until a first load
 * succeeds the body is a spinner or a failure with Retry; from then on the page stays up and
 * failures appear as snack bars. The form's values live in the state, beside the rows, and outlast
 * each rebuild.
 */
#include "app/maintenance/tool_preferences_screen.h"

#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/maintenance/maintenance_rows.h"
#include "app/services/fleet/tool_preferences_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

namespace {

// These are the stored values; users see the labels made from them. The starting values of brand_
// and category_ have to be among them, since the drop-downs offer nothing else.
const std::vector<std::string> kBrands = {"milwaukee", "dewalt",  "makita", "bosch",
                                          "ridgid",    "festool", "hilti"};
const std::vector<std::string> kCategories = {"general", "drill", "saw", "battery_platform",
                                              "measuring"};

// A whole number prints as it is, a fraction is cut toward zero (2.9 gives "2"), a text passes
// unchanged, and null or another type gives an empty text.
std::string priorityText(const base::Json& value) {
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number()) return std::to_string(static_cast<std::int64_t>(value.get<double>()));
  return value.is_string() ? value.get<std::string>() : "";
}

class ToolPreferencesState : public State<ToolPreferencesScreen> {
 public:
  // The load is not awaited: it handles its own failures and reports through setState, so the
  // spinner shows in the meantime.
  void initState() override { load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The back button is pressed after build has returned, so its closure keeps the address, and
    // the context must live as long as the button does.
    BuildContext* ctx = &context;
    Widget body;
    // After a failed first load both members are set, so this case must come before the plain
    // loading one, or the spinner would hide the failure and its Retry.
    if (loading_ && error_) {
      body = BaltruneLoadFailure(
          "Could not load tool preferences", *error_, [this] { retry(); }, "prefs-retry");
    } else if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("prefs-loading")}));
    } else {
      body = page(theme);
    }
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = "Tool Preferences",
                          .leading = IconButton({.key = ValueKey("prefs-back"),
                                                 .onPressed =
                                                     [ctx] {
                                                       // Without a router around the screen, the press does
                                                       // nothing.
                                                       if (Router* router = Router::maybeOf(*ctx))
                                                         router->safePop();
                                                     },
                                                 .tooltip = "Back",
                                                 .child = Icon(Icons::arrow_back)})}),
                     .body = std::move(body),
                     .backgroundColor = theme.primaryBackground()});
  }

 private:
  Widget page(const WexloomTheme& theme) {
    TextStyle muted = theme.bodyMedium();
    muted.color = theme.secondaryText();
    std::vector<DropdownMenuItem<std::string>> brands, categories;
    for (const auto& b : kBrands) brands.push_back({b, Text(toolBrandLabel(b))});
    for (const auto& c : kCategories) categories.push_back({c, Text(toolCategoryLabel(c))});
    std::vector<Widget> rows = {
        Text("Preferred tool brands", {.style = theme.titleMedium()}),
        Text("Set org-wide preferences for Milwaukee, DeWalt, Makita, etc.", {.style = muted}),
        DropdownButton<std::string>({.key = ValueKey("prefs-brand"),
                                     .value = brand_,
                                     .items = std::move(brands),
                                     .onChanged =
                                         [this](std::optional<std::string> v) {
                                           // A change that carries no value keeps the earlier
                                           // choice.
                                           if (v) setState([&] { brand_ = *v; });
                                         },
                                     .decoration = {.labelText = "Brand"},
                                     .isExpanded = true}),
        DropdownButton<std::string>({.key = ValueKey("prefs-category"),
                                     .value = category_,
                                     .items = std::move(categories),
                                     .onChanged =
                                         [this](std::optional<std::string> v) {
                                           if (v) setState([&] { category_ = *v; });
                                         },
                                     .decoration = {.labelText = "Category"},
                                     .isExpanded = true}),
        TextField({.key = ValueKey("prefs-priority"),
                   .controller = priority_,
                   .decoration = {.labelText = "Priority (1 = highest)"}}),
        TextField({.key = ValueKey("prefs-notes"),
                   .controller = notes_,
                   .decoration = {.labelText = "Notes (optional)"}}),
        SizedBox({.width = std::numeric_limits<double>::infinity(),
                  .child = WxButton({.key = ValueKey("prefs-add"),
                                     .text = "Add Preference",
                                     .onPressed = [this] { return add().future(); },
                                     .options = {.height = 48}})}),
        Text("Current preferences", {.style = theme.titleMedium()})};
    // This page is built only after a successful load, so no rows here means that none are stored,
    // not that they are still on their way.
    if (rows_.empty()) {
      rows.push_back(Text("No preferences yet.", {.key = ValueKey("prefs-empty"), .style = muted}));
    }
    for (const auto& row : rows_) rows.push_back(preferenceCard(row));
    return ListView(
        {.key = ValueKey("prefs-list"),
         .padding = EdgeInsets::all(16),
         .separatorBuilder = [](BuildContext&, int) { return SizedBox({.height = 12}); },
         .children = std::move(rows)});
  }

  // Brand and category together identify a row, so they also form the card's key:
  // "pref-ridgid-saw", with "-delete" added for its button.
  Widget preferenceCard(const base::Json& row) {
    const std::string brand = rowText(row, "brand").value_or("");
    const std::string category = rowText(row, "category").value_or("");
    const std::string notes = rowText(row, "notes").value_or("");
    // A row without a priority gives null here, and the line then reads "Priority " with no
    // number.
    std::string subtitle = "Priority " + priorityText(row.value("priority", base::Json()));
    if (!notes.empty()) subtitle += " · " + notes;
    const std::string key = "pref-" + brand + "-" + category;
    // Removal gets the values as they came in the row, not the texts above, in which a null has
    // already become an empty text and might no longer match.
    const base::Json brandValue = row.value("brand", base::Json());
    const base::Json categoryValue = row.value("category", base::Json());
    return Card({.key = ValueKey(key),
                 .child = ListTile(
                     {.title = Text(toolBrandLabel(brand) + " · " + toolCategoryLabel(category)),
                      .subtitle = Text(subtitle),
                      .trailing = IconButton(
                          {.key = ValueKey(key + "-delete"),
                           .onPressed = [this, brandValue,
                                         categoryValue] { remove(brandValue, categoryValue); },
                           .tooltip = "Remove",
                           .child = Icon(Icons::delete_outline)})})});
  }

  void snack(const std::string& text) { showMaintenanceSnack(context(), text); }

  // Clearing the error while loading_ is still true brings the spinner back; another failure sets
  // the error again.
  Task<> retry() {
    setState([&] { error_.reset(); });
    co_await load();
  }

  // Replaces the whole list on success and leaves it untouched on failure. Failures end here, so
  // add() and remove() need no handling of their own around the reload.
  Task<> load() {
    try {
      auto rows = co_await ToolPreferencesService::instance().getPreferences();
      // The three change in one step, so that no build sees new rows with the old loading state.
      setState([&] {
        rows_ = std::move(rows);
        loading_ = false;
        error_.reset();
      });
    } catch (...) {
      const std::string text = base::describeError(std::current_exception());
      base::debugConsole("ToolPreferencesScreen load: " + text);
      // Still loading means that no list has been shown yet, so the failure takes the whole body.
      // Later, as when the reload after a save fails, the old rows stay and a message is enough.
      if (loading_) {
        setState([&] { error_ = text; });
      } else {
        snack("Could not load tool preferences: " + text);
      }
    }
  }

  // The button receives this task's future, so a refused save is reported here and the task still
  // ends normally.
  Task<> add() {
    // Text that is not a whole number becomes 1 without a message, while 0 or -1 is sent as typed.
    const std::int64_t priority = toolPreferencePriority(priority_->text());
    const std::string notes = trimmedText(notes_->text());
    try {
      // Blank notes are sent as none, so saving the same brand and category again without notes
      // erases the earlier ones.
      co_await ToolPreferencesService::instance().setPreference(
          brand_, category_, notes.empty() ? std::nullopt : std::optional(notes), priority);
    } catch (...) {
      snack("Could not save: " + base::describeError(std::current_exception()));
      co_return;
    }
    // Reached only after a successful save. Brand, category and priority stay, ready for the next
    // entry.
    notes_->setText("");
    co_await load();
  }

  // The values are taken by copy because the task outlasts the press: its own copies remain valid
  // across the wait, even if the card that started it is rebuilt.
  Task<> remove(base::Json brand, base::Json category) {
    try {
      co_await ToolPreferencesService::instance().remove(brand, category);
    } catch (...) {
      snack("Could not remove: " + base::describeError(std::current_exception()));
      co_return;
    }
    // The card goes away only with this reload; a refused removal returns earlier and leaves it in
    // the list.
    co_await load();
  }

  std::vector<base::Json> rows_;
  // True until the first load succeeds, and never set again, so later reloads run with the list
  // still visible.
  bool loading_ = true;
  // Set only when a load fails before any has succeeded.
  std::optional<std::string> error_;
  std::string brand_ = "milwaukee", category_ = "general";
  // The starting "1" equals the value that unreadable text falls back to. The state holds both
  // controllers, so typed text survives rebuilds.
  std::shared_ptr<TextEditingController> priority_ = TextEditingController::create("1");
  std::shared_ptr<TextEditingController> notes_ = TextEditingController::create();
};

}  // namespace

std::shared_ptr<ui::StateBase> ToolPreferencesScreen::createState() const {
  return std::make_shared<ToolPreferencesState>();
}

}  // namespace app
