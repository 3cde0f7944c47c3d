// The organization's appointment requests against the local backend, signed in as a real member:
// the list, the status, the public page's preferred-day procedures and the conversion into a
// client and a scheduled job, also two conversions of one request at the same time.
#include "app/services/booking/portal_booking_service.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/booking/booking_availability_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/app_backend_test.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/time.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Holds two organizations and one signed-up user who is a member of own_ only. Rows are written
// through sql(), while the service reads them as that user, so a test can place rows the user has
// no right to see.
class PortalBookingBackendTest : public testing::AppBackendTest {
 protected:
  PortalBookingBackendTest() : AppBackendTest({.auth = false}) {}

  void SetUp() override {
    AppBackendTest::SetUp();
    // The base set-up may skip or fail the test, and returning from it does not stop this
    // function. Without the check the lines below would run with no backend prepared.
    if (IsSkipped() || HasFatalFailure()) return;
    user_ = wait(SupaLoom::client()->auth().signUp(supabase::testing::uniqueEmail("booking"),
                                                   "a long enough password 1"))
                .session->user.id;
    own_ = organization("Own shop");
    other_ = organization("Other shop");
    // Only own_ gets a membership row; that is the one difference between the two organizations
    // for the backend.
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "values ($1, $2, 'member')",
        {own_, user_});
  }
  std::string organization(const std::string& name) {
    return sql("insert into public.organizations (name) values ($1) returning id", {name})[0]["id"];
  }
  // A request made `minutesAgo` minutes before now.
  void request(const std::string& org, const std::string& status, int minutesAgo) {
    // The age is written into created_at, so a test chooses the order of the rows apart from the
    // order in which it inserts them.
    sql("insert into public.portal_appointment_requests (organization_id, status, created_at) "
        "values ($1, $2, now() - make_interval(mins => $3::int))",
        {org, status, std::to_string(minutesAgo)});
  }
  // Changes only what the app takes as the current organization. Memberships in the database stay
  // as they are, so workIn(other_) acts for an organization the user does not belong to.
  static void workIn(const std::string& org) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = org, .role = "member"});
  }
  // Keeps the order of the rows, which is what the ordering test compares; a row without a status
  // shows up as "".
  static std::vector<std::string> statuses(const std::vector<Json>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.value("status", ""));
    return out;
  }
  static std::vector<Json> list() {
    return wait(PortalBookingService::instance().listPendingForOrg());
  }

  std::string user_, own_, other_;
};

TEST_F(PortalBookingBackendTest, EveryRequestOfTheOrganizationNewestFirst) {
  // Inserted at 30, 5 and 60 minutes of age, so newest first gives declined, pending, scheduled,
  // which differs from the insertion order. Three different statuses also show that the list does
  // not filter by status.
  request(own_, "pending", 30);
  request(own_, "declined", 5);
  request(own_, "scheduled", 60);
  request(other_, "pending", 1);
  workIn(own_);
  EXPECT_EQ(statuses(list()), (std::vector<std::string>{"declined", "pending", "scheduled"}));

  // Another organization's requests stay hidden, also when asked for by its id.
  workIn(other_);
  EXPECT_TRUE(list().empty());
  // This query names no organization, so any limit on the rows it returns comes from the backend
  // and not from the service's own filter.
  auto all = SupaLoom::client()->from("portal_appointment_requests");
  all.select("organization_id");
  const Json visible = wait(all.list());
  for (const auto& row : visible) EXPECT_EQ(row["organization_id"], own_);
}

TEST_F(PortalBookingBackendTest, WithoutAnOrganizationThereAreNone) {
  // With a row present and the user still signed in, the empty list can only come from the missing
  // organization context.
  request(own_, "pending", 1);
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(list().empty());
}

TEST_F(PortalBookingBackendTest, MoreRequestsThanTheServerSendsAtOnceAreAllCounted) {
  // All rows come from one statement, and now() stays fixed within it, so if created_at defaults
  // to now() they tie on it and only the id order keeps pages from repeating or losing rows.
  sql("insert into public.portal_appointment_requests (organization_id, status) "
      "select $1, 'pending' from generate_series(1, 1003)",
      {own_});
  workIn(own_);
  EXPECT_EQ(list().size(), 1003u);
}

