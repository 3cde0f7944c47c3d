/*
 * Asks for a payment or a write-off in a modal bottom sheet and hands back what was entered,
 * saving nothing itself. Each show function makes a shared fields object, lends it to the sheet
 * and waits; the sheet edits it in place and closes with no more than a bool. On true the fields
 * are read into an input struct, on anything else the answer is none. Amounts leave as typed text,
 * and parsePositiveAmount, composePaymentNotes and writeOffReason turn such input into values.
 */
#include "app/invoices/invoice_payment_sheets.h"
#include "app/invoices/invoice_detail_look.h"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "app/utils/text_format.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/form_dialog.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// Gives bare digits, 250 becoming "250.00". The sign must stay out, because the same text fills
// the amount fields, which show their own "$ " prefix; the labels add theirs.
std::string twoDecimals(Money amount) {
  return amount.toString(2);
}

// One text is both the label shown and the value stored. The comparisons with "Check", "ACH",
// "Credit Card" and "Other" in this code rest on that wording, so a text renamed in the lists must
// be renamed there too.
std::vector<DropdownMenuItem<std::string>> choices(const auto& texts) {
  std::vector<DropdownMenuItem<std::string>> items;
  for (const char* text : texts) items.push_back({.value = text, .child = Text(text)});
  return items;
}

const BorderRadius kFieldOutline = BorderRadius::circular(8);

// A sheet closes with its save only when its amount reads: otherwise the amount says why under
// itself and everything typed stays.
Widget sheetBody(BuildContext& context, const GlobalKey<FormState>& form,
                 std::vector<Widget> children) {
  // The form's key is the one the save button passes to closeIfValid, which is how the button
  // reaches the amount's check. The bottom padding is 20 on top of the inset, so an inset of 300
  // gives 320 and the button stays clear of it. The column takes only the height it needs, and the
  // scroll view takes over when that is too much.
  return Form({.key = form,
               .child = SingleChildScrollView({
                   .padding = EdgeInsets::fromLTRB(20, 16, 20, modalBottomInset(context) + 20),
                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 12,
                                    .children = std::move(children)}),
               })});
}

// An amount above 0, with the sheet's own text for anything else.
NumberRules positiveAmount(const char* refused) {
  // Refuses an empty field and 0. parsePositiveAmount sets the same bound on the text afterwards,
  // so the two must be kept in step, or a sheet could close with an amount that then reads as
  // none.
  return {.kind = NumberKind::money, .zero = false, .required = true, .refusedText = refused};
}

// ---- record payment

struct PaymentFields {
  // The controllers have no default: whoever makes the struct must supply all four, since input()
  // reads each one without a check.
  std::shared_ptr<TextEditingController> amount, checkNumber, reference, notes;
  // The first choice, which has to be one of the texts in kPaymentMethods because the dropdown
  // takes it as its value.
  std::string method = "Cash";
  // Taken when the struct is made, that is when the sheet opens, and kept unless another date is
  // picked.
  base::DateTime received = base::DateTime::now();
  GlobalKey<FormState> form;

  // Copies the fields as they stand at the call, so it belongs after the sheet has closed. Check
  // number and reference both go out whatever the method: a number typed before changing from
  // Check to Cash is still in here, and composePaymentNotes leaves it out by looking at the
  // method.
  RecordPaymentInput input() const {
    return {.amount = amount->text(),
            .method = method,
            .checkNumber = checkNumber->text(),
            .reference = reference->text(),
            .notes = notes->text(),
            .received = received};
  }
};

// The widget holds the fields by shared pointer, so if the sheet's builder runs again the new
// widget shows the same typed text, method and date. Its State gives the date picker a context and
// a setState to come back to.
class RecordPaymentSheet : public StatefulWidget {
 public:
  RecordPaymentSheet(std::shared_ptr<PaymentFields> fields, Money balance, PickDate pickDate)
      : fields(std::move(fields)), balance(balance), pickDate(std::move(pickDate)) {}
  std::shared_ptr<StateBase> createState() const override;
  std::shared_ptr<PaymentFields> fields;
  Money balance;
  PickDate pickDate;
};

