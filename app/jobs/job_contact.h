// Reaching a job's client from the job page, and giving a job without one its client. The page
// keeps the client label, phone, e-mail, local client id and the changing-client flag in its own
// state; these functions take what they need and hand back what the page stores.
//
// The Task functions run as the page's own coroutines (the page's state is their first argument):
// they stop where they wait when the page closes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/utils/text_format.h"
#include "base/future.h"
#include "engine/core/task.h"
#include "engine/core/widget.h"

namespace app {

class AppLocalizations;

// What the page shows of its job's client.
struct JobClientContact {
  std::string label;  // empty when none
  std::optional<std::string> phone;
  std::optional<std::string> email;
  bool operator==(const JobClientContact&) const = default;
};

// The client label: name (first and last) and company as "name: company", either alone, else
// empty; a blank or "null" label is empty.
std::string jobContactClientLabel(const OptText& companyName, const OptText& firstName,
                                  const OptText& lastName);
JobClientContact jobClientContactOf(const LocalClientRowReads& client);

// The local client's label, phone and e-mail. Empty for no active client id (the page clears its
// fields); none when no row was found or the read failed (the page changes nothing).
base::Future<std::optional<JobClientContact>> refreshJobClientLabel(
    std::optional<std::string> activeClientId);

// The path of the "sms:" link: the phone with everything but digits and "+" removed.
std::string jobSmsLinkPath(const std::string& phone);
// "Update: " + the title, or "Job update" when the title is blank.
std::string jobEmailSubject(const AppLocalizations& l10n,
                            const std::optional<std::string>& jobTitle);
// "mailto:" + address + "?subject=" + the subject encoded as a URI component.
std::string jobEmailUrl(const std::string& email, const std::string& subject);

// What the contact flows read from the page and tell it.
struct JobContactInputs {
  std::optional<std::string> jobId;     // the route's jobID
  std::optional<std::string> jobTitle;  // the route's jobTitle
  std::optional<std::string> activeClientId;
  JobClientContact contact;
  bool changingClient = false;
  // Sets the page's changing-client flag (the page rebuilds).
  std::function<void(bool)> setChangingClient;
  // A client was assigned: the new local client id and what to show of it.
  std::function<void(std::string clientId, JobClientContact contact)> onClientAssigned;
  // The label was read again after the client page closed.
  std::function<void(JobClientContact contact)> onContactRefreshed;
};

// The Contact button: picks a client, opens the client record or reaches the client (the
// message thread first when texts are on and the client has not opted out, else the sheet).
ui::Task<> openJobClientContact(ui::StateBase& page, JobContactInputs in);
// Call, text, e-mail and the client record, as far as each applies.
ui::Task<> showJobDeviceContactSheet(ui::StateBase& page, JobContactInputs in);
// Pushes the client page; on return refreshes the label through onContactRefreshed.
ui::Task<> openJobClientRecord(ui::StateBase& page, JobContactInputs in);
// The client picker, then the assignment; answers the assigned client id (none when nothing was
// assigned).
ui::Task<std::optional<std::string>> pickAndAssignJobClient(ui::StateBase& page,
                                                            JobContactInputs in);
// The header's change-client action: pick-and-assign while one-person field start is enabled.
ui::Task<> changeJobClient(ui::StateBase& page, JobContactInputs in);

// The last button of the quick actions row. The key goes on the button ("job-contact" when none
// is given), and likewise below ("job-change-client").
ui::Widget JobContactButton(std::function<void()> onPressed, ui::Key key = {});
// "Add client" without a client, else "Change client"; disabled while a change runs.
ui::Widget JobChangeClientButton(bool hasClient, bool changingClient,
                                 std::function<void()> onPressed, ui::Key key = {});

// What the flows call, process-wide; an empty member uses the app's own. Tests fill members and
// clear them afterwards.
struct JobContactServices {
  std::function<base::Future<bool>()> smsEnabled;
  std::function<base::Future<std::optional<std::int64_t>>(std::string localClientId)>
      backendClientId;
  std::function<base::Future<bool>(std::int64_t clientId)> optedOutOfSms;
  std::function<base::Future<std::optional<GetClientsRow>>(ui::BuildContext&)> pickClient;
  std::function<base::Future<void>(std::string clientId, std::string jobId)> assignClient;
  std::function<bool()> fieldStartEnabled;

  static JobContactServices& overrides();
};

}  // namespace app