TEST_F(PortalBookingBackendTest, ABackendRefusalReachesTheCaller) {
  // The organization must be set: without one the list is empty and the backend is not asked, so
  // nothing would be thrown.
  workIn(own_);
  // Signed out, the anonymous key may not read the table.
  wait(SupaLoom::client()->auth().signOut());
  EXPECT_ANY_THROW(list());
}

// An organization that takes bookings under its slug, in Chicago's zone, its owner current; the
// customer's side reaches the backend with the anonymous key.
class AppointmentConversionTest : public testing::OwnerBackendTest {
 protected:
  // The second organization supplies clients and requests that the conversions under test must not
  // reach.
  AppointmentConversionTest()
      : OwnerBackendTest(
            {.tag = "bookings", .organization = "Book Co", .otherOrganization = true}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Preferences and the local database have to be in place before a conversion, because a newly
    // made client is also stored on the device.
    prefs::Preferences::setInstanceForTesting(prefs_);
    local_.emplace();
    // A random slug keeps this organization's page apart from those of other tests and earlier
    // runs on the same backend.
    slug_ = "book-" + value("select substr(md5(random()::text), 1, 10)");
    // The next job number is set to 41 so that tests can expect an exact one. The blank second
    // service is there to show what the public page does with such an entry.
    sql("update public.organizations set slug = $2, portal_booking_enabled = true, "
        "booking_timezone = 'America/Chicago', booking_services = '[\"Oil change\", \"  \"]', "
        "job_id_next_number = 41 where id = $1",
        {org_, slug_});
    // A separate client without a sign-in, so the customer's calls leave the staff session in
    // SupaLoom untouched.
    anon_ = supabase::SupabaseClient::create(env_->url, env_->anonKey, {});
  }
  void TearDown() override {
    // Set-up may have returned early, so the client may not exist. The local database and the
    // preferences override are removed before the base fixture is torn down, so that neither
    // carries over into the next test.
    if (anon_) anon_->dispose();
    local_.reset();
    prefs::Preferences::setInstanceForTesting(nullptr);
    OwnerBackendTest::TearDown();
  }

  static PortalBookingService& service() { return PortalBookingService::instance(); }

