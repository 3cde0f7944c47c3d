#include "app/jobs/jobs/jobs_widget.h"

#include <algorithm>
#include <cctype>

#include "engine/widgets/basic.h"

namespace app {

using namespace ui;

const std::vector<std::string>& JobsWidget::tabKeys() {
  static const std::vector<std::string> keys = {"search",   "week",      "month", "map",
                                                "dispatch", "recurring", "site"};
  return keys;
}

int JobsWidget::tabIndex(const std::optional<std::string>& tab) {
  std::string key = tab.value_or("");
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  key.erase(key.begin(), std::find_if(key.begin(), key.end(), notSpace));
  key.erase(std::find_if(key.rbegin(), key.rend(), notSpace).base(), key.end());
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto& keys = tabKeys();
  auto it = std::find(keys.begin(), keys.end(), key);
  return it == keys.end() ? 0 : static_cast<int>(it - keys.begin());
}

std::string JobsWidget::pathForTab(const std::string& tab) { return "/jobs?tab=" + tab; }

JobsWidget::JobsWidget(std::optional<std::string> tab, JobsPageServices services, Key key)
    : StatefulWidget(std::move(key)), tab(std::move(tab)), services(std::move(services)) {}

namespace {
class JobsWidgetState : public State<JobsWidget> {
 public:
  Widget build(BuildContext&) override { return SizedBox({}); }
};
}  // namespace

std::shared_ptr<StateBase> JobsWidget::createState() const {
  return std::make_shared<JobsWidgetState>();
}

Widget JobRow(JobsPageHost&, JobRowProps) { return SizedBox({}); }

JobRowValues JobRowValues::of(const GetJobsRow&) { return {}; }
JobRowValues JobRowValues::of(const GetJobsCopyRow&) { return {}; }

}  // namespace app
