#include "app/services/scheduling/technician_today_data_service.h"

#include <algorithm>
#include <cctype>

#include "app/backend/sqlite/queries/read.h"
#include "app/models/service_place.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/utils/local_datetime.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

bool blank(const std::optional<std::string>& text) {
  return !text || trimmed(*text).empty();
}

std::optional<std::string> unlessBlank(const std::optional<std::string>& text) {
  return blank(text) ? std::nullopt : text;
}

bool sameDay(const base::DateTime& a, const base::DateTime& b) {
  const base::DateTime x = a.toLocal(), y = b.toLocal();
  return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}

base::Future<std::optional<TechnicianClientContact>> contactOf(SyncContext ctx,
                                                               std::string clientId) {
  try {
    const auto rows = co_await performGetClient(*ctx.db, clientId);
    if (rows.empty()) co_return std::nullopt;
    const auto& client = rows.front();
    std::string address;
    for (const auto& part :
         {client.street(), client.unit(), client.city(), client.state(), client.zip()}) {
      if (!part || part->empty()) continue;
      if (!address.empty()) address += ", ";
      address += *part;
    }
    co_return TechnicianClientContact{client.phone(), address};
  } catch (...) {
    co_return std::nullopt;
  }
}

// Whether the job counts as the user's: only when it has assignments and none is the user's
// does it not; a failed lookup counts it.
base::Future<bool> assignedToMe(SyncContext ctx, std::string jobId,
                                std::optional<std::int64_t> technicianId) {
  if (jobId.empty() || !technicianId) co_return true;
  try {
    auto lookup = ctx.client->from("jobs");
    lookup.select("id").eq("job_id", jobId);
    if (ctx.organizationId) lookup.eq("organization_id", *ctx.organizationId);
    const auto job = co_await lookup.limit(1).maybeSingle();
    if (!job) co_return true;
    auto crew = ctx.client->from("job_technicians");
    crew.select("technician_id").eq("job_id", (*job)["id"]);
    const base::Json rows = co_await crew.execute();
    if (rows.empty()) co_return true;
    for (const auto& row : rows)
      if (usableId(row.value("technician_id", base::Json())) == technicianId) co_return true;
    co_return false;
  } catch (...) {
    co_return true;
  }
}

base::Future<std::optional<std::int64_t>> myTechnicianId(SyncContext ctx) {
  const auto user = JobIdResolver::currentUserId(ctx);
  if (!user) co_return std::nullopt;
  auto query = ctx.client->from("technicians");
  query.select("id").eq("user_id", *user).eq("is_active", true);
  if (ctx.organizationId) query.eq("organization_id", *ctx.organizationId);
  const auto row = co_await query.limit(1).maybeSingle();
  if (!row) co_return std::nullopt;
  co_return usableId((*row)["id"]);
}

}  // namespace

bool TechnicianTodayJob::hasContactPhone() const {
  return !blank(contactPhone);
}
bool TechnicianTodayJob::hasSiteAddress() const {
  return !blank(siteAddress);
}

TechnicianTodayDataService& TechnicianTodayDataService::instance() {
  static TechnicianTodayDataService* service = new TechnicianTodayDataService(Hooks{});
  return *service;
}

TechnicianTodayDataService::TechnicianTodayDataService(Hooks hooks)
    : hooks_(std::move(hooks)), fields_(JobFieldDisplayService::instance()) {}

bool TechnicianTodayDataService::isOpenStatus(const std::string& status) {
  std::string key;
  for (unsigned char c : trimmed(status)) key += static_cast<char>(std::tolower(c));
  for (const char* done : {"complete", "completed", "invoiced", "cancelled", "canceled"})
    if (key == done) return false;
  return true;
}

std::string TechnicianTodayDataService::timeLabel(const base::DateTime& start,
                                                  const std::optional<base::DateTime>& end) {
  if (!end || sameDay(start, *end)) return intl::formatDate("jm", start.toLocal());
  return intl::formatDate("MMMd", start.toLocal()) + " \u2013 " +
         intl::formatDate("MMMd", end->toLocal());
}

