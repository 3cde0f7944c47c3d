// The REST dialect against the running local backend, over plain HTTP.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "backend/server/core/jwt.h"
#include "backend/server/testing/test_backend.h"

namespace backend::rest {
namespace {

using testing::encode;
using testing::HttpResult;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Each test seeds its own rows under a fresh run id and reads them back through mine(), since the
// database is shared and the rows of earlier runs may still be there. A query on the seeded tables
// that leaves out mine() can therefore see rows of other tests. Requests go through http_ as the
// service role unless a test builds its own headers, while db_ reaches the database directly, to
// prepare data or to check what a request really changed.
class RestDialect : public ::testing::Test {
 protected:
  void SetUp() override {
    auto e = testing::BackendEnv::fromEnvironment();
    // GTEST_SKIP returns from SetUp and the test body is not run, so nothing below ever
    // dereferences an empty environment.
    if (!e) GTEST_SKIP() << "no local backend (run through scripts/test)";
    env_ = *e;
    db_ = std::make_unique<Db>(env_.databaseUrl);
    testing::applyRestFixture(*db_, env_);
    http_ = std::make_unique<testing::HttpClient>(env_.url);
    run_ = testing::uniqueId("run");
    // The rows have different keys, and a list like that is refused unless `columns` names the
    // columns; a key a row leaves out then becomes null. So Bob has no tier, which the null cases
    // in the filter and ordering tests rely on.
    auto customers =
        post("rt_customers?columns=run,name,tier,tags,email,notes",
             {{{"run", run_},
               {"name", "Ann"},
               {"tier", 2},
               {"tags", base::Json::array({"a", "b"})},
               {"email", run_ + "-ann@x"}},
              {{"run", run_},
               {"name", "Bob"},
               {"notes", "x, (y). \"z\""},
               {"tags", base::Json::array()}},
              {{"run", run_}, {"name", "Cy"}, {"tier", 5}, {"tags", base::Json::array({"c"})}},
              {{"run", run_}, {"name", "dora"}, {"tier", 1}, {"tags", base::Json::array()}}});
    ASSERT_EQ(customers.status, 201) << customers.body;
    // The ids come from the database, so later rows and filters look them up by customer name.
    for (const auto& c : customers.json()) ids_[c["name"]] = c["id"];
    // Ann has a sent and a paid order, Cy a draft, Bob and dora none. Only the sent order has a
    // referrer, and that is Bob and not Ann, so a test can tell which of the two foreign keys an
    // embed followed.
    auto orders = post("rt_orders?columns=run,customer_id,referrer_id,status",
                       {{{"run", run_},
                         {"customer_id", ids_["Ann"]},
                         {"referrer_id", ids_["Bob"]},
                         {"status", "sent"}},
                        {{"run", run_}, {"customer_id", ids_["Ann"]}, {"status", "paid"}},
                        {{"run", run_}, {"customer_id", ids_["Cy"]}, {"status", "draft"}}});
    ASSERT_EQ(orders.status, 201) << orders.body;
    auto o = orders.json();
    // This relies on the orders coming back in the order they were posted: o[0] is the sent one
    // and gets two lines, o[1] the paid one and gets one. The draft order has no lines, for the
    // empty embed.
    post("rt_order_lines", {{{"run", run_}, {"order_id", o[0]["id"]}, {"sku", "A1"}, {"qty", 3}},
                            {{"run", run_}, {"order_id", o[0]["id"]}, {"sku", "B2"}, {"qty", 1}},
                            {{"run", run_}, {"order_id", o[1]["id"]}, {"sku", "A1"}, {"qty", 7}}});
  }

  // Appends the service credentials to the caller's headers and replaces nothing. A test that
  // needs another token must not pass it here, or the request would carry two Authorization
  // headers; it builds its own list instead.
  Headers service(Headers extra = {}) {
    extra.emplace_back("apikey", env_.serviceKey);
    extra.emplace_back("Authorization", "Bearer " + env_.serviceKey);
    return extra;
  }
  HttpResult get(const std::string& pathAndQuery, Headers extra = {}) {
    return http_->send("GET", "/rest/v1/" + pathAndQuery, service(std::move(extra)));
  }
  // Asks for the written rows back. This Prefer header is added beside the caller's own, so an
  // upsert sends two of them, and the server has to honour both.
  HttpResult post(const std::string& path, const base::Json& body, Headers extra = {}) {
    extra.emplace_back("Prefer", "return=representation");
    return http_->send("POST", "/rest/v1/" + path, service(std::move(extra)), body.dump());
  }
  // Keeps the order of the answer, so callers either ask for an order or sort the result before
  // they compare it.
  std::vector<std::string> names(const HttpResult& r) {
    std::vector<std::string> out;
    for (const auto& row : r.json()) out.push_back(row["name"]);
    return out;
  }
  // Counts this run's rows over the database connection and not over HTTP, so the count does not
  // depend on the dialect under test. The table name is joined into the text because SQL takes no
  // parameter there; pass only fixed names.
  long long countRows(const std::string& table) {
    auto r = db_->exec("select count(*) from public." + table + " where run = $1", {run_});
    return std::atoll(std::string(r.text(0, 0)).c_str());
  }
  std::string mine() { return "run=eq." + run_; }

