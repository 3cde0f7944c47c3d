/*
 * Loads a job's change orders into the screen's state and draws them from there: a spinner until
 * the first answer, then an error page, an empty page or a list of cards. Card buttons call the
 * service, and the list is then fetched again instead of being patched in place, so the cards show
 * the service's latest successful answer. A new change order is typed into a bottom sheet that
 * validates and closes with true; the coroutine that opened it holds the text controllers and does
 * the write afterwards. A failed write goes to the framework's error reporter and skips the
 * reload, while a failed first load stays on the page with a retry button.
 */
#include "app/jobs/change_orders_screen.h"

#include <string>
#include <utility>
#include <vector>

#include "app/services/change_orders/change_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/framework_errors.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kNoteIcon{0xe06f};
const Color kBrandGreen(0xff4b986c);
// Shared by the approved chip, the Approve button, the approval date and cost lines at or below
// zero, so a change here recolours all four.
const Color kApprovedGreen(0xff43a047);
const Color kPendingOrange(0xfffb8c00);
const Color kInvoicedBlue(0xff1e88e5);
const Color kInvoiceButtonBlue(0xff1976d2);
// Used for the Decline button's text and border; the declined chip takes the theme's error colour
// instead.
const Color kDeclineRed(0xfff44336);
const Color kCostOrange(0xfff57c00);

// A status without a case here is shown as stored, so "on_hold" reads "on_hold", while a missing
// status reads "Unknown". Matching is exact and case-sensitive.
std::string statusLabel(const std::optional<std::string>& status) {
  if (!status) return "Unknown";
  if (*status == "draft") return "Draft";
  if (*status == "pending_approval") return "Pending Approval";
  if (*status == "approved") return "Approved";
  if (*status == "declined") return "Declined";
  if (*status == "invoiced") return "Invoiced";
  return *status;
}

// An empty optional compares unequal to every string, so a missing status needs no test of its
// own: it falls through to the secondary text colour together with "draft" and unknown values.
Color statusColor(const std::optional<std::string>& status, const WexloomTheme& theme) {
  if (status == "pending_approval") return kPendingOrange;
  if (status == "approved") return kApprovedGreen;
  if (status == "declined") return theme.error();
  if (status == "invoiced") return kInvoicedBlue;
  return theme.secondaryText();
}

std::string money(double amount) { return intl::formatCurrency(amount, "USD"); }

Widget iconLabel(IconData icon, const std::string& label) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .spacing = 6,
              .children = {Icon(icon, {.size = 18}), Text(label)}});
}

// Passing no colour leaves that field of the style unset instead of setting a default. The colours
// are copied into the lambdas because the parameters are gone by the time a button asks for its
// colour.
ButtonStyle compact(std::optional<Color> background, std::optional<Color> foreground,
                    std::optional<BorderSide> side = std::nullopt) {
  ButtonStyle s;
  if (background) s.backgroundColor = [c = *background](const WidgetStates&) { return c; };
  if (foreground) s.foregroundColor = [c = *foreground](const WidgetStates&) { return c; };
  s.padding = EdgeInsets::symmetric(12, 6);
  s.side = side;
  return s;
}

// The sheet of a new change order; pops true from its button.
Widget newChangeOrderSheet(BuildContext& context, std::shared_ptr<TextEditingController> description,
                           std::shared_ptr<TextEditingController> cost,
                           std::shared_ptr<TextEditingController> notes,
                           GlobalKey<FormState> form) {
  const auto& theme = WexloomTheme::of(context);
  // The button's handler runs long after this function has returned, so it keeps a pointer to the
  // sheet's own context, which is the one the pop has to start from.
  BuildContext* ctx = &context;
  const auto outline = BorderRadius::circular(8);
  return Padding({
      .padding = EdgeInsets::fromLTRB(16, 8, 16, 24),
      .child = Form({.key = form, .child = Column({
          .crossAxisAlignment = CrossAxisAlignment::stretch,
          .mainAxisSize = MainAxisSize::min,
          .spacing = 12,
          .children =
              {Text("New Change Order", {.style = theme.titleMedium()}),
               TextFormField({.key = ValueKey("change-order-description"),
                              .controller = std::move(description),
                              .decoration = {.labelText = "Description of change *",
                                             .borderRadius = outline},
                              .autofocus = true,
                              .maxLines = 2,
                              .textInputAction = TextInputAction::newline,
                              .required = true}),
               // A credit is a change too: the cost impact may be below zero.
               NumberFormField({.key = ValueKey("change-order-cost"),
                                .controller = std::move(cost),
                                .decoration = {.labelText = "Cost impact ($)",
                                               .hintText = "0 = no change",
                                               .prefixText = "$ ",
                                               .borderRadius = outline},
                                .rules = {.kind = NumberKind::money, .negative = true}}),
               TextField({.key = ValueKey("change-order-notes"),
                          .controller = std::move(notes),
                          .decoration = {.labelText = "Notes (optional)", .borderRadius = outline}}),
               // A blank description or a cost that is no amount keeps the sheet open with
               // the reason under its field.
               FilledButton({.key = ValueKey("change-order-create"),
                             .onPressed =
                                 [ctx, form] {
                                   // The form's state is tested for null before it is used. A
                                   // failed validate() leaves the sheet open, and the pop with
                                   // true is what tells _newChangeOrder to write; closing the
                                   // sheet any other way writes nothing.
                                   if (form.currentState() && form.currentState()->validate())
                                     Navigator::pop(*ctx, true);
                                 },
                             .style = compact(kBrandGreen, Colors::white),
                             .child = Center(Text("Create Change Order"))})},
      })}),
  });
}

