/*
 * Draws the QuickBooks settings screen and runs its actions through a table of functions, taken
 * once when the state is initialized, so setForTesting has to be called before the screen mounts.
 * A load fills the connection row and the sync log, and build picks spinner, admins-only text,
 * load failure or full content. The connect and sync buttons start coroutines that mark the screen
 * busy, await a service call and write the outcome back through setState after a mounted check.
 * Manual syncs and the automatic-sync switch load again afterwards, so the screen shows what the
 * service reports rather than a local guess.
 */
#include "app/admin/qbo_connect_screen.h"

#include <exception>
#include <limits>
#include <utility>

#include "app/admin/money_settings_page.h"
#include "app/services/accounting/qbo_sync_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/failure_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

using namespace ui;

const Color kGreen700{0xff388e3c};
const IconData kLinkOff{0xe16f};

// Holds the override set by a test, empty in normal running. It returns a mutable reference to a
// function-local static, which is built on first use, so setForTesting and current() work on the
// same object.
std::optional<QboConnectServices>& qboTestServices() {
  static std::optional<QboConnectServices> services;
  return services;
}

// Formats one counter of a sync result. An integer 3 gives "3" and a fractional 2.5 goes through
// dump() as "2.5", while a missing key, a null or the text "3" gives "0".
std::string count(const base::Json& result, const char* key) {
  const auto it = result.find(key);
  if (it == result.end() || !it->is_number()) return "0";
  return it->is_number_integer() ? std::to_string(it->get<std::int64_t>()) : it->dump();
}

