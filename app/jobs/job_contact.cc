/*
 * Reaches the client of a job, or first lets the user put a client on it. openJobClientContact is
 * the main entry: it either picks a client, opens the client's record, or tries an in-app message
 * thread and falls back to a sheet with call, text, email and record rows. Each flow takes its
 * collaborators from services() and reports back through the callbacks in JobContactInputs. The
 * inputs are passed by value, so each coroutine owns its copy, but the page is passed by reference
 * and has to outlive the call.
 */
#include "app/jobs/job_contact.h"

#include <exception>
#include <memory>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/clients/client_selector_sheet.h"
#include "app/communications/sms_inbox_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/clients/communication_preference_service.h"
#include "app/services/clients/phone_call_launcher.h"
#include "app/services/notify/sms_service.h"
#include "app/services/recording/job_recording_service.h"
#include "app/services/recording/lonaro_field_start.h"
#include "app/utils/job_display.h"
#include "app/wexloom/launch_url.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/navigator.h"
#include "engine/router/location.h"
#include "engine/router/router_scope.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

const IconData kContactPhone{0xe0cf}, kCall{0xe0b0}, kSms{0xe625}, kEmail{0xe0be};
constexpr Color kBrandGreen{0xff4b986c};

// Starts from a copy of the overrides and fills only the empty slots, so one function can be
// replaced while the others stay real. With only pickClient set, for example, assignClient still
// goes to JobRecordingService. Because it is a copy, a flow already running doesn't notice later
// changes to the overrides.
JobContactServices services() {
  JobContactServices s = JobContactServices::overrides();
  if (!s.smsEnabled) s.smsEnabled = [] { return SmsService::instance().isEnabled(); };
  if (!s.backendClientId)
    s.backendClientId = [](std::string id) {
      return JobIdResolver::instance().supabaseClientIdFromLocalClientId(std::move(id));
    };
  if (!s.optedOutOfSms)
    s.optedOutOfSms = [](std::int64_t id) {
      return CommunicationPreferenceService::instance().hasOptedOutOfSms(id);
    };
  if (!s.pickClient) s.pickClient = [](BuildContext& c) { return ClientSelectorSheet::show(c); };
  if (!s.assignClient)
    s.assignClient = [](std::string clientId, std::string jobId) {
      return JobRecordingService::instance().assignClient(std::move(clientId), std::move(jobId));
    };
  if (!s.fieldStartEnabled) s.fieldStartEnabled = [] { return LonaroFieldStart::enabled(); };
  return s;
}

