/*
 * Turns booking configuration and booking calls into backend requests and reads the answers into
 * model types. Settings, weekly hours and closures are table queries tied to the current
 * organization's id, and without an organization they finish without a request. Availability and
 * bookings are procedure calls that identify the business by slug or access token, so they skip
 * that check. Settings, preview, availability and booking calls log an exception and return a
 * fallback; the list and edit calls let it reach the caller.
 */
#include "app/services/booking/booking_availability_service.h"

#include <set>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/time_off/pto_service.h"
#include "base/debug_log.h"

namespace app {
namespace {

using base::Json;

// The hosted backend's row cap.
constexpr std::int64_t kSlotPage = 1000;

// Call this only from inside a catch block: the text comes from std::current_exception(), which is
// null once the handler has ended.
void logFailure(const char* method) {
  base::debugConsole(std::string("BookingAvailabilityService.") + method + ": " +
                     base::describeError(std::current_exception()));
}

// An empty id counts as no organization, so callers need to test only the optional and no query is
// filtered on an empty id.
std::optional<std::string> organizationId() {
  auto org = AuthService::instance().currentOrganizationId();
  if (org && org->empty()) return std::nullopt;
  return org;
}

// Text of nothing but whitespace gives an empty string. For " Ann Lee " first is 1 and last is 7,
// so seven characters are kept, inner space included.
std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// An absent text becomes JSON null, so the key is still sent. A present but blank text is passed
// on unchanged.
Json orNull(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json();
}

// The two names are kept as bare pointers while the request is pending, so they must outlive it;
// the callers pass literals. Parsing happens inside the try, so an answer that cannot be read is
// logged and returned as none, like a failed request.
base::Future<std::optional<BookingAvailability>> availability(const char* method,
                                                              const char* procedure, Json params) {
  try {
    co_return BookingAvailabilityService::availabilityFromAnswer(
        co_await SupaLoom::client()->rpc(procedure, std::move(params)));
  } catch (...) {
    logFailure(method);
  }
  co_return std::nullopt;
}

// Keeps two outcomes apart: an answer that holds no object is kUnavailable and is not logged,
// while an exception is logged and becomes kUnreachable. That includes an exception from fromMap,
// so kUnreachable does not prove that the request never arrived.
base::Future<BookingResult> book(const char* method, const char* procedure, Json params) {
  try {
    const Json answer = co_await SupaLoom::client()->rpc(procedure, std::move(params));
    const auto map = _asMap(answer);
    if (!map) co_return BookingResult::failure(BookingResult::kUnavailable);
    co_return BookingResult::fromMap(*map);
  } catch (...) {
    logFailure(method);
  }
  co_return BookingResult::failure(BookingResult::kUnreachable);
}

}  // namespace

// Created on first use and never destroyed, so the reference stays valid even for code that runs
// during program exit.
BookingAvailabilityService& BookingAvailabilityService::instance() {
  static BookingAvailabilityService* service = new BookingAvailabilityService();
  return *service;
}

base::Future<std::optional<BookingSettings>> BookingAvailabilityService::loadSettings() {
  const auto org = organizationId();
  if (!org) co_return std::nullopt;
  try {
    auto query = SupaLoom::client()->from("organizations");
    query.select(BookingSettings::kColumns).eq("id", *org);
    const auto row = co_await query.maybeSingle();
    if (!row) co_return std::nullopt;
    co_return BookingSettings::fromMap(*row);
  } catch (...) {
    logFailure("loadSettings");
  }
  co_return std::nullopt;
}

base::Future<void> BookingAvailabilityService::saveSettings(BookingSettings settings) {
  const auto org = organizationId();
  if (!org) co_return;
  auto query = SupaLoom::client()->from("organizations");
  // The row comes back only when the policies let the caller change it.
  query.update(settings.toUpdate()).eq("id", *org).select("id");
  const Json rows = co_await query.list();
  // An update that matches no row is not an error to the backend; the empty list of returned ids
  // is the only sign that nothing was written.
  if (rows.empty()) throw std::runtime_error(kOnlyAdminsSave);
}

base::Future<std::vector<BookingAvailabilityRule>> BookingAvailabilityService::listRules() {
  const auto org = organizationId();
  if (!org) co_return std::vector<BookingAvailabilityRule>{};
  auto query = SupaLoom::client()->from("booking_availability_rules");
  // Without a second argument order() sorts downwards, which gives the order the header promises.
  // previewSlots passes true to sort upwards.
  query.select("*").eq("organization_id", *org).order("weekday").order("starts_at");
  const Json rows = co_await query.listAll();
  std::vector<BookingAvailabilityRule> rules;
  for (const auto& row : rows) rules.push_back(BookingAvailabilityRule::fromMap(row));
  co_return rules;
}

base::Future<void> BookingAvailabilityService::addRule(BookingTime start, BookingTime end,
                                                       int weekday) {
  // Compared as minutes within one day, so a block cannot run past midnight: 22:00 to 02:00 is
  // 1320 against 120 and is refused, as are equal times.
  if (end.minutesOfDay() <= start.minutesOfDay())
    throw std::invalid_argument(kClosingBeforeOpening);
  const auto org = organizationId();
  if (!org) co_return;
  auto query = SupaLoom::client()->from("booking_availability_rules");
  // A null technician_id marks the block as shop hours; seedWeekdayHours relies on that to tell
  // which days are covered.
  query.insert({{"organization_id", *org},
                {"weekday", weekday},
                {"starts_at", start.sql()},
                {"ends_at", end.sql()},
                {"technician_id", nullptr}});
  co_await query.execute();
}

base::Future<void> BookingAvailabilityService::deleteRule(std::int64_t id) {
  const auto org = organizationId();
  if (!org) co_return;
  auto query = SupaLoom::client()->from("booking_availability_rules");
  // The organization filter goes with the id, so an id from another organization matches nothing.
  // The caller is not told whether a row was removed.
  query.deleteRows().eq("id", id).eq("organization_id", *org);
  co_await query.execute();
}

base::Future<void> BookingAvailabilityService::setRuleActive(std::int64_t id, bool active) {
  const auto org = organizationId();
  if (!org) co_return;
  auto query = SupaLoom::client()->from("booking_availability_rules");
  query.update({{"active", active}, {"updated_at", bookingUtcIso(base::DateTime::now())}})
      .eq("id", id)
      .eq("organization_id", *org);
  co_await query.execute();
}

// A day counts as covered by any shop block, even one switched off, so seeding does not bring back
// hours that staff paused. With shop blocks on days 1 and 3, rows are added for 2, 4 and 5. A
// technician's own block does not cover the day.
base::Future<void> BookingAvailabilityService::seedWeekdayHours() {
  const auto org = organizationId();
  if (!org) co_return;
  const auto rules = co_await listRules();
  std::set<int> covered;
  for (const auto& rule : rules)
    if (!rule.technicianId) covered.insert(rule.weekday);
  Json rows = Json::array();
  for (int weekday = 1; weekday <= 5; ++weekday) {
    if (covered.count(weekday)) continue;
    rows.push_back({{"organization_id", *org},
                    {"weekday", weekday},
                    {"starts_at", BookingTime{8, 0}.sql()},
                    {"ends_at", BookingTime{17, 0}.sql()}});
  }
  // With all five days covered there is nothing to insert, so no write is sent.
  if (rows.empty()) co_return;
  auto query = SupaLoom::client()->from("booking_availability_rules");
  query.insert(std::move(rows));
  co_await query.execute();
}

base::Future<std::vector<BookingTimeOff>> BookingAvailabilityService::listTimeOff() {
  const auto org = organizationId();
  if (!org) co_return std::vector<BookingTimeOff>{};
  auto query = SupaLoom::client()->from("booking_time_off");
  // The filter is on the end, not the start, so a closure already under way is still listed.
  query.select("*")
      .eq("organization_id", *org)
      .gte("ends_at", bookingUtcIso(base::DateTime::now()))
      .order("starts_at");
  const Json rows = co_await query.listAll();
  std::vector<BookingTimeOff> closures;
  for (const auto& row : rows) closures.push_back(BookingTimeOff::fromMap(row));
  co_return closures;
}

base::Future<void> BookingAvailabilityService::addTimeOff(base::DateTime start, base::DateTime end,
                                                          std::optional<std::string> reason) {
  // Checked before the organization lookup, so a backwards or zero-length range throws even when
  // nobody is signed in.
  if (!end.isAfter(start)) throw std::invalid_argument(kTimeOffBackwards);
  const auto org = organizationId();
  if (!org) co_return;
  std::optional<std::string> why;
  if (reason && !trim(*reason).empty()) why = trim(*reason);
  std::optional<std::string> by;
  if (const auto& user = AuthService::instance().currentUser()) by = user->id;
  auto query = SupaLoom::client()->from("booking_time_off");
  query.insert({{"organization_id", *org},
                {"technician_id", nullptr},
                {"starts_at", bookingUtcIso(start)},
                {"ends_at", bookingUtcIso(end)},
                {"reason", orNull(why)},
                {"created_by", orNull(by)}});
  co_await query.execute();
}

base::Future<void> BookingAvailabilityService::deleteTimeOff(std::int64_t id) {
  const auto org = organizationId();
  if (!org) co_return;
  auto query = SupaLoom::client()->from("booking_time_off");
  query.deleteRows().eq("id", id).eq("organization_id", *org);
  co_await query.execute();
}

base::Future<std::vector<BookingSlot>> BookingAvailabilityService::previewSlots(base::DateTime from,
                                                                                base::DateTime to) {
  std::vector<BookingSlot> slots;
  const auto org = organizationId();
  if (!org) co_return slots;
  try {
    // Only the calendar days are sent; the time of day in `from` and `to` has no effect. The
    // object is reused for each page.
    const Json params = {{"p_org", *org},
                         {"p_from", PtoService::_isoDate(from)},
                         {"p_to", PtoService::_isoDate(to)},
                         {"p_duration_minutes", nullptr}};
    // Dense grids over many days can pass the server's row cap; the rest comes in further pages.
    for (std::int64_t first = 0;; first += kSlotPage) {
      auto page = SupaLoom::client()->rpcQuery("booking_slots", params);
      // The fixed sort order keeps pages from overlapping or leaving gaps. Both range ends are
      // inclusive, hence the minus one: the second page asks for rows 1000 to 1999.
      page.order("slot_start", true).range(first, first + kSlotPage - 1);
      const Json answer = co_await page.execute();
      if (!answer.is_array()) co_return slots;
      for (const auto& item : answer)
        if (item.is_object()) slots.push_back(BookingSlot::fromSlotRow(item));
      // Counts the rows received, not the slots kept, because skipped non-objects would make a
      // full page look short. Exactly 1000 rows lead to one more request, which comes back empty
      // and ends the loop.
      if (static_cast<std::int64_t>(answer.size()) < kSlotPage) break;
    }
    co_return slots;
  } catch (...) {
    logFailure("previewSlots");
  }
  // Pages read before the exception are dropped, so a failure on the second page does not pass for
  // a complete but shorter list.
  co_return std::vector<BookingSlot>{};
}

base::Future<std::optional<BookingAvailability>> BookingAvailabilityService::publicAvailability(
    std::string slug, std::optional<std::string> service) {
  return availability(
      "publicAvailability", "public_booking_availability",
      {{"p_slug", trim(slug)}, {"p_service", orNull(service)}, {"p_days", nullptr}});
}

// Only the JSON boolean true counts as ok; the string "true" gives none. An exception from fromMap
// is not caught here, so the caller has to handle it.
std::optional<BookingAvailability> BookingAvailabilityService::availabilityFromAnswer(
    const Json& answer) {
  const auto map = _asMap(answer);
  if (!map || (*map)["ok"] != Json(true)) return std::nullopt;
  return BookingAvailability::fromMap(*map);
}

base::Future<std::optional<BookingAvailability>> BookingAvailabilityService::portalAvailability(
    std::string accessToken, std::optional<std::string> service) {
  return availability(
      "portalAvailability", "portal_booking_availability",
      {{"p_access_token", accessToken}, {"p_service", orNull(service)}, {"p_days", nullptr}});
}

base::Future<BookingResult> BookingAvailabilityService::bookPublicSlot(
    std::string slug, base::DateTime slotStart, std::string customerName, std::string service,
    std::optional<std::string> customerPhone, std::optional<std::string> customerEmail,
    std::optional<std::string> customerAddress, std::optional<std::string> notes) {
  // Name and service are trimmed like the slug, while the optional contact fields and notes go as
  // typed.
  return book("bookPublicSlot", "book_public_slot",
              {{"p_slug", trim(slug)},
               {"p_slot_start", bookingUtcIso(slotStart)},
               {"p_customer_name", trim(customerName)},
               {"p_service", trim(service)},
               {"p_customer_phone", orNull(customerPhone)},
               {"p_customer_email", orNull(customerEmail)},
               {"p_customer_address", orNull(customerAddress)},
               {"p_notes", orNull(notes)}});
}

base::Future<BookingResult> BookingAvailabilityService::bookPortalSlot(
    std::string accessToken, std::optional<std::string> notes, std::string service,
    base::DateTime slotStart) {
  // The token is sent exactly as received, and no name or contact details go with it.
  return book("bookPortalSlot", "book_portal_slot",
              {{"p_access_token", accessToken},
               {"p_slot_start", bookingUtcIso(slotStart)},
               {"p_service", trim(service)},
               {"p_notes", orNull(notes)}});
}

}  // namespace app
