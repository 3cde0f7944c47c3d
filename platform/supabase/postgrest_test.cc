/*
 * Checks, without sending anything, the requests that query chains turn into and the helpers
 * around them. Most tests walk a table of cases: a lambda builds a chain on a client, build()
 * turns it into a RestRequest, and its parts are compared with literals. decodeTarget reads the
 * encoded target back, so escaping is checked against the same pairs. The last two tests need no
 * client and call the pattern escaping functions and the error parser directly.
 */
#include "platform/supabase/postgrest.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/supabase/supabase_client.h"

namespace supabase {
namespace {

using base::Json;
using Pairs = std::vector<std::pair<std::string, std::string>>;

std::shared_ptr<SupabaseClient> offlineClient() {
  return SupabaseClient::create("http://127.0.0.1:1", "anon-key");
}

// Splits an encoded target back into its decoded pairs, as a server would read it.
Pairs decodeTarget(const std::string& target) {
  // A target without a question mark gives an empty list, which is what the cases with no query
  // parameters expect.
  Pairs out;
  auto q = target.find('?');
  if (q == std::string::npos) return out;
  std::string rest = target.substr(q + 1);
  size_t start = 0;
  // The bound is inclusive so that a stray separator shows up: for a=1& the second round starts at
  // 4, the size, and adds a pair of empty strings, which makes the comparison fail.
  while (start <= rest.size()) {
    size_t amp = rest.find('&', start);
    std::string part = rest.substr(start, amp - start);
    auto eq = part.find('=');
    auto unescape = [](const std::string& s) {
      // GLib returns null for a malformed escape; the marker then fails the comparison instead of
      // crashing the test. A plus sign is not turned into a space, so spaces have to arrive as
      // %20.
      char* raw = g_uri_unescape_string(s.c_str(), nullptr);
      std::string v = raw ? raw : "<bad>";
      g_free(raw);
      return v;
    };
    // A part without an equals sign has eq at npos, and eq + 1 wraps to 0, so the whole part
    // becomes both key and value.
    out.emplace_back(unescape(part.substr(0, eq)), unescape(part.substr(eq + 1)));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

// One chain and the request expected from it. The query is a list of pairs, not a map, so the
// order of the parameters is checked as well as their values.
struct BuildCase {
  std::string name;
  std::function<PostgrestQuery(SupabaseClient&)> make;
  PostgrestQuery::Shape shape = PostgrestQuery::Shape::kList;
  http::Method method;
  std::string path;
  Pairs query;
  http::Headers headers;
  // No value means that the request has no body at all, which differs from an empty object: a
  // procedure called with nullptr still sends one.
  std::optional<Json> body;
};

TEST(PostgrestBuild, RequestsOnTheWire) {
  auto client = offlineClient();
  using M = http::Method;
  const std::vector<BuildCase> cases = {
      {"embed with spaces",
       [](auto& c) { return c.from("members").select("id, role, organizations(id, name)"); },
       PostgrestQuery::Shape::kList,
       M::kGet,
       "/rest/v1/members",
       {{"select", "id,role,organizations(id,name)"}},
       {},
       std::nullopt},
      {"alias, inner embed and its filter",
       [](auto& c) {
         return c.from("part_locations")
             .select("*, supplier:supplier_id(name), storage_locations!inner(name)")
             .eq("storage_locations.name", "Bay 1");
       },
       PostgrestQuery::Shape::kList,
       M::kGet,
       "/rest/v1/part_locations",
       {{"select", "*,supplier:supplier_id(name),storage_locations!inner(name)"},
        {"storage_locations.name", "eq.Bay 1"}},
       {},
       std::nullopt},
      {"quoted column names keep their spaces",
       [](auto& c) { return c.from("t").select("\"odd name\", b"); },
       PostgrestQuery::Shape::kList,
       M::kGet,
       "/rest/v1/t",
       {{"select", "\"odd name\",b"}},
       {},
       std::nullopt},
      {"every comparison operator",
       [](auto& c) {
         // Numbers keep their JSON form: the integer 7 gives eq.7 while the double 7.0 gives
         // lt.7.0. With is, nullptr and false become the bare words null and false.
         return c.from("jobs")
             .select()
             .eq("organization_id", 7)
             .neq("status", "done")
             .gt("updated_at", "2026-01-01T00:00:00Z")
             .gte("price", 2.5)
             .lt("qty", 7.0)
             .lte("n", -3)
             .like("job_id", "SB-%")
             .ilike("name", "%smith%")
             .is("deleted_at", nullptr)
             .is("archived", false);
       },
       PostgrestQuery::Shape::kList,
       M::kGet,
       "/rest/v1/jobs",
       {{"select", "*"},
        {"organization_id", "eq.7"},
        {"status", "neq.done"},
        {"updated_at", "gt.2026-01-01T00:00:00Z"},
        {"price", "gte.2.5"},
        {"qty", "lt.7.0"},
        {"n", "lte.-3"},
        {"job_id", "like.SB-%"},
        {"name", "ilike.%smith%"},
        {"deleted_at", "is.null"},
        {"archived", "is.false"}},
       {},
       std::nullopt},
      {"lists, containers and negation",
       [](auto& c) {
         // In a list, a comma, a quote or an empty text brings quotes, while c stays bare. Arrays
         // become brace literals, where the space in big box needs quotes too, and an object is
         // sent as JSON text. not_ with in takes an array but writes parentheses, not braces.
         return c.from("parts")
             .select("id")
             .in("id", {1, 2, 3})
             .in("code", {"a,b", "c", "x\"y", ""})
             .contains("tags", Json::array({"red", "big box"}))
             .containedBy("meta", Json{{"k", 1}})
             .overlaps("sizes", Json::array({1, 2}))
             .not_("status", "in", Json::array({"void", "draft"}))
             .not_("kind", "eq", "misc");
       },
       PostgrestQuery::Shape::kList,
       M::kGet,
       "/rest/v1/parts",
       {{"select", "id"},
        {"id", "in.(1,2,3)"},
        {"code", "in.(\"a,b\",c,\"x\\\"y\",\"\")"},
        {"tags", "cs.{red,\"big box\"}"},
        {"meta", "cd.{\"k\":1}"},
        {"sizes", "ov.{1,2}"},
        {"status", "not.in.(void,draft)"},
        {"kind", "not.eq.misc"}},
       {},
       std::nullopt},
      {"order without direction is descending, nulls last; more columns append",
       [](auto& c) {
         // Calls without a table share one order parameter, joined by a comma in call order.
         // Naming a table starts a separate parameter prefixed with it.
         return c.from("suppliers")
             .select()
             .order("name")
             .order("id", true, true)
             .order("created_at", false, false, "jobs");
       },
       PostgrestQuery::Shape::kList,
       M::kGet,
       "/rest/v1/suppliers",
       {{"select", "*"},
        {"order", "name.desc.nullslast,id.asc.nullsfirst"},
        {"jobs.order", "created_at.desc.nullslast"}},
       {},
       std::nullopt},
      {"limit, range and count",
       [](auto& c) {
         // range includes both ends, so 50 to 99 is 99 - 50 + 1 = 50 rows from offset 50, and it
         // replaces the earlier limit of 25. The limit for notes has its own key and leaves that
         // one alone.
         return c.from("jobs").select().limit(25).range(50, 99).limit(3, "notes").count();
       },
       PostgrestQuery::Shape::kList,
       M::kGet,
       "/rest/v1/jobs",
       {{"select", "*"}, {"limit", "50"}, {"offset", "50"}, {"notes.limit", "3"}},
       {{"Prefer", "count=exact"}},
       std::nullopt},
      {"exactly one row asks for an object",
       [](auto& c) { return c.from("jobs").select().eq("id", 1); },
       PostgrestQuery::Shape::kSingle,
       M::kGet,
       "/rest/v1/jobs",
       {{"select", "*"}, {"id", "eq.1"}},
       {{"Accept", "application/vnd.pgrst.object+json"}},
       std::nullopt},
      {"insert without read-back",
       [](auto& c) {
         return c.from("clients").insert(Json{{"name", "A"}, {"rate", 1.0}});
       },
       PostgrestQuery::Shape::kList,
       M::kPost,
       "/rest/v1/clients",
       {},
       {{"Prefer", "return=minimal"}},
       Json{{"name", "A"}, {"rate", 1.0}}},
      {"insert of a list names every key, read back one row",
       [](auto& c) {
         // The columns parameter is the union of the keys of the rows: b is missing from the first
         // row and still listed. A single object, as in the case before, adds no such parameter.
         // select() after a write switches the preference from minimal to representation.
         return c.from("lines")
             .insert(Json::array({Json{{"a", 1}}, Json{{"b", 2}, {"a", 3}}}))
             .select("id");
       },
       PostgrestQuery::Shape::kSingle,
       M::kPost,
       "/rest/v1/lines",
       {{"columns", "a,b"}, {"select", "id"}},
       {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}},
       Json::array({Json{{"a", 1}}, Json{{"b", 2}, {"a", 3}}})},
      {"upsert merging on a column list",
       [](auto& c) {
         return c.from("alternates").upsert(Json{{"part_id", 1}}, "part_id, alternate_part_id");
       },
       PostgrestQuery::Shape::kList,
       M::kPost,
       "/rest/v1/alternates",
       {{"on_conflict", "part_id,alternate_part_id"}},
       {{"Prefer", "resolution=merge-duplicates,return=minimal"}},
       Json{{"part_id", 1}}},
      {"upsert ignoring duplicates, read back",
       [](auto& c) {
         return c.from("timers").upsert(Json{{"user_id", "u"}}, "user_id", true).select();
       },
       PostgrestQuery::Shape::kList,
       M::kPost,
       "/rest/v1/timers",
       {{"on_conflict", "user_id"}, {"select", "*"}},
       {{"Prefer", "resolution=ignore-duplicates,return=representation"}},
       Json{{"user_id", "u"}}},
      {"update by filter",
       [](auto& c) {
         return c.from("jobs").update(Json{{"status", "done"}}).eq("id", 5);
       },
       PostgrestQuery::Shape::kList,
       M::kPatch,
       "/rest/v1/jobs",
       {{"id", "eq.5"}},
       {{"Prefer", "return=minimal"}},
       Json{{"status", "done"}}},
      {"delete by filter",
       [](auto& c) {
         return c.from("jobs").deleteRows().in("id", {1, 2});
       },
       PostgrestQuery::Shape::kList,
       M::kDelete,
       "/rest/v1/jobs",
       {{"id", "in.(1,2)"}},
       {{"Prefer", "return=minimal"}},
       std::nullopt},
      {"remote procedure with named arguments",
       [](auto& c) {
         return c.rpcQuery("ensure_client_for_sync", Json{{"p_name", "A"}});
       },
       PostgrestQuery::Shape::kList,
       M::kPost,
       "/rest/v1/rpc/ensure_client_for_sync",
       {},
       {},
       Json{{"p_name", "A"}}},
      {"remote procedure without arguments sends an empty object",
       [](auto& c) { return c.rpcQuery("ensure_personal_organization", nullptr); },
       PostgrestQuery::Shape::kList,
       M::kPost,
       "/rest/v1/rpc/ensure_personal_organization",
       {},
       {},
       Json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestRequest r = c.make(*client).build(c.shape);
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.query, c.query);
    EXPECT_EQ(r.headers, c.headers);
    EXPECT_EQ(r.body.has_value(), c.body.has_value());
    if (r.body && c.body) {
      // Compared as text because Json treats 1 and 1.0 as equal, while the dump tells them apart,
      // as for the rate of 1.0 above.
      EXPECT_EQ(r.body->dump(), c.body->dump());
    }
    // The percent signs, quotes and braces in the values must survive encoding, which r.query
    // alone does not show.
    EXPECT_EQ(decodeTarget(r.target()), c.query) << r.target();
  }
}

// Only a write that does the same when sent twice may go again after its connection closed.
TEST(PostgrestBuild, RepeatableWrites) {
  auto client = offlineClient();
  struct Case {
    std::string name;
    std::function<PostgrestQuery(SupabaseClient&)> make;
    bool repeatable;
  };
  const std::vector<Case> cases = {
      {"a read", [](auto& c) { return c.from("jobs").select().eq("status", "open"); }, true},
      {"an upsert merging on its key",
       [](auto& c) {
         return c.from("jobs").upsert(Json{{"job_id", "J1"}}, "job_id").select();
       },
       true},
      {"an upsert ignoring duplicates reads back nothing the second time",
       [](auto& c) {
         return c.from("jobs").upsert(Json{{"job_id", "J1"}}, "job_id", true);
       },
       false},
      {"an insert",
       [](auto& c) {
         return c.from("jobs").insert(Json{{"job_id", "J1"}});
       },
       false},
      {"an update of one row by id, read back",
       [](auto& c) {
         // Setting a fixed title on the row with one id gives the same row after a second send;
         // reading it back does not change that.
         return c.from("jobs").update(Json{{"title", "A"}}).eq("id", 5).select("id");
       },
       true},
      {"an update by id on a condition",
       [](auto& c) {
         // After the first send the status is no longer draft, so the filter matches nothing the
         // second time and the answer would differ.
         return c.from("jobs").update(Json{{"status", "sent"}}).eq("id", 5).eq("status", "draft");
       },
       false},
      {"an update by another filter",
       [](auto& c) {
         // Equality on id is what counts; job_id is not taken as a row key here, although the
         // upsert above names it as its conflict column.
         return c.from("jobs").update(Json{{"title", "A"}}).eq("job_id", "J1");
       },
       false},
      {"an update of ids in a list",
       [](auto& c) {
         return c.from("jobs").update(Json{{"title", "A"}}).in("id", {1, 2});
       },
       false},
      {"a delete", [](auto& c) { return c.from("jobs").deleteRows().eq("id", 5); }, false},
      {"a remote procedure", [](auto& c) { return c.rpcQuery("save_estimate", Json::object()); },
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.make(*client).build().repeatable, c.repeatable) << c.name;
}

TEST(PostgrestBuild, LogicalTreesQuoteValuesSoTheyCannotRegroup) {
  auto client = offlineClient();
  using C = Condition;
  struct Case {
    std::string name;
    std::vector<Condition> any;
    std::string referencedTable;
    std::string key;
    std::string value;
  };
  // Inside a tree, commas, parentheses and dots are syntax, so a text containing them is quoted,
  // and so is one with a space, whereas a plain filter sends eq.Bay 1 bare. Numbers stay bare even
  // with a dot, as in c.lt.0.5. Negating a single condition puts not between column and operator,
  // as in b.not.eq; negating a group puts it in front, as in not.or(...). An array literal is
  // quoted as a whole, since its comma would otherwise split the tree.
  const std::vector<Case> cases = {
      {"plain values stay bare",
       {C::eq("status", "open"), C::is("deleted_at", nullptr), C::gt("n", 3)},
       "",
       "or",
       "(status.eq.open,deleted_at.is.null,n.gt.3)"},
      {"commas and parentheses in a search text",
       {C::ilike("part_number", "%a,b)%"), C::ilike("description", "%a,b)%")},
       "",
       "or",
       "(part_number.ilike.\"%a,b)%\",description.ilike.\"%a,b)%\")"},
      {"a text that looks like another condition",
       {C::eq("name", "x),id.gt.(0")},
       "",
       "or",
       "(name.eq.\"x),id.gt.(0\")"},
      {"quotes and backslashes are escaped",
       {C::eq("note", "say \"hi\" \\ bye")},
       "",
       "or",
       "(note.eq.\"say \\\"hi\\\" \\\\ bye\")"},
      {"dots and colons are quoted",
       {C::eq("email", "a.b@c.d"), C::eq("t", "10:30")},
       "",
       "or",
       "(email.eq.\"a.b@c.d\",t.eq.\"10:30\")"},
      {"nested trees and negation",
       {C::and_({C::eq("a", 1), C::not_(C::eq("b", "x y"))}),
        C::not_(C::or_({C::in("id", {1, "two,2"}), C::lt("c", 0.5)}))},
       "",
       "or",
       "(and(a.eq.1,b.not.eq.\"x y\"),not.or(id.in.(1,\"two,2\"),c.lt.0.5))"},
      {"containers inside a tree",
       {C::contains("tags", Json::array({"a", "b"}))},
       "",
       "or",
       "(tags.cs.\"{a,b}\")"},
      {"on an embedded resource", {C::eq("status", "open")}, "jobs", "jobs.or", "(status.eq.open)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestRequest r = client->from("t").select().or_(c.any, c.referencedTable).build();
    // One pair is for select and one for the tree. This has to be an ASSERT, since the next lines
    // index the second pair.
    ASSERT_EQ(r.query.size(), 2u);
    EXPECT_EQ(r.query[1].first, c.key);
    EXPECT_EQ(r.query[1].second, c.value);
    EXPECT_EQ(decodeTarget(r.target()), r.query);
  }
  RestRequest both = client->from("t").select().and_({C::gte("a", 1), C::lte("a", 9)}).build();
  EXPECT_EQ(both.query[1], (std::pair<std::string, std::string>{"and", "(a.gte.1,a.lte.9)"}));
}

// Both helpers make a text match itself inside a pattern. For like, the backslash, percent sign
// and underscore get a backslash. PostgREST reads a star there as a percent sign, so it becomes an
// underscore, which matches exactly one character, the star among others. The regex form escapes
// the punctuation and spaces shown here but not letters, since a backslash before a letter could
// give it a special meaning.
TEST(PostgrestPatterns, LiteralTextInLikeAndRegexPatterns) {
  struct Case {
    std::string text, like, regex;
  } cases[] = {
      {"ann@example.com", "ann@example.com", "ann\\@example\\.com"},
      {"a_b%c\\d@x.com", "a\\_b\\%c\\\\d@x.com", "a\\_b\\%c\\\\d\\@x\\.com"},
      {"star*@x", "star_@x", "star\\*\\@x"},
      {"50%", "50\\%", "50\\%"},
      {"a_b", "a\\_b", "a\\_b"},
      {"back\\slash", "back\\\\slash", "back\\\\slash"},
      {"\\%_", "\\\\\\%\\_", "\\\\\\%\\_"},
      {"a*b", "a_b", "a\\*b"},
      {"*", "_", "\\*"},
      {"a,b (c)", "a,b (c)", "a\\,b\\ \\(c\\)"},
      {"say \"hi\" o'k", "say \"hi\" o'k", "say\\ \\\"hi\\\"\\ o\\'k"},
      {"^$.?+|[]{}", "^$.?+|[]{}", "\\^\\$\\.\\?\\+\\|\\[\\]\\{\\}"},
      {"Müller", "Müller", "Müller"},
      {"", "", ""},
  };
  // The text \%_ shows that characters are escaped once: its backslash is doubled and the other
  // two get one each, six characters in all. Escaping the backslash last would double the added
  // ones too.
  for (const Case& c : cases) {
    EXPECT_EQ(likeLiteral(c.text), c.like) << c.text;
    EXPECT_EQ(regexLiteral(c.text), c.regex) << c.text;
  }
}

// fromResponse takes the four fields from a JSON error body, with null turned into an empty
// string. A body that is not JSON, such as an HTML page, becomes the message as it stands, and the
// status number becomes the code.
TEST(PostgrestErrors, ServerFieldsAreKeptAndShown) {
  struct Case {
    int status;
    std::string body;
    std::string code, message, details, hint;
  };
  const std::vector<Case> cases = {
      {400,
       R"({"code":"PGRST204","message":"Could not find the 'notes' column of 'jobs' in the schema cache","details":null,"hint":null})",
       "PGRST204", "Could not find the 'notes' column of 'jobs' in the schema cache", "", ""},
      {409,
       R"({"code":"23505","message":"duplicate key value violates unique constraint \"uq_jobs_org_job_id\"","details":"Key (organization_id, job_id)=(1, J1) already exists.","hint":null})",
       "23505", "duplicate key value violates unique constraint \"uq_jobs_org_job_id\"",
       "Key (organization_id, job_id)=(1, J1) already exists.", ""},
      {400,
       R"({"code":"42P10","message":"there is no unique or exclusion constraint matching the ON CONFLICT specification","details":null,"hint":"Add one"})",
       "42P10", "there is no unique or exclusion constraint matching the ON CONFLICT specification",
       "", "Add one"},
      {502, "<html>Bad gateway</html>", "502", "<html>Bad gateway</html>", "", ""},
  };
  for (const auto& c : cases) {
    auto e = PostgrestException::fromResponse(c.status, "Reason", c.body);
    EXPECT_EQ(e.status(), c.status);
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.message(), c.message);
    EXPECT_EQ(e.details(), c.details);
    EXPECT_EQ(e.hint(), c.hint);
    const std::string text = e.what();
    // An empty field is found in any text, so this tests just the fields that have a value.
    for (const auto& part : {c.code, c.message, c.details, c.hint})
      EXPECT_NE(text.find(part), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace supabase
