/*
 * Turns each phase of a house into one crew job on the backend, with its checklist, technicians
 * and materials, and copies the job to the device. A send runs in a queue per house, checks its
 * preconditions, settles the client, then takes the phases one by one: find or allocate a job id,
 * write the job, write the id back to the phase, then add the rest. Sending again is meant to
 * update and not duplicate, so ids are derived or looked up before new ones are made. Failures up
 * to the write-back end the send, while material and mirror failures are only logged.
 */
#include "app/services/house_plan/plan_publish_service.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "app/models/two_product_ops.h"
#include "app/services/clients/client_ids.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/jobs/job_id_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/job_cloud_sync.h"
#include "app/services/tasks/job_task_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "base/uuid.h"
#include "platform/supabase/errors.h"

namespace app {

namespace {

// Takes an optional and gives JSON null when it is empty, so the column is cleared and not left
// out of the row.
base::Json orNull(const auto& value) {
  return value ? base::Json(*value) : base::Json();
}

base::Json textOrNull(const std::string& text) {
  return text.empty() ? base::Json() : base::Json(text);
}

// PGRST204 is PostgREST not finding a column in its schema cache, 42703 is Postgres itself
// reporting an undefined column. Either can come back, depending on whether the column was in a
// body or a filter. Other exceptions, such as a timeout, give false.
bool unknownColumn(const std::exception& e) {
  const auto* p = dynamic_cast<const supabase::PostgrestException*>(&e);
  return p && (p->code() == "PGRST204" || p->code() == "42703");
}

// 23505 is the Postgres code for a broken unique constraint.
bool uniqueViolation(const std::exception& e) {
  const auto* p = dynamic_cast<const supabase::PostgrestException*>(&e);
  return p && p->code() == "23505";
}

// Days since 1970-01-01 of a civil date, so spans count calendar days whatever the clocks did.
std::int64_t civilDay(const HouseDay& day) {
  const auto local = day.toLocal();
  int y = local.year();
  const unsigned m = static_cast<unsigned>(local.month());
  const unsigned d = static_cast<unsigned>(local.day());
  // The year is shifted to start in March, which puts the leap day at its end, so January and
  // February belong to the year before. For 8 March 2025: era 5, yoe 25, doy 7, doe 9138, giving
  // 730485 + 9138 - 719468 = 20155.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Built from the calendar fields and not by adding hours to the start, so a day of 23 or 25 hours
// still ends at 23:59 local time.
base::DateTime endOfDay(const HouseDay& day) {
  const auto local = day.toLocal();
  return base::DateTime::local(local.year(), local.month(), local.day(), 23, 59);
}

std::string utcText(const base::DateTime& moment) {
  return moment.toUtc().toIso8601String();
}

// A set unit price wins, else the line estimate is split over the quantity: 90 for 3 gives 30. The
// quantity check keeps a zero from dividing, and with nothing known the price is 0.
double priceOf(const HouseBuyItem& item) {
  if (item.unitPrice) return *item.unitPrice;
  if (item.estimatedCost && item.quantity > 0) return *item.estimatedCost / item.quantity;
  return 0;
}

// A backend job as its numeric key and its business id. The jobId is empty if the row held no text
// there, and callers have to allow for that.
struct Stored {
  std::int64_t id = 0;
  std::string jobId;
};

// The job already written for this phase, by any device or an earlier send.
base::Future<std::optional<Stored>> jobOfPhase(SyncContext ctx, std::string org,
                                               std::string phaseId) {
  try {
    auto query = ctx.client->from("jobs");
    query.select("id, job_id").eq("organization_id", org).eq("phase_id", phaseId).limit(1);
    const auto row = co_await query.maybeSingle();
    if (!row) co_return std::nullopt;
    // A row without a usable numeric id is treated as no job at all.
    const auto id = usableId((*row)["id"]);
    if (!id) co_return std::nullopt;
    co_return Stored{*id, row->value("job_id", base::Json("")).is_string()
                              ? (*row)["job_id"].get<std::string>()
                              : ""};
  } catch (const std::exception& e) {
    if (!unknownColumn(e)) throw;  // an older backend without the house columns has none
    co_return std::nullopt;
  }
}

// By business id: update the row found, else insert.
base::Future<std::int64_t> upsertJob(SyncContext ctx, base::Json row) {
  // The search is limited to the organization because the business id is looked up within it. The
  // row is taken by value, so the caller still has its own copy to change and send again.
  auto find = ctx.client->from("jobs");
  find.select("id").eq("organization_id", row["organization_id"]).eq("job_id", row["job_id"]);
  const auto found = co_await find.maybeSingle();
  if (found && usableId((*found)["id"])) {
    const std::int64_t id = *usableId((*found)["id"]);
    auto update = ctx.client->from("jobs");
    update.update(row).eq("id", id);
    co_await update.execute();
    co_return id;
  }
  // Search and insert are separate requests, so another send can get in between. The insert then
  // fails on a unique constraint, which publish handles.
  auto insert = ctx.client->from("jobs");
  insert.insert(std::move(row)).select("id");
  const auto written = co_await insert.single();
  const auto id = usableId(written["id"]);
  if (!id) throw std::runtime_error("The backend gave the job no id.");
  co_return *id;
}

struct PhaseOutcome {
  bool created = false;
  int technicians = 0;
  int materials = 0;
};

}  // namespace

PlanPublishService& PlanPublishService::instance() {
  // The context is asked for at each send and not stored here, so the one shared service follows a
  // change of sign-in.
  static PlanPublishService service([] { return SyncContext::current(); });
  return service;
}

PlanPublishService::PlanPublishService(ContextSource context) : context_(std::move(context)) {}

// A version 5 UUID is a hash of its input, so the same buy item gives the same material row id on
// every device and every send. Changing the prefix would give existing items new ids and leave
// their old rows behind as duplicates.
std::string PlanPublishService::jobPartIdOf(const std::string& buyItemId) {
  return base::uuidV5(base::kUuidNamespaceUrl, "baltrune:house-buy:" + buyItemId);
}

// Both the first and last day count, at 8 hours each: 3 to 5 March is 3 days and 24 hours, and a
// single day is 8.
double PlanPublishService::estimatedHours(const HouseDay& start, const HouseDay& end) {
  return static_cast<double>(civilDay(end) - civilDay(start) + 1) * 8.0;
}

base::Future<PlanPublishResult> PlanPublishService::publishHouse(std::string houseId) {
  auto result = std::make_shared<PlanPublishResult>();
  // The queue key holds the house id, so two sends of one house run in turn and the second sees
  // the job ids the first wrote. The queued task returns nothing, so the result comes out through
  // the shared pointer.
  co_await RowQueue::instance().run("house-publish:" + houseId, [this, houseId, result]()
                                                                     -> base::Future<void> {
    *result = co_await publish(houseId);
  });
  co_return *result;
}

base::Future<PlanPublishResult> PlanPublishService::publish(std::string houseId) {
  // The organization, house and phase checks come before the first write, so a refused send
  // changes nothing.
  const auto orgId = AuthService::instance().currentOrganizationId();
  if (!orgId || orgId->empty())
    throw std::logic_error("Sign in with an organization to send work to the crew.");
  const std::string org = *orgId;
  auto& houses = HousePlanService::instance();
  const auto bundle = co_await houses.loadHouse(houseId);
  if (!bundle) throw std::logic_error("House not found.");
  // The search for the lowest phase further down dereferences its result, which needs at least one
  // phase.
  if (bundle->phases.empty())
    throw std::logic_error("Add phases before sending this house to the crew.");
  SyncContext ctx = co_await context_();
  // The signed-in organization replaces whatever the context carried, so the helpers given ctx
  // work for the same one as the rows written here.
  ctx.organizationId = org;
  const HouseRecord& house = bundle->house;
  const auto user = AuthService::instance().currentUser();
  const base::Json userId = user && !user->id.empty() ? base::Json(user->id) : base::Json();

  // The house client: the homeowner, else a placeholder made from the house once.
  std::string clientId = house.clientId ? trimText(*house.clientId) : "";
  if (clientId.empty()) {
    // Derived from the house id, so a send repeated before the house was saved arrives at the same
    // client and not a second one.
    clientId = "house-" + house.id;
    const sqlite::Row placeholder({{"id", static_cast<long long>(newClientId())},
                                   {"client_id", clientId},
                                   {"client_type", "commercial"},
                                   {"company_name", house.name},
                                   {"street", sqlite::Value(house.street)},
                                   {"unit", sqlite::Value(house.unit)},
                                   {"city", sqlite::Value(house.city)},
                                   {"state", sqlite::Value(house.state)},
                                   {"zip", sqlite::Value(house.zip)},
                                   {"notes", sqlite::Value(house.notes)}});
    // The message is kept for use after the handler because C++ allows no co_await inside a catch
    // block, and the fallback insert needs one. The job write below follows the same pattern.
    std::optional<std::string> failure;
    try {
      co_await JobCloudSync::resolveClientPrimaryKey(ctx, clientId, org, placeholder);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (failure) {
      base::debugConsole("PlanPublishService.ensureHouseClient: " + *failure);
      try {
        auto insert = ctx.client->from("clients");
        insert.insert({{"client_id", clientId},
                       {"organization_id", org},
                       {"client_type", "commercial"},
                       {"company_name", house.name},
                       {"street", orNull(house.street)},
                       {"unit", orNull(house.unit)},
                       {"city", orNull(house.city)},
                       {"state", orNull(house.state)},
                       {"zip", orNull(house.zip)},
                       {"notes", orNull(house.notes)}});
        co_await insert.execute();
      } catch (const std::exception& e) {
        // Only logged, since the client may exist by now. Each phase resolves the client key again
        // before its job is written.
        base::debugConsole(std::string("PlanPublishService.client insert: ") + e.what());
      }
    }
  }

  // Buy items of no phase go with the phase of lowest sort order.
  const HousePhaseRecord* lowest = &*std::min_element(
      bundle->phases.begin(), bundle->phases.end(),
      [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  std::vector<const HouseBuyItem*> unphased;
  for (const auto& item : bundle->buyItems)
    if (!item.phaseId) unphased.push_back(&item);

  JobIdService ids(context_, [] { return true; });
  SchedulingService scheduling(SchedulingService::Hooks{.context = [ctx] {
    return base::Future<SyncContext>::ready(ctx);
  }});

  PlanPublishResult result;
  // Phases go in the order the bundle holds them, and new job numbers follow that order. An
  // exception in one phase ends the loop, with the jobs of earlier phases already in place.
  for (const auto& phase : bundle->phases) {
    std::vector<const HouseBuyItem*> items;
    for (const auto& item : bundle->buyItems)
      if (item.phaseId && *item.phaseId == phase.id) items.push_back(&item);
    // Compares addresses, which works because phase is a reference into the same vector that
    // lowest points into. Looping over copies would never match, and the unphased items would be
    // lost.
    if (&phase == lowest) items.insert(items.end(), unphased.begin(), unphased.end());

    // A missing start becomes today and a missing end the start, making a one-day job. Both are
    // saved on the phase below, so a later send keeps these dates and doesn't move to its own
    // today.
    const HouseDay start = phase.startDate.value_or(house_day::today());
    const HouseDay end = phase.endDate.value_or(start);
    // Items without a catalog part or with quantity 0 are still listed here, though they get no
    // material row.
    std::vector<std::string> lines;
    for (const auto* item : items)
      if (!item->isBought) lines.push_back(item->displayLine());
    std::string notes = phase.notes ? trimText(*phase.notes) : "";
    const std::string buy = ZivoZoreEngine::buyNotes(lines);
    // The joined text goes to the job and not back to the phase, so the buy list doesn't pile up
    // from one send to the next.
    if (!buy.empty()) notes += (notes.empty() ? "" : "\n\n") + buy;

    // The phase's job id; one it lost on an earlier send is found by the phase.
    std::string jobId = phase.jobId ? trimText(*phase.jobId) : "";
    bool created = false;
    if (jobId.empty()) {
      if (const auto stored = co_await jobOfPhase(ctx, org, phase.id); stored && !stored->jobId.empty()) {
        jobId = stored->jobId;
      } else {
        // Reached if neither the phase nor the backend knows a job id. Only this case counts as
        // created.
        jobId = co_await ids.suggestNextJobId();
        created = true;
      }
    }
    // The backend job refers to the client by this numeric key, while the device's mirror keeps
    // the text id.
    const std::int64_t clientKey = co_await JobCloudSync::resolveClientPrimaryKey(ctx, clientId, org);
    const std::string title = ZivoZoreEngine::jobTitle(house.name, phase.title);
    const std::string description = "Flip phase for " + house.name;
    const std::string status = phase.status == "done" ? "Completed" : "Scheduled";
    const double hours = estimatedHours(start, end);
    const std::string access = house.addressLine();
    base::Json row{{"job_id", jobId},
                   {"client_id", clientKey},
                   {"organization_id", org},
                   {"title", title},
                   {"description", description},
                   {"status", status},
                   {"job_type", "renovation"},
                   {"scheduled_date", utcText(start)},
                   {"scheduled_end_date", utcText(endOfDay(end))},
                   {"estimated_hours", hours},
                   {"notes", textOrNull(notes)},
                   {"access_notes", textOrNull(access)},
                   {"house_id", house.id},
                   {"phase_id", phase.id},
                   {"house_name", house.name},
                   {"updated_at", nowUtcIso()}};

    std::int64_t jobKey = 0;
    std::optional<std::string> failure;
    bool duplicate = false;
    try {
      jobKey = co_await upsertJob(ctx, row);
    } catch (const std::exception& e) {
      // Only an older schema is retried without the house columns; any other refusal (or a
      // timeout whose write may have landed) reaches the caller.
      duplicate = uniqueViolation(e);
      if (!duplicate && !unknownColumn(e)) throw;
      failure = e.what();
    }
    // The lookup by phase tells the reasons for a duplicate apart. If no job is stored for this
    // phase, something else clashed and the error is passed on. Otherwise the row takes over the
    // stored id, so the second upsert finds that job and updates it.
    if (failure && duplicate) {
      // Another send wrote this phase's job first: take that one.
      const auto stored = co_await jobOfPhase(ctx, org, phase.id);
      if (!stored) throw std::runtime_error(*failure);
      jobId = stored->jobId;
      created = false;
      row["job_id"] = jobId;
      jobKey = co_await upsertJob(ctx, row);
    } else if (failure) {
      base::debugConsole("PlanPublishService job upsert retry without house cols: " + *failure);
      // After this the job holds no link to its phase, so the id written back to the phase is the
      // one connection between them.
      for (const char* column : {"scheduled_end_date", "house_id", "phase_id", "house_name"})
        row.erase(column);
      jobKey = co_await upsertJob(ctx, row);
    }
    // Runs once the job is written, so a failed send records no id, and before the next phase asks
    // for a suggestion.
    if (created) co_await ids.recordAllocatedJobId(jobId);

    // Done before the checklist and materials, so a failure there leaves the phase already tied to
    // its job. A finished phase stays "done", any other becomes "scheduled".
    co_await houses.updatePhase(phase.copyWith({.startDate = start,
                                                .endDate = end,
                                                .status = phase.status == "done" ? "done"
                                                                                 : "scheduled",
                                                .jobId = jobId,
                                                .supabaseJobId = jobKey}));

    // Checklist steps once: from the phase notes, else the template's for its title.
    if ((co_await JobTaskService::listForJob(ctx, jobId)).empty()) {
      std::vector<JobTaskDraft> drafts;
      std::string text = phase.notes.value_or("");
      std::size_t from = 0;
      // The bound is <= so that the last line is read without a closing newline. At the end of the
      // text, to equals the size and from passes it, which ends the loop. Empty notes make one
      // pass that adds nothing.
      while (from <= text.size()) {
        const std::size_t to = std::min(text.find('\n', from), text.size());
        std::string line = text.substr(from, to - from);
        std::size_t cut = 0;
        // Strips leading blanks, dashes and bullets in any mix, so "  -  Nail off  " becomes "Nail
        // off" after the trim. The bullet is three bytes in UTF-8, hence the step of 3. Dashes
        // further inside a line are kept.
        while (cut < line.size()) {
          if (line[cut] == ' ' || line[cut] == '\t' || line[cut] == '\r' || line[cut] == '-') {
            ++cut;
          } else if (line.compare(cut, 3, "\u2022") == 0) {
            cut += 3;
          } else {
            break;
          }
        }
        line = trimText(line.substr(cut));
        if (!line.empty()) drafts.push_back(JobTaskDraft{.title = line});
        from = to + 1;
      }
      if (drafts.empty())
        for (const auto& task : ZivoZoreEngine::tasksForPhaseTitle(phase.title))
          drafts.push_back(JobTaskDraft{.title = task});
      if (!drafts.empty()) co_await JobTaskService::addDraftsToJob(ctx, drafts, jobId);
    }

    const int technicians = co_await scheduling.setTechnicianIdsForJob(jobKey, phase.technicianIds);
    (void)technicians;

    // Materials: catalog parts still to buy, one row per buy item whichever job it is on.
    int materials = 0;
    for (const auto* item : items) {
      // Written as !(quantity > 0) so that a NaN is skipped along with zero and negative amounts.
      if (!item->partId || *item->partId < 1 || item->isBought || !(item->quantity > 0)) continue;
      std::optional<std::string> linkFailure;
      try {
        auto upsert = ctx.client->from("job_parts");
        // The conflict column is job_part_id, so an item moved to another phase has its row's
        // job_id overwritten and doesn't get a second row.
        upsert.upsert({{"job_part_id", jobPartIdOf(item->id)},
                       {"job_id", jobKey},
                       {"organization_id", org},
                       {"part_id", *item->partId},
                       {"quantity", item->quantity},
                       {"price_at_time", priceOf(*item)},
                       {"notes", item->title},
                       {"user_id", userId},
                       {"synced", 1},
                       {"updated_at", nowUtcIso()}},
                      "job_part_id");
        co_await upsert.execute();
        // Counted after the write succeeds. A failed item is logged and the next one still goes
        // ahead.
        ++materials;
      } catch (const std::exception& e) {
        linkFailure = e.what();
      }
      if (linkFailure)
        base::debugConsole("PlanPublishService.linkMaterials " + item->id + ": " + *linkFailure);
    }

    // The device's mirror of the job; the backend job stands whatever happens here.
    std::optional<std::string> mirrorFailure;
    try {
      // Mind the units in this row: updated_at and created_at are in milliseconds, the two
      // scheduled dates in microseconds.
      const std::int64_t nowMs = base::DateTime::now().millisecondsSinceEpoch();
      const auto startLocal = start.toLocal();
      const HouseDay startDay =
          base::DateTime::local(startLocal.year(), startLocal.month(), startLocal.day());
      sqlite::ColumnValues mirror = {
          {"job_id", jobId},
          {"client_id", clientId},
          {"title", title},
          {"description", description},
          {"status", status},
          {"job_type", "renovation"},
          {"scheduled_date", static_cast<long long>(startDay.microsecondsSinceEpoch())},
          {"scheduled_end_date", static_cast<long long>(endOfDay(end).microsecondsSinceEpoch())},
          {"estimated_hours", hours},
          {"notes", notes.empty() ? sqlite::Value() : sqlite::Value(notes)},
          {"access_notes", access.empty() ? sqlite::Value() : sqlite::Value(access)},
          {"organization_id", org},
          {"house_id", house.id},
          {"phase_id", phase.id},
          {"house_name", house.name},
          {"updated_at", static_cast<long long>(nowMs)},
          {"synced", 1},
          {"id", static_cast<long long>(jobKey)}};
      sqlite::QueryOptions find;
      find.columns = {"job_id"};
      find.where = "job_id = ? OR job_Id = ?";
      find.whereArgs = {jobId, jobId};
      find.limit = 1;
      if ((co_await ctx.db->query("local_jobs", find)).empty()) {
        // created_at is added for a new row only, so an update keeps the time the job first
        // reached this device.
        mirror.emplace_back("created_at", static_cast<long long>(nowMs));
        co_await ctx.db->insert("local_jobs", mirror);
      } else {
        co_await ctx.db->update("local_jobs", mirror, "job_id = ? OR job_Id = ?", {jobId, jobId});
      }
    } catch (const std::exception& e) {
      mirrorFailure = e.what();
    }
    if (mirrorFailure) base::debugConsole("PlanPublishService.mirrorLocalJob: " + *mirrorFailure);

    (created ? result.jobsCreated : result.jobsUpdated) += 1;
    result.materialsLinked += materials;
  }

  // Saved after the last phase, so a send that stopped halfway doesn't mark the house as in
  // progress. Storing clientId makes the next send take the placeholder as the house's own client.
  const auto updated = house.copyWith({.status = "in_progress",
                                       .clientId = clientId,
                                       .publishedAt = base::DateTime::nowUtc(),
                                       .phaseCount = static_cast<int>(bundle->phases.size())});
  co_await houses.updateHouse(updated);
  co_return result;
}

}  // namespace app
