// The landing screen of the signed-in app, the page of the "Dashboard" and "Today" tabs: a
// greeting, the running timer, job counters, the money figures, the user's quick actions, today's
// jobs and the outstanding invoices, in one scrolling column.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/dashboard/dashboard_data_service.h"
#include "app/services/scheduling/technician_today_data_service.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

class AppLocalizations;

// Where the screen gets its data and opens what it does not own; an empty member stands for the
// app's own.
struct HomeScreenServices {
  std::function<base::Future<TechnicianTodayData>()> today;
  std::function<base::Future<DashboardKpiData>()> kpis;
  // The dispatch board's location (the shell gives its own rule); empty: "/dispatch".
  std::function<std::string()> dispatchPath;
  // The new-job sheet: true once a job was saved.
  std::function<base::Future<std::optional<bool>>(ui::BuildContext&)> createJob;
};

class HomeScreen : public ui::StatefulWidget {
 public:
  explicit HomeScreen(HomeScreenServices services = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), services(std::move(services)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  HomeScreenServices services;
};

// The first word of the user's "full_name", else of "name" when "full_name" is missing; none
// when that is blank.
std::optional<std::string> homeFirstName(const base::Json& userMetadata);
// "Good morning, Ana" for the local hour (0-23) and the signed-in user's metadata, if any.
std::string homeGreeting(const AppLocalizations& l10n, int hour, const base::Json* userMetadata);
// The job page of a today card, each query value encoded.
std::string homeJobPagePath(const TechnicianTodayJob& job);

}  // namespace app
