/*
 * Shows the special tools kept in a job's local row and writes each change back at once. The state
 * reads the row once when it is created and shows a spinner until then; after that its in-memory
 * list is what the picker displays, and a change goes to that list first and to the database
 * second. The save is a free coroutine that owns its arguments, so it does not depend on the card
 * staying open. Its order is local row, assigned resources, push, because the push is handed only
 * the job id and not the tools.
 */
#include "app/widgets/job_special_tools_card.h"

#include <memory>
#include <optional>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/services/resources/job_resource_service.h"
#include "app/services/sync/job_auto_sync_service.h"
#include "app/services/sync/job_cloud_sync.h"
#include "app/services/sync/sync_context.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/time.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/progress.h"

namespace app {

using namespace ui;

namespace {

// Holds two placeholders, so a statement that embeds it must bind the job id twice.
constexpr const char* kJobRow = "job_id = ? OR job_Id = ?";

// Works on a copy of the overrides and fills the gaps in that copy only. The shared instance keeps
// its empty members, so an override set or cleared later takes effect at the next call.
JobSpecialToolsCardServices services() {
  JobSpecialToolsCardServices s = JobSpecialToolsCardServices::overrides();
  if (!s.loadCompanyTools)
    s.loadCompanyTools = [] { return SpecialToolPicker::loadCompanyTools(); };
  if (!s.syncResources)
    s.syncResources = [](std::string jobId, std::vector<AssignedResource> resources) {
      return JobResourceService::instance().syncToCloud(std::move(jobId), std::move(resources));
    };
  if (!s.pushJob)
    s.pushJob = [](std::string jobId) -> base::Future<void> {
      co_await JobCloudSync::pushLocalJobByBusinessId(co_await SyncContext::current(), jobId);
    };
  if (!s.requestSync)
    s.requestSync = [](bool force, bool pushOnly) {
      JobAutoSyncService::instance().requestSync(force, pushOnly);
    };
  return s;
}

// Gives nullopt for a NULL column and for a value of another type, so callers treat both as
// "nothing stored".
std::optional<std::string> textColumn(const sqlite::Row& row, const char* column) {
  const auto& v = row[column];
  if (!v.isText()) return std::nullopt;
  return v.asText();
}

// The needs of the job's local row: the JSON column, else the notes block.
base::Future<std::vector<SpecialToolNeed>> loadNeeds(std::string jobId) {
  // A blank id returns before the database is even opened.
  if (trimmedText(jobId).empty()) co_return std::vector<SpecialToolNeed>{};
  co_await SQLiteManager::instance().initialize();
  auto rows = co_await SQLiteManager::database()->rawQuery(
      std::string("SELECT special_tools, dispatcher_notes FROM local_jobs WHERE ") + kJobRow +
          " LIMIT 1",
      {jobId, jobId});
  if (rows.empty()) co_return std::vector<SpecialToolNeed>{};
  // The notes are consulted only when the column yields no tool, so a filled column wins over a
  // block in the notes that differs from it.
  auto needs = SpecialToolNeed::decode(textColumn(rows.front(), "special_tools"));
  if (needs.empty())
    needs = SpecialToolNeed::fromDocumentation(textColumn(rows.front(), "dispatcher_notes"));
  co_return needs;
}

class JobSpecialToolsCardWidget : public StatefulWidget {
 public:
  explicit JobSpecialToolsCardWidget(JobSpecialToolsCardProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  JobSpecialToolsCardProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class JobSpecialToolsCardState : public State<JobSpecialToolsCardWidget> {
 public:
  void initState() override { (void)load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The picker exists only once loading has ended, so no edit can be made that the result of
    // load() would then overwrite.
    Widget body =
        loaded_ ? SpecialToolPicker(
                      {.key = ValueKey("special-tools-picker"),
                       .needs = needs_,
                       .onChanged =
                           [this](std::vector<SpecialToolNeed> next) { save(std::move(next)); },
                       .loadCompanyTools = services().loadCompanyTools,
                       .readOnly = props().readOnly})
                : SizedBox({.height = 48,
                            .child = Center(SizedBox(
                                {.width = 20,
                                 .height = 20,
                                 .child = CircularProgressIndicator({.strokeWidth = 2})}))});
    return Container({.key = ValueKey("job-special-tools-card"),
                      .padding = EdgeInsets::all(14),
                      .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                                  .border = Border::all({theme.alternate()}),
                                                  .borderRadius = BorderRadius::circular(12)},
                      .child = std::move(body)});
  }

 private:
  const JobSpecialToolsCardProps& props() const { return widget().props; }

  // A failed read ends the same way as a job without tools: loaded_ becomes true with an empty
  // list, and the spinner does not stay forever.
  Task<> load() {
    std::vector<SpecialToolNeed> needs;
    try {
      needs = co_await loadNeeds(props().jobId);
    } catch (...) {
      needs.clear();
    }
    setState([&] {
      needs_ = std::move(needs);
      loaded_ = true;
    });
  }

  // The list is copied into needs_ before it is moved into the save, so the chips change without
  // waiting for the database. With a blank job id the change lives on screen only.
  void save(std::vector<SpecialToolNeed> needs) {
    setState([&] { needs_ = needs; });
    if (trimmedText(props().jobId).empty()) return;
    // The save can outlast the card, so its callback holds a weak pointer. The parent is told only
    // if the state still exists and is mounted.
    std::weak_ptr<JobSpecialToolsCardState> weak = selfAs<JobSpecialToolsCardState>();
    base::unawaited(saveJobSpecialTools(props().jobId, std::move(needs), [weak] {
      auto self = weak.lock();
      if (self && self->mounted() && self->props().onResourcesChanged)
        self->props().onResourcesChanged();
    }));
  }

  std::vector<SpecialToolNeed> needs_;
  bool loaded_ = false;
};

std::shared_ptr<StateBase> JobSpecialToolsCardWidget::createState() const {
  return std::make_shared<JobSpecialToolsCardState>();
}

}  // namespace

base::Future<void> saveJobSpecialTools(std::string jobId, std::vector<SpecialToolNeed> needs,
                                       std::function<void()> resourcesChanged) {
  if (trimmedText(jobId).empty()) co_return;
  // Taken once, so one save uses one set of services throughout. The copy also keeps the stored
  // closures alive across the awaits, which a coroutine lambda with captures relies on.
  const JobSpecialToolsCardServices s = services();
  try {
    co_await SQLiteManager::instance().initialize();
    auto db = SQLiteManager::database();
    auto rows = co_await db->rawQuery(
        std::string("SELECT dispatcher_notes FROM local_jobs WHERE ") + kJobRow + " LIMIT 1",
        {jobId, jobId});
    const std::optional<std::string> notes =
        rows.empty() ? std::nullopt : textColumn(rows.front(), "dispatcher_notes");
    // The merge starts from the notes as they are in the row now, so text around the tools block
    // is kept. For example, "Gate code 12" plus a rented lift becomes that line, a blank line and
    // the block.
    const std::string merged = SpecialToolNeed::mergeDocumentation(notes, needs);
    // Column and notes change in one statement, so they cannot disagree after a failure between
    // them. Empty notes are stored as NULL, not as an empty string.
    co_await db->update("local_jobs",
                        {{"special_tools", sqlite::Value(SpecialToolNeed::encode(needs))},
                         {"dispatcher_notes", merged.empty() ? sqlite::Value() : merged},
                         {"updated_at", base::DateTime::now().millisecondsSinceEpoch()},
                         {"synced", 0}},
                        kJobRow, {jobId, jobId});

    auto& resources = JobResourceService::instance();
    const auto assigned = co_await resources.readLocal(jobId);
    auto withTools = SpecialToolNeed::withCompanyTools(assigned, needs);
    // Comparing sizes is enough to see whether a tool brought in a resource. A rental or a tool
    // without a resource leaves the size alone, and both the write and the callback are skipped.
    if (withTools.size() != assigned.size()) {
      // The row is already marked unsynced above.
      co_await resources.writeLocal(jobId, withTools, /*markUnsynced=*/false);
      if (resourcesChanged) resourcesChanged();
      // Has its own handler so that a failed resource upload does not keep the job itself from
      // being pushed below.
      try {
        co_await s.syncResources(jobId, withTools);
      } catch (...) {
      }
    }

    bool pushed = true;
    try {
      co_await s.pushJob(jobId);
    } catch (...) {
      pushed = false;
    }
    // Forced and push-only: the automatic sync is asked to carry the local row that the direct
    // push could not deliver.
    if (!pushed) s.requestSync(true, true);
  } catch (...) {
    // What was written stays; the next save or sync pass carries it.
  }
}

Widget JobSpecialToolsCard(JobSpecialToolsCardProps p) {
  return std::make_shared<JobSpecialToolsCardWidget>(std::move(p));
}

JobSpecialToolsCardServices& JobSpecialToolsCardServices::overrides() {
  static JobSpecialToolsCardServices s;
  return s;
}

}  // namespace app
