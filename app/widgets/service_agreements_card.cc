/*
 * Shows a client's service agreements as a card that folds open into a list, with actions to
 * create, edit, send, share and cancel them or make a job from one. Rows stay the JSON that the
 * service returned, and small readers take fields out of them and tolerate gaps. An action that
 * changes an agreement makes its service call, reports a failure in a snack bar and then reloads
 * through _load, the one place that replaces the list. The dialog saves nothing itself: it pops
 * its inputs and the card writes them.
 */
#include "app/widgets/service_agreements_card.h"

#include <charconv>
#include <exception>
#include <utility>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/services/document_pdf/document_pdf_service.h"
#include "app/services/documents/document_share_service.h"
#include "app/services/portal/client_portal_service.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/clipboard.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kRepeat{0xe040};
// The stored keys, in the order the dropdown offers them. They also decide which keys are handed
// to l10n.frequencyLabel, so a key added here needs a label there.
constexpr const char* kFrequencies[] = {"weekly", "biweekly", "monthly", "quarterly", "annual"};

// A missing column, a null and a value that is not a string all read as empty, so callers test
// only for empty.
std::string textOf(const base::Json& row, const char* column) {
  const auto it = row.find(column);
  if (it == row.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

// Accepts a JSON integer only; an id stored as text counts as no id.
std::optional<std::int64_t> idOf(const base::Json& row) {
  const auto it = row.find("id");
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Only an explicit false makes a row inactive. A missing or null column counts as active.
bool isInactive(const base::Json& row) {
  const auto it = row.find("active");
  return it != row.end() && it->is_boolean() && !it->get<bool>();
}

// Gives the shortest text that reads back as the same number: 2.0 becomes "2" and 1.5 becomes
// "1.5", where to_string alone would give "1.500000".
std::string hoursText(double hours) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, hours);
  return ec == std::errc() ? std::string(buffer, end) : std::to_string(hours);
}

// Call it only inside a catch block; elsewhere there is no current exception to describe.
std::string errorText() { return base::describeError(std::current_exception()); }

// What the dialog gives back on Create or Save.
struct AgreementInputs {
  std::string title, notes, frequency;
  // Empty when no estimate was given, which is different from 0 hours.
  std::optional<double> hours;
  base::DateTime next = base::DateTime::fromMicrosecondsSinceEpoch(0);
};

// Without a row the dialog creates, with one it edits. It pops AgreementInputs on Create or Save
// and nothing on Cancel.
class AgreementDialog : public StatefulWidget {
 public:
  AgreementDialog(std::optional<base::Json> row) : row(std::move(row)) {}
  std::optional<base::Json> row;
  std::shared_ptr<StateBase> createState() const override;
};

class AgreementDialogState : public State<AgreementDialog> {
 public:
  void initState() override {
    // A new agreement is treated as an empty object, so the same reads below yield the defaults.
    // An existing row with an empty title or frequency gets those defaults too.
    const base::Json row = widget().row.value_or(base::Json::object());
    const std::string title = textOf(row, "title");
    title_ = TextEditingController::create(title.empty() ? "Monthly service" : title);
    notes_ = TextEditingController::create(textOf(row, "notes"));
    const auto hours = row.find("estimated_hours");
    hours_ = TextEditingController::create(
        hours != row.end() && hours->is_number() ? hoursText(hours->get<double>()) : "");
    const std::string frequency = textOf(row, "frequency");
    frequency_ = frequency.empty() ? "monthly" : frequency;
    const auto stored = ServiceAgreementService::parseDate(
        row.contains("next_service_date") ? row["next_service_date"] : base::Json());
    // The stored day is rebuilt from year, month and day as local midnight, so the date shown does
    // not depend on a time or zone in the parsed value. Without a usable date the proposal is 7
    // days from now.
    next_ = stored ? base::DateTime::local(int(stored->year()), unsigned(stored->month()),
                                           unsigned(stored->day()))
                   : base::DateTime::now().add(std::chrono::hours(24 * 7));
  }

  void dispose() override {
    title_.reset();
    notes_.reset();
    hours_.reset();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    const bool editing = widget().row.has_value();
    std::vector<DropdownMenuItem<std::string>> items;
    for (const char* key : kFrequencies)
      items.push_back({key, Text(agreementFrequencyLabel(AppLocalizations::of(context), key))});
    // A stored key outside the five stays choosable, shown as it is.
    bool known = false;
    // With frequency_ "monthly" the list has five entries; with an unlisted key such as
    // "every-6-weeks" it has six, so that the dropdown's value is among its items. The extra entry
    // follows the current choice: once one of the five is picked, the next build drops it.
    for (const char* key : kFrequencies) known = known || frequency_ == key;
    if (!known) items.push_back({frequency_, Text(frequency_)});
    return AlertDialog({
        .title = Text(editing ? "Edit agreement" : "New service agreement"),
        .content = ScrollableDialogContent(
            {.child = Column(
                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min,
                  .spacing = 12,
                  .children =
                      {TextField({.key = ValueKey("agreement-title"),
                                  .controller = title_,
                                  .decoration = {.labelText = "Title"}}),
                       DropdownButton<std::string>({
                           .key = ValueKey("agreement-frequency"),
                           .value = frequency_,
                           .items = std::move(items),
                           .onChanged =
                               [this](std::optional<std::string> v) {
                                 if (v) setState([&] { frequency_ = *v; });
                               },
                           .decoration = {.labelText = "Frequency"},
                           .isExpanded = true,
                       }),
                       ListTile({.key = ValueKey("agreement-next"),
                                 .title = Text("Next service"),
                                 .subtitle = Text(intl::formatDate("yMMMd", next_)),
                                 .trailing = Icon(Icons::calendar_today),
                                 .onTap = [this] { _pickDate(); }}),
                       Form({.key = hoursForm_,
                             .child = NumberFormField(
                                 {.key = ValueKey("agreement-hours"),
                                  .controller = hours_,
                                  .decoration = {.labelText = "Estimated hours"},
                                  .rules = {.kind = NumberKind::hours}})}),
                       TextField({.key = ValueKey("agreement-notes"),
                                  .controller = notes_,
                                  .decoration = {.labelText = "Notes"},
                                  .maxLines = 3})}}),
             .maxHeightFactor = 0.8}),
        .actions = {TextButton({.key = ValueKey("agreement-dialog-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("agreement-dialog-save"),
                                  .onPressed = [this, ctx] { _save(*ctx); },
                                  .child = Text(editing ? "Save" : "Create")})},
    });
  }

 private:
  void _save(BuildContext& context) {
    // Hours that are no number of 0 or more keep the dialog open with the reason.
    if (!hoursForm_.currentState() || !hoursForm_.currentState()->validate()) return;
    // Read with the same NumberKind as the field's rule, so what passed the check is read in the
    // same way.
    const auto hours = readNumber(hours_->text(), NumberKind::hours);
    Navigator::pop(context, AgreementInputs{.title = title_->text(),
                                            .notes = notes_->text(),
                                            .frequency = frequency_,
                                            .hours = hours,
                                            .next = next_});
  }

  Task<> _pickDate() {
    const base::DateTime now = base::DateTime::now();
    // The picker moves a start date outside its range into it.
    auto picked =
        co_await showDatePicker(context(), {.initialDate = next_,
                                            .firstDate = now.subtract(std::chrono::hours(24 * 365)),
                                            .lastDate = now.add(std::chrono::hours(24 * 1095))});
    // The dialog may have been closed while the picker was open, and a dismissed picker leaves the
    // date as it was.
    if (picked && mounted()) setState([&] { next_ = *picked; });
  }

  std::shared_ptr<TextEditingController> title_, notes_, hours_;
  std::string frequency_;
  base::DateTime next_ = base::DateTime::fromMicrosecondsSinceEpoch(0);
  // Gives _save access to the form's state, which exists only while the form is built.
  GlobalKey<FormState> hoursForm_;
};

std::shared_ptr<StateBase> AgreementDialog::createState() const {
  return std::make_shared<AgreementDialogState>();
}

// Holds the last list that loaded, the error of the latest load if it failed, and whether the card
// is open. The actions run as coroutines that can outlast the card, which is why they check
// mounted() around their waits.
class ServiceAgreementsCardState : public State<ServiceAgreementsCard> {
 public:
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    // Only the first load replaces the card with the bar; loading_ is not set again, so later
    // reloads keep the card and its open state on screen.
    if (loading_)
      return LinearProgressIndicator({.key = ValueKey("agreements-loading"), .minHeight = 2});
    const auto& theme = WexloomTheme::of(context);
    TextStyle secondary = theme.bodySmall();
    secondary.color = theme.secondaryText();

    std::vector<Widget> children{header(theme, secondary)};
    // Shown even when the card is folded, and together with the rows of the last successful load
    // if there are any.
    if (loadError_) {
      children.push_back(Row({.children = {
          Expanded({.child = Text(*loadError_, {.key = ValueKey("agreements-error"),
                                                .style = secondary})}),
          TextButton({.key = ValueKey("agreements-retry"),
                      .onPressed = [this] { _load(); },
                      .child = Text("Retry")})}}));
    }
    if (expanded_) {
      children.push_back(SizedBox({.height = 8}));
      children.push_back(OutlinedButton({.key = ValueKey("agreements-add"),
                                         .onPressed = [this] { _editAgreement(std::nullopt); },
                                         .child = Text("Add agreement")}));
      // Rows are built only while the card is open; the folded card shows just their number.
      for (const auto& row : agreements_) children.push_back(agreementRow(row, secondary, theme));
    }
    return Card(
        {.child = Padding({.padding = EdgeInsets::all(12),
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .children = std::move(children)})})});
  }

 private:
  // Looked up on each use: a service passed in with the widget wins, otherwise the shared instance
  // is taken.
  ServiceAgreementService& agreements() {
    return widget().services.agreements ? *widget().services.agreements
                                        : ServiceAgreementService::instance();
  }

  Widget header(const WexloomTheme& theme, const TextStyle& secondary) {
    Widget titles = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                            .mainAxisSize = MainAxisSize::min,
                            .children = {
                                Text("Service agreements", {.style = theme.titleMedium()}),
                                Text(agreementsCountLine(agreements_.size()),
                                     {.key = ValueKey("agreements-count"), .style = secondary}),
                            }});
    return InkWell(
        {.key = ValueKey("agreements-header"),
         .onTap = [this] { _toggle(); },
         .borderRadius = BorderRadius::circular(8),
         .child = Row({.children = {Icon(kRepeat, {.color = theme.primary()}),
                                    SizedBox({.width = 12}), Expanded({.child = std::move(titles)}),
                                    IconButton({.key = ValueKey("agreements-toggle"),
                                                .onPressed = [this] { _toggle(); },
                                                .child = Icon(expanded_ ? Icons::expand_less
                                                                        : Icons::expand_more)})}})});
  }

  Widget agreementRow(const base::Json& row, const TextStyle& secondary,
                      const WexloomTheme& theme) {
    const auto id = idOf(row);
    // A row without an integer id still gets a tile, with "?" in its keys in place of the number.
    const std::string key = id ? std::to_string(*id) : "?";
    const std::string title = textOf(row, "title");
    const std::string subtitle = agreementSubtitle(AppLocalizations::of(context()), row);
    const bool inactive = isInactive(row);
    return ListTile({
        .key = ValueKey("agreement-" + key),
        .title = Text(title.empty() ? "Agreement" : title, {.style = theme.bodyMedium()}),
        .subtitle = subtitle.empty()
                        ? Widget()
                        : Text(subtitle, {.key = ValueKey("agreement-subtitle-" + key),
                                          .style = secondary}),
        .trailing = PopupMenuButton({
            .key = ValueKey("agreement-menu-" + key),
            .itemBuilder =
                [inactive](BuildContext&) {
                  // The choice strings are matched again in onSelected, so the two lists must
                  // change together. An inactive agreement is not offered cancelling.
                  std::vector<PopupMenuItem> items{{"edit", Text("Edit")},
                                                   {"send", Text("Send for signature")},
                                                   {"pdf", Text("Share PDF")},
                                                   {"job", Text("Create job")}};
                  if (!inactive) items.push_back({"cancel", Text("Cancel agreement")});
                  return items;
                },
            .onSelected =
                [this, row, id](const std::string& choice) {
                  if (choice == "edit") _editAgreement(row);
                  // Editing takes the whole row; the choices below need an id to name the
                  // agreement to the service.
                  if (!id) return;
                  if (choice == "send") _sendForSignature(*id);
                  if (choice == "pdf") _previewPdf(*id);
                  if (choice == "job") _generateJob(*id);
                  if (choice == "cancel") _cancel(*id);
                },
            .icon = Icon(Icons::more_vert),
        }),
        .dense = true,
    });
  }

  // Does nothing once the card is gone, so coroutines can call it after a wait without a check of
  // their own.
  void snack(const std::string& text) {
    if (!mounted()) return;
    // The latest outcome at once, not queued behind an older one.
    auto& messenger = ScaffoldMessenger::of(context());
    messenger.removeCurrentSnackBar();
    base::unawaited(messenger.showSnackBar(SnackBar({.content = Text(text)})));
  }

  void _toggle() {
    setState([&] { expanded_ = !expanded_; });
  }

  Task<> _load() {
    // Numbers this load so that it can tell later whether a newer one has started, for example by
    // a second tap on Retry.
    const int generation = ++generation_;
    std::optional<std::string> failure;
    std::vector<base::Json> rows;
    try {
      rows = co_await agreements().listForClient(widget().clientId);
    } catch (...) {
      failure = errorText();
      base::debugConsole("ServiceAgreementsCard._load: " + *failure);
    }
    // If load 1 answers after load 2 has started, 1 differs from 2 and its result is dropped, so
    // an old answer cannot overwrite a newer one. The check comes before setState, which needs a
    // mounted card.
    if (!mounted() || generation != generation_) co_return;
    setState([&] {
      // A failed load leaves the earlier rows in place and only sets the error; a successful one
      // clears the error, since failure is then empty.
      if (!failure) agreements_ = std::move(rows);
      loadError_ = failure;
      loading_ = false;
    });
  }

  // Serves both Add and Edit: no row means create, a row means update by its id. A cancelled or
  // dismissed dialog returns without a call or a reload.
  Task<> _editAgreement(std::optional<base::Json> row) {
    auto inputs = co_await showDialog<AgreementInputs>(
        context(), {.builder = [row](BuildContext&) { return make<AgreementDialog>(row); }});
    if (!inputs) co_return;
    try {
      if (!row) {
        // The arguments are positional: hours come before the frequency, and notes before the
        // title.
        co_await agreements().create(widget().clientId, inputs->hours, inputs->frequency,
                                     inputs->next, inputs->notes, inputs->title);
      } else if (const auto id = idOf(*row)) {
        co_await agreements().updateAgreement(*id, {.estimatedHours = inputs->hours,
                                                    .frequency = inputs->frequency,
                                                    .nextServiceDate = inputs->next,
                                                    .notes = inputs->notes,
                                                    .title = inputs->title});
      }
    } catch (...) {
      snack("Could not save: " + errorText());
    }
    // Stands outside the try block, so the list is read again after a failed save as well.
    co_await _load();
  }

  Task<> _sendForSignature(std::int64_t id) {
    try {
      // Marking comes first, the link after it. If making or copying the link then fails, the mark
      // has already been made, and the reload at the end shows the row as it now stands.
      co_await agreements().markSentForSignature(id);
      const auto& services = widget().services;
      std::string url;
      // A link function passed in with the widget replaces the portal service, which otherwise
      // creates or refreshes the client's token and builds the address from it.
      if (services.portalLink) {
        url = co_await services.portalLink(widget().clientId);
      } else {
        auto& portal = ClientPortalService::instance();
        url = portal.portalUrlForToken(co_await portal.createOrRefreshPortalLink(widget().clientId));
      }
      co_await Clipboard::setText(url);
      snack("Marked sent — portal link copied for the customer");
    } catch (...) {
      snack("Could not send: " + errorText());
    }
    if (mounted()) co_await _load();
  }

  // Gets the bytes and hands them on for sharing; no preview is drawn here. The agreement does not
  // change, so there is no reload.
  Task<> _previewPdf(std::int64_t id) {
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> message;
    try {
      const auto& render = widget().services.renderPdf;
      bytes = render ? co_await render(id)
                     : co_await DocumentPdfService::instance().generateServiceAgreementPdf(id);
    } catch (...) {
      snack("PDF failed: " + errorText());
      // Without bytes there is nothing to share, and the reason has already been shown.
      co_return;
    }
    message = co_await DocumentShareService::instance().sharePdf(std::move(bytes),
                                                                 "Service agreement");
    // Sharing may return a line for the user; no value means there is nothing to report.
    if (message) snack(*message);
  }

  Task<> _generateJob(std::int64_t id) {
    std::string outcome;
    try {
      // Two kinds of failure are told apart: no job number gives the plain message, while an
      // exception adds its reason.
      const auto job = co_await agreements().generateJobFromAgreement(id);
      outcome = job ? "Job #" + std::to_string(*job) + " created." : "Could not create job.";
    } catch (...) {
      outcome = "Could not create job: " + errorText();
    }
    if (!mounted()) co_return;
    snack(outcome);
    // Runs after success and failure alike, so the row shows what the service holds now.
    co_await _load();
  }

  Task<> _cancel(std::int64_t id) {
    // Asks first. Confirm pops true and Keep pops false.
    auto confirmed = co_await showDialog<bool>(
        context(), {.builder = [](BuildContext& ctx) {
          // The dialog's own context, so the pop closes the dialog and not the screen under the
          // card.
          BuildContext* c = &ctx;
          return AlertDialog(
              {.title = Text("Cancel agreement?"),
               .content = Text("This marks the agreement inactive so no more jobs are generated."),
               .actions = {TextButton({.key = ValueKey("agreement-cancel-keep"),
                                       .onPressed = [c] { Navigator::pop(*c, false); },
                                       .child = Text("Keep")}),
                           FilledButton({.key = ValueKey("agreement-cancel-confirm"),
                                         .onPressed = [c] { Navigator::pop(*c, true); },
                                         .child = Text("Cancel agreement")})}});
        }});
    // A dismissal without an answer counts as Keep.
    if (!confirmed || !*confirmed) co_return;
    try {
      co_await agreements().cancelAgreement(id);
    } catch (...) {
      snack("Could not cancel: " + errorText());
    }
    if (mounted()) co_await _load();
  }

  std::vector<base::Json> agreements_;
  std::optional<std::string> loadError_;
  bool loading_ = true;
  bool expanded_ = false;
  // Goes up by one with each load; only the load that holds the current number may change the
  // card.
  int generation_ = 0;
};

}  // namespace