class RecordPaymentSheetState : public State<RecordPaymentSheet> {
 public:
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    PaymentFields& f = *widget().fields;
    // The button's handler runs long after build has returned, so it keeps a pointer to the
    // context, which has to live as long as the sheet is shown.
    BuildContext* ctx = &context;
    std::vector<Widget> children;
    children.push_back(
        Row({.spacing = 10,
             .children = {
                 Icon(kInvoicePaymentsIcon, {.color = theme.primary()}),
                 Expanded({.child = Text("Record Payment", {.style = theme.titleMedium()})}),
                 Text("Balance: $" + twoDecimals(widget().balance),
                      {.key = ValueKey("payment-balance"),
                       .style = theme.bodyMedium().merge({.color = theme.secondaryText()})})}}));
    // The field starts with the whole balance, but the rule asks only for an amount above 0, so a
    // part payment passes.
    children.push_back(NumberFormField({.key = ValueKey("payment-amount"),
                                        .controller = f.amount,
                                        .decoration = {.labelText = "Amount received",
                                                       .prefixText = "$ ",
                                                       .borderRadius = kFieldOutline,
                                                       .focusedBorderColor = theme.primary()},
                                        .rules = positiveAmount(kInvalidPaymentAmount),
                                        .autofocus = true}));
    children.push_back(DropdownButton<std::string>({
        .key = ValueKey("payment-method"),
        .value = f.method,
        .items = choices(kPaymentMethods),
        .onChanged =
            [this](std::optional<std::string> method) {
              // A change to none is ignored, so the method keeps a text. The rebuild is needed
              // because the method decides which of the fields below are there.
              if (method) setState([&] { widget().fields->method = *method; });
            },
        .decoration = {.labelText = "Payment method",
                       .borderRadius = kFieldOutline,
                       .focusedBorderColor = theme.primary()},
        .isExpanded = true,
    }));
    // Only the field goes when another method is chosen. Its controller stays in the shared
    // fields, so the number is back when the user returns to Check.
    if (f.method == "Check") {
      children.push_back(TextField({.key = ValueKey("payment-check-number"),
                                    .controller = f.checkNumber,
                                    .decoration = {.labelText = "Check number",
                                                   .borderRadius = kFieldOutline,
                                                   .focusedBorderColor = theme.primary()}}));
    }
    // Both methods use one controller and one key: going from ACH to Credit Card changes the label
    // and keeps the typed reference.
    if (f.method == "ACH" || f.method == "Credit Card") {
      children.push_back(TextField(
          {.key = ValueKey("payment-reference"),
           .controller = f.reference,
           .decoration = {.labelText = f.method == "ACH" ? "ACH reference / transaction ID"
                                                         : "Authorization / transaction ID",
                          .borderRadius = kFieldOutline,
                          .focusedBorderColor = theme.primary()}}));
    }
    children.push_back(ListTile({.key = ValueKey("payment-date"),
                                 .leading = Icon(Icons::calendar_today, {.color = theme.primary()}),
                                 .title = Text("Date received"),
                                 .subtitle = Text(intl::formatDate("yMMMd", f.received)),
                                 .trailing = Icon(Icons::chevron_right),
                                 .onTap = [this] { _pickDate(); }}));
    children.push_back(TextField({.key = ValueKey("payment-notes"),
                                  .controller = f.notes,
                                  .decoration = {.labelText = "Notes (optional)",
                                                 .borderRadius = kFieldOutline,
                                                 .focusedBorderColor = theme.primary()}}));
    // Saving doesn't hand over the values here. It closes the sheet, and showRecordPaymentSheet
    // then reads them from the shared fields.
    children.push_back(SizedBox({
        .height = 48,
        .child = FilledButton({.key = ValueKey("payment-save"),
                               .onPressed = [ctx, form = f.form] { closeIfValid(*ctx, form); },
                               .style = {.borderRadius = BorderRadius::circular(12)},
                               .child = Center(Text("Save Payment"))}),
    }));
    return sheetBody(context, f.form, std::move(children));
  }

 private:
  // Runs as a task started by the tap, so the sheet stays up and keeps its entries while the
  // picker is open. The picker itself is handed in by the caller of showRecordPaymentSheet.
  Task<> _pickDate() {
    PaymentFields& f = *widget().fields;
    const base::DateTime now = base::DateTime::now();
    // Opens on the date now chosen, not on today. The range ends 24 hours from now, so at 15:00 on
    // April 2 the last moment is 15:00 on April 3, and it starts with 2020 in local time.
    auto picked =
        co_await widget().pickDate(context(), {.initialDate = f.received,
                                               .firstDate = base::DateTime::local(2020, 1, 1),
                                               .lastDate = now.add(std::chrono::hours(24))});
    // None from the picker keeps the earlier date; a picked one needs the rebuild to show in the
    // tile.
    if (picked) setState([&] { widget().fields->received = *picked; });
  }
};