  testing::BackendEnv env_;
  std::unique_ptr<Db> db_;
  std::unique_ptr<testing::HttpClient> http_;
  std::string run_;
  // Customer name to id, kept as JSON so that it can go straight into a request body.
  std::map<std::string, base::Json> ids_;
};

using Names = std::vector<std::string>;

// Bob's null tier shapes many of the results: a comparison such as tier=gt.1 leaves him out, while
// tier=isdistinct.2 keeps him, because there null counts as a value that differs from 2. The
// negated tree "not.or=(name.eq.Ann,tier.is.null)" drops Ann by name and Bob by tier, which leaves
// Cy and dora. Empty arrays are contained in any array, so tags=cd.{a,b,c} returns Bob and dora as
// well.
TEST_F(RestDialect, FilterOperators) {
  struct Case {
    std::string filter;
    Names expected;
  } cases[] = {
      {"name=eq.Ann", {"Ann"}},
      {"name=neq.Ann", {"Bob", "Cy", "dora"}},
      {"name=not.eq.Ann", {"Bob", "Cy", "dora"}},
      {"tier=gt.1", {"Ann", "Cy"}},
      {"tier=gte.2", {"Ann", "Cy"}},
      {"tier=lt.2", {"dora"}},
      {"tier=lte.2", {"Ann", "dora"}},
      {"name=like.C*", {"Cy"}},
      {"name=ilike.*O*", {"Bob", "dora"}},
      {"name=match.^[AB]", {"Ann", "Bob"}},
      {"name=imatch.^D", {"dora"}},
      {"tier=is.null", {"Bob"}},
      {"tier=not.is.null", {"Ann", "Cy", "dora"}},
      {"name=in.(Ann,Cy,Nobody)", {"Ann", "Cy"}},
      {"name=not.in.(Ann,Cy)", {"Bob", "dora"}},
      {"name=in.()", {}},
      {"tags=cs.{a}", {"Ann"}},
      {"tags=cd.{a,b,c}", {"Ann", "Bob", "Cy", "dora"}},
      {"tags=ov.{b,c}", {"Ann", "Cy"}},
      {"name=like(any).{A*,C*}", {"Ann", "Cy"}},
      {"tier=isdistinct.2", {"Bob", "Cy", "dora"}},
      {"tier=gt.0&tier=lt.5", {"Ann", "dora"}},
      {"notes=eq." + encode("x, (y). \"z\""), {"Bob"}},
      {"or=" + encode("(name.eq.Ann,tier.gt.4)"), {"Ann", "Cy"}},
      {"or=" + encode("(name.eq.Ann,and(tier.gt.0,tier.lt.2))"), {"Ann", "dora"}},
      {"not.or=" + encode("(name.eq.Ann,tier.is.null)"), {"Cy", "dora"}},
      {"and=" + encode("(tier.gt.0,or(name.eq.Cy,name.eq.dora))"), {"Cy", "dora"}},
      // A quoted search text with commas, dots, parentheses and quotes matches literally and
      // does not become extra conditions.
      {"or=" + encode("(notes.eq.\"x, (y). \\\"z\\\"\",name.eq.\"Cy,name.eq.Ann\")"), {"Bob"}},
      {"or=" + encode("(name.in.(\"Ann\",\"Cy,Bob\"),tier.eq.1)"), {"Ann", "dora"}},
  };
  for (const auto& c : cases) {
    // The fixed order makes the name lists comparable as they are. The case's own filter comes
    // last and is joined to the run filter with "and", so even an "or" tree cannot bring in rows
    // of another run.
    auto r = get("rt_customers?select=name&order=name.asc&" + mine() + "&" + c.filter);
    EXPECT_EQ(r.status, 200) << c.filter << " " << r.body;
    EXPECT_EQ(names(r), c.expected) << c.filter;
  }
}

// Content-Range gives the first and last row of the page and then the total, which stays "*"
// unless count=exact is asked for. With limit=2 and offset=1 of four rows it reads "1-2/4", and
// the status is 206 because the total is known and larger than the page. The same kind of page
// without a count answers 200. The Range header is inclusive: "2-3" returns the third and fourth
// row. Ascending order puts Bob's null tier last, as PostgreSQL does by default.
TEST_F(RestDialect, OrderingPagingAndCounts) {
  struct Case {
    std::string query;
    Headers headers;
    Names expected;
    int status;
    std::string contentRange;
  } cases[] = {
      {"order=tier.desc.nullslast", {}, {"Cy", "Ann", "dora", "Bob"}, 200, "0-3/*"},
      {"order=tier.desc.nullsfirst", {}, {"Bob", "Cy", "Ann", "dora"}, 200, "0-3/*"},
      {"order=tier.asc", {}, {"dora", "Ann", "Cy", "Bob"}, 200, "0-3/*"},
      {"order=tags.asc,name.desc", {}, {"dora", "Bob", "Ann", "Cy"}, 200, "0-3/*"},
      {"order=name.asc&limit=2", {}, {"Ann", "Bob"}, 200, "0-1/*"},
      {"order=name.asc&limit=2&offset=1", {{"Prefer", "count=exact"}}, {"Bob", "Cy"}, 206, "1-2/4"},
      {"order=name.asc", {{"Range", "2-3"}}, {"Cy", "dora"}, 200, "2-3/*"},
      {"order=name.asc", {{"Prefer", "count=exact"}}, {"Ann", "Bob", "Cy", "dora"}, 200, "0-3/4"},
      {"name=eq.nobody", {{"Prefer", "count=exact"}}, {}, 200, "*/0"},
  };
  for (const auto& c : cases) {
    auto r = get("rt_customers?select=name&" + mine() + "&" + c.query, c.headers);
    EXPECT_EQ(r.status, c.status) << c.query;
    EXPECT_EQ(names(r), c.expected) << c.query;
    EXPECT_EQ(r.header("content-range"), c.contentRange) << c.query;
  }
  auto beyond = get("rt_customers?" + mine() + "&offset=10", {{"Prefer", "count=exact"}});
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(beyond.json()["code"], "PGRST103");
}

TEST_F(RestDialect, EmbeddedResources) {
  // To-one by column with an alias, to-many with its own filter, order and limit.
  auto r =
      get("rt_orders?select=status,customer:customer_id(name),"
          "lines:rt_order_lines(sku,qty)&" +
          mine() + "&order=status.asc&lines.qty=gte.2&lines.order=qty.desc");
  ASSERT_EQ(r.status, 200) << r.body;
  auto j = r.json();
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0]["status"], "draft");
  EXPECT_EQ(j[0]["customer"]["name"], "Cy");
  // The draft order has no lines, and an empty to-many embed is an empty array, not null or a key
  // left out.
  EXPECT_EQ(j[0]["lines"], base::Json::array());
  EXPECT_EQ(j[1]["lines"], (base::Json{{{"sku", "A1"}, {"qty", 7}}}));
  // This is the sent order: its B2 line has a quantity of 1 and falls to lines.qty=gte.2, so only
  // A1 stays. The filter thins out the embedded rows and keeps all three orders.
  EXPECT_EQ(j[2]["lines"], (base::Json{{{"sku", "A1"}, {"qty", 3}}}));

  // Two foreign keys to the same table: a hint picks one, none is an error listing both.
  auto hinted = get("rt_orders?select=status,rt_customers!rt_orders_referrer_id_fkey(name)&" +
                    mine() + "&status=eq.sent");
  // Bob is the referrer of the sent order and Ann its customer, so this name proves that the hint
  // chose the key.
  EXPECT_EQ(hinted.json()[0]["rt_customers"]["name"], "Bob") << hinted.body;
  auto ambiguous = get("rt_orders?select=*,rt_customers(*)&" + mine());
  EXPECT_EQ(ambiguous.status, 300);
  EXPECT_EQ(ambiguous.json()["code"], "PGRST201");
  // One entry for each foreign key that would fit, so that a caller can pick a hint from the
  // answer.
  EXPECT_EQ(ambiguous.json()["details"].size(), 2u);

  // !inner drops parents without a matching child; a plain embed keeps them.
  auto inner = get("rt_customers?select=name,rt_orders!rt_orders_customer_id_fkey!inner(status)&" +
                   mine() + "&rt_orders.status=eq.paid");
  // Only Ann has a paid order. The filter on the embed removes customers here because of "!inner";
  // Cy, who has just a draft, is dropped together with Bob and dora.
  EXPECT_EQ(names(inner), (Names{"Ann"})) << inner.body;
  auto outer = get("rt_customers?select=name,o:rt_orders!customer_id(status)&" + mine() +
                   "&o.status=eq.paid&order=name.asc");
  // The filter is addressed by the alias o, not by the table name, and without "!inner" all four
  // customers stay.
  EXPECT_EQ(names(outer), (Names{"Ann", "Bob", "Cy", "dora"}));
  // Row 2 is Cy, whose only order is a draft and does not pass the filter.
  EXPECT_EQ(outer.json()[2]["o"], base::Json::array());

