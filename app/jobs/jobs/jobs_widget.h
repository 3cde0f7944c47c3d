// The jobs page: a header with "Start Job" and "Add Job" over seven tabs (search, week, month,
// map, dispatch, recurring, site). It reads the local database only, so it works offline.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/jobs/jobs/jobs_model.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the page asks of the world; each empty hook falls back to the app's own service. Tests
// hand in a failing query or an offline state here.
struct JobsPageServices {
  std::function<base::Future<std::vector<GetJobsRow>>(const std::string& search)> getJobs;
  JobsModel::DaysWithJobs daysWithJobs;
  std::function<bool()> isOnline;
  // A forced sync pass (push and pull), not awaited.
  std::function<void()> runForcedSync;
  std::function<bool()> canEditJobs;
  // Answers an error text, or nothing when directions opened.
  using Directions = std::function<base::Future<std::optional<std::string>>(
      const std::string& clientId, const std::string& label)>;
  Directions openDirections;
};

// What the week and month tabs use of the page they sit on.
class JobsPageHost {
 public:
  virtual ~JobsPageHost() = default;
  virtual JobsModel& model() = 0;
  // Rebuilds the page (after a tab stored a new chosen day).
  virtual void rebuildPage() = 0;
  // The round start button of a row.
  virtual ui::Widget jobPlayButton(const std::string& clientId,
                                   const std::optional<std::string>& jobId,
                                   const std::string& title) = 0;
  virtual base::Future<void> startScheduledJob(std::string clientId,
                                               std::optional<std::string> jobId,
                                               std::string title) = 0;
  // Opens the job page and reloads the page once the user is back.
  virtual base::Future<void> openJobDetail(std::string clientId, std::optional<std::string> jobId,
                                           std::string title) = 0;
  // The directions button's action: a snack bar with the error text, if any.
  virtual void openDirections(const std::string& clientId, const std::string& label) = 0;
  // Reloads markers and list; completes once the list is loaded.
  virtual base::Future<void> reloadJobs() = 0;
};

class JobsWidget : public ui::StatefulWidget {
 public:
  explicit JobsWidget(std::optional<std::string> tab = std::nullopt, JobsPageServices services = {},
                      ui::Key key = {});

  std::optional<std::string> tab;
  JobsPageServices services;

  // The keys in tab order: "search", "week", "month", "map", "dispatch", "recurring", "site".
  static const std::vector<std::string>& tabKeys();
  // Trimmed and lower-cased; an unknown or absent key gives 0 (search).
  static int tabIndex(const std::optional<std::string>& tab);
  // "/jobs?tab=" + key.
  static std::string pathForTab(const std::string& tab);

  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
