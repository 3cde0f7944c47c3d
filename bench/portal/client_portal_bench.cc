// The client portal's first frame for a client with 500 invoices, 300 quotes and 200 jobs, signed
// out, on the local backend, against the same bundle loaded by the same call and its invoices
// drawn as plain text in a lazy list (goal: at most 1.5 times). The page then makes its other
// calls (payments, intake, booking, add-ons, prep, roadside, open times) one after another as it
// does for every customer. Needs the local backend's BALTRUNE_* variables; without them it says
// so and exits.
#include <benchmark/benchmark.h>

#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/portal/client_portal_widget.h"
#include "app/services/identity/auth_service.h"
#include "app/services/portal/client_portal_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "bench/pump_until_shown.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;
using bench::pumpUntilShown;

constexpr int kInvoices = 500, kQuotes = 300, kJobs = 200;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "portal-bench", "Bench Portal")) {
    PGconn* pg = bench::connect(env);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    client = bench::scalar(pg, "insert into public.clients (organization_id, client_id, "
                               "first_name, last_name) values (" + org +
                                   ", gen_random_uuid()::text, 'Robin', 'Reed') returning id::text");
    const std::string c = client + "::bigint";
    bench::scalar(pg, "with i as (insert into public.invoices (organization_id, client_id, "
                      "invoice_number, amount, status, due_date) select " + org + ", " + c +
                          ", 'INV-' || (10000 + k), 120.5 + k, case when k % 7 = 0 then "
                          "'overdue' else 'sent' end, now() + interval '1 day' * (k % 30) from "
                          "generate_series(1, " + std::to_string(kInvoices) +
                          ") k returning id) select count(*) from i");
    bench::scalar(pg, "with e as (insert into public.estimates (organization_id, client_id, "
                      "estimate_number, amount, status, valid_until) select " + org + ", " + c +
                          ", 'Q-' || (2000 + k), 900 + k, 'sent', current_date + 30 from "
                          "generate_series(1, " + std::to_string(kQuotes) +
                          ") k returning id) select count(*) from e");
    bench::scalar(pg, "with j as (insert into public.jobs (organization_id, job_id, title, "
                      "client_id, status, description) select " + org +
                          ", gen_random_uuid()::text, 'Job ' || k, " + c +
                          ", case when k % 4 = 0 then 'Completed' else 'in_progress' end, "
                          "'Replace the unit and test it' from generate_series(1, " +
                          std::to_string(kJobs) + ") k returning id) select count(*) from j");
    token = bench::scalar(pg, "insert into public.client_portal_tokens (organization_id, "
                              "client_id, expires_at) values (" + org + ", " + c +
                                  ", now() + interval '30 days') returning access_token");
    // Ordered by the column: the text "id" of the select list would put "99" above "500".
    firstInvoice = bench::scalar(pg, "select i.id::text from public.invoices i where i.client_id = " +
                                         c + " order by i.created_at desc, i.id desc limit 1");
    PQfinish(pg);
    // The customer is no one on this device.
    app::AuthService::instance().setOrganizationContext(std::nullopt);
    app::AuthService::instance().setCurrentUser(std::nullopt);
    app::SupaLoom::reinitialize(env.anonKey, env.url);
  }
  bench::SignedInOwner owner;
  std::string client, token, firstInvoice;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

std::string plainInvoice(const app::InvoicesRow& row) {
  return row.getField<std::string>("invoice_number").value_or("") + "  " +
         std::to_string(row.getField<double>("amount").value_or(0)) + "  " +
         row.getField<std::string>("status").value_or("");
}

// The same bundle through the same call, its invoices drawn as plain text in a lazy list.
void BM_PlainInvoiceList(benchmark::State& state) {
  auto& f = fixture();
  WidgetTester t({.size = {1000, 900}});
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    auto future = app::ClientPortalService::instance().loadPortal(f.token);
    while (!future.isReady()) g_main_context_iteration(nullptr, TRUE);
    auto rows = std::make_shared<std::vector<app::InvoicesRow>>(future.get()->invoices);
    if (rows->size() != kInvoices) state.SkipWithError("the bundle missed invoices");
    t.pumpWidget(App({.home = ListViewBuilder(
                          {.itemCount = static_cast<int>(rows->size()),
                           .itemBuilder =
                               [rows](BuildContext&, int i) {
                                 return SizedBox({.key = ValueKey("plain-" + std::to_string(i)),
                                                  .height = 150,
                                                  .child = Text(plainInvoice(
                                                      (*rows)[static_cast<std::size_t>(i)]))});
                               },
                           .itemExtent = 150})}));
    pumpUntilShown(t, find::byKey(ValueKey("plain-0")));
  }
  state.counters["rows"] = static_cast<double>(t.count(find::byKind("ListItem")));
}
BENCHMARK(BM_PlainInvoiceList)->Unit(benchmark::kMillisecond);

void BM_PortalFirstFrame(benchmark::State& state) {
  auto& f = fixture();
  WidgetTester t({.size = {1000, 900}});
  const Finder first = find::byKey(ValueKey("portal-invoice-" + f.firstInvoice));
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    t.pumpWidget(App({.home = make<app::ClientPortalWidget>(f.token)}));
    // A page that cannot load would never show its first invoice: stop instead of spinning.
    const gint64 until = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!t.exists(first) && g_get_monotonic_time() < until) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      t.pump(std::chrono::milliseconds(1));
    }
    if (!t.exists(first)) {
      state.SkipWithError("the portal did not show its first invoice within 30 s");
      break;
    }
  }
  state.counters["rows"] = static_cast<double>(t.count(find::byKind("ListItem")));
}
BENCHMARK(BM_PortalFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({}, {{"BM_PortalFirstFrame", "BM_PlainInvoiceList", 1.5}}, 5);
}