std::shared_ptr<StateBase> RecordPaymentSheet::createState() const {
  return std::make_shared<RecordPaymentSheetState>();
}

// ---- write-off

struct WriteOffFields {
  // Kept outside the sheet for the same reason as the payment's fields: the sheet is rebuilt from
  // them, and they are read once it has closed. Both controllers must be supplied.
  std::shared_ptr<TextEditingController> amount, description;
  std::string reason = "Bad Debt";
  GlobalKey<FormState> form;
};

// Builds the sheet anew on each change and keeps nothing itself: what lasts is in fields, and
// setState comes from the StatefulBuilder around it.
Widget writeOffSheet(BuildContext& context, const std::shared_ptr<WriteOffFields>& fields,
                     Money balance, const StateSetter& setState) {
  const auto& theme = WexloomTheme::of(context);
  BuildContext* ctx = &context;
  std::vector<Widget> children;
  children.push_back(
      Row({.spacing = 10,
           .children = {Icon(kInvoiceWriteOffIcon, {.color = kWriteOffOrange}),
                        Text("Write Off Invoice",
                             {.style = theme.titleMedium().merge({.color = kWriteOffOrange})})}}));
  children.push_back(Container({
      .padding = EdgeInsets::all(12),
      .decoration = BoxDecoration{.color = kWriteOffOrange.withOpacity(0.12),
                                  .borderRadius = BorderRadius::circular(8)},
      .child = Text("A write-off adds a negative line item and lowers the invoice total so "
                    "balance due matches what you will collect. It appears on the invoice / "
                    "printout with your other line items.",
                    {.style = theme.bodySmall()}),
  }));
  // The balance is shown as a help and has already been put in the field as the first amount. The
  // rule doesn't tie the two together, so a smaller write-off is accepted.
  children.push_back(
      NumberFormField({.key = ValueKey("write-off-amount"),
                       .controller = fields->amount,
                       .decoration = {.labelText = "Amount to write off",
                                      .helperText = "Remaining balance: $" + twoDecimals(balance),
                                      .prefixText = "$ ",
                                      .borderRadius = kFieldOutline,
                                      .focusedBorderColor = theme.primary()},
                       .rules = positiveAmount(kInvalidWriteOffAmount)}));
  // The handler captures copies of the shared pointer and of setState. Both come in as references,
  // and it runs after this call has ended.
  children.push_back(DropdownButton<std::string>({
      .key = ValueKey("write-off-reason"),
      .value = fields->reason,
      .items = choices(kWriteOffReasons),
      .onChanged =
          [fields, setState](std::optional<std::string> reason) {
            if (reason) setState([&] { fields->reason = *reason; });
          },
      .decoration = {.labelText = "Reason",
                     .borderRadius = kFieldOutline,
                     .focusedBorderColor = theme.primary()},
      .isExpanded = true,
  }));
  // The description is asked for only with "Other". Text typed there survives a change of reason,
  // but writeOffReason uses it for "Other" alone.
  if (fields->reason == "Other") {
    children.push_back(TextField({.key = ValueKey("write-off-description"),
                                  .controller = fields->description,
                                  .decoration = {.labelText = "Describe the reason",
                                                 .borderRadius = kFieldOutline,
                                                 .focusedBorderColor = theme.primary()}}));
  }
  // Cancel closes with false and skips the form's check, so a wrong amount can't hold the user in
  // the sheet; confirming goes through the check. The confirm button's colour functions ignore the
  // state they are given, so it is the same orange and white in all of them.
  children.push_back(Row({
      .spacing = 12,
      .children =
          {Expanded({.child = SizedBox({.height = 48,
                                        .child = OutlinedButton(
                                            {.key = ValueKey("write-off-cancel"),
                                             .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                             .style = {.borderRadius = BorderRadius::circular(12)},
                                             .child = Center(Text("Cancel"))})})}),
           Expanded({.child = SizedBox(
                         {.height = 48,
                          .child = FilledButton(
                              {.key = ValueKey("write-off-confirm"),
                               .onPressed = [ctx, form = fields->form] { closeIfValid(*ctx, form); },
                               .style = {.backgroundColor = [](const WidgetStates&)
                                             -> std::optional<Color> { return kWriteOffOrange; },
                                         .foregroundColor = [](const WidgetStates&)
                                             -> std::optional<Color> { return Colors::white; },
                                         .borderRadius = BorderRadius::circular(12)},
                               .child = Center(Text("Confirm Write-Off"))})})})},
  }));
  return sheetBody(context, fields->form, std::move(children));
}

}  // namespace

