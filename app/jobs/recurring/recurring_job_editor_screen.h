// The full-screen form that writes a recurring schedule, with the next visit dates shown as the
// pattern changes. The page closes with true once saved.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/models/job_recurrence.h"
#include "app/services/recurring/recurrence_service.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// What the schedule screens call, replaceable in tests.
struct RecurringScreenServices {
  RecurrenceService* recurrence = nullptr;  // none: the app's
  // `id, company_name, first_name, last_name` rows of the organization's clients, or of the
  // clients with these ids.
  std::function<base::Future<base::Json>(std::string organizationId)> organizationClients;
  std::function<base::Future<base::Json>(std::vector<std::int64_t> ids)> clientsById;

  static RecurringScreenServices& overrides();
  RecurrenceService& service() const {
    return recurrence ? *recurrence : RecurrenceService::instance();
  }
};

class RecurringJobEditorScreen : public ui::StatefulWidget {
 public:
  RecurringJobEditorScreen(std::optional<JobRecurrence> rule, std::optional<std::int64_t> clientId,
                           ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  std::optional<JobRecurrence> rule;
  std::optional<std::int64_t> clientId;
};

}  // namespace app