  Json anonRpc(const std::string& name, Json params) {
    return wait(anon_->rpc(name, std::move(params)));
  }
  // The preferred-day request the public page sends, with `changes` over a full one.
  Json submit(Json changes = Json::object()) {
    Json params = {{"p_slug", slug_},
                   {"p_customer_name", "Ann Marie Lee"},
                   {"p_service_requested", "Oil change"},
                   {"p_customer_phone", "555-0100"},
                   {"p_customer_email", "ann@example.com"},
                   {"p_customer_address", "1 Main St"},
                   {"p_preferred_date", inDays(3)},
                   {"p_preferred_time_notes", "morning"},
                   {"p_notes", nullptr}};
    // Each change replaces one parameter and leaves the others valid, so a refusal can be traced
    // to that field. A null in `changes` is sent as null, not dropped.
    for (const auto& [key, v] : changes.items()) params[key] = v;
    return anonRpc("submit_public_booking", std::move(params));
  }
  // Counts from the database's own date, so the expected day does not hang on the clock or time
  // zone of the test process.
  std::string inDays(int days) {
    return value("select (current_date + $1::int)::text", {std::to_string(days)});
  }
  // A request row as the inbox reads it.
  Json requestRow(std::int64_t id) {
    // Read through the signed-in client, unlike the sql() checks, so the current user must be
    // allowed to see the row.
    auto q = SupaLoom::client()->from("portal_appointment_requests");
    q.select("*").eq("id", id);
    return wait(q.single());
  }
  std::int64_t submitted(Json changes = Json::object()) {
    const Json answer = submit(std::move(changes));
    // A refused submission is reported with the whole answer and gives the id 0, which then
    // matches no request.
    EXPECT_EQ(answer.value("ok", false), true) << answer.dump();
    // Each request stands for another customer, though all come from this machine: none counts
    // toward the page's hourly limit for one sender.
    sql("delete from app_private.hourly_writes where scope like 'booking:' || $1 || ':%'", {org_});
    return answer.value("request_id", std::int64_t{0});
  }
  // Counts by the note the backend writes into the job, not by the request's link. A second job
  // that the request does not point to would therefore still be counted.
  std::string jobsOf(std::int64_t request) {
    return value(
        "select count(*)::text from public.jobs where dispatcher_notes = "
        "'Created from online booking request #' || $1",
        {std::to_string(request)});
  }
  std::string clientCount() {
    return value("select count(*)::text from public.clients where organization_id = $1", {org_});
  }
  AppointmentConversionResult convert(const Json& request) {
    return wait(service().convertToClientAndJob(request));
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  // Optional because it must be opened during set-up and closed during tear-down, not along with
  // the fixture object.
  std::optional<testing::ManagedDatabase> local_;
  std::shared_ptr<supabase::SupabaseClient> anon_;
  std::string slug_;
};

TEST_F(AppointmentConversionTest, ThePublicPageReadsOnlyAnOrganizationTakingBookings) {
  // Spaces around the slug are ignored. An unknown slug, an empty one and an organization with
  // booking switched off all give the same null answer.
  const Json page = anonRpc("resolve_public_booking", {{"p_slug", "  " + slug_ + " "}});
  EXPECT_EQ(page["organization_name"], "Book Co");
  EXPECT_EQ(page["booking_services"], Json::parse(R"(["Oil change", "  "])"));
  EXPECT_TRUE(anonRpc("resolve_public_booking", {{"p_slug", "no-such-page"}}).is_null());
  EXPECT_TRUE(anonRpc("resolve_public_booking", {{"p_slug", ""}}).is_null());
  sql("update public.organizations set portal_booking_enabled = false where id = $1", {org_});
  EXPECT_TRUE(anonRpc("resolve_public_booking", {{"p_slug", slug_}}).is_null());
  // Switching booking off also closes the submit procedure, and the count below confirms that
  // nothing was stored.
  EXPECT_EQ(submit()["error"], "Online booking is not available.");
  EXPECT_EQ(value("select count(*)::text from public.portal_appointment_requests "
                  "where organization_id = $1",
                  {org_}),
            "0");
}

TEST_F(AppointmentConversionTest, APreferredDayRequestIsStoredOrRefusedWithItsReason) {
  struct Refusal {
    Json changes;
    const char* error;
  };
  // Each entry breaks one rule of a request that is otherwise complete. The lengths 121 and 2001
  // are one past their limits, "2026-02-30" has the form of a date but is no real day, and a name
  // of three spaces counts as missing.
  const Refusal refusals[] = {
      {{{"p_customer_name", "   "}}, "Please enter your name."},
      {{{"p_customer_name", std::string(121, 'a')}}, "Your name can be at most 120 characters."},
      {{{"p_service_requested", ""}}, "Please describe the service you need."},
      {{{"p_preferred_date", nullptr}}, "Please choose a preferred date."},
      {{{"p_preferred_date", "2026-02-30"}}, "Please choose a preferred date."},
      {{{"p_preferred_date", "next week"}}, "Please choose a preferred date."},
      {{{"p_notes", std::string(2001, 'n')}}, "Notes can be at most 2000 characters."},
      {{{"p_slug", "no-such-page"}}, "Online booking is not available."},
  };
  for (const Refusal& r : refusals) {
    const Json answer = submit(r.changes);
    EXPECT_EQ(answer["ok"], false) << r.changes.dump();
    EXPECT_EQ(answer["error"], r.error) << r.changes.dump();
  }
  EXPECT_EQ(clientCount(), "0");

  // Optional fields may be empty. An empty e-mail and a null time note are both stored as null,
  // which the query shows as "-"; an empty string would show as "". The name loses its outer
  // spaces.
  const std::int64_t id = submitted({{"p_customer_email", ""},
                                     {"p_preferred_time_notes", nullptr},
                                     {"p_customer_name", " Ann "}});
  const Json row =
      sql("select status, preferred_date, coalesce(preferred_time_notes, '-') as t, "
          "customer_name, coalesce(customer_email, '-') as e, source "
          "from public.portal_appointment_requests where id = $1::bigint",
          {std::to_string(id)})[0];
  EXPECT_EQ(row["status"], "pending");
  EXPECT_EQ(row["preferred_date"], inDays(3));
  EXPECT_EQ(row["t"], "-");
  EXPECT_EQ(row["customer_name"], "Ann");
  EXPECT_EQ(row["e"], "-");
  EXPECT_EQ(row["source"], "public_request");
}

TEST_F(AppointmentConversionTest, TheBookingJob) {
  const std::int64_t id = submitted({{"p_notes", "Gate code 1234"}});
  // The conversion runs as an added member of the organization, so it must work for staff and not
  // just for the owner.
  signInMember("booking-staff");
  const auto result = convert(requestRow(id));
  ASSERT_TRUE(result.jobNumber);
  // The organization's next number is 41, padded to three digits behind the prefix.
  EXPECT_EQ(*result.jobNumber, "JOB041");

  const Json job =
      sql("select id::text, job_id, title, description, status, job_type, "
          "dispatcher_notes, client_id::text, "
          "(scheduled_date at time zone 'America/Chicago')::text as local_start "
          "from public.jobs where id = $1::bigint",
          {std::to_string(result.jobId)})[0];
  EXPECT_EQ(job["job_id"], "JOB041");
  EXPECT_EQ(job["title"], "Oil change");
  // The full text fixes both the order of the lines and their labels: the gate code comes from the
  // notes, which have none.
  EXPECT_EQ(job["description"],
            "Preferred time: morning\nAddress: 1 Main St\nGate code 1234\nPhone: 555-0100\n"
            "Email: ann@example.com");
  EXPECT_EQ(job["status"], "scheduled");
  EXPECT_EQ(job["job_type"], "booking");
  EXPECT_EQ(job["dispatcher_notes"], "Created from online booking request #" + std::to_string(id));
  // A preferred day without a time becomes midnight of that day in the organization's booking
  // zone, not in UTC.
  EXPECT_EQ(job["local_start"], inDays(3) + " 00:00:00");
  // The organization's next number moved past the one used.
  EXPECT_EQ(
      value("select job_id_next_number::text from public.organizations where id = $1", {org_}),
      "42");
  // The reminder comes from the service's follow-up step after the backend has made the job, so
  // this also shows that the step was reached.
  EXPECT_EQ(value("select count(*)::text from public.job_reminders where job_id = $1::bigint",
                  {job["id"].get<std::string>()}),
            "1");

  const Json request = requestRow(id);
  EXPECT_EQ(request["status"], "scheduled");
  EXPECT_EQ(request["job_id"].get<std::int64_t>(), result.jobId);
  // Request and job must name the same client, since the procedure is handed the one the service
  // settled on.
  const std::string client = job["client_id"].get<std::string>();
  EXPECT_EQ(request["client_id"].get<std::int64_t>(), std::stoll(client));
  const Json made =
      sql("select client_id, first_name, last_name, street, notes, client_type, company_name "
          "from public.clients where id = $1::bigint",
          {client})[0];
  EXPECT_TRUE(
      std::regex_match(made["client_id"].get<std::string>(), std::regex("BK-[0-9a-z]+-[0-9]{1,4}")))
      << made["client_id"];
  // The name is split at its first space: "Ann Marie Lee" gives "Ann" and "Marie Lee".
  EXPECT_EQ(made["first_name"], "Ann");
  EXPECT_EQ(made["last_name"], "Marie Lee");
  EXPECT_EQ(made["street"], "1 Main St");
  EXPECT_EQ(made["notes"], "Oil change");
  EXPECT_EQ(made["client_type"], "individual");
  EXPECT_TRUE(made["company_name"].is_null());
  // The device holds the same client under the same numbers, waiting for its push.
  const sqlite::Rows mine = wait(
      local_->db().rawQuery("SELECT client_id, first_name, synced FROM local_clients WHERE id = ?",
                            {std::stoll(client)}));
  // The lookup used the backend's row id, so one match means the device stored the client under
  // that same id. A synced value of 0 marks it as still to be pushed.
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["client_id"], sqlite::Value(made["client_id"].get<std::string>()));
  EXPECT_EQ(mine[0]["synced"], sqlite::Value(std::int64_t{0}));