// Treats missing and blank text alike, so callers need only test for a value: " 555 " becomes
// "555", and "   " becomes nullopt.
std::optional<std::string> present(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trimmedText(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

// The future isn't awaited, so the caller carries on while the message is still showing.
void showSnack(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

std::string couldNotChangeClient(const std::string& error) {
  return "Could not change the client. " + error;
}

// The result a row hands back when it closes the contact sheet; showJobDeviceContactSheet acts on
// it afterwards.
enum class SheetChoice { call, text, email, record };

Widget sheetRow(const char* key, const IconData& icon, const std::string& title,
                const std::string& subtitle, SheetChoice choice, BuildContext& sheet) {
  // The tap handler keeps the address of the sheet's context, not a copy, so that context must
  // still exist when the row is tapped. Popping with the choice ends the wait in
  // showJobDeviceContactSheet, so the action itself runs there and not inside the sheet.
  BuildContext* ctx = &sheet;
  return ListTile({.key = ValueKey(key),
                   .leading = Icon(icon),
                   .title = Text(title),
                   .subtitle = subtitle.empty() ? Widget() : Text(subtitle),
                   .onTap = [ctx, choice] { Navigator::pop(*ctx, choice); }});
}

}  // namespace

// Returns an empty string when the label counts as blank for display. Callers rely on that: they
// test label.empty() to show the phone number or a general heading instead.
std::string jobContactClientLabel(const OptText& companyName, const OptText& firstName,
                                  const OptText& lastName) {
  const std::string label = clientListLabel(companyName, firstName, lastName, "");
  return isBlankDisplayValue(label) ? std::string() : label;
}

// Only the label is tidied here. Phone and email are passed on as stored, and the contact flows
// trim them with present() before use.
JobClientContact jobClientContactOf(const LocalClientRowReads& client) {
  return {
      .label = jobContactClientLabel(client.companyName(), client.firstName(), client.lastName()),
      .phone = client.phone(),
      .email = client.email()};
}

// Has three outcomes that callers must keep apart. No client id gives an empty contact, which
// clears what the page shows; a found row gives that client's contact; a missing row or a failed
// read gives nullopt, meaning nothing new is known and the page should keep what it has.
base::Future<std::optional<JobClientContact>> refreshJobClientLabel(
    std::optional<std::string> activeClientId) {
  const auto id = present(activeClientId);
  if (!id) co_return JobClientContact{};
  try {
    const auto rows = co_await SQLiteManager::instance().getClient(*id);
    if (rows.empty()) co_return std::nullopt;
    co_return jobClientContactOf(rows.front());
  } catch (const std::exception& e) {
    base::debugConsole(std::string("JobNotes: client load failed: ") + e.what());
  }
  co_return std::nullopt;
}

// Keeps digits and plus signs and drops the rest, so "+1 (555) 010-0199" becomes "+15550100199"
// and can follow "sms:" without spaces or brackets.
std::string jobSmsLinkPath(const std::string& phone) {
  std::string kept;
  for (char c : phone)
    if ((c >= '0' && c <= '9') || c == '+') kept += c;
  return kept;
}

// A missing or blank job title gives the general subject, so the mail never refers to an empty
// title.
std::string jobEmailSubject(const AppLocalizations& l10n,
                            const std::optional<std::string>& jobTitle) {
  const std::string title = trimmedText(jobTitle);
  return title.empty() ? l10n.jobUpdate() : l10n.updateSubject(title);
}

// The subject is free text and is encoded to fit in the link. The address goes in as given; the
// contact sheet passes one already trimmed by present().
std::string jobEmailUrl(const std::string& email, const std::string& subject) {
  return "mailto:" + email + "?subject=" + encodePathComponent(subject);
}

Task<> openJobClientContact(StateBase& page, JobContactInputs in) {
  const auto phone = present(in.contact.phone);
  const auto email = present(in.contact.email);
  // The decision uses the trimmed values, so a phone number made only of spaces counts as none.
  // The first two cases move the inputs away and return at once; only reachClient goes on to use
  // them below.
  switch (jobContactAction(in.activeClientId, phone.has_value(), email.has_value())) {
    case JobContactAction::pickClient:
      co_await pickAndAssignJobClient(page, std::move(in));
      co_return;
    case JobContactAction::openClient:
      co_await openJobClientRecord(page, std::move(in));
      co_return;
    case JobContactAction::reachClient:
      break;
  }
  if (phone) {
    const auto s = services();
    // Stays false unless every check below completes. An exception from any of them therefore
    // leads to the device sheet and not to a thread whose conditions are unknown.
    bool openThread = false;
    std::optional<std::int64_t> backendId;
    try {
      const bool enabled = co_await s.smsEnabled();
      bool optedOut = false;
      // The opt-out lookup is keyed by the backend id, so it runs only when the local client id
      // resolves to one.
      if (const auto local = present(in.activeClientId)) {
        backendId = co_await s.backendClientId(*local);
        if (backendId) optedOut = co_await s.optedOutOfSms(*backendId);
      }
      // Both conditions must hold: with messaging enabled but the client opted out, this is false
      // and the device sheet is shown.
      openThread = enabled && !optedOut;
    } catch (const std::exception& e) {
      base::debugConsole(std::string("Job contact support: ") + e.what());
    }
    if (openThread) {
      // The fallback may be called after the page has gone, so it holds the page weakly and does
      // nothing if the page can't be locked or is no longer mounted. It also copies the inputs, so
      // it doesn't depend on this coroutine's own copy, which may be moved from or destroyed by
      // then.
      std::weak_ptr<StateBase> weak = page.weak_from_this();
      auto fallback = [weak, in] {
        if (auto p = weak.lock(); p && p->mounted()) (void)showJobDeviceContactSheet(*p, in);
      };
      bool opened = true;
      try {
        co_await SmsInboxWidget::openForClient(
            page.context(), backendId, std::move(fallback), *phone,
            in.contact.label.empty() ? *phone : in.contact.label);
      } catch (const std::exception& e) {
        base::debugConsole(std::string("Job contact support: ") + e.what());
        opened = false;
      }
      // Returning here keeps the device sheet from opening on top of a thread that opened. If
      // opening threw, control falls through to the sheet.
      if (opened) co_return;
    }
  }
  // Reached when there is no phone number, when the checks ruled the thread out or failed, or when
  // opening it threw.
  co_await showJobDeviceContactSheet(page, std::move(in));
}

Task<> showJobDeviceContactSheet(StateBase& page, JobContactInputs in) {
  const auto phone = present(in.contact.phone);
  const auto email = present(in.contact.email);
  // With neither phone nor email no sheet is shown, even if a client record could have been
  // opened.
  if (!phone && !email) co_return;
  // Decides only whether the record row appears, so a contact without a client id can still be
  // called, texted or emailed.
  const bool hasClient = present(in.activeClientId).has_value();
  const auto& l10n = AppLocalizations::of(page.context());
  const std::string heading = in.contact.label.empty() ? l10n.clientContact() : in.contact.label;
  auto choice = co_await showModalBottomSheet<SheetChoice>(
      page.context(),
      {.builder =
           [&l10n, heading, phone, email, hasClient](BuildContext& sheet) {
             const auto& theme = WexloomTheme::of(sheet);
             std::vector<Widget> rows = {
                 Padding({.padding = EdgeInsets{.left = 16, .top = 4, .right = 16, .bottom = 8},
                          .child = Text(heading, {.key = ValueKey("contact-sheet-heading"),
                                                  .style = theme.titleMedium()})})};
             if (phone) {
               rows.push_back(
                   sheetRow("contact-call", kCall, l10n.call(), *phone, SheetChoice::call, sheet));
               rows.push_back(sheetRow("contact-text", kSms, l10n.textMessage(), *phone,
                                       SheetChoice::text, sheet));
             }
             if (email)
               rows.push_back(sheetRow("contact-email", kEmail, l10n.email(), *email,
                                       SheetChoice::email, sheet));
             if (hasClient)
               rows.push_back(sheetRow("contact-record", Icons::person, l10n.openClientRecord(), "",
                                       SheetChoice::record, sheet));
             return Padding({.padding = EdgeInsets{.bottom = 12},
                             .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .children = std::move(rows)})});
           },
       .showDragHandle = true});
  // Closing the sheet without tapping a row gives no choice, and nothing happens.
  if (!choice) co_return;
  // The dereferences of phone and email below depend on how the rows were built: call and text are
  // offered only with a phone number, and email only with an address. A new row that uses either
  // value needs the same condition.
  switch (*choice) {
    case SheetChoice::call: {
      // A dialling problem comes back as text to show, unlike launchURL below, whose failures are
      // caught as exceptions.
      const auto problem = co_await PhoneCallLauncher::dial(*phone);
      if (problem) showSnack(page.context(), *problem);
      break;
    }
    case SheetChoice::text: {
      bool ok = true;
      try {
        co_await launchURL("sms:" + jobSmsLinkPath(*phone));
      } catch (const std::exception&) {
        ok = false;
      }
      if (!ok)
        showSnack(page.context(), AppLocalizations::of(page.context()).couldNotOpenMessages());
      break;
    }
    case SheetChoice::email: {
      const auto& strings = AppLocalizations::of(page.context());
      bool ok = true;
      try {
        co_await launchURL(jobEmailUrl(*email, jobEmailSubject(strings, in.jobTitle)));
      } catch (const std::exception&) {
        ok = false;
      }
      // The localizations are looked up again because the wait for the mail app lies between
      // building the subject and showing this message.
      if (!ok) showSnack(page.context(), AppLocalizations::of(page.context()).couldNotOpenEmail());
      break;
    }
    case SheetChoice::record:
      co_await openJobClientRecord(page, std::move(in));
      break;
  }
}

