// Editing a 200-line invoice through the service (the update_invoice procedure over the REST
// interface, under the owner's row policies, answering the stored row) against raw libpq writing
// the same rows in one transaction (the row, its lines deleted, all new lines in one statement,
// the status), in one run (goal: at most 2 times); and the procedure called over libpq as the
// owner, to tell its own cost from the REST layer's.
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "app/services/invoices/invoice_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

// One static Fixture signs in an owner, makes a single list of lines and creates two invoices from
// it: the service and procedure benchmarks edit the first, the raw transaction edits the second.
// main fills the global env before any benchmark runs, and the first fixture() call reads it. The
// raw benchmark sends prepared statements over pg, while the procedure benchmark sends JSON, built
// once, over a second connection. All three write the same header values and lines, so a change to
// one set of values has to be made in the others too.
constexpr int kLines = 200;

std::vector<app::DocumentLineInput> lines() {
  std::vector<app::DocumentLineInput> out;
  for (int i = 0; i < kLines; ++i) {
    app::DocumentLineInput l;
    l.description = "Line " + std::to_string(i) + " - labour and parts";
    l.quantity = app::Money::fromDouble(1.5 + i % 4);
    l.unitPrice = app::Money::fromDouble(12.25 + i);
    if (i % 3 == 0) l.listPrice = app::Money::fromDouble(20 + i);
    if (i % 3 == 0) l.discountPercent = app::Money::fromInt(10);
    l.unit = "ea";
    out.push_back(std::move(l));
  }
  return out;
}

// These values are repeated as literals in the prepared "invoice" statement and in invoiceJson.
// The amount is not among them: the other two writers pass a fixed 1000.
app::InvoiceEdit edit(std::int64_t clientId) {
  return app::InvoiceEdit{.clientId = clientId,
                          .dueDate = base::DateTime::utc(2027, 1, 31),
                          .taxAmount = 12.5,
                          .taxRate = 0.0825,
                          .notes = "bench",
                          .paymentTerms = "net_30"};
}

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : env(env),
        owner(bench::signInOwner(env, "invoice-bench", "Bench Invoices")),
        items(lines()) {
    pg = bench::connect(env);
    // Invoices name a client of their own organization.
    const char* org[] = {owner.organizationId.c_str()};
    PGresult* client =
        PQexecParams(pg,
                     "insert into public.clients (organization_id, client_id, first_name) "
                     "values ($1::uuid, gen_random_uuid()::text, 'Bench') returning id",
                     1, nullptr, org, nullptr, nullptr, 0);
    // Result format 0 returns the id as text, hence the parse. It has to be read before PQclear,
    // which frees the memory PQgetvalue points into.
    clientId = std::stoll(PQgetvalue(client, 0, 0));
    PQclear(client);
    // Both invoices start from the same lines, so the compared writers replace the same number of
    // rows.
    serviceInvoice =
        bench::wait(app::InvoiceService::instance().createInvoice(clientId, items, 0)).id();
    rawInvoice = std::to_string(
        bench::wait(app::InvoiceService::instance().createInvoice(clientId, items, 0)).id());

    // Only the invoice id ($1) and the amount ($2) are sent per run; the other columns are fixed
    // in the statement text, with the client id joined in as a plain integer.
    PQclear(
        PQprepare(pg, "invoice",
                  ("update public.invoices set client_id = " + std::to_string(clientId) +
                   ", amount = $2, tax_rate = 0.0825, "
                   "tax_amount = 12.5, tax_breakdown = null, due_date = '2027-01-31T00:00:00Z', "
                   "notes = 'bench', payment_terms = 'net_30', updated_at = now() where id = $1")
                      .c_str(),
                  2, nullptr));
    PQclear(PQprepare(pg, "delete", "delete from public.invoice_items where invoice_id = $1", 1,
                      nullptr));
    PQclear(PQprepare(pg, "status", "update public.invoices set status = 'draft' where id = $1", 1,
                      nullptr));
    // All lines in one statement, as the procedure writes them.
    const std::string itemSql =
        "insert into public.invoice_items (organization_id, invoice_id, description, quantity, "
        "unit_price, list_price, discount_percent, unit, sort_order) values " +
        bench::valuesRows(kLines, 6, [](int i, auto at) {
          // $1 and $2, the organization and the invoice, are shared by all rows. The order of
          // at(1) to at(6) must match the order in which BM_RawTransaction appends each line's
          // values; the row index becomes sort_order and needs no parameter.
          return "$1::uuid, $2::bigint, " + at(1) + ", " + at(2) + "::float8, " + at(3) +
                 "::float8, " + at(4) + "::float8, " + at(5) + "::float8, " + at(6) + ", " +
                 std::to_string(i);
        });
    // Two shared ids and six values per line make 2 + 6 * 200 = 1202 parameters. PostgreSQL's
    // protocol stops at 65535, which bounds how far kLines can grow.
    PQclear(PQprepare(pg, "items", itemSql.c_str(), 2 + 6 * kLines, nullptr));
  }
  ~Fixture() {
    PQfinish(pg);
    // member stays null unless BM_ProcedureOverLibpq has run, for instance when a filter leaves it
    // out.
    if (member) PQfinish(member);
  }

  // The procedure's arguments as the service sends them, and a connection acting as the owner.
  PGconn* memberConnection() {
    // The library may call a benchmark function several times, so the connection and both JSON
    // texts are made on the first call and reused after it.
    if (member) return member;
    member = bench::connectAs(env, owner.userId);
    base::Json lines = base::Json::array();
    for (const auto& l : items) {
      base::Json line{{"description", l.description},
                      {"quantity", l.quantity.toJson()},
                      {"unit_price", l.unitPrice.toJson()},
                      {"unit", "ea"}};
      if (l.listPrice) line["list_price"] = l.listPrice->toJson();
      if (l.discountPercent) line["discount_percent"] = l.discountPercent->toJson();
      lines.push_back(std::move(line));
    }
    itemsJson = lines.dump();
    invoiceJson = base::Json{
        {"client_id", clientId},
        {"amount", 1000},
        {"tax_rate", 0.0825},
        {"tax_amount", 12.5},
        {"due_date", "2027-01-31T00:00:00Z"},
        {"notes", "bench"},
        {"payment_terms",
         "net_30"}}.dump();
    return member;
  }

  // A copy of its own, because memberConnection() needs it after the constructor has returned.
  backend::testing::BackendEnv env;
  bench::SignedInOwner owner;
  std::vector<app::DocumentLineInput> items;
  // The two JSON texts are empty until memberConnection() has been called.
  std::string rawInvoice, invoiceJson, itemsJson;
  std::int64_t serviceInvoice = 0;
  std::int64_t clientId = 0;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