  // Converting it again makes nothing new.
  const auto again = convert(requestRow(id));
  // The row was read afresh and now carries its client and its job, so the conversion neither
  // matches a client nor asks for a number. The backend answers with the existing job, and
  // jobNumber stays empty.
  EXPECT_EQ(again.jobId, result.jobId);
  EXPECT_FALSE(again.jobNumber);
  EXPECT_EQ(jobsOf(id), "1");
}

TEST_F(AppointmentConversionTest, TwoConversionsAtOnceMakeOneJob) {
  const std::int64_t id = submitted();
  const Json row = requestRow(id);
  // Both conversions get the same row, which has neither a client nor a job yet, and neither is
  // waited for until both have been started.
  auto first = service().convertToClientAndJob(row);
  auto second = service().convertToClientAndJob(row);
  const auto a = wait(std::move(first));
  const auto b = wait(std::move(second));
  EXPECT_EQ(a.jobId, b.jobId);
  // Comparing the two flags for inequality means exactly one call made the job; the other got the
  // same id but no number.
  EXPECT_NE(a.jobNumber.has_value(), b.jobNumber.has_value());
  EXPECT_EQ(jobsOf(id), "1");
  // Both read the request before either wrote its job; the request keeps the first one's client.
  EXPECT_EQ(std::to_string(requestRow(id)["client_id"].get<std::int64_t>()),
            value("select client_id::text from public.jobs where id = $1::bigint",
                  {std::to_string(a.jobId)}));
}