// Gives none for text that doesn't read as money and for 0 or less: "250.00" gives 250, "0" gives
// none. A caller can therefore use any value it gets as a real amount.
std::optional<double> parsePositiveAmount(const std::string& text) {
  const auto value = readNumber(text, NumberKind::money);
  if (!value || *value <= 0) return std::nullopt;
  return value;
}

// Puts the proof of payment before the user's own notes. Check with number " 1042 " and notes
// "deposit" gives "Check #1042 — deposit", and without notes just "Check #1042". The method
// decides which field counts, so a reference left over from ACH is ignored for Cash.
std::optional<std::string> composePaymentNotes(const RecordPaymentInput& input) {
  // Trimmed first, so that notes of nothing but spaces count as no notes.
  const std::string notes = trimmedText(input.notes);
  std::string lead;
  if (input.method == "Check" && !trimmedText(input.checkNumber).empty()) {
    lead = "Check #" + trimmedText(input.checkNumber);
  } else if ((input.method == "ACH" || input.method == "Credit Card") &&
             !trimmedText(input.reference).empty()) {
    lead = "Ref: " + trimmedText(input.reference);
  }
  // Without a number or reference the notes stand alone, and with no notes either the answer is
  // none, not an empty text.
  if (lead.empty()) return notes.empty() ? std::nullopt : std::optional(notes);
  return notes.empty() ? lead : lead + " \u2014 " + notes;
}

// With "Other" the description takes the reason's place: " Storm damage " gives "Storm damage". If
// it is blank, "Other" itself remains, and with "Bad Debt" a leftover description is ignored.
std::string writeOffReason(const WriteOffInput& input) {
  const std::string description = trimmedText(input.description);
  if (input.reason == "Other" && !description.empty()) return description;
  return input.reason;
}

// The balance and the picker are taken by value, so they last through the wait; the context is
// used to open the sheet, before it.
base::Future<std::optional<RecordPaymentInput>> showRecordPaymentSheet(BuildContext& context,
                                                                       Money balance,
                                                                       PickDate pickDate) {
  // Made here and not in the builder, which may run more than once: there, each run would start
  // with fresh controllers and lose what was typed.
  auto fields = std::make_shared<PaymentFields>(
      PaymentFields{.amount = TextEditingController::create(twoDecimals(balance)),
                    .checkNumber = TextEditingController::create(),
                    .reference = TextEditingController::create(),
                    .notes = TextEditingController::create()});
  const auto saved = co_await showModalBottomSheet<bool>(
      context, {.builder = [fields, balance, pickDate](BuildContext&) -> Widget {
                  return std::make_shared<RecordPaymentSheet>(fields, balance, pickDate);
                },
                .isScrollControlled = true});
  // A sheet closed without an answer gives none and counts as false, so dismissing it discards the
  // entries just as not saving does.
  if (!saved.value_or(false)) co_return std::nullopt;
  co_return fields->input();
}

// Works like showRecordPaymentSheet, but has no State class of its own: a StatefulBuilder supplies
// the setState that lets a new reason redraw the sheet.
base::Future<std::optional<WriteOffInput>> showWriteOffSheet(BuildContext& context, Money balance) {
  auto fields = std::make_shared<WriteOffFields>(
      WriteOffFields{.amount = TextEditingController::create(twoDecimals(balance)),
                     .description = TextEditingController::create()});
  const auto confirmed = co_await showModalBottomSheet<bool>(
      context, {.builder = [fields, balance](BuildContext&) -> Widget {
                  // The inner builder is what runs again on setState. It captures the shared
                  // fields, so each run shows the reason and texts as they now are.
                  return StatefulBuilder(
                      {.builder = [fields, balance](BuildContext& c, const StateSetter& setState) {
                        return writeOffSheet(c, fields, balance, setState);
                      }});
                },
                .isScrollControlled = true});
  if (!confirmed.value_or(false)) co_return std::nullopt;
  // The amount goes out as typed and the reason as chosen, with the description beside it even
  // when the reason isn't "Other"; writeOffReason settles which of the two counts.
  co_return WriteOffInput{.amount = fields->amount->text(),
                          .reason = fields->reason,
                          .description = fields->description->text()};
}

}  // namespace app