// Built on the first call, which must come after main has set env. Benchmarks call it ahead of
// their loops, so signing in and creating invoices are not timed.
Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawTransaction(benchmark::State& state) {
  auto& f = fixture();
  const char* id[] = {f.rawInvoice.c_str()};
  for (auto _ : state) {
    // Each iteration makes six round trips: begin, header, delete, items, status and commit. The
    // delete comes before the insert, so the invoice holds 200 lines again after every pass.
    bench::check(PQexec(f.pg, "begin"), PGRES_COMMAND_OK);
    const char* header[] = {f.rawInvoice.c_str(), "1000"};
    bench::check(PQexecPrepared(f.pg, "invoice", 2, header, nullptr, nullptr, 0), PGRES_COMMAND_OK);
    bench::check(PQexecPrepared(f.pg, "delete", 1, id, nullptr, nullptr, 0), PGRES_COMMAND_OK);
    // The lines are turned into text inside the loop, so this conversion counts towards the raw
    // time. texts and isNull grow in step, one entry per parameter.
    std::vector<std::string> texts{f.owner.organizationId, f.rawInvoice};
    std::vector<bool> isNull{false, false};
    for (const auto& l : f.items) {
      texts.insert(texts.end(), {l.description, l.quantity.toString(), l.unitPrice.toString(),
                                 l.listPrice ? l.listPrice->toString() : "",
                                 l.discountPercent ? l.discountPercent->toString() : "", "ea"});
      isNull.insert(isNull.end(), {false, false, false, !l.listPrice, !l.discountPercent, false});
    }
    std::vector<const char*> values;
    for (std::size_t i = 0; i < texts.size(); ++i)
      values.push_back(isNull[i] ? nullptr : texts[i].c_str());
    bench::check(PQexecPrepared(f.pg, "items", static_cast<int>(values.size()), values.data(),
                                nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    bench::check(PQexecPrepared(f.pg, "status", 1, id, nullptr, nullptr, 0), PGRES_COMMAND_OK);
    bench::check(PQexec(f.pg, "commit"), PGRES_COMMAND_OK);
  }
}
BENCHMARK(BM_RawTransaction)->Unit(benchmark::kMillisecond);

void BM_UpdateInvoice(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    const auto saved = bench::wait(
        app::InvoiceService::instance().updateInvoice(f.serviceInvoice, f.items, edit(f.clientId)));
    benchmark::DoNotOptimize(saved.id());
  }
}
BENCHMARK(BM_UpdateInvoice)->Unit(benchmark::kMillisecond);

// The procedure alone, without the REST layer: its own cost over the raw writes.
void BM_ProcedureOverLibpq(benchmark::State& state) {
  auto& f = fixture();
  // Called before the loop so that connecting and building the JSON stay out of the timing.
  PGconn* member = f.memberConnection();
  const std::string id = std::to_string(f.serviceInvoice);
  for (auto _ : state) {
    const char* params[] = {id.c_str(), f.invoiceJson.c_str(), f.itemsJson.c_str()};
    // PQexecParams has the server parse this short call on every pass, unlike the raw side's
    // statements, which are prepared once.
    bench::check(
        PQexecParams(member, "select public.update_invoice($1::bigint, $2::jsonb, $3::jsonb)", 3,
                     nullptr, params, nullptr, nullptr, 0),
        PGRES_TUPLES_OK);
  }
}
BENCHMARK(BM_ProcedureOverLibpq)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  // Leaving with 0 keeps a machine without the backend from reporting a failed run.
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // Alternating rounds: the backend's workers and the database share a busy machine.
  return bench::runAndReport({},
                             {{"BM_UpdateInvoice", "BM_RawTransaction", 2.0},
                              {"BM_ProcedureOverLibpq", "BM_RawTransaction", 2.0}},
                             5);
}
