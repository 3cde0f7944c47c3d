/*
 * Finds the house plan a job belongs to and shows it as a card that opens the plan. The link is
 * looked up in the local jobs table first and, if no house is found there, in the organization's
 * jobs on the backend. A missing house name and the phase title are then fetched separately, and a
 * failure there costs only that text. The widget loads the link when it is created and again when
 * its job id changes, and takes no space until a house is known.
 */
#include "app/widgets/job_house_plan_card.h"

#include <exception>
#include <set>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/plan/house_plan_screen.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// Trimmed text, none for null, blank or another kind; a non-text value throws so that the
// values after it are left out.
std::optional<std::string> localText(const sqlite::Row& row, const char* column) {
  // A column that was not selected is handled like a null one, so the caller may ask for optional
  // columns without checking.
  const sqlite::Value* v = row.find(column);
  if (!v || v->isNull()) return std::nullopt;
  const std::string text = trimText(v->asText());
  if (text.empty()) return std::nullopt;
  return text;
}

// Unlike localText, a value of another kind counts as absent and does not throw, so one odd column
// leaves the others readable.
std::optional<std::string> jsonText(const base::Json& row, const char* column) {
  if (!row.is_object() || !row.contains(column) || !row[column].is_string()) return std::nullopt;
  const std::string text = trimText(row[column].get<std::string>());
  if (text.empty()) return std::nullopt;
  return text;
}

// The house id decides whether there is a link at all; the other two only add to what the card
// says.
struct Found {
  std::optional<std::string> houseId, houseName, phaseId;
};

// Reads the link from the device's own table. Failures are not passed on: the caller sees an empty
// house id and turns to the backend.
base::Future<Found> readLocal(std::string jobId) {
  Found found;
  try {
    co_await SQLiteManager::instance().initialize();
    auto db = SQLiteManager::database();
    std::set<std::string> columns;
    // The table's columns are listed first because a SELECT that names a missing column fails as a
    // whole. Without house_id there is nothing to link; the other two are added only where they
    // exist.
    for (const auto& row : co_await db->rawQuery("PRAGMA table_info(local_jobs)"))
      if (const auto name = localText(row, "name")) columns.insert(*name);
    if (!columns.contains("house_id")) co_return found;
    std::string select = "house_id";
    for (const char* optional : {"house_name", "phase_id"})
      if (columns.contains(optional)) select += std::string(", ") + optional;
    // Only column names from the fixed list above are joined into the statement; the job id is
    // bound as a parameter.
    const auto rows = co_await db->rawQuery(
        "SELECT " + select + " FROM local_jobs WHERE job_id = ? OR job_Id = ? LIMIT 1",
        {jobId, jobId});
    if (rows.empty()) co_return found;
    // The house id is read first on purpose: if house_name then throws, the id is kept, the name
    // is looked up later, and the phase is left out.
    found.houseId = localText(rows[0], "house_id");
    found.houseName = localText(rows[0], "house_name");
    found.phaseId = localText(rows[0], "phase_id");
  } catch (...) {
    // What was read before the failure stands.
  }
  co_return found;
}

}  // namespace

// With the phase title "Framing" this gives "Framing · part of this house plan"; without one, only
// the general sentence.
std::string jobHouseLinkSubtitle(const JobHouseLink& link) {
  return link.phaseTitle ? *link.phaseTitle + " \u00b7 part of this house plan"
                         : "Part of this house plan";
}

