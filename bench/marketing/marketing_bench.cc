// Marketing against the local backend, each case beside its bare baseline in the same run:
// - countSegment over 20,000 clients and 100,000 jobs against the audience's filter as one SQL
//   statement through raw libpq (goal: at most 1.5 times);
// - hubInsights over 50 sent campaigns, 10,000 recipients and 100,000 jobs against one statement
//   of the same three figures (goal: at most 2 times).
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "app/services/marketing/email_campaign_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

// Seeds clients, jobs and sent campaigns for one organization, then times two marketing service
// calls, each beside raw SQL for the same figures. The seeding goes through one connection, while
// the raw statements run on a second one opened for the signed-in owner. The fixture is built on
// first use, after main has filled the environment, and is shared by the four cases. Simple checks
// after the loops turn an implausible audience count or a wrong sent total into an error.
struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "marketing-bench", "Bench Marketing")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    org = "'" + owner.organizationId + "'::uuid";
    // Clients whose number divides by 4 are in Mesa, and those divisible by 7 have no email. That
    // leaves 5,000 - 714 = 4,286 Mesa clients with an address.
    run("insert into public.clients (organization_id, client_id, first_name, email, city, state) "
        "select " + org + ", 'bench-' || g, 'Name ' || g, case when g % 7 <> 0 then 'c' || g || "
        "'@mail.test' end, case g % 4 when 0 then 'Mesa' when 1 then 'Tempe' else 'Phoenix' end, "
        "'AZ' from generate_series(1, 20000) g");
    // Jobs and recipients reach clients as this id plus an offset from 0 to 19,999, which counts
    // on the ids being consecutive. The client at offset 100 gets jobs 100, 20100, 40100, 60100
    // and 80100, aged 100, 390, 680, 240 and 530 days, so its last visit was 100 days ago and
    // passes the 60-day test.
    const std::string first = bench::scalar(
        pg, "select min(id) from public.clients where organization_id = " + org);
    // Five jobs per client spread over two years.
    run("insert into public.jobs (organization_id, job_id, title, client_id, status, "
        "scheduled_date, created_at) select " + org + ", 'J-' || g, 'Visit', " + first +
        " + (g % 20000), 'completed', now() - make_interval(days => g % 730), now() - "
        "make_interval(days => g % 730) from generate_series(1, 100000) g");
    // 50 campaigns sent 1 to 25 days ago, 200 recipients each.
    run("insert into public.marketing_campaigns (organization_id, name, channel, status, sent_at, "
        "sent_count, failed_count) select " + org + ", 'C' || g, 'email', 'sent', now() - "
        "make_interval(days => 1 + g % 25), 200, g % 3 from generate_series(1, 50) g");
    // Each campaign takes 200 neighbouring clients, and the step of 211 keeps campaigns with
    // consecutive ids apart: id 1 covers offsets 212 to 411, id 2 covers 423 to 622.
    run("insert into public.marketing_campaign_recipients (organization_id, campaign_id, "
        "client_id, status) select " + org + ", c.id, " + first + " + ((c.id * 211 + r) % "
        "20000), 'sent' from public.marketing_campaigns c cross join generate_series(1, 200) r "
        "where c.organization_id = " + org);
    // PQexec returns the last command's result, or the error at which it stopped, so one check
    // covers all three commands.
    run("analyze public.clients; analyze public.jobs; analyze public.marketing_campaign_recipients");
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }
  // Only for statements that return no rows: a select would end in PGRES_TUPLES_OK and not pass
  // the check.
  void run(const std::string& sql) const { bench::check(PQexec(pg, sql.c_str()), PGRES_COMMAND_OK); }

  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  std::string org;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// Mesa clients with an address, last seen 60 days or more ago.
app::CampaignSegmentFilter filter() {
  // The raw count writes the same 60 days and city into its SQL, so the two must be changed
  // together.
  return app::CampaignSegmentFilter{.minDaysSinceJob = 60, .city = "Mesa"};
}

void BM_RawAudienceCount(benchmark::State& state) {
  auto& f = fixture();
  // The last visit is the latest job that was not cancelled, by scheduled date or else creation
  // date. A client without such a job has a null there, which fails the date comparison and leaves
  // the client out despite the left join.
  const std::string sql =
      "select count(*) from public.clients c left join (select client_id, max(coalesce("
      "scheduled_date, created_at)) as at from public.jobs where organization_id = " + f.org +
      " and client_id is not null and coalesce(lower(status), '') not in ('cancelled', "
      "'canceled') group by client_id) lv on lv.client_id = c.id where c.organization_id = " +
      f.org + " and not coalesce(c.marketing_email_opt_out, false) and coalesce(btrim("
      "c.deleted_at), '') = '' and coalesce(btrim(c.email), '') <> '' and lv.at <= now() - "
      "interval '60 days' and lower(btrim(c.city)) = 'mesa'";
  std::string n;
  for (auto _ : state) n = bench::scalar(f.member, sql);
  if (std::stoll(n) < 100) state.SkipWithError("the count found too few clients");
}
BENCHMARK(BM_RawAudienceCount)->Unit(benchmark::kMillisecond);

void BM_CountSegment(benchmark::State& state) {
  fixture();
  std::int64_t n = 0;
  for (auto _ : state) n = bench::wait(app::EmailCampaignService::instance().countSegment(filter()));
  if (n < 100) state.SkipWithError("the count found too few clients");
}
BENCHMARK(BM_CountSegment)->Unit(benchmark::kMillisecond);

void BM_RawHubFigures(benchmark::State& state) {
  auto& f = fixture();
  // Clients are counted once within a campaign and the counts are then summed, so a client reached
  // by two campaigns may count twice. For a campaign sent 10 days ago, a job created 4 days ago
  // counts and one created 12 days ago does not.
  const std::string sql =
      "select sum(c.sent_count), sum(c.failed_count), sum((select count(distinct r.client_id) "
      "from public.marketing_campaign_recipients r where r.campaign_id = c.id and r.status = "
      "'sent' and exists (select 1 from public.jobs j where j.organization_id = c.organization_id "
      "and j.client_id = r.client_id and j.created_at > c.sent_at))) from "
      "public.marketing_campaigns c where c.organization_id = " + f.org +
      " and coalesce(c.channel, 'email') = 'email' and c.sent_at > now() - interval '30 days'";
  for (auto _ : state) bench::readEveryValue(f.member, sql);
}
BENCHMARK(BM_RawHubFigures)->Unit(benchmark::kMillisecond);

void BM_HubInsights(benchmark::State& state) {
  fixture();
  app::CampaignHubInsights figures;
  for (auto _ : state) figures = bench::wait(app::EmailCampaignService::instance().hubInsights());
  // The campaigns were sent 1 to 25 days ago, so all 50 fall within the 30 days and their 200
  // sends each make 10,000. The other figures are not checked here.
  if (figures.sent30d != 50 * 200) state.SkipWithError("the figures are wrong");
}
BENCHMARK(BM_HubInsights)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({}, {{"BM_CountSegment", "BM_RawAudienceCount", 1.5},
                                  {"BM_HubInsights", "BM_RawHubFigures", 2.0}},
                             5);
}