TEST_F(AppointmentConversionTest, ClientsAreMatchedInTheOrganizationOnly) {
  // Runs a whole submission and conversion, then reads the client from the stored request, so it
  // checks the link that was saved and not merely a returned value.
  const auto clientOf = [&](Json changes) {
    const std::int64_t id = submitted(std::move(changes));
    convert(requestRow(id));
    return requestRow(id)["client_id"].get<std::int64_t>();
  };
  const std::int64_t dana = newClient(org_, "Dana");
  sql("update public.clients set email = 'Dana.Ray@Example.com', phone = '555-0142' "
      "where id = $1::bigint",
      {std::to_string(dana)});
  const std::int64_t axb = newClient(org_, "Axb");
  sql("update public.clients set email = 'axb@x.com' where id = $1::bigint", {std::to_string(axb)});
  const std::int64_t theirs = newClient(otherOrg_, "Theirs");
  sql("update public.clients set email = 'theirs@x.com', phone = '555-0999' "
      "where id = $1::bigint",
      {std::to_string(theirs)});

  EXPECT_EQ(clientOf({{"p_customer_email", "dana.ray@example.COM"}, {"p_customer_phone", ""}}),
            dana);
  EXPECT_EQ(clientOf({{"p_customer_email", ""}, {"p_customer_phone", "555-0142"}}), dana);
  // An e-mail that belongs to nobody does not end the search; the phone is tried next.
  EXPECT_EQ(clientOf({{"p_customer_email", "nobody@x.com"}, {"p_customer_phone", "555-0142"}}),
            dana);
  const std::string before = clientCount();
  // A wildcard in the address matches only itself; another organization's client never.
  const std::int64_t ab = clientOf({{"p_customer_email", "a_b@x.com"}, {"p_customer_phone", ""}});
  EXPECT_NE(ab, axb);
  // The second request with the same address finds the client made for the first one.
  EXPECT_EQ(clientOf({{"p_customer_email", "a_b@x.com"}, {"p_customer_phone", ""}}), ab);
  const std::int64_t own =
      clientOf({{"p_customer_email", "theirs@x.com"}, {"p_customer_phone", "555-0999"}});
  EXPECT_NE(own, theirs);
  EXPECT_EQ(std::stoi(clientCount()), std::stoi(before) + 2);

  // Neither e-mail nor phone: always a new client, named "Booking lead" without a name.
  const std::int64_t bareId = submitted();
  // The public procedure refuses a request without a name or a service, so the bare row is made by
  // emptying the columns of a stored one.
  sql("update public.portal_appointment_requests set customer_name = null, customer_phone = null, "
      "customer_email = null, service_requested = null where id = $1::bigint",
      {std::to_string(bareId)});
  const auto made = convert(requestRow(bareId));
  const Json lead =
      sql("select c.first_name, coalesce(c.last_name, '-') as last, "
          "coalesce(c.notes, '-') as notes, j.title from public.jobs j "
          "join public.clients c on c.id = j.client_id where j.id = $1::bigint",
          {std::to_string(made.jobId)})[0];
  // The fallback name is split like any other, into "Booking" and "lead". The missing service
  // leaves the client's notes null and gives the job its default title.
  EXPECT_EQ(lead["first_name"], "Booking");
  EXPECT_EQ(lead["last"], "lead");
  EXPECT_EQ(lead["notes"], "-");
  EXPECT_EQ(lead["title"], "Appointment request");
}