// Reads a text field without throwing on a missing key or another type; both give nullopt, which
// lets callers chain value_or. An empty string counts as present and is returned as it is.
std::optional<std::string> textOf(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

class QboConnectState : public State<QboConnectScreen> {
 public:
  void initState() override {
    // Must come before _load, which calls through services_.
    services_ = QboConnectServices::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    Widget body;
    // The order of these tests matters: the spinner hides stale data during a load or retry, and
    // the permission is asked before the load error, so a user who is not an admin gets the
    // admins-only text even when loading failed.
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else if (!services_.canManageOrganization()) {
      body = Center(Padding({.padding = EdgeInsets::all(24),
                             .child = Text("Only organization admins can connect QuickBooks.",
                                           {.key = ValueKey("qbo-admins-only"),
                                            .textAlign = TextAlign::center})}));
    } else if (loadError_) {
      body = BaltruneLoadFailure("Could not load the QuickBooks connection.", *loadError_,
                                 [this] { _retry(); }, "qbo-retry");
    } else {
      body = content(context);
    }
    return moneySettingsPage(context, "QuickBooks Online", "qbo-back", body);
  }

 private:
  // A row alone is not a connection: it also needs a realm_id that is not null. The tests
  // short-circuit from left to right, so the field is looked up only once the row is known to be
  // an object that contains it.
  bool connected() const {
    return connection_ && connection_->is_object() && connection_->contains("realm_id") &&
           !(*connection_)["realm_id"].is_null();
  }
  // Off unless switched on: automatic sync runs only for a row that says true.
  bool autoSyncOn() const {
    // Dereferences connection_ unchecked, so call it only when connected() is true, as content
    // does. The type test keeps get<bool> from meeting a null or a text such as "true"; both read
    // as off.
    const auto it = connection_->find("sync_enabled");
    return it != connection_->end() && it->is_boolean() && it->get<bool>();
  }

  // Fetches into locals and commits them together. If the connection arrives but the logs fail,
  // neither field is replaced, so the row and the log on screen come from the same load.
  Task<> _load() {
    std::optional<base::Json> connection;
    std::vector<base::Json> logs;
    std::optional<std::string> failure;
    try {
      connection = co_await services_.getConnection();
      logs = co_await services_.recentLogs();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // The screen may have been closed while the calls were awaited, and setState must not run on
    // an unmounted state. The other coroutines here repeat this test after their awaits for the
    // same reason.
    if (!mounted()) co_return;
    setState([&] {
      if (failure) {
        loadError_ = failure;
      } else {
        loadError_.reset();
        connection_ = std::move(connection);
        logs_ = std::move(logs);
      }
      // Cleared on success and failure alike; otherwise a failed load would leave the spinner up
      // and hide the retry button.
      loading_ = false;
    });
  }

  void _retry() {
    // Brings back the spinner in place of the failure text. loadError_ keeps its old value until a
    // load succeeds, but build looks at loading_ first.
    setState([&] { loading_ = true; });
    _load();
  }

  // Changes fields only, so call it inside setState. Passing nullopt removes the message line.
  void showMessage(std::optional<std::string> text, bool isError) {
    message_ = std::move(text);
    messageIsError_ = isError;
  }

  // Starts the sign-in. A text returned by startOAuth is shown in the error color, and nullopt
  // leaves the message line empty.
  Task<> _connect() {
    setState([&] {
      busy_ = true;
      showMessage(std::nullopt, false);
    });
    auto result = co_await services_.startOAuth();
    if (!mounted()) co_return;
    setState([&] {
      busy_ = false;
      showMessage(std::move(result), true);
    });
  }

  // Runs one manual sync. "push" and "pull" pick their own call, and any other direction, such as
  // the "both" sent by the sync-now button, runs the two-way one. The service reports failure as a
  // returned text, which becomes the message in place of the result sentence.
  Task<> _sync(std::string direction) {
    setState([&] {
      busy_ = true;
      showMessage(std::nullopt, false);
    });
    std::optional<std::string> error;
    if (direction == "push") {
      error = co_await services_.syncPush();
    } else if (direction == "pull") {
      error = co_await services_.syncPull();
    } else {
      error = co_await services_.syncBoth();
    }
    // Reloads after a failed sync too, so new log rows and the last sync time appear with the
    // message. busy_ is still true here, which keeps the buttons disabled until the message is
    // set.
    co_await _load();
    if (!mounted()) co_return;
    std::string sentence;
    if (error) {
      sentence = *error;
    } else if (direction == "push") {
      // With no stored result the empty object makes each counter read "0", so the sentence still
      // comes out whole.
      sentence = qboPushSentence(services_.lastPushResult().value_or(base::Json::object()));
    } else if (direction == "pull") {
      sentence = qboPullSentence(services_.lastPullResult().value_or(base::Json::object()));
    } else {
      sentence = messageOf(services_.lastSyncResult()).value_or("Two-way sync completed.");
    }
    setState([&] {
      busy_ = false;
      showMessage(sentence, error.has_value());
    });
  }

  // Saves the switch, then reloads, because the switch draws its value from connection_ and not
  // from the tapped value. Turning it off ends there; turning it on also runs a first two-way
  // sync.
  Task<> _toggleAutoSync(bool value) {
    co_await services_.setAutoSyncEnabled(value);
    co_await _load();
    if (!value || !mounted()) co_return;
    // The first run's own error is not shown: the switch has been saved either way.
    (void)co_await services_.syncBoth();
    // The second load picks up the log rows and the sync time left by that first run.
    co_await _load();
    if (!mounted()) co_return;
    setState([&] {
      showMessage(messageOf(services_.lastSyncResult())
                      .value_or("Auto-sync enabled. Initial sync started."),
                  false);
    });
  }

  // Takes the service's own wording out of a result. No result, a result that is not an object and
  // one without a text message all give nullopt, and the callers then use a fixed sentence.
  static std::optional<std::string> messageOf(const std::optional<base::Json>& result) {
    if (!result || !result->is_object()) return std::nullopt;
    return textOf(*result, "message");
  }

  Widget content(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const bool isConnected = connected();
    const TextStyle secondary = theme.bodyMedium().merge({.color = theme.secondaryText()});
    std::vector<Widget> children;
    children.push_back(Text("Two-way sync with QuickBooks Online",
                            {.style = theme.titleMedium().merge({.fontWeight = 700})}));
    children.push_back(Text(
        "Push customers, invoices (including updates), payments, PO bills, bill payments, "
        "estimates, expenses, and part items to QBO. Pull customers, vendors, parts catalog "
        "items, paid-invoice status, and PO paid status from QuickBooks. Paid invoices sync to "
        "QBO even when marked paid without a payment row. With auto-sync on, changes push when "
        "you send invoices, estimates, or POs, mark POs received/paid, approve expenses, record "
        "payments, background the app, or on a ~30 minute schedule. Interrupted syncs retry on "
        "next launch.",
        {.style = secondary}));
    if (isConnected) {
      children.push_back(SwitchListTile(
          {.key = ValueKey("qbo-auto-sync"),
           .value = autoSyncOn(),
           .onChanged = busy_ ? std::function<void(bool)>()
                              : std::function<void(bool)>([this](bool v) { _toggleAutoSync(v); }),
           .title = Text("Automatic two-way sync"),
           .subtitle = Text("Push then pull on a schedule while connected")}));
    }
    Widget status;
    if (isConnected) {
      Widget subtitle;
      // The subtitle stays an empty Widget when the row has no stored time or the text cannot be
      // parsed, so the tile then shows the company name alone.
      if (auto stored = textOf(*connection_, "last_sync_at")) {
        if (auto line = qboLastSyncLine(*stored))
          subtitle = Text(*line, {.key = ValueKey("qbo-last-sync")});
      }
      status = ListTile({.key = ValueKey("qbo-status"),
                         .leading = Icon(Icons::check_circle, {.color = Colors::green}),
                         .title = Text(textOf(*connection_, "company_name").value_or("Connected")),
                         .subtitle = subtitle});
    } else {
      status = ListTile({.key = ValueKey("qbo-status"),
                         .leading = Icon(kLinkOff, {.color = theme.secondaryText()}),
                         .title = Text("Not connected")});
    }
    children.push_back(status);

    // Swaps a disabled button's action for an empty function, which leaves the press nothing to
    // run. Its callers capture this, so the actions belong to this state.
    const auto when = [](bool enabled, std::function<void()> action) {
      return enabled ? std::move(action) : std::function<void()>();
    };
    children.push_back(SizedBox(
        {.width = std::numeric_limits<double>::infinity(),
         .child = FilledButton({.key = ValueKey("qbo-connect"),
                                .onPressed = when(!busy_, [this] { _connect(); }),
                                .child = Text(busy_         ? "Opening Intuit…"
                                              : isConnected ? "Reconnect QuickBooks"
                                                            : "Connect QuickBooks")})}));
    // Push and pull stay visible without a connection but need one to be enabled. The two-way
    // button below is added only when connected, so it tests busy_ alone.
    const bool canSync = isConnected && !busy_;
    children.push_back(
        Row({.spacing = 12,
             .children = {Expanded({.child = FilledButton(
                                        {.key = ValueKey("qbo-push"),
                                         .onPressed = when(canSync, [this] { _sync("push"); }),
                                         .child = Text("Push to QBO")})}),
                          Expanded({.child = OutlinedButton(
                                        {.key = ValueKey("qbo-pull"),
                                         .onPressed = when(canSync, [this] { _sync("pull"); }),
                                         .child = Text("Pull from QBO")})})}}));
    if (isConnected) {
      children.push_back(SizedBox(
          {.width = std::numeric_limits<double>::infinity(),
           .child = OutlinedButton({.key = ValueKey("qbo-sync-both"),
                                    .onPressed = when(!busy_, [this] { _sync("both"); }),
                                    .child = Text("Sync now (push + pull)")})}));
    }
    if (message_) {
      children.push_back(
          Text(*message_, {.key = ValueKey("qbo-message"),
                           .style = theme.bodyMedium().merge(
                               {.color = messageIsError_ ? theme.error() : kGreen700})}));
    }
    children.push_back(Text("Recent sync activity", {.style = theme.titleSmall()}));
    if (logs_.empty()) {
      children.push_back(Text("No sync logs yet.", {.style = secondary}));
    } else {
      for (std::size_t i = 0; i < logs_.size(); ++i) {
        const base::Json& log = logs_[i];
        // Prefers the message and falls back to the status; with neither, the subtitle is empty
        // text and the row keeps its place.
        const auto subtitle = textOf(log, "message") ? textOf(log, "message") : textOf(log, "status");
        children.push_back(ListTile(
            {.key = ValueKey("qbo-log-" + std::to_string(i)),
             .title = Text(textOf(log, "direction").value_or("") + " " +
                           textOf(log, "entity_type").value_or("")),
             .subtitle = Text(subtitle.value_or(""), {.key = ValueKey("qbo-log-subtitle-" +
                                                                      std::to_string(i))}),
             .dense = true}));
      }
    }
    return SingleChildScrollView({.key = ValueKey("qbo-content"),
                                  .padding = EdgeInsets::all(16),
                                  .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .spacing = 12,
                                                   .children = std::move(children)})});
  }

  QboConnectServices services_;
  // Empty before the first successful load and when the service has no row; connected() covers
  // both cases.
  std::optional<base::Json> connection_;
  std::vector<base::Json> logs_;
  // Starts true so that the first build shows the spinner instead of "Not connected" before
  // anything has been read.
  bool loading_ = true;
  bool busy_ = false;
  std::optional<std::string> message_;
  bool messageIsError_ = false;
  std::optional<std::string> loadError_;
};

}  // namespace

