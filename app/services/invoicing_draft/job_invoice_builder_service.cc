/*
 * Turns one job into priced invoice lines and texts. buildDraft awaits the rate and the context
 * first, then reads hours, title and notes, materials and checklist steps one after another;
 * laborLines works only on those collected values. The readers of hours, materials, steps and
 * stages catch their own failures and return an empty result, while jobMeta lets a failed query
 * reach the caller. Time stays an exact amount with its divisor until a line is made, so that
 * small sessions are not lost to early rounding.
 */
#include "app/services/invoicing_draft/job_invoice_builder_service.h"

#include <algorithm>
#include <utility>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/sqlite/sqlite_row.h"
#include "app/services/settings/organization_settings_service.h"
#include "app/services/tasks/job_task_service.h"
#include "base/time.h"

namespace app {
namespace {

constexpr std::int64_t kMsPerHour = 3'600'000;

// A labour time kept exact until it is rounded: whole milliseconds from sessions, or an estimate
// given in hours.
struct LaborHours {
  // Counted in units of which perHour make one hour: 9,000,000 at 3,600,000 per hour is 2.5 hours.
  // The default value means no time.
  Money amount;
  // The methods below divide by it, so it has to stay above 0.
  std::int64_t perHour = 1;

  static LaborHours ofMs(std::int64_t ms) { return {Money::fromInt(ms), kMsPerHour}; }
  static LaborHours ofHours(Money hours) { return {hours, 1}; }