TEST_F(AppointmentConversionTest, ARequestWithItsClientOrItsJobKeepsThem) {
  const std::int64_t dana = newClient(org_, "Dana");
  const std::int64_t withClient = submitted();
  // The request's own contact details are Ann's and fit no client here. With the client count
  // unchanged and the job under Dana, the linked client must have won over matching and creation.
  sql("update public.portal_appointment_requests set client_id = $2::bigint where id = $1::bigint",
      {std::to_string(withClient), std::to_string(dana)});
  const std::string before = clientCount();
  const auto r = convert(requestRow(withClient));
  EXPECT_EQ(clientCount(), before);
  EXPECT_EQ(value("select client_id::text from public.jobs where id = $1::bigint",
                  {std::to_string(r.jobId)}),
            std::to_string(dana));

  // A slot booking confirmed at once has its job already: no second one, no number.
  const std::int64_t withJob = submitted({{"p_customer_email", ""}, {"p_customer_phone", ""}});
  // Stands in for the job a confirmed slot booking brings with it. Its number does not follow the
  // organization's counter, so it cannot be confused with one the conversion would give.
  const std::string job = value(
      "insert into public.jobs (organization_id, job_id, title, status) "
      "values ($1, 'BOOKED-1', 'Booked', 'Scheduled') returning id::text",
      {org_});
  sql("update public.portal_appointment_requests set job_id = $2::bigint where id = $1::bigint",
      {std::to_string(withJob), job});
  // The conversion still settles a client for this request but sends no job number, and the
  // backend answers with the linked job.
  const auto kept = convert(requestRow(withJob));
  EXPECT_EQ(std::to_string(kept.jobId), job);
  EXPECT_FALSE(kept.jobNumber);
  const Json row = requestRow(withJob);
  // The request becomes scheduled even though no new job was made for it.
  EXPECT_EQ(row["status"], "scheduled");
  EXPECT_EQ(std::to_string(row["job_id"].get<std::int64_t>()), job);
}

TEST_F(AppointmentConversionTest, AnUndatedRequestGetsAnUndatedJobAndNoReminder) {
  const std::int64_t id = submitted();
  // The date is removed in the table because the public procedure does not accept a request
  // without one.
  sql("update public.portal_appointment_requests set preferred_date = null where id = $1::bigint",
      {std::to_string(id)});
  const auto r = convert(requestRow(id));
  EXPECT_EQ(
      value("select coalesce(scheduled_date::text, '-') from public.jobs where id = $1::bigint",
            {std::to_string(r.jobId)}),
      "-");
  // The job is new, so the reminder step does run; it adds nothing because the job has no start.
  // The dated job in TheBookingJob gets one reminder.
  EXPECT_EQ(value("select count(*)::text from public.job_reminders where job_id = $1::bigint",
                  {std::to_string(r.jobId)}),
            "0");
  EXPECT_EQ(requestRow(id)["status"], "scheduled");
}