  // Nested embeds and ordering by a to-one embedded column.
  auto nested = get("rt_order_lines?select=sku,order:order_id(status,customer:customer_id(name))&" +
                    mine() + "&order=order(status).desc,sku.asc");
  // Descending by status puts "sent" before "paid", and sku settles the tie between the two lines
  // of the sent order. The rows are therefore A1 and B2 of the sent order, then A1 of the paid
  // one.
  ASSERT_EQ(nested.status, 200) << nested.body;
  EXPECT_EQ(nested.json()[0]["order"]["status"], "sent");
  EXPECT_EQ(nested.json()[0]["order"]["customer"]["name"], "Ann");
  EXPECT_EQ(nested.json()[2]["order"]["status"], "paid");

  // A page of embedded rows: the same rows, order and embed filters as the whole read.
  const struct {
    // The first two pages cut the three lines checked above: offset 1 gives B2 and offset 2 the
    // paid A1. In the last page "!inner" with status=neq.paid leaves Cy and Ann, in descending
    // order, before paging, so offset 1 is Ann, and her paid order is missing from the embed.
    // Paging before the embed filter was applied would give other rows.
    std::string query;
    base::Json expected;
  } pages[] = {
      {"rt_order_lines?select=sku,order:order_id(status)&" + mine() +
           "&order=order(status).desc,sku.asc&limit=1&offset=1",
       {{{"sku", "B2"}, {"order", {{"status", "sent"}}}}}},
      {"rt_order_lines?select=sku,order:order_id(status)&" + mine() +
           "&order=order(status).desc,sku.asc&offset=2",
       {{{"sku", "A1"}, {"order", {{"status", "paid"}}}}}},
      {"rt_customers?select=name,o:rt_orders!customer_id(status)&" + mine() +
           "&o.status=eq.paid&order=name.asc&limit=2&offset=1",
       {{{"name", "Bob"}, {"o", base::Json::array()}},
        {{"name", "Cy"}, {"o", base::Json::array()}}}},
      {"rt_customers?select=name,rt_orders!rt_orders_customer_id_fkey!inner(status)&" + mine() +
           "&rt_orders.status=neq.paid&order=name.desc&limit=1&offset=1",
       {{{"name", "Ann"}, {"rt_orders", {{{"status", "sent"}}}}}}},
  };
  for (const auto& c : pages) {
    auto page = get(c.query);
    ASSERT_EQ(page.status, 200) << c.query << ": " << page.body;
    EXPECT_EQ(page.json(), c.expected) << c.query;
  }

  // Customers and order lines are related only through orders, and an embed does not bridge two
  // steps by itself. The last query filters on lines without selecting such an embed, which has
  // its own code.
  struct Bad {
    std::string query;
    int status;
    std::string code;
  } bad[] = {
      {"rt_customers?select=*,nothing(*)", 400, "PGRST200"},
      {"rt_customers?select=*,rt_order_lines(*)", 400, "PGRST200"},
      {"rt_orders?select=*,rt_customers!no_such_fkey(*)", 400, "PGRST200"},
      {"rt_orders?select=*&lines.qty=eq.1", 400, "PGRST108"},
  };
  for (const auto& b : bad) {
    auto res = get(b.query);
    EXPECT_EQ(res.status, b.status) << b.query;
    EXPECT_EQ(res.json()["code"], b.code) << b.query << " " << res.body;
  }
}

// Plain reads write their JSON in the server; reads with a count still have the database write
// it. Both must give the same values, embeds and keys.
TEST_F(RestDialect, PlainReadsAnswerWhatTheDatabaseWrites) {
  // Gives the sent order values whose spelling is easy to get wrong: a decimal with a trailing
  // zero, and a time with a fraction and an offset other than UTC.
  db_->exec(
      "update rt_orders set total = 12.50, placed_at = '2026-03-04 05:06:07.5+02' where run = $1 "
      "and status = 'sent'",
      {run_});
  Headers object{{"Accept", "application/vnd.pgrst.object+json"}};
  struct Case {
    std::string query;
    Headers headers;
  } cases[] = {
      {"rt_customers?" + mine() + "&order=name.asc", {}},
      {"rt_customers?select=who:name,tags,notes,created_at&" + mine() + "&order=id.desc", {}},
      {"rt_orders?select=*,customer:customer_id(name,tags),lines:rt_order_lines(sku,qty)&" +
           mine() + "&order=status.asc",
       {}},
      {"rt_orders?select=total,placed_at&" + mine() + "&status=eq.sent", object},
      {"rt_customers?" + mine() + "&name=eq.nobody", {}},
  };
  for (const auto& c : cases) {
    // The two requests differ only in the Prefer header, which decides who writes the JSON. A new
    // case needs no expected value, but it must be a read that succeeds, since the plain answer
    // has to be 200. The queries carry an order, because two reads without one may list the same
    // rows differently.
    auto plain = get(c.query, c.headers);
    Headers counted = c.headers;
    counted.emplace_back("Prefer", "count=exact");
    auto byDatabase = get(c.query, counted);
    ASSERT_EQ(plain.status, 200) << c.query << " " << plain.body;
    EXPECT_EQ(plain.json(), byDatabase.json()) << c.query;
    EXPECT_EQ(plain.header("content-type"), byDatabase.header("content-type")) << c.query;
  }
  // Agreement alone would not show that both are right, so one answer is pinned: 12.50 reads as
  // 12.5, and 05:06:07.5 at +02 becomes 03:06:07.5 in UTC.
  auto sent = get("rt_orders?select=total,placed_at&" + mine() + "&status=eq.sent", object);
  EXPECT_EQ(sent.json(),
            (base::Json{{"total", 12.5}, {"placed_at", "2026-03-04T03:06:07.5+00:00"}}));
}

// Connections are spread over the worker processes: after a reload every one of them knows a
// new table, not only the one that answered first.
TEST_F(RestDialect, SchemaReloadReachesEveryWorker) {
  // A new name for each run, so that no worker can know the table from an earlier one.
  std::string table = testing::uniqueId("rt_reload_");
  db_->exec("create table public." + table + " (id int)");
  db_->exec("notify pgrst, 'reload schema'");
  int status = 0;
  // The reload happens in the background, so the test asks again for up to about five seconds (100
  // times 50 ms) and stops at the first 200.
  for (int i = 0; i < 100 && status != 200; ++i) {
    status = get(table).status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200);
  // More fresh connections than there are workers.
  for (int i = 0; i < 24; ++i) {
    // A new client each time: http_ may stay on the connection, and so the worker, that has
    // already answered.
    testing::HttpClient fresh(env_.url);
    auto r = fresh.send("GET", "/rest/v1/" + table, service());
    EXPECT_EQ(r.status, 200) << "connection " << i << ": " << r.body;
  }
  // Drops the table and announces it, so that the workers do not go on listing a table that is
  // gone.
  db_->exec("drop table public." + table);
  db_->exec("notify pgrst, 'reload schema'");
}

