// Everything that has fallen due, sent in one pass: invoice reminders, job reminder texts, jobs
// from service agreements and visits of recurring schedules.
#pragma once

#include <cstdint>
#include <functional>

#include "base/future.h"

namespace app {

// Each step decides for itself what is due; one with nothing to do, or nobody signed in, gives 0.
struct DueWorkSteps {
  std::function<base::Future<std::int64_t>()> invoiceReminders;
  std::function<base::Future<std::int64_t>()> jobReminders;
  std::function<base::Future<std::int64_t>()> serviceAgreements;
  std::function<base::Future<std::int64_t>()> recurringVisits;
};

// The steps a pass runs; an unset one counts 0. Starts as the app's own services.
DueWorkSteps& dueWorkSteps();
DueWorkSteps defaultDueWorkSteps();

// Runs the steps one after another and gives the sum of their counts. A failing step stops the
// ones after it and its error reaches the caller. One pass at a time in the process: a call made
// while one runs joins it and gets its total, so nothing found due by both is handled twice.
base::Future<std::int64_t> processAllReminders();

// Makes this window's connectivity listener start a pass each time the network is there; the
// returned function takes the hook back (when it is still this one's).
std::function<void()> installDueWorkOnConnectivity();

}  // namespace app