TechnicianTodayJob TechnicianTodayDataService::cardOf(
    const GetJobsCopyRow& row, const JobCustomFieldData& fields,
    const std::optional<TechnicianClientContact>& contact, bool canViewClients) {
  const JobFieldDisplayService& display = JobFieldDisplayService::instance();
  TechnicianTodayJob card;
  card.jobId = row.jobId().value_or("");
  card.title = row.title();
  card.clientId = row.clientId();
  card.status = row.status();
  card.estimatedHours = row.estimatedHours();
  const base::DateTime start = dateTimeFromSqliteEpoch(row.scheduledDate());
  std::optional<base::DateTime> end;
  if (const auto e = row.scheduledEndDate(); e && *e != 0) end = dateTimeFromSqliteEpoch(*e);
  card.timeLabel = timeLabel(start, end);
  card.isProduction =
      fields.isProductionFocus() || display.isProductionJobType(row.jobType()) || !canViewClients;

  // The service place first, then the custom field, then the client's own address.
  card.siteAddress = fields.location;
  if (const auto place = ServicePlace::fromJobRow(row.data); place && place->hasWhere()) {
    if (const std::string line = place->whereLine(); !line.empty()) card.siteAddress = line;
    card.siteLatitude = place->latitude;
    card.siteLongitude = place->longitude;
  }
  if (canViewClients && contact && !card.siteAddress) card.siteAddress = contact->address;
  card.contactPhone = fields.contactPhone;
  if (!card.contactPhone && canViewClients && contact) card.contactPhone = contact->phone;

  if (card.isProduction || !canViewClients)
    card.summaryLines = display.buildSummaryLines(fields, canViewClients, row);
  if (card.summaryLines.size() > 5) card.summaryLines.resize(5);

  if (const auto house = unlessBlank(row.houseName())) {
    card.subtitle = house;
  } else if (card.isProduction) {
    if (fields.buildName)
      card.subtitle = fields.buildName;
    else if (const auto type = unlessBlank(row.jobType()))
      card.subtitle = type;
    else if (!canViewClients)
      card.subtitle = card.title;
  } else {
    card.subtitle = row.displayName();
  }
  card.showClient = canViewClients && !card.isProduction;
  if (canViewClients) card.clientName = row.displayName();
  return card;
}

base::Future<TechnicianTodayData> TechnicianTodayDataService::load() {
  TechnicianTodayData data;
  std::vector<TechnicianTodayJob> cards;
  try {
    SyncContext ctx =
        hooks_.context ? co_await hooks_.context() : co_await JobIdResolver::appContext();
    const bool canViewClients = hooks_.canViewClients
                                    ? hooks_.canViewClients()
                                    : RoleAccessService::instance().can(AppArea::navClients);
    for (const auto& job : co_await performGetJobs(*ctx.db, std::nullopt))
      if (isOpenStatus(job.status())) ++data.openJobCount;
    const base::DateTime today = localMidnight(base::DateTime::now());
    const auto rows = co_await performGetJobsCopy(*ctx.db, today.microsecondsSinceEpoch(),
                                                  localMidnight(today, 1).microsecondsSinceEpoch());
    // Without the backend every card counts as the user's own.
    std::optional<std::int64_t> me;
    try {
      me = co_await myTechnicianId(ctx);
    } catch (...) {
      base::debugConsole("TechnicianTodayDataService error: " +
                         base::describeError(std::current_exception()));
    }
    std::vector<base::Future<bool>> mine;
    std::vector<base::Future<std::optional<TechnicianClientContact>>> contacts;
    for (const auto& row : rows) {
      mine.push_back(assignedToMe(ctx, row.jobId().value_or(""), me));
      contacts.push_back(
          canViewClients
              ? contactOf(ctx, row.clientId())
              : base::Future<std::optional<TechnicianClientContact>>::ready(std::nullopt));
    }
    const auto own = co_await base::whenAll(std::move(mine));
    const auto found = co_await base::whenAll(std::move(contacts));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      auto card = cardOf(rows[i], fields_.parseCustomFields(rows[i].customFields()), found[i],
                         canViewClients);
      card.isAssignedToMe = own[i];
      cards.push_back(std::move(card));
    }
  } catch (...) {
    base::debugConsole("TechnicianTodayDataService error: " +
                       base::describeError(std::current_exception()));
    cards.clear();
  }
  for (const auto& card : cards)
    if (card.isAssignedToMe) data.jobs.push_back(card);
  data.assignedCount = static_cast<int>(data.jobs.size());
  if (data.jobs.empty()) data.jobs = std::move(cards);
  co_return data;
}

}  // namespace app
