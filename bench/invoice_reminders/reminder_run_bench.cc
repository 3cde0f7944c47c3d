// A reminder run over 1,000 due text-message reminders through the service (over the REST interface
// and the "send-sms" function, under the owner's row policies) against raw libpq making the same
// reads and writes one statement at a time: each reminder claimed with what sending it needs
// (invoice, client, balance), the text and card-payment settings once, then per reminder the send's
// own setting check, the function's caller check, the text logged and recorded in the outbox, and
// the reminder marked. Beside it, the raw run reading invoice, client, balance and settings by
// separate statements for every reminder, as a plainer run would. Needs the local backend's
// BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoice_mail/invoice_reminder_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

// Sets both how many reminders are seeded and how many each run must report as sent, so a run that
// skips one ends as an error instead of a faster time. The seed pads the counter to five digits in
// the phone number, which keeps the numbers distinct up to 99,999.
constexpr int kReminders = 1000;

// Holds two connections with different roles in the runs: member is opened as the owner and makes
// the owner's reads, claims and marks, while pg seeds the data and writes the message log and the
// outbox. A prepared statement exists only on the connection that prepared it, so each name must
// be run on the connection given to prepare.
struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : env(env), owner(bench::signInOwner(env, "reminder-bench", "Bench Reminders")) {
    // The service reads its user from the app's own singletons, not from this fixture. The current
    // user is dereferenced here, so the sign-in in the initializer list has to come first.
    app::AuthService::instance().setCurrentUser(*app::SupaLoom::client()->auth().currentUser());
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    const char* org[] = {owner.organizationId.c_str()};
    bench::check(PQexecParams(pg,
                              "update public.organizations set sms_enabled = true where id = "
                              "$1::uuid",
                              1, nullptr, org, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    // One client, invoice and due reminder per reminder sent, each client preferring texts.
    const std::string seed =
        "with c as (insert into public.clients (organization_id, client_id, first_name, "
        "phone, preferred_contact_method) select $1::uuid, gen_random_uuid()::text, 'Client ' "
        "|| g, '+1 555 01' || lpad(g::text, 5, '0'), 'sms' from generate_series(1, " +
        std::to_string(kReminders) +
        ") g returning id), i as (insert into public.invoices (organization_id, "
        "client_id, amount, status, invoice_number, due_date) select $1::uuid, c.id, "
        "100, 'sent', 'INV-B' || c.id, now() - interval '3 days' from c returning id) "
        "insert into public.invoice_reminders (organization_id, invoice_id, "
        "reminder_type, reminder_date, status, message_text) select $1::uuid, i.id, "
        "'on_due', now() - interval '1 hour', 'scheduled', 'due' from i";
    // One statement makes all three tables' rows: each insert feeds its returned ids to the next,
    // so there is exactly one invoice per client and one reminder per invoice. For g = 7 the phone
    // is '+1 555 0100007'. The date an hour ago and the status 'scheduled' are what the "due"
    // statement looks for.
    bench::check(PQexecParams(pg, seed.c_str(), 1, nullptr, org, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    // Does not look at claimed_until, so a reminder held by another run is still listed here; the
    // claim or take that follows is what drops it.
    prepare(member, "due",
            "select id, invoice_id from public.invoice_reminders where organization_id = "
            "$1::uuid and status = 'scheduled' and reminder_date <= now() order by id");
    prepare(member, "claim", "select public.claim_invoice_reminder($1::bigint)::text");
    // Takes the reminder and tests that it is free in a single update, so two runs cannot both get
    // it: the second finds claimed_until in the future and gets no row back. The ten-minute limit
    // lets a reminder be taken again if its run stopped halfway.
    prepare(member, "take",
            "update public.invoice_reminders set claimed_until = now() + interval '10 minutes' "
            "where id = $1::bigint and status = 'scheduled' and (claimed_until is null or "
            "claimed_until <= now()) returning id");
    prepare(member, "invoice", "select * from public.invoices where id = $1::bigint");
    prepare(member, "client", "select * from public.clients where id = $1::bigint limit 1");
    prepare(member, "org_sms",
            "select sms_enabled from public.organizations where id = $1::uuid limit 1");
    // The fixture adds no payments, so this returns no rows and the balance stays at the full 100.
    prepare(member, "payments",
            "select amount, method from public.payments where invoice_id = $1::bigint");
    prepare(member, "org_stripe",
            "select stripe_connect_account_id, stripe_connect_charges_enabled, "
            "stripe_connect_onboarding_complete from public.organizations where id = $1::uuid");
    prepare(member, "member", "select public.is_org_member($1::uuid)");
    prepare(pg, "log",
            "insert into public.sms_messages (organization_id, direction, to_phone, body, "
            "message_type, status, client_id, invoice_id, created_at) values ($1::uuid, "
            "'outbound', $2, $3, 'invoice_reminder', 'queued', $4::bigint, $5::bigint, now()) "
            "returning id");
    // The caller is a parameter because this runs on pg, which was not opened as the owner.
    prepare(pg, "outbox",
            "insert into public.function_outbox (function_name, body, caller, caller_role) "
            "values ('send-sms', $1::jsonb, $2::uuid, 'authenticated')");
    // Releases the claim in the same update that sets 'sent', so no finished reminder keeps a
    // claim time.
    prepare(member, "mark",
            "update public.invoice_reminders set status = 'sent', sent_via = 'sms', updated_at "
            "= now(), claimed_until = null where id = $1::bigint");
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  // Passing no parameter types leaves the server to infer them, from the casts such as $1::bigint
  // or from the column a bare $2 is inserted into.
  static void prepare(PGconn* c, const char* name, const std::string& sql) {
    PGresult* r = PQprepare(c, name, sql.c_str(), 0, nullptr);
    bench::check(r, PGRES_COMMAND_OK);
  }
  // Runs a prepared statement with text parameters in the order $1, $2 and so on. The caller owns
  // the result and must PQclear it, also when it has no use for the rows.
  PGresult* run(PGconn* c, const char* name, std::vector<const char*> params) {
    PGresult* r = PQexecPrepared(c, name, static_cast<int>(params.size()), params.data(), nullptr,
                                 nullptr, 0);
    // Selects and "returning" statements end with PGRES_TUPLES_OK, plain updates and inserts with
    // PGRES_COMMAND_OK; both are fine here. Any other status is passed to check with an
    // expectation it cannot meet.
    if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
      bench::check(r, PGRES_TUPLES_OK);
    }
    return r;
  }
  // Makes the same reminders due again before each run. The claim must be cleared with the status,
  // or "take" would pass over a reminder whose claim has not run out. The reminder dates are never
  // changed and stay in the past; logged texts and outbox rows from earlier runs are kept.
  void rearm() {
    const char* org[] = {owner.organizationId.c_str()};
    bench::check(PQexecParams(pg,
                              "update public.invoice_reminders set status = 'scheduled', sent_via "
                              "= null, claimed_until = null where organization_id = $1::uuid",
                              1, nullptr, org, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
  }

  // The function's caller check, the text logged and put in the outbox, the reminder marked.
  void sendAndMark(const std::string& id, const std::string& invoiceId, const std::string& clientId,
                   const std::string& phone, const std::string& number) {
    const char* org = owner.organizationId.c_str();
    PQclear(run(member, "org_sms", {org}));  // the send's own check
    // The answer is dropped: only the cost of the round trip matters to the comparison.
    PQclear(run(member, "member", {org}));
    // The balance is written out as $100.00, which holds because every seeded invoice is for 100
    // and unpaid.
    const std::string text = "Reminder: Invoice " + number + " balance $100.00 is due.";
    // The new message's id is needed in the outbox body below, so this result is cleared only
    // after the body is built.
    PGresult* logged =
        run(pg, "log", {org, phone.c_str(), text.c_str(), clientId.c_str(), invoiceId.c_str()});
    const std::string outbox = base::Json{{"organization_id", org},
                                          {"to_phone", phone},
                                          {"body", text},
                                          {"message_type", "invoice_reminder"},
                                          {"client_id", std::stoll(clientId)},
                                          {"sms_message_id", std::stoll(PQgetvalue(logged, 0, 0))}}
                                   .dump();
    PQclear(logged);
    PQclear(run(pg, "outbox", {outbox.c_str(), owner.userId.c_str()}));
    // Marked last, and each statement commits by itself. A run that stops before this line leaves
    // the reminder 'scheduled' with its claim set, so it comes up again once the claim runs out.
    PQclear(run(member, "mark", {id.c_str()}));
  }

  // The service's reads: each reminder claimed with its facts, the settings once.
  int rawRun() {
    const char* org = owner.organizationId.c_str();
    PGresult* due = run(member, "due", {org});
    PQclear(run(member, "org_sms", {org}));
    PQclear(run(member, "org_stripe", {org}));
    int sent = 0;
    for (int row = 0; row < PQntuples(due); ++row) {
      const std::string id = PQgetvalue(due, row, 0);
      const std::string invoiceId = PQgetvalue(due, row, 1);
      PGresult* claimed = run(member, "claim", {id.c_str()});
      // A null from the claim function means this run did not get the reminder; it is skipped and
      // not counted.
      const bool mine = !PQgetisnull(claimed, 0, 0);
      // Parsed before the PQclear below, because PQgetvalue points into the result's own memory.
      const base::Json facts = mine ? base::Json::parse(PQgetvalue(claimed, 0, 0)) : base::Json();
      PQclear(claimed);
      if (!mine) continue;
      // The client id is a number in the claimed facts but a text parameter to libpq, hence the
      // conversion back to a string.
      sendAndMark(id, invoiceId, std::to_string(facts["client"]["id"].get<long long>()),
                  facts["client"]["phone"], facts["invoice"]["invoice_number"]);
      ++sent;
    }
    PQclear(due);
    return sent;
  }

  // Every read its own statement, for every reminder.
  int rawRunReadByRead() {
    const char* org = owner.organizationId.c_str();
    PGresult* due = run(member, "due", {org});
    int sent = 0;
    for (int row = 0; row < PQntuples(due); ++row) {
      const std::string id = PQgetvalue(due, row, 0);
      const std::string invoiceId = PQgetvalue(due, row, 1);
      PGresult* taken = run(member, "take", {id.c_str()});
      const bool mine = PQntuples(taken) == 1;
      PQclear(taken);
      if (!mine) continue;
      PGresult* invoice = run(member, "invoice", {invoiceId.c_str()});
      // Columns are found by name because the statement selects all of them; the values are copied
      // into strings before the result is freed.
      const std::string clientId = PQgetvalue(invoice, 0, PQfnumber(invoice, "client_id"));
      const std::string number = PQgetvalue(invoice, 0, PQfnumber(invoice, "invoice_number"));
      PQclear(invoice);
      PQclear(run(member, "client", {clientId.c_str()}));  // preference
      PQclear(run(member, "org_sms", {org}));
      // Reads the same client again on purpose, this time for the phone, to keep the cost of a run
      // that shares nothing between its steps.
      PGresult* client = run(member, "client", {clientId.c_str()});
      const std::string phone = PQgetvalue(client, 0, PQfnumber(client, "phone"));
      PQclear(client);
      PQclear(run(member, "invoice", {invoiceId.c_str()}));  // balance
      PQclear(run(member, "payments", {invoiceId.c_str()}));
      PQclear(run(member, "org_stripe", {org}));  // pay link
      sendAndMark(id, invoiceId, clientId, phone, number);
      ++sent;
    }
    PQclear(due);
    return sent;
  }

  backend::testing::BackendEnv env;
  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

// Built on first use and shared by the three benchmarks, which is why each must rearm the
// reminders. Each benchmark calls it ahead of its timed loop, so seeding is not measured. Main
// must have set env before the first call.
Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawReminderRun(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    // Rearming updates all the reminders, so it is kept out of the measured time.
    state.PauseTiming();
    f.rearm();
    state.ResumeTiming();
    if (f.rawRun() != kReminders) state.SkipWithError("not every reminder went out");
  }
}
// One iteration is a whole run of 1,000 reminders. The fixed count becomes part of the benchmark's
// reported name, so it must agree with the count given to withIterations in main.
BENCHMARK(BM_RawReminderRun)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RawReminderRunReadByRead(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.rearm();
    state.ResumeTiming();
    if (f.rawRunReadByRead() != kReminders) state.SkipWithError("not every reminder went out");
  }
}
BENCHMARK(BM_RawReminderRunReadByRead)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReminderRun(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.rearm();
    state.ResumeTiming();
    // The service finds the due reminders by itself and returns a future; the wait for it is
    // inside the timing, so the whole run is measured.
    const int sent = bench::wait(app::InvoiceReminderService::instance().processDueReminders());
    if (sent != kReminders) state.SkipWithError("not every reminder went out");
  }
}
BENCHMARK(BM_ReminderRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  // Leaves with success, so a machine without the backend does not count as a failure.
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  const auto run = bench::withIterations("BM_ReminderRun", 1);
  const std::string why = "four HTTP requests a reminder against raw libpq statements";
  return bench::runAndReport(
      {},
      {bench::forInformation(run, bench::withIterations("BM_RawReminderRun", 1), why),
       bench::forInformation(run, bench::withIterations("BM_RawReminderRunReadByRead", 1),
                             why + ", against separate reads")},
      3);
}