TEST_F(AppointmentConversionTest, ABookedTimeBecomesTheJobsStart) {
  // With UTC as the booking zone, the slot's start and the job's start can be compared without a
  // conversion, and zero lead hours do not hold back the nearest slots.
  sql("update public.organizations set booking_timezone = 'UTC', booking_lead_hours = 0, "
      "booking_slot_minutes = 60 where id = $1",
      {org_});
  // One rule for each weekday, 0 to 6, so there are open slots on whatever day the test runs.
  sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
      "ends_at) select $1, d, '00:00', '23:59' from generate_series(0, 6) d",
      {org_});
  const auto open = wait(BookingAvailabilityService::instance().publicAvailability(slug_));
  ASSERT_TRUE(open && !open->slots.empty());
  const base::DateTime start = open->slots.back().start;
  const BookingResult booked = wait(BookingAvailabilityService::instance().bookPublicSlot(
      slug_, start, "Bo Park", "Oil change", "555-0177", std::nullopt, "2 Elm St", std::nullopt));
  ASSERT_TRUE(booked.ok) << booked.error.value_or("");
  const auto r = convert(requestRow(*booked.requestId));
  // The format gives year to minute, 16 characters such as "2026-03-09T14:30", so the expected
  // value is cut to the same length. A slot booking has to keep its time of day, unlike a
  // preferred-day request, which starts at midnight.
  EXPECT_EQ(value("select to_char(scheduled_date at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI') "
                  "from public.jobs where id = $1::bigint",
                  {std::to_string(r.jobId)}),
            bookingUtcIso(start).substr(0, 16));
}

TEST_F(AppointmentConversionTest, RefusalsBeforeAnyWrite) {
  const std::int64_t ours = submitted();
  // Tells the service's own refusals, thrown as std::logic_error, from failures further on, which
  // get the prefix "backend: ". The logic_error handler must come first, since the general one
  // would catch it too.
  const auto refusal = [&](const Json& request) -> std::string {
    try {
      convert(request);
    } catch (const std::logic_error& e) {
      return e.what();
    } catch (const std::exception& e) {
      return std::string("backend: ") + e.what();
    }
    return "none";
  };
  // The organization is set here, so the missing id is what stops the call.
  EXPECT_EQ(refusal(Json{{"customer_name", "X"}}), "Invalid appointment request.");
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(refusal(requestRow(ours)), "Sign in to convert appointment requests.");
  // Brings back the organization context cleared above, which the remaining checks depend on.
  actAs("owner");

  // Another organization's request is out of reach, also with a client of ours.
  const std::string theirs = value(
      "insert into public.portal_appointment_requests (organization_id, status, customer_name) "
      "values ($1, 'pending', 'Them') returning id::text",
      {otherOrg_});
  // With a client id of our own the service skips matching and goes straight to the backend
  // procedure, so the refusal has to come from there.
  Json forged = {{"id", std::stoll(theirs)}, {"client_id", newClient(org_, "Dana")}};
  // Searched for within the text because the lambda puts its prefix in front and the message may
  // hold more than this sentence.
  EXPECT_NE(refusal(forged).find("Appointment request not found."), std::string::npos);
  EXPECT_EQ(jobsOf(std::stoll(theirs)), "0");
  EXPECT_EQ(value("select status from public.portal_appointment_requests where id = $1::bigint",
                  {theirs}),
            "pending");

  // The status is set only on the organization's own requests.
  wait(service().updateRequestStatus(std::stoll(theirs), "declined"));
  // The update matched no row and raised no error, so only the unchanged status shows that the
  // organization filter held.
  EXPECT_EQ(value("select status from public.portal_appointment_requests where id = $1::bigint",
                  {theirs}),
            "pending");
  // The same call on our own request does change it, so the check above did not pass merely
  // because updates have no effect.
  wait(service().updateRequestStatus(ours, "declined"));
  EXPECT_EQ(requestRow(ours)["status"], "declined");
}

}  // namespace
}  // namespace app
