/*
 * Lists an organization's job reminders by date, lets a scheduled one be cancelled and can start
 * the pass that sends those due. RemindersState draws one of four bodies from loading_, error_ and
 * rows_, and load() is what moves it between them. Cancelling and sending change data elsewhere
 * and then call load() again, rather than editing rows_. As several loads may overlap, each takes
 * a number from loads_ and drops its result if a newer one has started.
 */
#include "app/communications/reminders_inbox_widget.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/communications/notifications_inbox_screen.h"
#include "app/services/due_work/due_work_pass.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// Lets ids be numbers or strings alike: 42 and "42" both give 42. Strings are returned directly
// because dump() would wrap them in quotes; a missing or null value gives an empty string.
std::string textAt(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

class RemindersState : public State<RemindersInboxWidget> {
 public:
  void initState() override { (void)load(); }

  Widget build(BuildContext& context) override {
    const WexloomTheme& wx = WexloomTheme::of(context);
    Widget body;
    // The order of these tests matters: load() raises loading_ while old rows are still held, so
    // the spinner has to win over the list, and an error has to be tested before emptiness because
    // it is set only when there are no rows.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("reminders-loading")}));
    } else if (error_) {
      body = Center(Padding({
          .padding = EdgeInsets::all(24),
          .child = Column({.mainAxisSize = MainAxisSize::min,
                           .children = {Text(*error_, {.key = ValueKey("reminders-error"),
                                                       .textAlign = TextAlign::center}),
                                        SizedBox({.height = 12}),
                                        TextButton({.key = ValueKey("reminders-retry"),
                                                    .onPressed = [this] { (void)load(); },
                                                    .child = Text("Retry")})}}),
      }));
    } else if (rows_.empty()) {
      body = Center(Padding(
          {.padding = EdgeInsets::all(24),
           .child = Text("No job reminders scheduled yet.\nThey are created when "
                         "jobs are scheduled with auto-reminders on.",
                         {.key = ValueKey("reminders-empty"), .textAlign = TextAlign::center})}));
    } else {
      std::vector<Widget> children;
      for (const auto& row : rows_) {
        // Dividers go before every row but the first, so three reminders make five children and
        // none trails at the end.
        if (!children.empty()) children.push_back(Divider({.height = 1, .color = wx.alternate()}));
        children.push_back(entry(wx, row));
      }
      body = ListView({.key = ValueKey("reminders-list"), .children = std::move(children)});
    }
    // While sending_ is set the button has an empty callback, so one pass can't be started on top
    // of another from here.
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Job reminders",
            .actions = {TextButton({
                .key = ValueKey("reminders-send-due"),
                .onPressed = sending_ ? std::function<void()>()
                                      : std::function<void()>([this] { (void)sendDue(); }),
                .child = Text(sending_ ? "Sending…" : "Send due now"),
            })},
        }),
        .body = std::move(body),
    });
  }

 private:
  Widget entry(const WexloomTheme& wx, const base::Json& row) {
    const std::string id = textAt(row, "id");
    const std::string status = textAt(row, "status");
    // Any status besides the two named ones, an empty one included, gets the cancel icon.
    const IconData icon = status == "scheduled" ? Icons::schedule
                          : status == "sent"    ? Icons::check_circle
                                                : Icons::cancel;
    std::vector<std::string> lines;
    // A missing or unreadable date simply leaves out its line instead of failing the row.
    if (const auto when = base::DateTime::tryParse(textAt(row, "reminder_date"))) {
      lines.push_back(inboxDateTime(*when));
    }
    lines.push_back("Job #" + textAt(row, "job_id") + " · " + status);
    if (const std::string via = textAt(row, "sent_via"); !via.empty())
      lines.push_back("via " + via);
    std::string subtitle;
    // The line break goes in before each line except the first, so the subtitle neither starts nor
    // ends with a blank line.
    for (const auto& line : lines) subtitle += (subtitle.empty() ? "" : "\n") + line;
    const std::string message = textAt(row, "message_text");
    Widget cancel;
    // Other states keep the empty widget as trailing, so a sent or cancelled reminder offers no
    // cancel button.
    if (status == "scheduled") {
      cancel = IconButton({.key = ValueKey("reminder-cancel-" + id),
                           .onPressed = [this, id] { (void)cancelReminder(id); },
                           .tooltip = "Cancel",
                           .child = Icon(Icons::close)});
    }
    // The job line is always present, so the taller layout is used exactly when a date or a "via"
    // line joins it.
    return ListTile({
        .key = ValueKey("reminder-" + id),
        .leading = Icon(icon, {.key = ValueKey("reminder-icon-" + id), .color = wx.primary()}),
        .title = Text(message.empty() ? "Reminder" : message),
        .subtitle = Text(subtitle),
        .trailing = std::move(cancel),
        .isThreeLine = lines.size() > 1,
    });
  }

  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("reminders-snack"), .content = Text(text)})));
  }

  Task<> load() {
    const auto org = AuthService::instance().currentOrganizationId();
    // With no organization the screen settles on the empty state: rows from an earlier one must
    // not linger, and nothing is queried.
    if (!org) {
      setState([&] {
        rows_.clear();
        loading_ = false;
        error_.reset();
      });
      co_return;
    }
    // If load 1 is still waiting when load 2 starts, loads_ becomes 2; load 1 then finds run 1 !=
    // 2 and leaves without overwriting the newer state.
    const int run = ++loads_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    try {
      base::Json rows = co_await supabase::jsonOf(SupaLoom::client()
                                                      ->from("job_reminders")
                                                      .select("*")
                                                      .eq("organization_id", *org)
                                                      .order("reminder_date", /*ascending=*/true)
                                                      .limit(RemindersInboxWidget::kReadLimit)
                                                      .list());
      // Checked after the wait because the screen may have been closed meanwhile, and setState
      // needs a mounted state.
      if (!mounted() || run != loads_) co_return;
      setState([&] {
        rows_ = std::move(rows);
        loading_ = false;
      });
    } catch (...) {
      const std::string why = base::describeError(std::current_exception());
      base::debugConsole("RemindersInboxWidget.load: " + why);
      if (!mounted() || run != loads_) co_return;
      // Rows already shown stay; only a first load that failed shows the error.
      setState([&] {
        loading_ = false;
        if (rows_.empty()) error_ = "Could not load job reminders: " + why;
      });
      // error_ was cleared at the start of this run, so it is unset here only if older rows are
      // still showing; the message then goes to the bar instead of replacing the list.
      if (!error_) snack("Could not load job reminders: " + why);
    }
  }

  // Takes the id by value, so the coroutine owns it across its waits even if the row that started
  // it is rebuilt.
  Task<> cancelReminder(std::string id) {
    const auto org = AuthService::instance().currentOrganizationId();
    if (!org) co_return;
    try {
      auto query = SupaLoom::client()->from("job_reminders");
      // Marks the row instead of deleting it, so it stays in the list with the cancel icon.
      // Matching the organization as well as the id keeps the update within the current one.
      query.update({{"status", "cancelled"}}).eq("id", id).eq("organization_id", *org);
      co_await query.list();
    } catch (...) {
      const std::string why = base::describeError(std::current_exception());
      base::debugConsole("RemindersInboxWidget.cancel: " + why);
      if (mounted()) snack("Could not cancel the reminder: " + why);
      co_return;
    }
    if (mounted()) co_await load();
  }

  Task<> sendDue() {
    setState([&] { sending_ = true; });
    // Stays empty if the pass throws, which tells a failure apart from a pass that handled 0
    // items.
    std::optional<std::int64_t> total;
    std::string failure;
    try {
      total = co_await processAllReminders();
    } catch (...) {
      failure = base::describeError(std::current_exception());
      base::debugConsole("RemindersInboxWidget.sendDue: " + failure);
    }
    if (!mounted()) co_return;
    // Reset on both paths before the result is looked at, so the button works again after a
    // failure too.
    setState([&] { sending_ = false; });
    if (!total) {
      snack("Could not send due reminders: " + failure);
      co_return;
    }
    snack("Processed " + std::to_string(*total) + " reminder/agreement action(s)");
    // Reads the list again so that reminders handled by the pass show their new status.
    co_await load();
  }

  // Starts as an empty array, so the emptiness test and the row loop work before anything has been
  // read.
  base::Json rows_ = base::Json::array();
  bool loading_ = true;
  bool sending_ = false;
  std::optional<std::string> error_;
  // Number of the latest load started; it only grows, and a run is current while its own number
  // equals it.
  int loads_ = 0;
};

}  // namespace

RemindersInboxWidget::RemindersInboxWidget(Key key) : StatefulWidget(std::move(key)) {}
std::shared_ptr<StateBase> RemindersInboxWidget::createState() const {
  return std::make_shared<RemindersState>();
}

}  // namespace app
