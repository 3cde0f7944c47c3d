/*
 * Logs trips, lists them and turns them into invoice lines. A trip is written by `logTrip` as a
 * JSON row of `mileage_logs`, and the static readers such as `tripMode`, `tripUnit` and
 * `tripAmount` interpret such rows with defaults for what is absent. `addToInvoice` fetches the
 * chosen rows, has `invoiceLines` describe them and hands both lines and trip ids to
 * InvoiceService, which creates the invoice. The organization is looked up on each call and no
 * trip is kept in memory. Unlike the listing and saving calls, which give back data,
 * `addToInvoice` returns a message when it refuses and nothing on success.
 */
#include "app/services/mileage/mileage_service.h"

#include <exception>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/backend_values.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/sync/sync_context.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

constexpr const char* kLogs = "mileage_logs";

// A missing column, a null and a value of another type all read as empty text, so callers need
// just one test.
std::string textIn(const base::Json& row, const char* column) {
  auto it = row.find(column);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A number stored as text counts as absent too, and the caller's default applies.
std::optional<double> numberIn(const base::Json& row, const char* column) {
  auto it = row.find(column);
  if (it == row.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Converts to local time before cutting the text at the T, so "2025-03-14T21:30" gives
// "2025-03-14" even where UTC has already reached the next day.
std::string dayOf(const base::DateTime& local) {
  const std::string iso = local.toLocal().toIso8601String();
  return iso.substr(0, iso.find('T'));
}

// Only a backend without the mode and unit columns gets the reduced trip; anything else (a
// timeout, a refusal) may have stored the full one already.
bool unknownColumn(const std::exception& e) {
  // PGRST204 is PostgREST's code for a column missing from its schema cache, 42703 is PostgreSQL's
  // for an undefined column. With either, the insert was rejected and no row exists, which makes a
  // second insert free of duplicates.
  if (const auto* p = dynamic_cast<const supabase::PostgrestException*>(&e))
    return p->code() == "PGRST204" || p->code() == "42703";
  return false;
}

}  // namespace

MileageService& MileageService::instance() {
  static auto* service = new MileageService();
  return *service;
}

TravelMode MileageService::tripMode(const base::Json& row) {
  auto it = row.find("travel_mode");
  return TravelModes::fromKey(
      it != row.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt);
}

std::string MileageService::tripUnit(const base::Json& row) {
  const std::string unit = textIn(row, "unit");
  return unit.empty() ? "mi" : unit;
}

double MileageService::tripAmount(const base::Json& row) {
  return numberIn(row, "miles").value_or(0) *
         numberIn(row, "rate_per_mile").value_or(kFallbackRate);
}

// Only a JSON true counts as billed; a missing, null or non-boolean value leaves the trip
// unbilled.
bool MileageService::isBilled(const base::Json& row) {
  auto it = row.find("billed");
  return it != row.end() && it->is_boolean() && it->get<bool>();
}

// Gives one line per row, in the order of the rows.
std::vector<DocumentLineInput> MileageService::invoiceLines(const std::vector<base::Json>& rows) {
  std::vector<DocumentLineInput> lines;
  lines.reserve(rows.size());
  for (const auto& row : rows) {
    const TravelMode mode = tripMode(row);
    // The column is called `miles` but holds the quantity in the row's own unit, which may be
    // kilometres or hours.
    const double quantity = numberIn(row, "miles").value_or(0);
    std::vector<std::string> places;
    // Start comes before end, and an empty place is skipped. Both give "Shop → Client site", one
    // gives "Shop" without an arrow, and none drops the colon as well.
    for (const char* column : {"start_location", "end_location"})
      if (auto place = textIn(row, column); !place.empty()) places.push_back(place);
    std::string route;
    for (const auto& place : places) route += (route.empty() ? "" : " \u2192 ") + place;
    DocumentLineInput line;
    // A car trip reads "Mileage" and other modes use their label, as in "Mileage (2025-03-14 · 12
    // km: Shop → Client site)".
    line.description = std::string(mode == TravelMode::car ? "Mileage" : TravelModes::label(mode)) +
                       " (" + textIn(row, "trip_date") + " \u00b7 " +
                       formatDistance(quantity, tripUnit(row)) +
                       (route.empty() ? "" : ": " + route) + ")";
    line.quantity = Money::fromDouble(quantity);
    line.unitPrice = Money::fromDouble(numberIn(row, "rate_per_mile").value_or(0));
    lines.push_back(std::move(line));
  }
  return lines;
}

base::Future<MileageLogs> MileageService::listLogs() {
  MileageLogs out;
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return out;
  auto query = SupaLoom::client()->from(kLogs);
  // Trips of the same day are ordered by id, so the list does not shuffle between reads.
  query.select("*").eq("organization_id", *organization).order("trip_date").order("id");
  const auto rows = co_await query.listAll();
  out.rows.reserve(rows.size());
  // Counted here, while each row is at hand, rather than by a pass of the screen over them all.
  for (const auto& row : rows) {
    out.rows.push_back(row.toJson());
    if (!isBilled(out.rows.back())) ++out.unbilled;
  }
  co_return out;
}

base::Future<std::vector<ClientsRow>> MileageService::listClients() {
  std::vector<ClientsRow> out;
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return out;
  auto query = SupaLoom::client()->from("clients");
  query.select("*").eq("organization_id", *organization).order("company_name").order("id");
  const auto rows = co_await query.listAll();
  for (const auto& row : rows) out.emplace_back(row);
  co_return out;
}

base::Future<double> MileageService::getDefaultRate() {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return kFallbackRate;
  // The filter refers to `organization` by reference; that is sound because the variable lives in
  // the coroutine frame until the awaited query is done.
  auto rows = co_await OrganizationsTable().queryRows(
      [&](supabase::PostgrestQuery q) { return q.eq("id", *organization); }, 1);
  if (rows.empty()) co_return kFallbackRate;
  const auto rate = rows.front().column("default_mileage_rate");
  // A null or non-numeric setting gives the fallback, but a stored 0 is a number and is returned
  // as 0.
  co_return rate && rate->isNumber() ? rate->number() : kFallbackRate;
}

// Tries the full row first and a reduced one only if the backend does not know the mode columns.
// An empty result without an exception means no organization or no usable id in the stored row.
base::Future<std::optional<std::int64_t>> MileageService::logTrip(MileageTrip trip) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return std::nullopt;
  const auto& user = AuthService::instance().currentUser();
  const std::string key(TravelModes::key(trip.mode));
  // Holds the columns that both forms of the trip share.
  base::Json row = {{"organization_id", *organization},
                    {"user_id", user ? base::Json(user->id) : base::Json()},
                    {"trip_date", dayOf(trip.date)},
                    {"miles", trip.quantity},
                    {"rate_per_mile", trip.rate},
                    {"start_location", numberOrNull(trip.startLocation)},
                    {"end_location", numberOrNull(trip.endLocation)},
                    {"purpose", numberOrNull(trip.purpose)},
                    {"job_id", nullptr},
                    {"client_id", nullptr}};
  std::string failure;
  try {
    // Works on a copy, because the insert moves it away and `row` must still be whole for the
    // retry.
    base::Json full = row;
    full["travel_mode"] = key;
    full["unit"] = trip.unit;
    auto insert = SupaLoom::client()->from(kLogs);
    insert.insert(std::move(full)).select("*");
    const base::Json stored = co_await insert.single();
    co_await AnalyticsService::instance().track("mileage_logged", {{"distance", trip.quantity},
                                                                   {"unit", trip.unit},
                                                                   {"mode", key},
                                                                   {"rate", trip.rate},
                                                                   {"tracked", trip.tracked}});
    co_return usableId(stored.value("id", base::Json()));
  } catch (const std::exception& e) {
    // Rethrown with its type intact; retrying after a timeout, for example, could store the trip
    // twice.
    if (!unknownColumn(e)) throw;
    // C++ does not allow `co_await` inside a catch handler, so the message is saved here and the
    // retry runs after the block.
    failure = e.what();
  }
  base::debugConsole("MileageService.logTrip with mode failed (" + failure +
                     "), retrying without mode columns");
  // With no mode column to write, the label goes before the purpose: "Equipment / Machine (by
  // hours): Delivery", or the label alone when no purpose was given.
  std::string purpose(TravelModes::label(trip.mode));
  if (trip.purpose) purpose += ": " + *trip.purpose;
  row["purpose"] = purpose;
  auto insert = SupaLoom::client()->from(kLogs);
  insert.insert(std::move(row)).select("*");
  const base::Json stored = co_await insert.single();
  co_return usableId(stored.value("id", base::Json()));
}

base::Future<std::optional<std::string>> MileageService::addToInvoice(
    std::int64_t clientId, std::vector<std::int64_t> ids) {
  if (ids.empty()) co_return std::string("Select at least one entry.");
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return std::string("Not signed in.");
  auto query = SupaLoom::client()->from(kLogs);
  query.select("*")
      .eq("organization_id", *organization)
      .in("id", std::vector<base::Json>(ids.begin(), ids.end()));
  // Ids of other organizations or of no trip are simply absent here, so there may be fewer rows
  // than ids.
  const base::Json found = co_await query.list();
  if (found.empty()) co_return std::string("Entries not found.");
  const std::vector<base::Json> rows(found.begin(), found.end());
  const auto lines = invoiceLines(rows);
  double subtotal = 0;
  // Summed from the invoice lines themselves so that the subtotal agrees with them: 12 km and 3 hr
  // at 0.5 give 6 + 1.5 = 7.5.
  for (const auto& line : lines) subtotal += line.amount().toDouble();
  // Every trip asked for is marked with the invoice on the backend, or none is and no invoice
  // stays: a billed trip or one of another organization refuses the whole bill.
  CreateInvoiceOptions options;
  // These are the ids asked for, not those of the rows found. If one of two ids is foreign, `rows`
  // has one entry but both ids are sent, and the backend can refuse the bill.
  options.mileageLogIds = ids;
  std::optional<InvoicesRow> invoice;
  try {
    invoice = co_await InvoiceService::instance().createInvoice(clientId, lines, subtotal, options);
  } catch (const supabase::PostgrestException& e) {
    // P0001 is the code PostgreSQL gives to an exception raised by a database function without a
    // code of its own. Its message becomes the answer for the user, while other errors go on to
    // the caller.
    if (e.code() != "P0001") throw;
    co_return e.message();
  }
  // Reached only after the invoice was created, since each failure above returns or throws;
  // `invoice` therefore holds a value here.
  co_await AnalyticsService::instance().track(
      "mileage_billed", {{"invoice_id", invoice->id()},
                         {"trip_count", static_cast<std::int64_t>(rows.size())},
                         {"total", subtotal}});
  co_return std::nullopt;
}

}  // namespace app