// For customers_created 2 and invoices_updated 1 the text starts "Push complete: 2 new / 0 updated
// customers, 0 new / 1 updated invoices".
std::string qboPushSentence(const base::Json& r) {
  return "Push complete: " + count(r, "customers_created") + " new / " +
         count(r, "customers_updated") + " updated customers, " + count(r, "invoices_created") +
         " new / " + count(r, "invoices_updated") + " updated invoices, " +
         count(r, "payments_created") + " payments, " + count(r, "settlements_created") +
         " settlements, " + count(r, "bills_created") + " bills, " +
         count(r, "bill_payments_created") + " bill payments, " + count(r, "estimates_created") +
         " estimates, " + count(r, "expenses_created") + " expenses, " +
         count(r, "part_items_created") + " part items.";
}

std::string qboPullSentence(const base::Json& r) {
  return "Pull complete: " + count(r, "customers_imported") + " new customers, " +
         count(r, "customers_updated") + " updated, " + count(r, "invoices_marked_paid") +
         " invoices marked paid, " + count(r, "pos_marked_paid") + " POs marked paid, " +
         count(r, "vendors_imported") + " vendors, " + count(r, "parts_imported") +
         " parts imported.";
}

// Converts to local time before formatting, which can move the date: 2026-03-07T23:30:00Z seen at
// UTC+1 reads Mar 8, 12:30 AM.
std::optional<std::string> qboLastSyncLine(const std::string& stored) {
  const auto when = base::DateTime::tryParse(stored);
  if (!when) return std::nullopt;
  const base::DateTime local = when->toLocal();
  return "Last sync: " + intl::formatDate("yMMMd", local) + " " + intl::formatDate("jm", local);
}