Task<> openJobClientRecord(StateBase& page, JobContactInputs in) {
  const auto id = present(in.activeClientId);
  if (!id) co_return;
  // The id becomes part of a query string, so it is encoded first; both parameters carry the same
  // value.
  const std::string encoded = encodePathComponent(*id);
  co_await Router::of(page.context())
      .push("/ClientInfo?clientIDInfo=" + encoded + "&clientPrimaryID=" + encoded);
  // Runs after the push has completed, so the contact is read again once the user is done with the
  // record. A nullopt result skips the callback and leaves the page's contact unchanged.
  const auto contact = co_await refreshJobClientLabel(in.activeClientId);
  if (contact && in.onContactRefreshed) in.onContactRefreshed(*contact);
}

// Returns the new client id only when the assignment went through. A change already under way, a
// refused edit, a blank job id, a cancelled pick and a failed assignment all give nullopt, so a
// caller can't tell them apart by the result.
Task<std::optional<std::string>> pickAndAssignJobClient(StateBase& page, JobContactInputs in) {
  if (in.changingClient) co_return std::nullopt;
  if (!RecordEditGate::allow(page.context(), AppArea::navJobs, "jobs")) co_return std::nullopt;
  const std::string jobKey = trimmedText(in.jobId);
  if (jobKey.empty()) co_return std::nullopt;
  const auto s = services();
  const auto picked = co_await s.pickClient(page.context());
  if (!picked) co_return std::nullopt;
  // Raised only after a client has been picked, so the early returns above have no flag to reset.
  if (in.setChangingClient) in.setChangingClient(true);
  std::optional<std::string> assigned;
  std::optional<std::string> problem;
  try {
    co_await s.assignClient(picked->clientId(), jobKey);
    // Set after the await, so an assignment that throws leaves it empty and onClientAssigned isn't
    // called.
    assigned = picked->clientId();
  } catch (const RecordingStateError& e) {
    problem = e.what();
  } catch (const std::exception& e) {
    problem = couldNotChangeClient(e.what());
  }
  // The contact is built from the picked row, so the page can update without another database
  // read.
  if (assigned && in.onClientAssigned) in.onClientAssigned(*assigned, jobClientContactOf(*picked));
  if (problem) showSnack(page.context(), *problem);
  // Reached after success and after both handled failures, so the page doesn't stay in its
  // changing state.
  if (in.setChangingClient) in.setChangingClient(false);
  co_return assigned;
}