// Reads are kept as prepared statements; a column that changes its type must not break them.
TEST_F(RestDialect, ReadsSurviveAColumnTypeChange) {
  std::string table = testing::uniqueId("rt_retype_");
  db_->exec("create table public." + table + " (id int, v int); insert into public." + table +
            " values (1, 7)");
  db_->exec("notify pgrst, 'reload schema'");
  // The text of the query stays the same before and after the change; that is what makes the
  // server reach for the statement it has kept.
  auto read = [&] { return get(table + "?select=id,v"); };
  HttpResult r;
  // The assignment inside the condition keeps the last answer in r, which the check below the loop
  // reads.
  for (int i = 0; i < 100 && (r = read()).status != 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(r.json(), (base::Json{{{"id", 1}, {"v", 7}}}));
  // Changes the value along with the type, 7 to "x7", so an answer from the old column cannot pass
  // for the new one. PostgreSQL refuses to run a prepared statement whose result type has changed,
  // so the server has to prepare it again.
  db_->exec("alter table public." + table + " alter column v type text using 'x' || v");
  db_->exec("notify pgrst, 'reload schema'");
  // Waits for the new content and not just for a 200, since requests may still meet the old schema
  // until the notification has been handled.
  for (int i = 0; i < 100 && (r = read()).json() != base::Json{{{"id", 1}, {"v", "x7"}}}; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json(), (base::Json{{{"id", 1}, {"v", "x7"}}}));
  db_->exec("drop table public." + table);
  db_->exec("notify pgrst, 'reload schema'");
}

// A worker keeps the statements it built for reads: the same query asked again with other
// headers, or after a schema change, gets its own answer, not the kept one's.
TEST_F(RestDialect, KeptReadsFollowTheHeadersAndTheSchema) {
  std::string table = testing::uniqueId("rt_kept_");
  db_->exec("create table public." + table + " (id int primary key); insert into public." + table +
            " values (1), (2)");
  db_->exec("notify pgrst, 'reload schema'");
  const base::Json both = {{{"id", 1}}, {{"id", 2}}};
  HttpResult r;
  // The first successful read also leaves a statement behind for this query text, and the cases
  // below all repeat that text.
  for (int i = 0; i < 100 && (r = get(table + "?order=id")).status != 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(r.json(), both);
  struct Case {
    Headers headers;
    base::Json expected;
    std::string contentRange;
  } cases[] = {
      {{{"Range", "1-1"}}, {{{"id", 2}}}, "1-1/*"},
      {{{"Prefer", "count=exact"}}, both, "0-1/2"},
      {{{"Accept", "application/vnd.pgrst.object+json"}, {"Range", "0-0"}}, {{"id", 1}}, "0-0/*"},
      {{}, both, "0-1/*"},
  };
  for (const auto& c : cases) {
    auto answer = get(table + "?order=id", c.headers);
    EXPECT_EQ(answer.json(), c.expected) << answer.body;
    EXPECT_EQ(answer.header("content-range"), c.contentRange) << answer.body;
  }
  // The default fills the two existing rows with 5, so a read that still used the old column list
  // would show up as a missing w.
  db_->exec("alter table public." + table + " add column w int not null default 5");
  db_->exec("notify pgrst, 'reload schema'");
  const base::Json widened = {{{"id", 1}, {"w", 5}}, {{"id", 2}, {"w", 5}}};
  for (int i = 0; i < 100 && (r = get(table + "?order=id")).json() != widened; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(r.json(), widened);
  db_->exec("drop table public." + table);
  db_->exec("notify pgrst, 'reload schema'");
}

// With this Accept header the answer is the object itself and not an array of one, and it exists
// only when exactly one row matches.
TEST_F(RestDialect, SingleObjectResponses) {
  Headers object{{"Accept", "application/vnd.pgrst.object+json"}};
  auto one = get("rt_customers?select=name,tier&" + mine() + "&name=eq.Ann", object);
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(one.json(), (base::Json{{"name", "Ann"}, {"tier", 2}}));
  // No row and several rows are refused alike: nobody matches the first filter, while Ann, Cy and
  // dora match the second.
  for (const std::string filter : {"name=eq.nobody", "tier=gt.0"}) {
    auto r = get("rt_customers?" + mine() + "&" + filter, object);
    EXPECT_EQ(r.status, 406) << filter;
    EXPECT_EQ(r.json()["code"], "PGRST116") << filter;
  }
  // A single-object update that would touch several rows changes none.
  auto r = http_->send("PATCH", "/rest/v1/rt_customers?" + mine() + "&tier=gt.0",
                       service({{"Accept", "application/vnd.pgrst.object+json"},
                                {"Prefer", "return=representation"}}),
                       R"({"notes":"bulk"})");
  EXPECT_EQ(r.status, 406);
  // The 406 alone does not prove that the update was undone, so the rows are counted in the
  // database. The note text "bulk" occurs nowhere else in this run.
  auto notes =
      db_->exec("select count(*) from rt_customers where run = $1 and notes = 'bulk'", {run_});
  EXPECT_EQ(notes.text(0, 0), "0");
}

TEST_F(RestDialect, InsertUpsertUpdateDelete) {
  // One row, then a list; minimal answers without a body.
  auto minimal = http_->send("POST", "/rest/v1/rt_customers", service(),
                             base::Json{{"run", run_}, {"name", "Eve"}}.dump());
  // Without a Prefer header a successful insert answers 201 and leaves the body empty.
  EXPECT_EQ(minimal.status, 201);
  EXPECT_TRUE(minimal.body.empty());
  // Rows of a list may leave out keys that `columns` names.
  auto list = post(
      "rt_customers?columns=run,name,tier&select=name,tier",
      base::Json{{{"run", run_}, {"name", "F1"}, {"tier", 7}}, {{"run", run_}, {"name", "F2"}}},
      {});
  EXPECT_EQ(list.status, 201);
  // F2 has no tier in its body; since `columns` names it, the row is accepted and the value is
  // null.
  EXPECT_EQ(list.json(),
            (base::Json{{{"name", "F1"}, {"tier", 7}}, {{"name", "F2"}, {"tier", nullptr}}}));

  // Upsert on a unique column: merge updates, ignore keeps the old row.
  std::string email = run_ + "-ann@x";
  auto merged = post("rt_customers?on_conflict=email&select=name,tier",
                     base::Json{{"run", run_}, {"name", "Ann2"}, {"email", email}, {"tier", 9}},
                     {{"Prefer", "resolution=merge-duplicates"}});
  EXPECT_EQ(merged.status, 201);
  // The email is the one seeded for Ann, so this rewrites her row to Ann2 with tier 9 instead of
  // adding one. The update and the final count below build on that.
  EXPECT_EQ(merged.json(), (base::Json{{{"name", "Ann2"}, {"tier", 9}}}));
  auto ignored = post("rt_customers?on_conflict=email",
                      base::Json{{"run", run_}, {"name", "Ann3"}, {"email", email}},
                      {{"Prefer", "resolution=ignore-duplicates"}});
  // An ignored duplicate writes no row, so there is none to return: the list is empty and no error
  // is raised.
  EXPECT_EQ(ignored.json(), base::Json::array());
  // There is no on_conflict here, and the body carries Bob's id: the upsert falls back to the
  // primary key and renames him.
  auto byKey = post("rt_customers?select=name",
                    base::Json{{"id", ids_["Bob"]}, {"run", run_}, {"name", "Bobby"}},
                    {{"Prefer", "resolution=merge-duplicates"}});
  EXPECT_EQ(byKey.json(), (base::Json{{{"name", "Bobby"}}})) << byKey.body;

  // Update and delete by filter, with the changed rows returned.
  auto updated = http_->send("PATCH", "/rest/v1/rt_customers?select=name&" + mine() + "&tier=gte.7",
                             service({{"Prefer", "return=representation"}}), R"({"notes":"vip"})");
  EXPECT_EQ(updated.status, 200);
  // Ann2 has tier 9 after the upsert and F1 has 7. The names are sorted because the request asks
  // for no order.
  auto changed = names(updated);
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (Names{"Ann2", "F1"}));
  auto none = http_->send("PATCH", "/rest/v1/rt_customers?" + mine() + "&name=eq.nobody", service(),
                          R"({"notes":"x"})");
  // An update that matches no row is a success with nothing to return, not a 404.
  EXPECT_EQ(none.status, 204);
  auto deleted =
      http_->send("DELETE", "/rest/v1/rt_customers?select=name&" + mine() + "&name=in.(F1,F2)",
                  service({{"Prefer", "return=representation"}}));
  auto gone = names(deleted);
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ(gone, (Names{"F1", "F2"}));
  EXPECT_EQ(countRows("rt_customers"), 5);  // the four seeded and Eve
}

// A PATCH's values are read as their columns read text, whether they go as parameters (JSON
// scalars) or through the body as a record (an array among them), with the same errors.
TEST_F(RestDialect, PatchedValuesAreReadAsTheirColumnsReadThem) {
  // The cases run one after another on the same row, so a value set by one is still there for the
  // next. The total 12.345 is stored as 12.35, rounded to the scale of its column, whereas 1.5 for
  // the integer tier is refused and not rounded. A number or boolean sent to the text column notes
  // arrives as its text, "5" or "true". The string with a NUL is built with an explicit length, as
  // it would otherwise end at "a", and PostgreSQL cannot store that character in text.
  struct Case {
    std::string table;
    base::Json body;
    int status;
    std::string select;
    base::Json expected;  // the row read back, or the error's code
  } cases[] = {
      {"rt_orders", {{"total", 12.345}}, 204, "total", {{"total", 12.35}}},
      {"rt_orders",
       {{"total", "7"}, {"status", "paid"}},
       204,
       "total,status",
       {{"total", 7}, {"status", "paid"}}},
      {"rt_orders",
       {{"placed_at", "2024-03-01T10:00:00+02:00"}},
       204,
       "placed_at",
       {{"placed_at", "2024-03-01T08:00:00+00:00"}}},
      {"rt_orders", {{"total", nullptr}}, 204, "total", {{"total", nullptr}}},
      {"rt_orders", {{"status", "lost"}}, 400, "", "23514"},
      {"rt_customers",
       {{"notes", true}, {"tier", "4"}},
       204,
       "notes,tier",
       {{"notes", "true"}, {"tier", 4}}},
      {"rt_customers", {{"notes", 5}}, 204, "notes", {{"notes", "5"}}},
      {"rt_customers", {{"tier", 1.5}}, 400, "", "22P02"},
      {"rt_customers", {{"tier", "x"}}, 400, "", "22P02"},
      {"rt_customers",
       {{"tags", base::Json::array({"p", "q"})}, {"tier", 8}},
       204,
       "tags,tier",
       {{"tags", base::Json::array({"p", "q"})}, {"tier", 8}}},
      {"rt_customers", {{"notes", std::string("a\0b", 3)}}, 400, "", "22P05"},
  };
  for (const auto& c : cases) {
    // Has to match exactly one row before and after each patch. Of Ann's orders only the first has
    // a referrer, and status=neq.draft still holds once a case has turned "sent" into "paid". A
    // filter on status=eq.sent would lose the row halfway through the list.
    const std::string filter = c.table == "rt_orders"
                                   ? "run=eq." + run_ + "&status=neq.draft&customer_id=eq." +
                                         std::to_string(ids_["Ann"].get<long long>()) +
                                         "&referrer_id=not.is.null"
                                   : "run=eq." + run_ + "&name=eq.Ann";
    auto r = http_->send("PATCH", "/rest/v1/" + c.table + "?" + filter, service(), c.body.dump());
    ASSERT_EQ(r.status, c.status) << c.body.dump() << " " << r.body;
    if (c.status != 204) {
      EXPECT_EQ(r.json()["code"], c.expected) << c.body.dump() << " " << r.body;
      // A refused patch has no row to compare; its expected value was the error code.
      continue;
    }
    auto row = get(c.table + "?select=" + c.select + "&" + filter);
    ASSERT_EQ(row.json().size(), 1u) << row.body;
    // Read back with a separate GET, so this checks the stored value and not an echo of the body.
    EXPECT_EQ(row.json()[0], c.expected) << c.body.dump();
  }
}

TEST_F(RestDialect, DatabaseErrorsKeepTheirCodes) {
  // Taken before the refused inserts; the same number afterwards shows that none of them left a
  // row behind.
  long long before = countRows("rt_customers");
  struct Case {
    std::string path;
    base::Json body;
    int status;
    std::string code;
    std::string inMessage;
  } cases[] = {
      {"rt_customers",
       {{"run", run_}, {"name", "X"}, {"email", run_ + "-ann@x"}},
       409,
       "23505",
       "rt_customers_email_key"},
      {"rt_orders", {{"run", run_}, {"status", "lost"}}, 400, "23514", "rt_orders_status_check"},
      {"rt_customers?on_conflict=name",
       {{"run", run_}, {"name", "X"}},
       400,
       "42P10",
       "ON CONFLICT"},
      {"rt_customers",
       {{"run", run_}, {"name", "X"}, {"nickname", "x"}},
       400,
       "PGRST204",
       "Could not find the 'nickname' column of 'rt_customers' in the schema cache"},
      {"rt_customers", {{"run", run_}, {"name", "X"}, {"tier", "high"}}, 400, "22P02", "integer"},
      {"rt_orders",
       {{"run", run_}, {"customer_id", -1}},
       409,
       "23503",
       "rt_orders_customer_id_fkey"},
      {"rt_customers", {{"run", run_}}, 400, "23502", "name"},
  };
  for (const auto& c : cases) {
    Headers h;
    // PostgreSQL raises 42P10 only for an ON CONFLICT clause whose columns have no unique
    // constraint, and name has none. The resolution header turns the insert into such an upsert.
    if (c.code == "42P10") h.emplace_back("Prefer", "resolution=merge-duplicates");
    auto r = post(c.path, c.body, h);
    EXPECT_EQ(r.status, c.status) << c.code << " " << r.body;
    auto j = r.json();
    EXPECT_EQ(j["code"], c.code) << r.body;
    // Only a telling part is compared, such as the name of the constraint, which clients may use
    // to see which rule was broken.
    EXPECT_NE(j["message"].get<std::string>().find(c.inMessage), std::string::npos) << r.body;
    // Both keys must be present in each error, whatever they hold, so that clients can read them
    // without checking first.
    EXPECT_TRUE(j.contains("details") && j.contains("hint")) << r.body;
  }
  EXPECT_EQ(countRows("rt_customers"), before);
  auto unknownColumn = get("rt_customers?select=nickname");
  EXPECT_EQ(unknownColumn.status, 400);
  // The same unknown column has another code when it is read: PostgreSQL's own 42703 here,
  // PGRST204 when a body names it.
  EXPECT_EQ(unknownColumn.json()["code"], "42703");
}

TEST_F(RestDialect, RemoteProcedures) {
  auto rpc = [&](const std::string& name, const base::Json& args, Headers h = {}) {
    return http_->send("POST", "/rest/v1/rpc/" + name, service(std::move(h)), args.dump());
  };
  // A scalar result is the whole body, bare JSON with no object or array around it.
  EXPECT_EQ(rpc("rt_add", {{"a", 2}, {"b", 3}}).body, "5");
  EXPECT_EQ(rpc("rt_add", {{"a", 2}}).body, "3");  // default argument
  EXPECT_EQ(http_->send("GET", "/rest/v1/rpc/rt_add?a=4&b=1", service()).body, "5");
  // The arguments travel in the body, while select, order and the filter in the query string work
  // on the rows that come back. Ann (2) and Cy (5) pass tier=gt.1, and descending names put Cy
  // first.
  auto set =
      http_->send("POST", "/rest/v1/rpc/rt_customers_of?select=name&order=name.desc&tier=gt.1",
                  service(), base::Json{{"run_id", run_}}.dump());
  EXPECT_EQ(names(set), (Names{"Cy", "Ann"})) << set.body;

  auto touched = rpc("rt_touch", {{"run_id", run_}});
  EXPECT_EQ(touched.status, 204);
  // rt_touch returns nothing, hence the 204, but it adds one customer to this run: four seeded and
  // one new.
  EXPECT_EQ(countRows("rt_customers"), 5);

  // An exception raised in the procedure reaches the client with its own message and hint, so
  // application code can put text for the user there.
  auto raised = rpc("rt_fail", {{"msg", "stock would go negative"}});
  EXPECT_EQ(raised.status, 400);
  EXPECT_EQ(raised.json()["code"], "P0001");
  EXPECT_EQ(raised.json()["message"], "stock would go negative");
  EXPECT_EQ(raised.json()["hint"], "from rt_fail");

  // Three ways to miss: no such procedure, an argument that it does not have, and a call without
  // the required a. The arguments are part of the lookup, so all three answer 404.
  for (const auto& [name, args] : std::vector<std::pair<std::string, base::Json>>{
           {"nothing", base::Json::object()}, {"rt_add", {{"zz", 1}}}, {"rt_add", {{"b", 1}}}}) {
    auto r = rpc(name, args);
    EXPECT_EQ(r.status, 404) << name << " " << args;
    EXPECT_EQ(r.json()["code"], "PGRST202");
  }

  // Anonymous callers reach only procedures granted to them.
  Headers anon{{"apikey", env_.anonKey}};
  EXPECT_EQ(http_->send("POST", "/rest/v1/rpc/rt_public_echo", anon, R"({"word":"hi"})").body,
            "\"hi\"");
  auto refused = http_->send("POST", "/rest/v1/rpc/rt_add", anon, R"({"a":1})");
  // A missing right gives 401 to a caller who has not signed in; a signed-in user gets 403 with
  // the same code, as the row level security test shows.
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.json()["code"], "42501");
}

// The server keeps statements prepared, and PostgreSQL checks the right to run an inlined SQL
// function only when it plans one: a plan made for one role must not serve another.
TEST_F(RestDialect, KeptStatementsKeepEachRolesRights) {
  Headers anon{{"apikey", env_.anonKey}};
  // On one connection, so on one worker; from the sixth run on, a generic plan is kept.
  for (int i = 0; i < 8; ++i) {
    // Leaves out b so that its default is used, as in the anonymous call below: both roles ask for
    // the same statement.
    auto r = http_->send("POST", "/rest/v1/rpc/rt_add", service(), R"({"a":1})");
    ASSERT_EQ(r.status, 200) << r.body;
  }
  // Sent through the same client right after the loop, while the service role's plan is in place.
  // Had the server shared that plan, this would answer 200.
  auto refused = http_->send("POST", "/rest/v1/rpc/rt_add", anon, R"({"a":1})");
  EXPECT_EQ(refused.status, 401) << refused.body;
  EXPECT_EQ(refused.json()["code"], "42501");
  // Repeated, because a refusal on the first run says nothing about the runs that find a statement
  // already kept.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(http_->send("GET", "/rest/v1/rpc/rt_add?a=1", anon).status, 401);
  // The refusals must not spoil the statement for the role that may run it: 1 plus the default 1
  // is 2.
  EXPECT_EQ(http_->send("GET", "/rest/v1/rpc/rt_add?a=1", service()).body, "2");
}

TEST_F(RestDialect, BadInputIsRefusedAndChangesNothing) {
  long long before = countRows("rt_customers");
  // A valid row, so in the token cases the token is the only reason for a refusal.
  std::string row = base::Json{{"run", run_}, {"name", "Mallory"}}.dump();
  auto expired = testing::mintToken(env_, "service_role", "", -10);
  // Keeps the header and claims of the real service key up to the last dot and swaps the
  // signature, so it reads like the real key but cannot be verified.
  auto forged = env_.serviceKey.substr(0, env_.serviceKey.rfind('.') + 1) + "AAAA";
  // Minted by the same helper as the expired token, so it is the role it names that gets it
  // refused.
  auto asPostgres = testing::mintToken(env_, "postgres", "");
  // Claims an allowed role but is signed with another key, so only the check of the signature can
  // tell it apart.
  auto otherSecret = jwt::sign({{"role", "service_role"}}, std::string(40, 'k'));
  // The expected codes separate the stages of a request: PGRST100 for a query that does not parse,
  // 42703 for a column unknown to the table, PGRST102 for a body that is not usable JSON, and the
  // PGRST30x codes for tokens. The oversized body is 11 MiB of spaces before a valid row; JSON
  // allows leading spaces, so its length is the only thing against it.
  struct Case {
    std::string name, method, path;
    Headers headers;
    std::string body;
    int status;
    std::string code;  // "" when the body has no code
  } cases[] = {
      {"malformed filter", "GET", "rt_customers?name=eqq.x", {}, "", 400, "PGRST100"},
      {"malformed tree", "GET", "rt_customers?or=(name.eq.x", {}, "", 400, "PGRST100"},
      {"malformed select", "GET", "rt_customers?select=name)", {}, "", 400, "PGRST100"},
      {"bad limit", "GET", "rt_customers?limit=-3", {}, "", 400, "PGRST100"},
      {"unknown table", "GET", "nothing_here", {}, "", 404, "PGRST205"},
      {"unknown filter column", "GET", "rt_customers?nope=eq.1", {}, "", 400, "42703"},
      {"unknown order column", "GET", "rt_customers?order=nope", {}, "", 400, "42703"},
      {"bad json", "POST", "rt_customers", {}, "{\"run\": ", 400, "PGRST102"},
      {"json scalar", "POST", "rt_customers", {}, "42", 400, "PGRST102"},
      {"unknown column on update",
       "PATCH",
       "rt_customers?" + mine(),
       {},
       R"({"nope":1})",
       400,
       "PGRST204"},
      {"oversized",
       "POST",
       "rt_customers",
       {},
       std::string(11 * 1024 * 1024, ' ') + row,
       413,
       "PGRST413"},
      {"expired token",
       "POST",
       "rt_customers",
       {{"Authorization", "Bearer " + expired}},
       row,
       401,
       "PGRST303"},
      {"forged token",
       "POST",
       "rt_customers",
       {{"Authorization", "Bearer " + forged}},
       row,
       401,
       "PGRST301"},
      {"foreign secret",
       "POST",
       "rt_customers",
       {{"Authorization", "Bearer " + otherSecret}},
       row,
       401,
       "PGRST301"},
      {"superuser role",
       "POST",
       "rt_customers",
       {{"Authorization", "Bearer " + asPostgres}},
       row,
       401,
       "PGRST301"},
      {"schema not exposed",
       "GET",
       "rt_customers",
       {{"Accept-Profile", "app_private"}},
       "",
       406,
       "PGRST106"},
  };
  for (const auto& c : cases) {
    Headers h = c.headers;
    h.emplace_back("apikey", env_.serviceKey);
    // The service token is added only when the case brings no Authorization of its own, so each
    // request carries just one. The API key is valid in all cases, which keeps the tests of bearer
    // tokens apart from those of the key.
    bool hasAuth =
        std::any_of(h.begin(), h.end(), [](auto& p) { return p.first == "Authorization"; });
    if (!hasAuth) h.emplace_back("Authorization", "Bearer " + env_.serviceKey);
    auto r = http_->send(c.method, "/rest/v1/" + c.path, h, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.body;
    EXPECT_EQ(r.json()["code"], c.code) << c.name << " " << r.body;
  }
  // Without an API key, or with one that is not ours, nothing is served.
  for (const auto& key : {std::string(), otherSecret}) {
    Headers h;
    // An empty key stands for sending no header at all. The second one is a well-formed token with
    // the wrong signature, now used as the API key.
    if (!key.empty()) h.emplace_back("apikey", key);
    EXPECT_EQ(http_->send("GET", "/rest/v1/rt_customers", h).status, 401);
  }
  // Mallory's row was part of several requests, and the count shows that it was not stored.
  EXPECT_EQ(countRows("rt_customers"), before);
  EXPECT_EQ(get("rt_customers?select=name&" + mine() + "&name=eq.Ann").json()[0]["name"], "Ann");
}

// GET and HEAD run read-only, so that a link or a prefetch cannot change data.
TEST_F(RestDialect, ReadsCannotWrite) {
  // Compared with a count afterwards, since an error status alone would not show that the insert
  // inside rt_touch was undone.
  long long before = countRows("rt_customers");
  for (const char* method : {"GET", "HEAD"}) {
    auto r = http_->send(method, "/rest/v1/rpc/rt_touch?run_id=" + run_, service());
    EXPECT_EQ(r.status, 405) << method << " " << r.body;
    // An answer to HEAD has no body, so only GET can be asked for the code. 25006 is PostgreSQL's
    // own error for a write in a read-only transaction.
    if (std::string(method) == "GET") {
      EXPECT_EQ(r.json()["code"], "25006") << r.body;
    }
  }
  EXPECT_EQ(countRows("rt_customers"), before);
  // The same call as a POST writes; reads through GET still answer.
  EXPECT_EQ(
      http_->send("POST", "/rest/v1/rpc/rt_touch", service(), base::Json{{"run_id", run_}}.dump())
          .status,
      204);
  // Exactly one more: the POST wrote its row and the two refused calls before it left nothing.
  EXPECT_EQ(countRows("rt_customers"), before + 1);
  EXPECT_EQ(http_->send("GET", "/rest/v1/rpc/rt_add?a=4&b=1", service()).body, "5");
  EXPECT_EQ(get("rt_customers?select=name&" + mine() + "&name=eq.Ann").status, 200);
}

TEST_F(RestDialect, BodiesMustBeRowsOfOneShapeInAnAcceptedType) {
  long long before = countRows("rt_customers");
  std::string row = base::Json{{"run", run_}, {"name", "Eve"}}.dump();
  // The third body is uniform until its last row, so comparing only the first two rows would let
  // it through. The bodies under a refused content type are valid JSON, which shows that the
  // header alone decides and the server does not guess from the content.
  struct Case {
    std::string name, contentType, body;
    int status;
    std::string code, message;
  } refused[] = {
      {"a key missing in the second row", "application/json",
       base::Json{{{"run", run_}, {"name", "Eve"}, {"tier", 3}}, {{"run", run_}, {"name", "Fay"}}}
           .dump(),
       400, "PGRST102", "All object keys must match"},
      {"another key in the second row", "application/json",
       base::Json{{{"run", run_}, {"name", "Eve"}}, {{"run", run_}, {"tier", 3}}}.dump(), 400,
       "PGRST102", "All object keys must match"},
      {"a key more in the last row", "application/json",
       base::Json{{{"run", run_}, {"name", "Eve"}},
                  {{"run", run_}, {"name", "Fay"}},
                  {{"run", run_}, {"name", "Gus"}, {"tier", 1}}}
           .dump(),
       400, "PGRST102", "All object keys must match"},
      {"xml", "application/xml", row, 415, "PGRST107", "application/xml"},
      {"image", "image/png", row, 415, "PGRST107", "image/png"},
      {"multipart", "multipart/form-data; boundary=x", row, 415, "PGRST107", "multipart/form-data"},
  };
  for (const auto& c : refused) {
    auto r = http_->send("POST", "/rest/v1/rt_customers",
                         service({{"Content-Type", c.contentType}}), c.body);
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.body;
    EXPECT_EQ(r.json()["code"], c.code) << c.name << " " << r.body;
    EXPECT_NE(r.json()["message"].get<std::string>().find(c.message), std::string::npos)
        << c.name << " " << r.body;
  }
  // The content type is checked for updates and procedure calls as well, not only for inserts.
  auto patched = http_->send("PATCH", "/rest/v1/rt_customers?" + mine(),
                             service({{"Content-Type", "text/html"}}), R"({"tier":9})");
  EXPECT_EQ(patched.status, 415) << patched.body;
  auto called =
      http_->send("POST", "/rest/v1/rpc/rt_touch", service({{"Content-Type", "application/xml"}}),
                  base::Json{{"run_id", run_}}.dump());
  EXPECT_EQ(called.status, 415) << called.body;
  // Covers the procedure too: had rt_touch run, there would be one customer more.
  EXPECT_EQ(countRows("rt_customers"), before);
  // No seeded customer has tier 9, so a single match would mean that the PATCH went through.
  EXPECT_TRUE(get("rt_customers?" + mine() + "&tier=eq.9").json().empty());

  // JSON in its usual spellings is taken, and so are rows of one shape in any key order.
  for (const std::string type : {"application/json; charset=utf-8", "Application/JSON",
                                 "application/vnd.pgrst.object+json"}) {
    auto r = http_->send(
        "POST", "/rest/v1/rt_customers", service({{"Content-Type", type}}),
        base::Json{{{"run", run_}, {"name", "Eve"}}, {{"name", "Fay"}, {"run", run_}}}.dump());
    EXPECT_EQ(r.status, 201) << type << " " << r.body;
  }
  // Three accepted content types with two rows each make six new rows.
  EXPECT_EQ(countRows("rt_customers"), before + 6);
}

TEST_F(RestDialect, RowLevelSecurityFollowsTheToken) {
  // Two users in two organizations with one note each: alice can reach one of them, and bob's is
  // the row that she must not see, add to or delete.
  auto alice = testing::createUser(*db_, env_);
  auto bob = testing::createUser(*db_, env_);
  auto orgA = testing::createOrganization(*db_, "A " + run_);
  auto orgB = testing::createOrganization(*db_, "B " + run_);
  testing::addMember(*db_, orgA, alice.id, "member");
  testing::addMember(*db_, orgB, bob.id, "member");
  db_->exec("insert into rt_notes (organization_id, body) values ($1, 'a note'), ($2, 'b note')",
            {orgA, orgB});
  // The API key stays the anonymous one and the user's own token goes into Authorization, so the
  // rights come from the token. The service() headers would not do here, since they carry the
  // service key.
  auto as = [&](const testing::TestUser& u) {
    return Headers{{"apikey", env_.anonKey}, {"Authorization", "Bearer " + u.token}};
  };
  // No organization filter: the policies alone keep the other organization's rows out.
  auto seen = http_->send("GET",
                          "/rest/v1/rt_notes?select=body,organizations(name)&organization_id=in.(" +
                              orgA + "," + orgB + ")",
                          as(alice));
  ASSERT_EQ(seen.status, 200) << seen.body;
  // The request names both organizations, so the missing second note is the work of the policies.
  // The embedded organization is read under the same token.
  EXPECT_EQ(seen.json(),
            (base::Json{{{"body", "a note"}, {"organizations", {{"name", "A " + run_}}}}}));
  auto write = http_->send("POST", "/rest/v1/rt_notes", as(alice),
                           base::Json{{"organization_id", orgB}, {"body", "intruder"}}.dump());
  // Writing into a foreign organization is an open error: the insert violates the policy, and the
  // signed-in user gets 403.
  EXPECT_EQ(write.status, 403);
  EXPECT_EQ(write.json()["code"], "42501");
  auto wipe = http_->send("DELETE", "/rest/v1/rt_notes?organization_id=eq." + orgB, as(alice));
  // Deleting is different: the foreign rows are invisible to alice, so the filter matches nothing
  // and the answer is an ordinary 204. The status cannot show whether bob's note survived, hence
  // the count in the database.
  EXPECT_EQ(wipe.status, 204);
  auto left = db_->exec("select count(*) from rt_notes where organization_id = $1", {orgB});
  EXPECT_EQ(left.text(0, 0), "1");
  // The anonymous key reads nothing of a table not granted to it.
  auto anon = http_->send("GET", "/rest/v1/rt_notes", {{"apikey", env_.anonKey}});
  EXPECT_EQ(anon.status, 401);
  // These rows carry no run id, so the test removes its organizations by their own ids.
  db_->exec("delete from organizations where id in ($1, $2)", {orgA, orgB});
}

// A deleted user's token, and an "aal1" token of a user with a verified second factor, reach
// nothing: every kind of request is refused before it reads or writes, even one that would have
// been refused for its own fault.
TEST_F(RestDialect, RefusedUsersReachNothing) {
  auto gone = testing::createUser(*db_, env_);
  auto guarded = testing::createUser(*db_, env_);
  auto org = testing::createOrganization(*db_, "Refused " + run_);
  testing::addMember(*db_, org, gone.id, "member");
  testing::addMember(*db_, org, guarded.id, "member");
  db_->exec("insert into rt_notes (organization_id, body) values ($1, 'kept')", {org});
  // The verified factor is written directly to the table, so the token that guarded already holds
  // stays at "aal1".
  db_->exec("insert into auth.mfa_factors (user_id, factor_type, status, secret) values "
            "($1::uuid, 'totp', 'verified', 'secret')",
            {guarded.id});
  // Deleted only after the membership was added, which needed the user. The token was issued
  // before, so its signature and claims are still in order and only a look at the user can refuse
  // it.
  db_->exec("delete from auth.users where id = $1::uuid", {gone.id});

  const std::string note = base::Json{{"organization_id", org}, {"body", "written"}}.dump();
  // Each kind of request once, among them some that would fail anyway: a select that does not
  // parse, an empty list and a body that is not a row. They must give the same refusal as the rest
  // and not, say, PGRST100, so the user has to be checked before the query or body is looked at.
  struct Case {
    const char* method;
    std::string path, body;
    Headers extra;
  } cases[] = {
      {"GET", "rt_notes?select=body", "", {}},
      {"GET", "rt_notes?select=nope(", "", {}},
      {"POST", "rt_notes", note, {}},
      {"POST", "rt_notes", note,
       {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}}},
      {"POST", "rt_notes", "[]", {}},
      {"PATCH", "rt_notes?organization_id=eq." + org, R"({"body": "changed"})", {}},
      {"PATCH", "rt_notes?organization_id=eq." + org, "[1]", {}},
      {"DELETE", "rt_notes?organization_id=eq." + org, "", {}},
      {"POST", "rpc/rt_touch", base::Json{{"run_id", run_}}.dump(), {}},
      {"GET", "rpc/rt_add?a=1", "", {}},
  };
  // Holds a reference to the user, so gone and guarded have to outlive the table. The two refusals
  // differ in status: 401 when the user no longer exists, 403 when the user exists but has not
  // given the second factor.
  struct Refusal {
    const testing::TestUser& user;
    int status;
    const char* code;
    const char* message;
  } refusals[] = {
      {gone, 401, "PGRST301", "User from sub claim in JWT does not exist"},
      {guarded, 403, "42501", "AAL2 required"},
  };
  for (const auto& r : refusals) {
    for (const auto& c : cases) {
      // Names the user's code and the request, since a failure inside two nested loops would
      // otherwise not say which pair it was.
      SCOPED_TRACE(std::string(r.code) + " " + c.method + " " + c.path);
      Headers headers = c.extra;
      headers.emplace_back("apikey", env_.anonKey);
      headers.emplace_back("Authorization", "Bearer " + r.user.token);
      auto answer = http_->send(c.method, "/rest/v1/" + c.path, headers, c.body);
      EXPECT_EQ(answer.status, r.status) << answer.body;
      // value() with a default turns a missing key into a failed comparison, so the loop goes on
      // to the other cases.
      EXPECT_EQ(answer.json().value("code", ""), r.code) << answer.body;
      EXPECT_EQ(answer.json().value("message", ""), r.message) << answer.body;
    }
  }
  auto notes = db_->exec("select string_agg(body, ',') from rt_notes where organization_id = $1",
                         {org});
  // One string covers three kinds of write: an insert would add "written", an update would give
  // "changed", and a delete would leave no text.
  EXPECT_EQ(notes.text(0, 0), "kept");
  // The four seeded customers only, so rt_touch did not run for either user.
  EXPECT_EQ(countRows("rt_customers"), 4);
  db_->exec("delete from organizations where id = $1", {org});
}

}  // namespace
}  // namespace backend::rest