QboConnectServices QboConnectServices::app() {
  auto& s = QboSyncService::instance();
  // Capturing s by reference binds to the service instance itself, not to the local name, so these
  // functions stay usable after app() returns, for as long as that instance lives.
  return {.canManageOrganization = [] { return AuthService::instance().canManageOrganization(); },
          .getConnection = [&s] { return s.getConnection(); },
          .recentLogs = [&s] { return s.recentLogs(); },
          .startOAuth = [&s] { return s.startOAuth(); },
          .setAutoSyncEnabled = [&s](bool on) { return s.setAutoSyncEnabled(on); },
          .syncPush = [&s] { return s.syncPush(); },
          .syncPull = [&s] { return s.syncPull(); },
          .syncBoth = [&s] { return s.syncBoth(); },
          .lastPushResult = [&s] { return s.lastPushResult(); },
          .lastPullResult = [&s] { return s.lastPullResult(); },
          .lastSyncResult = [&s] { return s.lastSyncResult(); }};
}

// Returns a copy, so a later setForTesting does not reach a screen that is already open.
QboConnectServices QboConnectServices::current() {
  return qboTestServices() ? *qboTestServices() : app();
}

// Passing nullopt removes the override and brings back the real services.
void QboConnectServices::setForTesting(std::optional<QboConnectServices> services) {
  qboTestServices() = std::move(services);
}

QboConnectScreen::QboConnectScreen(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> QboConnectScreen::createState() const {
  return std::make_shared<QboConnectState>();
}

}  // namespace app