// The field start setting guards only this entry. When openJobClientContact finds that a client
// has to be picked, it calls pickAndAssignJobClient directly and skips this check. The returned id
// is dropped here, so the page learns of the change through onClientAssigned.
Task<> changeJobClient(StateBase& page, JobContactInputs in) {
  if (!services().fieldStartEnabled()) co_return;
  co_await pickAndAssignJobClient(page, std::move(in));
}

Widget JobContactButton(std::function<void()> onPressed, Key key) {
  // A key given by the caller wins; the default serves a page with one such button, since sibling
  // widgets need distinct keys.
  if (key.empty()) key = ValueKey("job-contact");
  // Both colours ignore the widget states, so the button looks the same when pressed or disabled.
  return Builder({.builder = [onPressed, key](BuildContext& context) {
    return FilledButton(
        {.key = key,
         .onPressed = onPressed,
         .style = {.backgroundColor =
                       [](const WidgetStates&) { return std::optional<Color>(kBrandGreen); },
                   .foregroundColor =
                       [](const WidgetStates&) { return std::optional<Color>(Colors::white); }},
         .child = Row({.mainAxisSize = MainAxisSize::min,
                       .children = {
                           Icon(kContactPhone, {.size = 18, .color = Colors::white}),
                           SizedBox({.width = 6}),
                           Text(AppLocalizations::of(context).contact(),
                                {.style = TextStyle{.color = Colors::white}}),
                       }})});
  }});
}

// While a change is running the button gets an empty function instead of onPressed, so a tap can't
// start a second one. The label depends on hasClient: change the client, or add one to the job.
Widget JobChangeClientButton(bool hasClient, bool changingClient, std::function<void()> onPressed,
                             Key key) {
  if (key.empty()) key = ValueKey("job-change-client");
  return Builder({.builder = [=](BuildContext& context) {
    const auto& l10n = AppLocalizations::of(context);
    return TextButton(
        {.key = key,
         .onPressed = changingClient ? std::function<void()>() : onPressed,
         .child =
             Row({.mainAxisSize = MainAxisSize::min,
                  .children = {Icon(Icons::person, {.size = 18}), SizedBox({.width = 6}),
                               Text(hasClient ? l10n.changeClient() : l10n.addClientToJob())}})});
  }});
}

// The static is created on the first call and lives until the program ends. The reference is
// writable, so a function set here applies to each later services() call until it is cleared.
JobContactServices& JobContactServices::overrides() {
  static JobContactServices s;
  return s;
}

}  // namespace app