// Gives nullopt when the id is blank, when no house is found, or when the backend lookup of the
// job fails. Once a house id is known a link is returned, whatever happens to the name and title
// lookups.
base::Future<std::optional<JobHouseLink>> resolveJobHouseLink(std::string jobId) {
  const std::string id = trimText(jobId);
  if (id.empty()) co_return std::nullopt;
  Found found = co_await readLocal(id);
  if (!found.houseId) {
    // The backend query is limited to the current organization, since a job id alone might match
    // another one's job; with no organization it is not made.
    const auto org = AuthService::instance().currentOrganizationId();
    if (!org || org->empty()) co_return std::nullopt;
    try {
      auto query = SupaLoom::client()->from("jobs");
      query.select("house_id, house_name, phase_id").eq("organization_id", *org).eq("job_id", id);
      const auto row = co_await query.maybeSingle();
      // Drops what the local row gave, such as a house name without an id, so that the values of
      // two sources are not mixed.
      found = Found{};
      if (row) {
        found.houseId = jsonText(*row, "house_id");
        found.houseName = jsonText(*row, "house_name");
        found.phaseId = jsonText(*row, "phase_id");
      }
    } catch (...) {
      co_return std::nullopt;
    }
  }
  if (!found.houseId) co_return std::nullopt;
  // A name that was already found saves this request. If there is still none afterwards, the card
  // falls back to "House plan".
  if (!found.houseName) {
    try {
      auto query = SupaLoom::client()->from("houses");
      query.select("name").eq("id", *found.houseId).limit(1);
      if (const auto row = co_await query.maybeSingle()) found.houseName = jsonText(*row, "name");
    } catch (...) {
      // The name stays as it was.
    }
  }
  // Stays empty when there is no phase, no matching row or a failed request, and the subtitle then
  // leaves the phase out.
  std::optional<std::string> phaseTitle;
  if (found.phaseId) {
    try {
      auto query = SupaLoom::client()->from("house_phases");
      query.select("title").eq("id", *found.phaseId).limit(1);
      if (const auto row = co_await query.maybeSingle()) phaseTitle = jsonText(*row, "title");
    } catch (...) {
    }
  }
  co_return JobHouseLink{*found.houseId, found.houseName.value_or("House plan"),
                         std::move(phaseTitle)};
}

namespace {

class JobHousePlanCardWidget : public StatefulWidget {
 public:
  JobHousePlanCardWidget(std::string jobId, Key key)
      : StatefulWidget(std::move(key)), jobId(std::move(jobId)) {}
  std::string jobId;
  std::shared_ptr<StateBase> createState() const override;
};

class JobHousePlanCardState : public State<JobHousePlanCardWidget> {
 public:
  void initState() override { load(); }
  // A rebuild with the same job id keeps the link already shown and starts no new lookup.
  void didUpdateWidget(const JobHousePlanCardWidget& old) override {
    if (old.jobId != widget().jobId) load();
  }

  Widget build(BuildContext& context) override {
    if (loading_ || !link_) return SizedBox({});
    const auto& theme = WexloomTheme::of(context);
    // Copied into the tap handler, so a tap opens the house this card was built for even if link_
    // has been replaced since.
    const std::string houseId = link_->houseId;
    return Card({.key = ValueKey("job-house-plan-card"),
                 .child = ListTile({.leading = Icon(Icons::home, {.color = theme.primary()}),
                                    .title = Text(link_->houseName),
                                    .subtitle = Text(jobHouseLinkSubtitle(*link_)),
                                    .trailing = Icon(Icons::chevron_right),
                                    .onTap = [this, houseId] { open(houseId); }})});
  }

 private:
  // The link shown so far stays until the new job's is resolved; the last to finish decides.
  Task<> load() {
    auto link = co_await resolveJobHouseLink(widget().jobId);
    setState([&] {
      link_ = std::move(link);
      loading_ = false;
    });
  }
  // The id is taken by value because the coroutine may outlive the handler's copy while the pushed
  // screen is open.
  Task<> open(std::string houseId) {
    co_await Router::of(context()).push(HousePlanScreen::pathFor(houseId));
  }

  // True only until the first lookup ends. It is not set again for a new job id, which is what
  // keeps the earlier card visible in the meantime.
  bool loading_ = true;
  std::optional<JobHouseLink> link_;
};

std::shared_ptr<StateBase> JobHousePlanCardWidget::createState() const {
  return std::make_shared<JobHousePlanCardState>();
}

}  // namespace

Widget JobHousePlanCard(std::string jobId, Key key) {
  return make<JobHousePlanCardWidget>(std::move(jobId), std::move(key));
}

}  // namespace app
