/*
 * Reads a list of request rows, shows each as a card with a menu, and turns menu choices into
 * service calls. A choice passes from the card's menu through choose to setStatus or convert, and
 * either one reads the list again after success, so the cards show stored data and not a local
 * guess. The load, status and convert coroutines can finish after the screen has closed, which is
 * why they check mounted() before touching the state or showing a message. The two text helpers at
 * the top depend on the row alone.
 */
#include "app/admin/appointment_requests_list_widget.h"

#include <exception>
#include <optional>
#include <utility>

#include "app/communications/notifications_inbox_screen.h"
#include "app/services/foundation/app_logger.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// A column as shown: text as stored, numbers in their text form, nothing for null and "".
std::string shown(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return "";
  // Strings are taken out directly because dump() would wrap them in quotes; a number such as 55
  // becomes "55".
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string idOf(const base::Json& row) {
  return shown(row, "id");
}

}  // namespace

// Empty parts are skipped along with their separator. A row with no name, service "Tune-up" and no
// date gives "Tune-up · Flexible date", and a row with none of the three gives just "Flexible
// date".
std::string appointmentTitle(const base::Json& request) {
  std::string title;
  const auto add = [&title](const std::string& part) {
    if (part.empty()) return;
    if (!title.empty()) title += " · ";
    title += part;
  };
  add(shown(request, "customer_name"));
  add(shown(request, "service_requested"));
  const std::string day = shown(request, "preferred_date");
  add(day.empty() ? "Flexible date" : day);
  return title;
}

// Contact details and notes come first, in the order of the key list, then the job, the creation
// time and the status. Missing values leave no blank line.
std::vector<std::string> appointmentLines(const base::Json& request) {
  std::vector<std::string> lines;
  for (const char* key : {"customer_phone", "customer_email", "preferred_time_notes", "notes"}) {
    std::string value = shown(request, key);
    if (!value.empty()) lines.push_back(std::move(value));
  }
  if (const std::string job = shown(request, "job_id"); !job.empty())
    lines.push_back("Job #" + job);
  // A missing or unreadable time adds no line and raises no error.
  if (const auto created = base::DateTime::tryParse(shown(request, "created_at")))
    lines.push_back(inboxDateTime(*created));
  // The status line is added even when the column is missing, and then reads "Status: " with
  // nothing after it.
  lines.push_back("Status: " + shown(request, "status"));
  return lines;
}

