#pragma once

#include "backend/server/core/db.h"
#include "backend/server/core/http.h"
#include "backend/server/core/schedule.h"
#include "backend/server/core/settings.h"

namespace backend::functions {

// A campaign recipient's unsubscribe link, GET with "token", opened by a browser without an API
// key: the client stops receiving marketing e-mail.
Response marketingUnsubscribe(const Request& request, Db& db);

// "<public-url or the server's own address>/functions/v1/marketing-unsubscribe?token=".
std::string unsubscribeLinkBase(const Settings& settings);

// Queued review requests whose time has come, and automated win-back mails.
ScheduledTask marketingHourlyPass(const Settings& settings);

// The tasks the functions module scheduled, also run by "run-scheduled-tasks".
std::vector<ScheduledTask>& scheduledFunctionTasks();

}  // namespace backend::functions
