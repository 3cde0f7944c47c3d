// The live key figures at the top of the overview page: loaded on opening, again on its refresh
// button and after every payment or write-off, with up to five of today's jobs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "engine/core/widget.h"

namespace app {

class DashboardKpiPanel : public ui::StatefulWidget {
 public:
  explicit DashboardKpiPanel(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  // How many of today's jobs are listed.
  static constexpr int kMaxJobRows = 5;
  // A job row's title: the client's name, else the job id, else "Job".
  static std::string jobRowTitle(const GetJobsCopyRow& row);
  // "Est: 2.5h", or none without estimated hours.
  static std::optional<std::string> jobRowSubtitle(const GetJobsCopyRow& row);
};

}  // namespace app