namespace {

class AppointmentRequestsState : public State<AppointmentRequestsListWidget> {
 public:
  // Works on a copy of the widget's actions and fills each empty member from the booking service,
  // so a caller may replace one action and keep the others. The gaps must be filled before load(),
  // which calls actions_.list at once.
  void initState() override {
    actions_ = widget().actions;
    auto& service = PortalBookingService::instance();
    if (!actions_.list) actions_.list = [&service] { return service.listPendingForOrg(); };
    if (!actions_.setStatus)
      actions_.setStatus = [&service](std::int64_t id, std::string status) {
        return service.updateRequestStatus(id, std::move(status));
      };
    if (!actions_.convert)
      actions_.convert = [&service](base::Json request) {
        return service.convertToClientAndJob(std::move(request));
      };
    (void)load();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    const WexloomTheme& theme = WexloomTheme::of(context);
    // The order of the tests matters: a failure is shown even when older rows are still held, and
    // the empty message appears only after a read has succeeded.
    Widget body;
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("appointments-loading")}));
    } else if (error_) {
      body = BaltruneLoadFailure(
          "Could not load appointment requests.", *error_, [this] { (void)load(); },
          "appointments-retry");
    } else if (rows_.empty()) {
      body = Center(Text("No appointment requests yet.",
                         {.key = ValueKey("appointments-empty"),
                          .style = theme.bodyLarge().merge({.color = theme.secondaryText()})}));
    } else {
      std::vector<Widget> cards;
      for (const auto& row : rows_) cards.push_back(card(theme, row));
      body = BaltruneMaxWidth(900, ListView({.key = ValueKey("appointments-list"),
                                             .padding = EdgeInsets::all(16),
                                             .children = std::move(cards)}));
    }
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = "Appointment requests",
                          .leading = IconButton({.key = ValueKey("appointments-back"),
                                                 .onPressed = [ctx] { Router::of(*ctx).safePop(); },
                                                 .tooltip = "Back",
                                                 .child = Icon(Icons::arrow_back)})}),
                     .body = std::move(body)});
  }

 private:
  Widget card(const WexloomTheme& theme, const base::Json& row) {
    const std::string id = idOf(row);
    std::vector<Widget> lines{Text(appointmentTitle(row), {.style = theme.titleMedium()})};
    for (const std::string& line : appointmentLines(row))
      lines.push_back(
          Text(line, {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
    // The menu callback needs its own copy, because row refers into rows_, which a reload replaces
    // while the menu may still be open.
    const base::Json request = row;
    Widget menu = PopupMenuButton(PopupMenuButtonProps{
        .key = ValueKey("appointment-menu-" + id),
        .itemBuilder =
            [](BuildContext&) {
              // The first member of each entry is the value handed to choose; apart from "convert"
              // and the divider's empty one, it is the status text sent to the service as is.
              return std::vector<PopupMenuItem>{{"convert", Text("Convert → client + job")},
                                                {"", Divider({.height = 1}), false},
                                                {"scheduled", Text("Mark scheduled")},
                                                {"declined", Text("Decline")},
                                                {"completed", Text("Completed")}};
            },
        .onSelected = [this, request](const std::string& value) { choose(request, value); },
        .tooltip = "Actions",
        .icon = Icon(Icons::more_vert)});
    return Padding(
        {.padding = EdgeInsets::fromLTRB(0, 0, 0, 12),
         .child = Container(
             {.key = ValueKey("appointment-" + id),
              .padding = EdgeInsets::all(16),
              .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                          .border = Border::all({.color = theme.alternate()}),
                                          .borderRadius = BorderRadius::circular(12)},
              .child = Row(
                  {.crossAxisAlignment = CrossAxisAlignment::start,
                   .spacing = 8,
                   .children = {
                       Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 4,
                                                  .children = std::move(lines)})}),
                       std::move(menu)}})})});
  }

  void choose(const base::Json& request, const std::string& value) {
    if (value == "convert") {
      (void)convert(request);
      return;
    }
    // The divider's value is empty and must not be sent as a status.
    if (value.empty()) return;
    (void)setStatus(request, value);
  }

  void snack(SnackBarProps props) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar(std::move(props))));
  }

  // Each call takes a number from loads_, and an answer counts only while its number is still the
  // latest. If load 1 answers after load 2 has started, 1 differs from 2 and its rows or error are
  // dropped, so a slow early read cannot overwrite a newer one.
  Task<> load() {
    const int run = ++loads_;
    setState([&] {
      // The spinner is for a screen with nothing to show yet; during a reload the present cards
      // stay in place.
      loading_ = rows_.empty();
      error_.reset();
    });
    try {
      std::vector<base::Json> rows = co_await actions_.list();
      if (!mounted() || run != loads_) co_return;
      setState([&] {
        rows_ = std::move(rows);
        loading_ = false;
      });
    } catch (...) {
      const std::string why = base::describeError(std::current_exception());
      AppLogger::warn("AppointmentRequests", "Load failed", why);
      // The failure is logged before this check, so it reaches the log even when the screen is
      // closed or a newer load has taken over.
      if (!mounted() || run != loads_) co_return;
      setState([&] {
        loading_ = false;
        error_ = why;
      });
    }
  }

  // Both arguments are taken by value because the coroutine still needs them after the menu
  // callback that started it has returned.
  Task<> setStatus(base::Json request, std::string status) {
    const std::string id = idOf(request);
    try {
      // std::stoll throws when the id is missing or not a number. Being inside the try, that ends
      // in the same message as a failed update, without calling the service.
      co_await actions_.setStatus(std::stoll(id), status);
    } catch (...) {
      const std::string why = base::describeError(std::current_exception());
      AppLogger::warn("AppointmentRequests", "Status update failed", why);
      if (mounted()) snack({.content = Text("Could not update the request: " + why)});
      co_return;
    }
    if (mounted()) co_await load();
  }

  // One flag covers the whole screen, so while a conversion runs, choosing convert on this or
  // another card does nothing. Status changes are not held back by it.
  Task<> convert(base::Json request) {
    if (converting_) co_return;
    converting_ = true;
    std::optional<AppointmentConversionResult> result;
    std::exception_ptr failure;
    try {
      result = co_await actions_.convert(std::move(request));
    } catch (...) {
      // The exception is kept for later so that success and failure both pass through the line
      // that clears converting_; otherwise one failure would block conversions for as long as the
      // screen lives.
      failure = std::current_exception();
    }
    converting_ = false;
    if (!mounted()) co_return;
    if (failure) {
      AppLogger::error("AppointmentRequests", "Convert failed", failure);
      snack({.content = Text("Could not convert booking: " + base::describeError(failure))});
      co_return;
    }
    // The message can outlive this screen; the router it opens the jobs page on does not.
    Router* router = Router::maybeOf(context());
    // The job is named by its number when the result has one, as in "Scheduled job JOB041", and
    // otherwise by its id, as in "Scheduled job #90".
    const std::string job =
        result->jobNumber ? *result->jobNumber : "#" + std::to_string(result->jobId);
    snack({.key = ValueKey("appointments-converted"),
           .content = Text("Scheduled job " + job),
           .action = SnackBarAction{.label = "Open",
                                    .onPressed =
                                        [router] {
                                          if (router) (void)router->push("/jobs");
                                        }},
           .persist = true,
           .showCloseIcon = true});
    // The message is put up before this read, so a slow or failing reload does not hide that the
    // conversion worked.
    co_await load();
  }

  AppointmentRequestsActions actions_;
  std::vector<base::Json> rows_;
  bool loading_ = true;
  bool converting_ = false;
  std::optional<std::string> error_;
  // Number of the latest load, which marks the answers of earlier ones as stale.
  int loads_ = 0;
};

}  // namespace

AppointmentRequestsListWidget::AppointmentRequestsListWidget(AppointmentRequestsActions actions,
                                                             Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<StateBase> AppointmentRequestsListWidget::createState() const {
  return std::make_shared<AppointmentRequestsState>();
}

}  // namespace app