// Two fields choose the page: loading_ with an error set is the error page, loading_ alone is the
// spinner, and once loading_ is false rows_ decides between the empty page and the list.
// loadError_ is set only while loading_ is true.
class ChangeOrdersScreenState : public State<ChangeOrdersScreen> {
 public:
  // The load is started and not waited for; loading_ starts out true, so a build that comes before
  // the answer shows the spinner.
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Change Orders"}),
        .body = body(context),
        .floatingActionButton = FloatingActionButton({.key = ValueKey("change-orders-add"),
                                                      .onPressed = [this] { _newChangeOrder(); },
                                                      .tooltip = "New Change Order",
                                                      .backgroundColor = kBrandGreen,
                                                      .foregroundColor = Colors::white,
                                                      .child = Icon(Icons::add)}),
    });
  }

 private:
  ChangeOrderService& service() {
    // A service passed to the widget is a plain pointer that the screen does not own, so it has to
    // outlive the screen and the writes the screen has started.
    return widget().service ? *widget().service : ChangeOrderService::instance();
  }
  bool canApprove() const {
    // The function is tested before the call because calling an empty std::function throws. The
    // role is read anew whenever a list is built, not stored in the state.
    return widget().canApprove ? widget().canApprove()
                               : AuthService::instance().canManageOrganization();
  }

  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    TextStyle secondary = theme.bodyMedium();
    secondary.color = theme.secondaryText();
    // This test has to come before the plain spinner test: loading_ is still true after a failed
    // first load, so the other order would leave the spinner turning over the error.
    if (loading_ && loadError_) {
      return Center(Padding({
          .padding = EdgeInsets::all(24),
          .child = Column({
              .mainAxisAlignment = MainAxisAlignment::center,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {Icon(Icons::error_outline, {.size = 40, .color = theme.error()}),
                           Text(*loadError_, {.style = secondary, .textAlign = TextAlign::center}),
                           FilledButton({.key = ValueKey("change-orders-retry"),
                                         .onPressed = [this] { _retry(); },
                                         .child = iconLabel(Icons::refresh, "Retry")})},
          }),
      }));
    }
    if (loading_) return Center(CircularProgressIndicator());
    // Reached only after a load has succeeded, so an empty list here means that the job has no
    // change orders, not that they are still on their way.
    if (rows_.empty()) {
      return Center(Padding({
          .padding = EdgeInsets::all(24),
          .child = Column({
              .mainAxisAlignment = MainAxisAlignment::center,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {Icon(kNoteIcon, {.size = 64, .color = theme.secondaryText()}),
                           Text("No change orders", {.style = theme.titleMedium()}),
                           Text("Create a change order when job scope changes mid-job.",
                                {.style = secondary, .textAlign = TextAlign::center}),
                           FilledButton({.key = ValueKey("change-orders-empty-add"),
                                         .onPressed = [this] { _newChangeOrder(); },
                                         .child = iconLabel(Icons::add, "New Change Order")})},
          }),
      }));
    }
    std::vector<Widget> cards;
    // Asked once for each build, so all cards of one build agree on the role.
    const bool approver = canApprove();
    for (const auto& row : rows_) cards.push_back(card(theme, row, approver));
    return ListView({.key = ValueKey("change-orders-list"),
                     .padding = EdgeInsets::fromLTRB(16, 16, 16, 96),
                     .children = std::move(cards)});
  }

  Widget card(const WexloomTheme& theme, const ChangeOrdersRow& row, bool approver) {
    // One status colour serves the chip's text, its background at 12% opacity and the card's
    // border at 30%, which keeps the three in step.
    const Color color = statusColor(row.status(), theme);
    const std::string id = std::to_string(row.id());
    TextStyle number = theme.bodyLarge();
    number.fontWeight = 700;
    TextStyle chip = theme.bodySmall();
    chip.fontSize = 11;
    chip.fontWeight = 600;
    chip.color = color;

    std::vector<Widget> lines;
    lines.push_back(Row({.children = {
                             Expanded({.child = Text(row.changeNumber(), {.style = number})}),
                             Container({.key = ValueKey("change-order-status-" + id),
                                        .padding = EdgeInsets::symmetric(8, 3),
                                        .decoration = BoxDecoration{
                                            .color = color.withOpacity(0.12),
                                            .borderRadius = BorderRadius::circular(12)},
                                        .child = Text(statusLabel(row.status()), {.style = chip})}),
                         }}));
    if (row.description()) lines.push_back(Text(*row.description(), {.style = theme.bodyMedium()}));
    // Zero is a cost and gets a line; only a missing cost gets none. 1250.5 gives "Cost impact:
    // $1,250.50" in orange, while 0 gives "$0.00" and -40 gives "-$40.00", both in green.
    if (auto cost = row.costImpact()) {
      TextStyle s = theme.bodyMedium();
      s.color = *cost > 0 ? kCostOrange : kApprovedGreen;
      lines.push_back(Text("Cost impact: " + money(*cost), {.style = s}));
    }
    if (row.notes()) {
      TextStyle s = theme.bodySmall();
      s.color = theme.secondaryText();
      lines.push_back(Text(*row.notes(), {.style = s}));
    }
    // Depends on the timestamp alone, not on the status, so a change order that was approved and
    // later invoiced still shows the date if the row carries it. The time is made local first,
    // because the calendar day can differ from the UTC one.
    if (auto at = row.approvedAt()) {
      TextStyle s = theme.bodySmall();
      s.color = kApprovedGreen;
      lines.push_back(Text("Approved " + intl::formatDate("yMMMd", at->toLocal()), {.style = s}));
    }
    // An empty Widget tests false, so a card without buttons gets no extra child and no stray
    // spacing at its end.
    if (Widget actions = actionRow(row, approver)) lines.push_back(std::move(actions));

    return Container({
        .key = ValueKey("change-order-" + id),
        .padding = EdgeInsets::all(12),
        .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                    .border = Border::all({.color = color.withOpacity(0.3)}),
                                    .borderRadius = BorderRadius::circular(12)},
        .margin = EdgeInsets::fromLTRB(0, 0, 0, 12),
        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .spacing = 6,
                         .children = std::move(lines)}),
    });
  }

  // The buttons the change order's status, the user's role, the client and the cost allow.
  Widget actionRow(const ChangeOrdersRow& row, bool approver) {
    const std::string id = std::to_string(row.id());
    // The handlers capture this number by value and not the row: the row lives in rows_, which a
    // reload replaces while a handler may still be waiting to run.
    const std::int64_t changeOrderId = row.id();
    // A missing status becomes a string that matches none of the cases below, so such a card has
    // no buttons.
    const std::string status = row.status().value_or("");
    std::vector<Widget> buttons;
    if (status == "draft") {
      buttons.push_back(OutlinedButton({.key = ValueKey("change-order-submit-" + id),
                                        .onPressed = [this, changeOrderId] {
                                          _step(service().submitForApproval(changeOrderId));
                                        },
                                        .style = compact(std::nullopt, std::nullopt),
                                        .child = iconLabel(Icons::send, "Submit for Approval")}));
    }
    // Someone who may not approve sees a pending change order without any buttons.
    if (status == "pending_approval" && approver) {
      buttons.push_back(FilledButton({.key = ValueKey("change-order-approve-" + id),
                                      .onPressed = [this, changeOrderId] {
                                        _step(service().approve(changeOrderId));
                                      },
                                      .style = compact(kApprovedGreen, Colors::white),
                                      .child = iconLabel(Icons::check, "Approve")}));
      buttons.push_back(OutlinedButton({.key = ValueKey("change-order-decline-" + id),
                                        .onPressed = [this, changeOrderId] {
                                          _step(service().decline(changeOrderId));
                                        },
                                        .style = compact(std::nullopt, kDeclineRed,
                                                         BorderSide{.color = kDeclineRed}),
                                        .child = iconLabel(Icons::close, "Decline")}));
    }
    // A missing cost counts as 0 here, so of approved rows costing 100, 0, nothing and -5 only the
    // first can be invoiced. The clientId test also guards _addToInvoice, which dereferences the
    // client id without checking it again.
    if (status == "approved" && widget().clientId && row.costImpact().value_or(0) > 0) {
      buttons.push_back(FilledButton({.key = ValueKey("change-order-invoice-" + id),
                                      .onPressed = [this, changeOrderId] {
                                        _addToInvoice(changeOrderId);
                                      },
                                      .style = compact(kInvoiceButtonBlue, Colors::white),
                                      .child = iconLabel(Icons::receipt, "Add to Invoice")}));
    }
    if (buttons.empty()) return Widget();
    return Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  }

  // Serves the first load, the retry and the reload after a write. It catches its own errors, so
  // callers may start it without waiting for it.
  Task<> _load() {
    try {
      // The wait happens before setState, so the state stays as it was until the whole list has
      // arrived, and rows, flag and error then change together.
      auto rows = co_await service().listForJob(widget().jobId);
      setState([&] {
        rows_ = std::move(rows);
        loading_ = false;
        loadError_.reset();
      });
    } catch (...) {
      // Described while the exception is still being handled, since std::current_exception() gives
      // null outside the handler.
      const std::string error = base::describeError(std::current_exception());
      // A failed reload keeps the list that is shown.
      if (!loading_) {
        base::debugConsole("ChangeOrdersScreen._load: " + error);
        co_return;
      }
      // Runs only while no load has succeeded yet. loading_ is left true on purpose of the page
      // choice in body, which needs both the flag and the message to show the error page.
      setState([&] { loadError_ = "Could not load change orders: " + error; });
    }
  }

  // loading_ is still true after the failure, so clearing the message is enough to bring the
  // spinner back while the new load runs.
  void _retry() {
    setState([&] { loadError_.reset(); });
    _load();
  }

  // The controllers are made here and shared with the sheet, so the typed text can still be read
  // once the sheet is gone. Each opening makes new ones and therefore starts with blank fields.
  Task<> _newChangeOrder() {
    auto description = TextEditingController::create();
    auto cost = TextEditingController::create();
    auto notes = TextEditingController::create();
    GlobalKey<FormState> form;
    auto yes = co_await showModalBottomSheet<bool>(
        context(), {.builder = [description, cost, notes, form](BuildContext& c) {
                      return newChangeOrderSheet(c, description, cost, notes, form);
                    },
                    .isScrollControlled = true,
                    .showDragHandle = true});
    // A sheet dismissed without its button gives no value, which counts as a no.
    if (!yes.value_or(false)) co_return;
    const std::string text = trimmedText(description->text());
    // The form already refuses a blank description; this keeps one from reaching the service
    // whatever the validator accepts.
    if (text.empty()) co_return;
    const std::string note = trimmedText(notes->text());
    try {
      // A blank cost is passed on as no cost, while "0" is passed as 0.0; the card later shows no
      // cost line for the first and "$0.00" for the second. Notes that are blank after trimming
      // are sent as none, not as an empty text.
      co_await service().create(readNumber(cost->text(), NumberKind::money), text, widget().jobId,
                                note.empty() ? std::nullopt : std::optional(note));
    } catch (...) {
      reportFrameworkError(std::current_exception());
      co_return;
    }
    // The row that create returns is not used; the reload brings the new change order in at the
    // place the service's list gives it.
    co_await _load();
  }

  // A status step: reloads once it is written; a failure goes to the app's error handler.
  Task<> _step(base::Future<void> write) {
    try {
      // The button's handler has already made the service call; this waits for its outcome.
      // Reloading before that could fetch the old status.
      co_await write;
    } catch (...) {
      reportFrameworkError(std::current_exception());
      co_return;
    }
    co_await _load();
  }

  // The service answers with a text when it refuses and with nothing when the invoice was made. A
  // refusal is thus an ordinary answer for the user to read, and only an exception goes to the
  // error reporter.
  Task<> _addToInvoice(std::int64_t changeOrderId) {
    std::optional<std::string> refusal;
    try {
      refusal = co_await service().addToInvoice(changeOrderId, *widget().clientId);
    } catch (...) {
      reportFrameworkError(std::current_exception());
      co_return;
    }
    // Not waited for, so the message does not depend on how long the reload takes. It runs after a
    // refusal too.
    _load();
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(refusal.value_or("Added to new draft invoice."))})));
  }

  std::vector<ChangeOrdersRow> rows_;
  // True until the first load succeeds and never set back, so later reloads replace the list
  // without a spinner.
  bool loading_ = true;
  std::optional<std::string> loadError_;
};

}  // namespace

// In each initializer the outer name is the member and the inner one the parameter, so the move
// empties the parameter and the member keeps the function.
ChangeOrdersScreen::ChangeOrdersScreen(std::int64_t jobId, std::optional<std::int64_t> clientId,
                                       ChangeOrderService* service,
                                       std::function<bool()> canApprove, ui::Key key)
    : StatefulWidget(std::move(key)),
      jobId(jobId),
      clientId(clientId),
      service(service),
      canApprove(std::move(canApprove)) {}

std::shared_ptr<ui::StateBase> ChangeOrdersScreen::createState() const {
  return std::make_shared<ChangeOrdersScreenState>();
}

}  // namespace app