  // Judged before rounding: 17,999 ms is positive although it rounds to 0 hours.
  bool positive() const { return amount > Money(); }
  Money unit() const { return Money::fromInt(perHour); }
  // Each result is the exact quotient rounded once to the cent.
  Money rounded() const { return *Money::divide(amount, unit(), 2); }
  // Multiplies before dividing. Ten minutes at 85 give 14.17; rounding to 0.17 hours first would
  // give 14.45.
  Money times(Money rate) const { return *Money::divide(amount * rate, unit(), 2); }
  // parts must be at least 1. One hour in 3 parts gives 0.33.
  Money split(std::int64_t parts) const {
    return *Money::divide(amount, unit() * Money::fromInt(parts), 2);
  }
  // Scales hours up to this value's unit before subtracting: one hour minus 0.66 is 1,224,000 ms,
  // or 0.34. The result can be negative.
  Money minus(Money hours) const { return *Money::divide(amount - hours * unit(), unit(), 2); }
};

struct Stage {
  std::string label;
  std::int64_t ms = 0;
};

// Absent and empty are different values here: the title prefix and the notes fallback depend on
// presence, not on length.
struct JobMeta {
  std::optional<std::string> notes, title;
};

// A session time as epoch milliseconds: whole numbers below 10^11 are seconds, larger ones
// milliseconds, other text an ISO date-time.
std::optional<std::int64_t> sessionTimeMs(const std::optional<std::string>& text) {
  if (!text || trimmed(*text).empty()) return std::nullopt;
  // 1700000000 becomes 1700000000000, while 1700001800000 is kept. Whole numbers are tried first,
  // so they never reach the date parser.
  if (auto whole = parseInteger(*text)) return *whole < 100'000'000'000LL ? *whole * 1000 : *whole;
  if (auto parsed = base::DateTime::tryParse(trimmed(*text)))
    return parsed->millisecondsSinceEpoch();
  return std::nullopt;
}

// Tries the summed durations, then the sessions one by one, then the estimate. Each source has its
// own try block, so a failure moves on to the next, and zero hours come back when none gives a
// result.
base::Future<LaborHours> resolveLaborHours(SyncContext ctx, std::string jobId) {
  try {
    auto sum = co_await performSumTechJobSessions(*ctx.db, jobId);
    if (!sum.empty()) {
      const auto ms = sum.front().lifetimeJobDuration();
      // A sum of 0 falls through, because sessions without a duration may still have usable start
      // and end times.
      if (ms && *ms > 0) co_return LaborHours::ofMs(*ms);
    }
  } catch (...) {
  }
  try {
    std::int64_t total = 0;
    for (const auto& s : co_await performGetJobSessions(*ctx.db, jobId)) {
      if (const auto d = s.duration(); d && *d > 0) {
        total += *d;
        // A positive duration wins over the times; going on here keeps the session from being
        // counted twice.
        continue;
      }
      const auto start = sessionTimeMs(s.startTime()), end = sessionTimeMs(s.endTime());
      // Equal or reversed times add nothing.
      if (start && end && *start < *end) total += *end - *start;
    }
    if (total >= 1) co_return LaborHours::ofMs(total);
  } catch (...) {
  }
  try {
    auto rows = co_await performGetJobEstimatedHours(*ctx.db, jobId);
    if (!rows.empty()) {
      // The estimate is passed on whatever its sign; laborLines tests positive() before it bills
      // hours.
      if (const auto h = rows.front().estimatedHours())
        co_return LaborHours::ofHours(Money::fromDouble(*h));
    }
  } catch (...) {
  }
  co_return LaborHours{};
}

base::Future<JobMeta> jobMeta(SyncContext ctx, std::string jobId) {
  auto rows = co_await ctx.db->rawQuery(
      "SELECT title, description, notes FROM local_jobs WHERE job_id = ? OR job_Id = ? LIMIT 1",
      {jobId, jobId});
  JobMeta meta;
  // A job without a row is no failure: both texts stay absent and the labour line goes without a
  // title.
  if (rows.empty()) co_return meta;
  const auto& row = rows.front();
  meta.title = textFormOf(row["title"]);
  meta.notes = textFormOf(row["notes"]);
  if (!meta.notes) meta.notes = textFormOf(row["description"]);
  co_return meta;
}

// The job's timed work per stage label, in the order the labels first appear. Only finished
// sessions with a label and a duration count.
base::Future<std::vector<Stage>> labeledSessionLabor(SyncContext ctx, std::string jobId) {
  std::vector<Stage> stages;
  try {
    for (const auto& s : co_await performGetJobSessions(*ctx.db, jobId)) {
      // Trimming puts " Trim " and "Trim" into the same stage.
      const std::string label = trimmed(textFormOf(s.data["notes"]).value_or(""));
      const auto end = s.endTime();
      const auto ms = s.duration();
      // The end time only has to be non-blank; it is not parsed. A missing duration is not worked
      // out from the times, unlike in resolveLaborHours.
      if (label.empty() || !end || trimmed(*end).empty() || !ms || *ms < 1) continue;
      auto it = std::find_if(stages.begin(), stages.end(),
                             [&](const Stage& st) { return st.label == label; });
      if (it == stages.end()) {
        stages.push_back({label, *ms});
      } else {
        it->ms += *ms;
      }
    }
  } catch (...) {
    // Drops partial stages, so that laborLines falls back to steps or total hours instead of
    // billing only some stages.
    stages.clear();
  }
  co_return stages;
}

base::Future<std::vector<JobTask>> safeListTasks(SyncContext ctx, std::string jobId) {
  try {
    // The pull runs first so that the list can include its steps. Both calls share one try block,
    // so an exception from either gives an empty list.
    co_await JobTaskService::hydrateTasksFromCloud(ctx, jobId);
    co_return co_await JobTaskService::listForJob(ctx, jobId);
  } catch (...) {
  }
  co_return std::vector<JobTask>{};
}

base::Future<std::vector<InvoiceMaterialSource>> localMaterialSources(JobMaterialsService& store,
                                                                      std::string jobId) {
  std::vector<InvoiceMaterialSource> out;
  try {
    for (const auto& line : co_await store.getMaterialsForJob(jobId)) {
      InvoiceMaterialSource s;
      // Takes the first non-blank of description, part number and a fixed word, so a source from
      // the device always has a description.
      s.description = trimmed(line.description.value_or(""));
      if (s.description.empty()) s.description = trimmed(line.partNumber.value_or(""));
      if (s.description.empty()) s.description = "Materials";
      s.quantity = Money::fromDouble(line.quantity);
      s.unitPrice = Money::fromDouble(line.priceAtTime);
      // Ids below 1 mean no part, so the line stays without a part id.
      if (line.partId >= 1) s.partId = line.partId;
      out.push_back(std::move(s));
    }
  } catch (...) {
    // A half-read list must not survive: the caller takes any non-empty list as the complete local
    // answer.
    out.clear();
  }
  co_return out;
}

// The backend's material rows of the job, each with its part looked up. A row without a part,
// or any failed read, gives no materials at all.
base::Future<std::vector<InvoiceMaterialSource>> cloudMaterialSources(SyncContext ctx,
                                                                      std::int64_t jobId) {
  std::vector<InvoiceMaterialSource> out;
  try {
    const base::Json rows =
        co_await ctx.client->from("job_parts").select("*").eq("job_id", jobId).listByKeys({"id"});
    for (const auto& row : rows) {
      const auto partIdIt = row.find("part_id");
      const auto partId = partIdIt == row.end() ? std::nullopt : usableId(*partIdIt);
      if (!partId) co_return std::vector<InvoiceMaterialSource>{};
      InvoiceMaterialSource s;
      s.partId = partId;
      auto number = [&](const char* column) {
        const auto it = row.find(column);
        return it == row.end() ? std::nullopt : Money::fromJson(*it);
      };
      // A missing or unreadable quantity counts as one piece, and such a price as 0.
      s.quantity = number("quantity").value_or(Money::fromInt(1));
      s.unitPrice = number("price_at_time").value_or(Money());
      const base::Json parts =
          co_await ctx.client->from("parts").select("*").eq("id", *partId).limit(1).list();
      if (parts.empty()) {
        s.description = "Materials";
      } else {
        const auto& part = parts.front();
        const auto text = [&](const char* column) -> std::optional<std::string> {
          const auto it = part.find(column);
          // Keeps a null or numeric value from being read as a string, which would otherwise
          // abandon the whole list.
          if (it == part.end() || !it->is_string()) return std::nullopt;
          return it->get<std::string>();
        };
        if (auto d = text("description"); d && !d->empty()) {
          s.description = *d;
        } else if (auto n = text("part_number")) {
          s.description = *n;
        } else {
          s.description = "Part #" + std::to_string(*partId);
        }
      }
      out.push_back(std::move(s));
    }
  } catch (...) {
    out.clear();
  }
  co_return out;
}

// The job's materials: pulled, then every unsynced line pushed, then read from the device. The
// backend's rows are billed only when the device holds none for the job.
base::Future<std::vector<InvoiceMaterialSource>> resolveMaterialSources(
    SyncContext ctx, JobMaterialsService& store, std::string jobId,
    std::optional<std::int64_t> supabaseJobId) {
  // Pull and push are guarded separately, so that a device without a connection still reaches the
  // local read.
  try {
    co_await store.hydrateMaterialsFromCloud(jobId);
  } catch (...) {
  }
  try {
    co_await store.pushToSupabaseIfPossible(std::nullopt);
  } catch (...) {
  }
  auto local = co_await localMaterialSources(store, jobId);
  // A failed local read also arrives here as an empty list. Without a backend id that empty list
  // is the final answer.
  if (!local.empty() || !supabaseJobId) co_return local;
  co_return co_await cloudMaterialSources(ctx, *supabaseJobId);
}

std::string stepDescription(const JobTask& task) {
  const std::string notes = trimmed(task.notes.value_or(""));
  return notes.empty() ? task.title : task.title + " — " + notes;
}

std::vector<DocumentLineInput> laborLines(JobLaborBillingMode mode, const std::string& description,
                                          Money rate, const LaborHours& hours,
                                          const std::vector<Stage>& stages,
                                          const std::vector<JobTask>& tasks) {
  std::vector<DocumentLineInput> lines;
  // Adds nothing without hours, so a draft can end up with no labour line.
  auto shopRateLine = [&] {
    if (hours.positive()) lines.push_back(draftLine(description, hours.rounded(), rate, "hours"));
  };
  switch (mode) {
    case JobLaborBillingMode::combinedShopRate:
      shopRateLine();
      break;
    case JobLaborBillingMode::combinedFlatRate:
      // A single unit carries the whole price: 2.5 hours at 85 become 1 at 212.5. Without hours
      // the rate itself is the price.
      lines.push_back(draftLine(description, Money::fromInt(1),
                                hours.positive() ? hours.times(rate) : rate, "labor"));
      break;
    case JobLaborBillingMode::splitByStages:
      // Once there are stages, the total hours and the steps are ignored, so unlabelled time is
      // not billed.
      if (!stages.empty()) {
        for (const auto& st : stages)
          lines.push_back(draftLine(st.label, LaborHours::ofMs(st.ms).rounded(), rate, "hours"));
      } else if (!tasks.empty() && hours.positive()) {
        const auto n = static_cast<std::int64_t>(tasks.size());
        const Money share = hours.split(n);
        // The first step takes what the rounded shares leave: one hour over three steps is 0.34,
        // 0.33 and 0.33.
        Money rest = hours.minus(share * Money::fromInt(n - 1));
        // Shares rounded up can exceed the total: 0.05 hours over ten steps gives shares of 0.01
        // and a rest of -0.04.
        if (rest.isNegative()) rest = Money();
        for (std::size_t i = 0; i < tasks.size(); ++i) {
          Money amount = i == 0 ? rest : share;
          // In that example the first step gets 0.01 like the others instead of 0.
          if (!(amount > Money())) amount = share;
          lines.push_back(draftLine(stepDescription(tasks[i]), amount, rate, "hours"));
        }
      } else if (!tasks.empty()) {
        for (const auto& task : tasks)
          lines.push_back(draftLine(stepDescription(task), Money::fromInt(1), rate, "labor"));
      } else {
        shopRateLine();
      }
      break;
  }
  return lines;
}

}  // namespace

JobInvoiceBuilderService::JobInvoiceBuilderService(Sources sources)
    : sources_(std::move(sources)) {}

JobInvoiceBuilderService& JobInvoiceBuilderService::instance() {
  // Built on first use. Context and rate are callbacks run for each draft, so a later change of
  // either is picked up; the materials store is only pointed to, not owned.
  static JobInvoiceBuilderService service(Sources{
      .context = [] { return SyncContext::current(); },
      .hourlyRate = [] { return OrganizationSettingsService::getDefaultHourlyRate(); },
      .materials = &JobMaterialsService::instance(),
  });
  return service;
}

base::Future<JobInvoiceDraft> JobInvoiceBuilderService::buildDraft(
    JobLaborBillingMode laborMode, std::string localJobId, JobMaterialsInvoiceMode materialsMode,
    std::optional<std::int64_t> supabaseJobId) {
  // Copied: the service may be replaced while a draft is being built.
  const Sources sources = sources_;
  // Awaited before anything else, so a failing rate ends the draft before materials are pulled or
  // pushed.
  const Money rate = co_await sources.hourlyRate();
  const SyncContext ctx = co_await sources.context();
  const LaborHours hours = co_await resolveLaborHours(ctx, localJobId);
  const JobMeta meta = co_await jobMeta(ctx, localJobId);
  // The mode is applied only to the finished list, so the pull and push happen even when materials
  // are omitted.
  auto materialLines = presentJobMaterials(
      co_await resolveMaterialSources(ctx, *sources.materials, localJobId, supabaseJobId),
      materialsMode);
  const auto tasks = co_await safeListTasks(ctx, localJobId);
  std::vector<Stage> stages;
  if (laborMode == JobLaborBillingMode::splitByStages)
    stages = co_await labeledSessionLabor(ctx, localJobId);

  JobInvoiceDraft draft;
  const std::string description = meta.title ? "Labor - " + *meta.title : "Labor";
  draft.lines = laborLines(laborMode, description, rate, hours, stages, tasks);
  for (auto& line : materialLines) draft.lines.push_back(std::move(line));
  if (auto text = JobTaskService::formatTasksForInvoice(tasks); !text.empty())
    draft.workPerformed = std::move(text);
  draft.jobTitle = meta.title;
  draft.jobNotes = meta.notes;
  co_return draft;
}

}  // namespace app