// Only the listed keys go to the localizations; any other key comes back unchanged, so an unusual
// stored value stays readable.
std::string agreementFrequencyLabel(const AppLocalizations& l10n, const std::string& key) {
  for (const char* known : kFrequencies)
    if (key == known) return l10n.frequencyLabel(key);
  return key;
}

// Builds the line from the fields that are present. A row with next_service_date "2026-04-01" and
// 1.5 hours, but no frequency or status, gives "Next: 2026-04-01", the label for "active" and
// "1.5h", joined by dots. The date appears as stored, not in local format.
std::string agreementSubtitle(const AppLocalizations& l10n, const base::Json& row) {
  std::vector<std::string> parts;
  const std::string frequency = textOf(row, "frequency");
  if (!frequency.empty()) parts.push_back(agreementFrequencyLabel(l10n, frequency));
  const std::string next = textOf(row, "next_service_date");
  if (!next.empty()) parts.push_back("Next: " + next);
  const std::string status = textOf(row, "status");
  // A missing status is shown as active, so this part is always added.
  parts.push_back(l10n.jobStatusLabel(status.empty() ? "active" : status));
  const auto hours = row.find("estimated_hours");
  if (hours != row.end() && hours->is_number()) parts.push_back(hoursText(hours->get<double>()) + "h");
  if (isInactive(row)) parts.push_back("Inactive");
  return joinNonEmpty(parts, " · ");
}

// With no agreements the line says what the card is for instead of "0 agreements"; 1 takes the
// singular and 3 gives "3 agreements".
std::string agreementsCountLine(std::size_t count) {
  if (count == 0) return "Recurring maintenance or visits";
  if (count == 1) return "1 agreement";
  return std::to_string(count) + " agreements";
}

// Members of services left empty make the card fall back to the app's shared services.
ServiceAgreementsCard::ServiceAgreementsCard(std::int64_t clientId, Key key,
                                             ServiceAgreementsCardServices services)
    : StatefulWidget(std::move(key)), clientId(clientId), services(std::move(services)) {}

std::shared_ptr<StateBase> ServiceAgreementsCard::createState() const {
  return std::make_shared<ServiceAgreementsCardState>();
}

}  // namespace app
