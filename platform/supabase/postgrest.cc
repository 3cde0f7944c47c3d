/*
 * Turns chained calls into one PostgREST request and its answer into rows or JSON. The chained
 * methods collect query parameters, a body and a kind in the builder; build renders them as path,
 * query, method and headers, and fetch sends that and throws PostgrestException on an error
 * status. The helpers near the top quote values by different rules for top-level filters, lists,
 * array literals and logical trees. Long reads work from copies of the builder: listAll pages by
 * offset, listByKeys and forEachPageByKeys by the last row's keys, and listByKeyRanges reads
 * several integer key ranges at once.
 */
#include "platform/supabase/postgrest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/run_loop.h"
#include "platform/supabase/client_core.h"
#include "platform/supabase/errors.h"

namespace supabase {
namespace {

using base::Json;

// The text of a scalar as PostgREST reads it after the operator.
std::string scalar(const Json& v) {
  // Strings go out bare, where dump() would wrap them in JSON quotes. Numbers and booleans take
  // their JSON text.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "null";
  return v.dump();
}

// Characters that the filter grammar reserves inside lists and logical trees.
bool needsQuotes(const std::string& s) {
  // Unquoted, an empty string would leave nothing between two commas, and the text null would look
  // like a JSON null, which treeScalar writes bare.
  if (s.empty() || s == "null") return true;
  // c is unsigned because std::isspace is undefined for the negative values that UTF-8 bytes give
  // in a signed char.
  for (unsigned char c : s)
    if (std::isspace(c) || c == ',' || c == '.' || c == ':' || c == '(' || c == ')' || c == '"' ||
        c == '\\')
      return true;
  return false;
}

// Puts s in double quotes with a backslash before each quote or backslash inside it, so a"b
// becomes "a\"b". Lists, trees and array literals share this escaping.
std::string quoteText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A string value inside a list or tree: quoted when it holds anything the grammar reserves.
std::string treeScalar(const Json& v) {
  if (!v.is_string()) return scalar(v);
  const std::string s = v.get<std::string>();
  return needsQuotes(s) ? quoteText(s) : s;
}

// The values 1, "a,b" and "x" give (1,"a,b",x): only the text that holds a comma is quoted. No
// values give ().
std::string listOf(const std::vector<Json>& values) {
  std::string out = "(";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += treeScalar(values[i]);
  }
  return out + ")";
}

// A PostgreSQL array literal for cs/cd/ov on array columns.
std::string arrayLiteral(const Json& array) {
  std::string out = "{";
  bool first = true;
  for (const auto& item : array) {
    if (!first) out += ',';
    first = false;
    if (item.is_string()) {
      const std::string s = item.get<std::string>();
      // Unquoted, NULL and null would be read as an SQL null, and an empty element would spoil the
      // literal. Dots and colons need no quotes here, unlike in needsQuotes.
      bool quote = s.empty() || s == "NULL" || s == "null";
      for (unsigned char c : s)
        if (std::isspace(c) || c == ',' || c == '{' || c == '}' || c == '"' || c == '\\')
          quote = true;
      out += quote ? quoteText(s) : s;
    } else {
      out += scalar(item);
    }
  }
  return out + "}";
}

// Arrays become array literals, objects JSON (jsonb containment), text stays (range literals).
std::string containerValue(const Json& v) {
  if (v.is_array()) return arrayLiteral(v);
  if (v.is_object()) return v.dump();
  return scalar(v);
}

bool isContainerOp(const std::string& op) {
  return op == "cs" || op == "cd" || op == "ov";
}

// The value after "<op>." in a top-level filter (the URL encoding keeps it whole).
std::string topValue(const std::string& op, const Json& value) {
  // A single value becomes a list of one, so 5 gives (5). Items are quoted even at the top level,
  // since commas separate them here too.
  if (op == "in") {
    std::vector<Json> values;
    if (value.is_array())
      values.assign(value.begin(), value.end());
    else
      values.push_back(value);
    return listOf(values);
  }
  if (isContainerOp(op)) return containerValue(value);
  // Plain comparisons stay unquoted at the top level: PostgREST takes everything after the
  // operator as the value, so added quotes would become part of it.
  return scalar(value);
}

// The value inside a logical tree, where commas and parentheses separate conditions.
std::string treeValue(const std::string& op, const Json& value) {
  // listOf has already quoted the items, and its parentheses must stay bare to be read as a list.
  if (op == "in") return topValue(op, value);
  if (isContainerOp(op)) {
    // Quoted a second time when needed, on top of the literal's own quotes: the array ["a b"]
    // gives {"a b"}, which goes into the tree as "{\"a b\"}".
    std::string s = containerValue(value);
    return needsQuotes(s) ? quoteText(s) : s;
  }
  // is takes keywords. treeScalar would quote the text null and turn the keyword into a string.
  if (op == "is") return scalar(value);
  return treeScalar(value);
}

// Drops white space outside double quotes: "organizations(id, name)" → "organizations(id,name)".
std::string cleanColumns(const std::string& columns) {
  std::string out;
  // Flips at each double quote, so the space in "first name" survives while the one after a comma
  // goes.
  bool inQuotes = false;
  for (char c : columns) {
    if (std::isspace(static_cast<unsigned char>(c)) && !inQuotes) continue;
    if (c == '"') inQuotes = !inQuotes;
    out += c;
  }
  return out;
}

// For the embedded table "lines" this gives "lines.", so that "lines.order" sorts the embedded
// rows. An empty name leaves the key to the main table.
std::string prefix(const std::string& referencedTable) {
  return referencedTable.empty() ? "" : referencedTable + ".";
}

// Each condition was quoted when it was made, so the commas added here can only be separators.
std::string joinConditions(const std::vector<Condition>& conditions) {
  std::string out = "(";
  for (size_t i = 0; i < conditions.size(); ++i) {
    if (i) out += ',';
    out += conditions[i].text();
  }
  return out + ")";
}

std::optional<std::int64_t> countFromContentRange(const std::optional<std::string>& header) {
  if (!header) return std::nullopt;
  auto slash = header->rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string total = header->substr(slash + 1);
  if (total.empty() || total == "*") return std::nullopt;
  // stoll throws on text without digits and on a number out of range. Either way the count is
  // unknown, which should not fail a read whose rows arrived.
  try {
    return std::stoll(total);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

base::Future<Json> jsonOf(base::Future<Rows> rows) {
  co_return (co_await std::move(rows)).toJson();
}

// ---- Condition ----

Condition Condition::op(const std::string& column, const char* op, const Json& value) {
  // Uses treeValue and not topValue, because a condition ends up between commas and parentheses:
  // eq("name", "a,b") gives name.eq."a,b".
  return Condition(column + "." + op + "." + treeValue(op, value));
}
Condition Condition::eq(const std::string& c, const Json& v) {
  return op(c, "eq", v);
}
Condition Condition::neq(const std::string& c, const Json& v) {
  return op(c, "neq", v);
}
Condition Condition::gt(const std::string& c, const Json& v) {
  return op(c, "gt", v);
}
Condition Condition::gte(const std::string& c, const Json& v) {
  return op(c, "gte", v);
}
Condition Condition::lt(const std::string& c, const Json& v) {
  return op(c, "lt", v);
}
Condition Condition::lte(const std::string& c, const Json& v) {
  return op(c, "lte", v);
}
Condition Condition::like(const std::string& c, const std::string& p) {
  return op(c, "like", p);
}
Condition Condition::ilike(const std::string& c, const std::string& p) {
  return op(c, "ilike", p);
}
Condition Condition::imatch(const std::string& c, const std::string& p) {
  return op(c, "imatch", p);
}
Condition Condition::is(const std::string& c, const Json& v) {
  return op(c, "is", v);
}
Condition Condition::in(const std::string& c, const std::vector<Json>& values) {
  return Condition(c + ".in." + listOf(values));
}
Condition Condition::contains(const std::string& c, const Json& v) {
  return op(c, "cs", v);
}
Condition Condition::containedBy(const std::string& c, const Json& v) {
  return op(c, "cd", v);
}
Condition Condition::overlaps(const std::string& c, const Json& v) {
  return op(c, "ov", v);
}

Condition Condition::not_(const Condition& inner) {
  const std::string& t = inner.text_;
  // Trees negate as "not.or(...)"; simple conditions as "column.not.op.value".
  if (t.rfind("or(", 0) == 0 || t.rfind("and(", 0) == 0) return Condition("not." + t);
  // The first dot ends the column, so later dots in the value do no harm: price.gt.1.5 becomes
  // price.not.gt.1.5.
  auto dot = t.find('.');
  return Condition(t.substr(0, dot) + ".not" + t.substr(dot));
}
Condition Condition::or_(const std::vector<Condition>& any) {
  return Condition("or" + joinConditions(any));
}
Condition Condition::and_(const std::vector<Condition>& all) {
  return Condition("and" + joinConditions(all));
}

// ---- Patterns ----

std::string likeLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The backslash makes LIKE take its own wildcards as plain characters. PostgREST reads * as %,
    // so a star becomes _, which matches any one character: the text 50%* gives 50\%_ and also
    // matches "50%x".
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c == '*' ? '_' : c;
  }
  return out;
}

std::string regexLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // In a PostgreSQL regular expression a backslash before a letter or digit has a meaning of its
    // own, so those stay bare. Bytes from 0x80 up belong to multi-byte UTF-8 characters, which a
    // backslash would split. "a.b" gives a\.b.
    if (u < 0x80 && !std::isalnum(u)) out += '\\';
    out += c;
  }
  return out;
}

// ---- RestRequest ----

std::string RestRequest::target() const {
  if (query.empty()) return path;
  return path + "?" + http::encodeQuery(query);
}

// ---- PostgrestQuery ----

PostgrestQuery::PostgrestQuery(std::shared_ptr<ClientCore> core, std::string table)
    : core_(std::move(core)), path_("/rest/v1/" + http::encodeComponent(table)) {}

PostgrestQuery PostgrestQuery::rpc(std::shared_ptr<ClientCore> core, std::string function,
                                   Json params) {
  // The constructor's table path is only a placeholder, replaced on the next line.
  PostgrestQuery q(std::move(core), "");
  q.path_ = "/rest/v1/rpc/" + http::encodeComponent(function);
  q.kind_ = Kind::kRpc;
  // Without parameters the call still sends {}, so the POST has a JSON body.
  q.body_ = params.is_null() ? Json::object() : std::move(params);
  return q;
}

// Replaces the value of a key already present, so the last select, limit or offset wins. Filters
// go through filter instead, which adds.
void PostgrestQuery::setParam(const std::string& key, const std::string& value) {
  for (auto& [k, v] : query_) {
    if (k == key) {
      v = value;
      return;
    }
  }
  query_.emplace_back(key, value);
}

PostgrestQuery& PostgrestQuery::select(const std::string& columns) {
  setParam("select", cleanColumns(columns));
  // kind_ is read at this moment, so select has to come after the insert, upsert, update or
  // deleteRows whose rows it is to read back.
  if (kind_ != Kind::kSelect && kind_ != Kind::kRpc) readBack_ = true;
  return *this;
}

PostgrestQuery& PostgrestQuery::insert(Json values) {
  kind_ = Kind::kInsert;
  if (values.is_array()) {
    // Name every key of every row, so rows may leave some out (they get null or the default).
    std::vector<std::string> keys;
    // The set drops repeats while the vector keeps the order of first sight:
    // [{"a":1},{"b":2,"a":3}] gives columns=a,b.
    std::set<std::string> seen;
    for (const auto& row : values)
      if (row.is_object())
        for (const auto& [k, v] : row.items())
          if (seen.insert(k).second) keys.push_back(k);
    std::string columns;
    for (const auto& k : keys) columns += (columns.empty() ? "" : ",") + k;
    // An empty array, or rows without keys, adds no parameter rather than an empty one.
    if (!columns.empty()) setParam("columns", columns);
  }
  body_ = std::move(values);
  return *this;
}

PostgrestQuery& PostgrestQuery::upsert(Json values, const std::string& onConflict,
                                       bool ignoreDuplicates) {
  // insert fills in the body and the columns but also sets kind_ to kInsert, so kUpsert has to be
  // set after it.
  insert(std::move(values));
  kind_ = Kind::kUpsert;
  ignoreDuplicates_ = ignoreDuplicates;
  if (!onConflict.empty()) setParam("on_conflict", cleanColumns(onConflict));
  return *this;
}

PostgrestQuery& PostgrestQuery::update(Json values) {
  kind_ = Kind::kUpdate;
  body_ = std::move(values);
  return *this;
}

PostgrestQuery& PostgrestQuery::deleteRows() {
  kind_ = Kind::kDelete;
  return *this;
}

// Adds without looking for an earlier entry, so two filters on one column both apply: gte 1 and lt
// 5 go out as age=gte.1&age=lt.5.
PostgrestQuery& PostgrestQuery::filter(const std::string& column, const std::string& rendered) {
  query_.emplace_back(column, rendered);
  return *this;
}

PostgrestQuery& PostgrestQuery::eq(const std::string& c, const Json& v) {
  return filter(c, "eq." + topValue("eq", v));
}
PostgrestQuery& PostgrestQuery::neq(const std::string& c, const Json& v) {
  return filter(c, "neq." + topValue("neq", v));
}
PostgrestQuery& PostgrestQuery::gt(const std::string& c, const Json& v) {
  return filter(c, "gt." + topValue("gt", v));
}
PostgrestQuery& PostgrestQuery::gte(const std::string& c, const Json& v) {
  return filter(c, "gte." + topValue("gte", v));
}
PostgrestQuery& PostgrestQuery::lt(const std::string& c, const Json& v) {
  return filter(c, "lt." + topValue("lt", v));
}
PostgrestQuery& PostgrestQuery::lte(const std::string& c, const Json& v) {
  return filter(c, "lte." + topValue("lte", v));
}
// The pattern goes out as given; text to be matched literally has to pass through likeLiteral
// first.
PostgrestQuery& PostgrestQuery::like(const std::string& c, const std::string& p) {
  return filter(c, "like." + p);
}
PostgrestQuery& PostgrestQuery::ilike(const std::string& c, const std::string& p) {
  return filter(c, "ilike." + p);
}
PostgrestQuery& PostgrestQuery::is(const std::string& c, const Json& v) {
  return filter(c, "is." + scalar(v));
}
PostgrestQuery& PostgrestQuery::in(const std::string& c, const std::vector<Json>& values) {
  return filter(c, "in." + listOf(values));
}
PostgrestQuery& PostgrestQuery::contains(const std::string& c, const Json& v) {
  return filter(c, "cs." + containerValue(v));
}
PostgrestQuery& PostgrestQuery::containedBy(const std::string& c, const Json& v) {
  return filter(c, "cd." + containerValue(v));
}
PostgrestQuery& PostgrestQuery::overlaps(const std::string& c, const Json& v) {
  return filter(c, "ov." + containerValue(v));
}
// not_("status", "in", ["a","b"]) gives status=not.in.(a,b). op is PostgREST's short name, such as
// "cs" for contains.
PostgrestQuery& PostgrestQuery::not_(const std::string& c, const std::string& op, const Json& v) {
  return filter(c, "not." + op + "." + topValue(op, v));
}
PostgrestQuery& PostgrestQuery::or_(const std::vector<Condition>& any,
                                    const std::string& referencedTable) {
  // The group becomes one more parameter, which the server joins to the other filters with AND;
  // two or_ calls therefore both have to hold.
  return filter(prefix(referencedTable) + "or", joinConditions(any));
}
PostgrestQuery& PostgrestQuery::and_(const std::vector<Condition>& all,
                                     const std::string& referencedTable) {
  return filter(prefix(referencedTable) + "and", joinConditions(all));
}

PostgrestQuery& PostgrestQuery::order(const std::string& column, bool ascending, bool nullsFirst,
                                      const std::string& referencedTable) {
  const std::string key = prefix(referencedTable) + "order";
  const std::string term =
      column + (ascending ? ".asc" : ".desc") + (nullsFirst ? ".nullsfirst" : ".nullslast");
  // Later terms are appended, so the first call is the main sort and the others break ties:
  // "name.asc.nullslast,id.asc.nullslast".
  for (auto& [k, v] : query_) {
    if (k == key) {
      v += "," + term;
      return *this;
    }
  }
  query_.emplace_back(key, term);
  return *this;
}

PostgrestQuery& PostgrestQuery::limit(std::int64_t count, const std::string& referencedTable) {
  setParam(prefix(referencedTable) + "limit", std::to_string(count));
  return *this;
}

PostgrestQuery& PostgrestQuery::range(std::int64_t from, std::int64_t to,
                                      const std::string& referencedTable) {
  // Both ends are included, so range(20, 29) gives offset=20 and limit=10. An earlier limit for
  // the same table is replaced.
  setParam(prefix(referencedTable) + "offset", std::to_string(from));
  setParam(prefix(referencedTable) + "limit", std::to_string(to - from + 1));
  return *this;
}

PostgrestQuery& PostgrestQuery::count(CountOption option) {
  count_ = option;
  return *this;
}

RestRequest PostgrestQuery::build(Shape shape) const {
  RestRequest r;
  r.path = path_;
  r.query = query_;
  // A copy, so the builder can be built again. fetch empties body_ beforehand to spare large
  // writes this copy.
  r.body = body_;
  std::vector<std::string> prefer;
  switch (kind_) {
    case Kind::kSelect:
      r.method = http::Method::kGet;
      break;
    case Kind::kRpc:
      r.method = http::Method::kPost;
      break;
    case Kind::kInsert:
    case Kind::kUpsert:
      r.method = http::Method::kPost;
      if (kind_ == Kind::kUpsert)
        prefer.push_back(ignoreDuplicates_ ? "resolution=ignore-duplicates"
                                           : "resolution=merge-duplicates");
      break;
    case Kind::kUpdate:
      r.method = http::Method::kPatch;
      break;
    case Kind::kDelete:
      r.method = http::Method::kDelete;
      break;
  }
  // Reads and procedure calls carry no return preference. For a write, minimal asks the server not
  // to send the rows back unless select asked for them.
  if (kind_ != Kind::kSelect && kind_ != Kind::kRpc)
    prefer.push_back(readBack_ ? "return=representation" : "return=minimal");
  r.repeatable = repeatable();
  switch (count_) {
    case CountOption::kNone:
      break;
    case CountOption::kExact:
      prefer.push_back("count=exact");
      break;
    case CountOption::kPlanned:
      prefer.push_back("count=planned");
      break;
    case CountOption::kEstimated:
      prefer.push_back("count=estimated");
      break;
  }
  // All preferences share one header, for example
  // "resolution=merge-duplicates,return=minimal,count=exact".
  if (!prefer.empty()) {
    std::string joined;
    for (const auto& p : prefer) joined += (joined.empty() ? "" : ",") + p;
    r.headers.emplace_back("Prefer", joined);
  }
  // This media type asks for a bare object and makes the server refuse any other number of rows
  // than one. kMaybeSingle gets no such header: its rows come as an array, which runMaybeSingle
  // counts itself.
  if (shape == Shape::kSingle)
    r.headers.emplace_back("Accept", "application/vnd.pgrst.object+json");
  return r;
}

// Tells whether the request may be sent a second time with the same effect and the same answer.
// fetch passes this on to the HTTP client.
bool PostgrestQuery::repeatable() const {
  switch (kind_) {
    case Kind::kSelect:
      return true;
    case Kind::kUpsert:
      // Merged, the second sending writes the same values over the row the first one left. One
      // that ignores duplicates would read back nothing the second time.
      return !ignoreDuplicates_;
    case Kind::kUpdate: {
      // Given values on the one row a key names. Any other filter can be a condition the first
      // sending made false: the second would answer that no row matched.
      int filters = 0;
      bool byId = false;
      // id=eq.7 with a select is repeatable; id=eq.7 with status=eq.open counts two filters and is
      // not. Any parameter except select counts, even a limit. byId keeps the last one's result,
      // which suffices because there must be exactly one.
      for (const auto& [key, value] : query_) {
        if (key == "select") continue;
        ++filters;
        byId = key == "id" && value.starts_with("eq.");
      }
      return filters == 1 && byId;
    }
    // A second insert could add the row twice or hit its key, a second delete would find nothing
    // to read back, and what a procedure does is not known here.
    case Kind::kInsert:
    case Kind::kDelete:
    case Kind::kRpc:
      return false;
  }
  return false;
}

base::Future<http::Response> PostgrestQuery::fetch(PostgrestQuery q, Shape shape) {
  // The body goes straight to text: a write of many rows is not copied on the way.
  std::optional<Json> body = std::move(q.body_);
  // A moved-from optional still holds a value, so without the reset build would copy the leftover
  // and count it as a body.
  q.body_.reset();
  RestRequest rest = q.build(shape);
  http::Request request;
  request.method = rest.method;
  request.url = rest.target();
  request.headers = std::move(rest.headers);
  // Without a body there is no content type either; reads and deletes normally go this way.
  if (body) {
    request.body = body->dump();
    request.contentType = "application/json";
  }
  request.maxBodyBytes = kMaxAnswerBytes;
  request.repeatable = rest.repeatable;
  auto core = q.core_;
  http::Response response = co_await core->send(std::move(request));
  if (!response.ok())
    throw PostgrestException::fromResponse(response.status, response.reason, response.text());
  co_return response;
}

PostgrestResult PostgrestQuery::decode(const http::Response& response, const std::string& text) {
  PostgrestResult result;
  result.status = response.status;
  result.count = countFromContentRange(response.header("Content-Range"));
  // An empty answer, as a write with return=minimal gives, is no error: data keeps its initial
  // value.
  if (!text.empty()) {
    auto parsed = base::json::tryParse(text);
    // Only the first 200 bytes are quoted, so a long page does not end up whole in the exception.
    // The code stays empty because the server gave none.
    if (!parsed)
      throw PostgrestException(response.status, "", "The answer is not JSON", text.substr(0, 200),
                               "");
    result.data = std::move(*parsed);
  }
  return result;
}

Rows PostgrestQuery::decodeRows(const http::Response& response) {
  if (response.body.empty()) return {};
  std::string charset;
  if (auto type = response.header("Content-Type")) {
    // "application/json; charset=UTF-8" gives "utf-8": 8 is the length of "charset=", a following
    // parameter is cut off at the semicolon, and the name is lower-cased and freed of quotes
    // before it is compared.
    auto at = type->find("charset=");
    if (at != std::string::npos) {
      charset = type->substr(at + 8);
      charset = charset.substr(0, charset.find(';'));
      for (auto& c : charset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (charset.size() >= 2 && charset.front() == '"')
        charset = charset.substr(1, charset.size() - 2);
    }
  }
  // JSON is UTF-8; bytes that are not fail the read instead of being taken for another charset.
  if (charset.empty() || charset == "utf-8" || charset == "utf8")
    return parseRows(response.body, response.status);
  // Only an answer that names another charset goes through text() first; the others are parsed
  // from the raw bytes.
  return parseRows(response.text(), response.status);
}

// q is taken by value so that it lives in the coroutine's frame: the caller's builder is often a
// temporary that is gone before the answer arrives.
base::Future<Rows> PostgrestQuery::runList(PostgrestQuery q) {
  const http::Response response = co_await fetch(std::move(q), Shape::kList);
  co_return decodeRows(response);
}

base::Future<PostgrestResult> PostgrestQuery::run(PostgrestQuery q, Shape shape) {
  const http::Response response = co_await fetch(std::move(q), shape);
  co_return decode(response, response.text());
}

base::Future<Json> PostgrestQuery::dataOf(base::Future<PostgrestResult> f) {
  PostgrestResult r = co_await f;
  co_return std::move(r.data);
}

// Copies the builder, which can then be changed and run again.
base::Future<Json> PostgrestQuery::execute() const& {
  return dataOf(run(*this, Shape::kList));
}

// On a temporary, the builder and its body are moved instead of copied, which matters for a write
// of many rows. The other pairs below work the same way.
base::Future<Json> PostgrestQuery::execute() && {
  return dataOf(run(std::move(*this), Shape::kList));
}

base::Future<PostgrestResult> PostgrestQuery::executeWithCount() const& {
  return run(*this, Shape::kList);
}

base::Future<PostgrestResult> PostgrestQuery::executeWithCount() && {
  return run(std::move(*this), Shape::kList);
}

base::Future<Rows> PostgrestQuery::list() const& {
  return runList(*this);
}

base::Future<Rows> PostgrestQuery::list() && {
  return runList(std::move(*this));
}

base::Future<Json> PostgrestQuery::single() const& {
  return dataOf(run(*this, Shape::kSingle));
}

base::Future<Json> PostgrestQuery::single() && {
  return dataOf(run(std::move(*this), Shape::kSingle));
}

base::Future<std::optional<Json>> PostgrestQuery::maybeSingle() const& {
  return runMaybeSingle(*this);
}

base::Future<std::optional<Json>> PostgrestQuery::maybeSingle() && {
  return runMaybeSingle(std::move(*this));
}

base::Future<std::optional<Json>> PostgrestQuery::runMaybeSingle(PostgrestQuery q) {
  PostgrestResult r = co_await run(q, Shape::kMaybeSingle);
  // A procedure can answer with an object or a scalar instead of rows. That is passed on as it is,
  // with null read as no result.
  if (!r.data.is_array()) {
    if (r.data.is_null()) co_return std::nullopt;
    co_return r.data;
  }
  if (r.data.empty()) co_return std::nullopt;
  // Raised here with the status and code PostgREST itself uses when an object was requested, so
  // callers can treat this like an error from single().
  if (r.data.size() > 1) {
    throw PostgrestException(406, "PGRST116",
                             "JSON object requested, multiple (or no) rows returned",
                             "Results contain " + std::to_string(r.data.size()) +
                                 " rows, application/vnd.pgrst.object+json requires 1 row",
                             "");
  }
  co_return r.data[0];
}

base::Future<Rows> PostgrestQuery::listAll(std::int64_t pageSize) const {
  // Reported through the future, like any other failure, so callers have one place to handle
  // errors. A page of zero rows could never get anywhere.
  if (pageSize <= 0)
    return base::Future<Rows>::failed(
        std::make_exception_ptr(std::invalid_argument("listAll: pageSize must be positive")));
  return runListAll(*this, pageSize);
}

// Pages by offset. The first page also asks for the total, and the rest is then fetched at once;
// without a total, pages follow one another until a short one. The query should carry an order
// that no two rows tie on, since offsets into an unstable order can repeat or skip rows.
base::Future<Rows> PostgrestQuery::runListAll(PostgrestQuery q, std::int64_t pageSize) {
  Rows all;
  std::optional<std::int64_t> total;
  std::int64_t from = 0;
  for (bool first = true;; first = false) {
    // Each page starts from the untouched query, so the count asked for on the first does not
    // carry over.
    PostgrestQuery page = q;
    page.range(from, from + pageSize - 1);
    // The total, read once, ends the loop even when the server caps pages below pageSize.
    if (first) page.count(CountOption::kExact);
    const http::Response response = co_await fetch(std::move(page), Shape::kList);
    if (first) total = countFromContentRange(response.header("Content-Range"));
    Rows rows = decodeRows(response);
    // Past this point got is at least 1, which the loop stepping by got below relies on to end.
    if (rows.empty()) break;
    const auto got = static_cast<std::int64_t>(rows.size());
    from += got;
    const bool shortPage = got < pageSize;
    all.append(std::move(rows));
    // With a total, only reaching it ends the read; a short page may just be the server's cap.
    // Without one, a short page is the sign of the end.
    if (total ? from >= *total : shortPage) break;
    if (first && total) {
      // The rest is known: its pages, each as long as the first answer (the server's cap when
      // that is below pageSize), are asked for together.
      std::vector<base::Future<http::Response>> pages;
      // With pageSize 1000, a cap of 500 and a total of 1200, the first answer has 500 rows. The
      // loop then asks for rows 500 to 999 and 1000 to 1499, and the last page comes back with
      // 200.
      for (std::int64_t start = from; start < *total; start += got) {
        PostgrestQuery rest = q;
        rest.range(start, start + got - 1);
        pages.push_back(fetch(std::move(rest), Shape::kList));
      }
      // Awaited in the order of their offsets, whichever arrives first, so the rows keep the
      // query's order.
      for (std::size_t i = 0; i < pages.size(); ++i) {
        try {
          all.append(decodeRows(co_await std::move(pages[i])));
        } catch (...) {
          // The pages still under way are of no interest now.
          for (std::size_t j = i + 1; j < pages.size(); ++j) pages[j].onComplete([] {});
          throw;
        }
      }
      break;
    }
  }
  co_return all;
}

namespace {

// The last element of the JSON array `text`, when it is an object, read without decoding the rest:
// walking back from its closing brace to the opening one, past strings and nested values.
std::optional<Json> lastArrayObject(std::string_view text) {
  auto before = [&](std::size_t end) {  // the last non-space character before end
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return end;
  };
  std::size_t end = before(text.size());
  if (end == 0 || text[end - 1] != ']') return std::nullopt;
  end = before(end - 1);
  if (end == 0 || text[end - 1] != '}') return std::nullopt;
  // In [{"id":1},{"id":7,"t":"}"}] the last brace raises depth to 1, the one inside the string is
  // skipped, and the brace before "id":7 brings depth back to 0. Only that last object is then
  // parsed.
  int depth = 0;
  bool inString = false;
  for (std::size_t i = end; i-- > 0;) {
    const char c = text[i];
    if (c == '"') {
      // A quote after an odd number of backslashes is part of the string's text; after an even
      // number, the backslashes escape each other and the quote is a real delimiter.
      std::size_t slashes = 0;
      while (slashes < i && text[i - 1 - slashes] == '\\') ++slashes;
      if (slashes % 2 == 0) inString = !inString;
    } else if (inString) {
      continue;
    } else if (c == '}' || c == ']') {
      ++depth;
    } else if ((c == '{' || c == '[') && --depth == 0) {
      // The closing brace at the end must meet an opening brace; anything else is not well-formed,
      // and the caller falls back to decoding the page.
      if (c != '{') return std::nullopt;
      auto last = base::json::tryParse(text.substr(i, end - i));
      if (!last || !last->is_object()) return std::nullopt;
      return last;
    }
  }
  return std::nullopt;
}

// The row's values of keys, or nullopt naming in missing the first one it lacks or has null.
std::optional<Json> keysOf(const Json& row, const std::vector<std::string>& keys) {
  Json out = Json::object();
  for (const auto& k : keys) {
    // A null cannot mark a position: in SQL nothing compares greater than null, so the next page
    // would lose its rows.
    if (!row.is_object() || !row.contains(k) || row[k].is_null()) return std::nullopt;
    out[k] = row[k];
  }
  return out;
}
// The same for a decoded row. runPagesByKeys uses it when the quick look at the raw text gave no
// keys, and then reports the missing one.
std::optional<Json> keysOf(const Row& row, const std::vector<std::string>& keys,
                           std::string* missing) {
  Json out = Json::object();
  for (const auto& k : keys) {
    auto v = row.find(k);
    if (!v || v->isNull()) {
      *missing = k;
      return std::nullopt;
    }
    out[k] = v->toJson();
  }
  return out;
}

// Appending is done at once, so the future handed back to the paging loop is already complete.
base::Future<void> appendPage(const std::shared_ptr<Rows>& all, Rows page) {
  all->append(std::move(page));
  return base::readyFuture();
}

}  // namespace

base::Future<Rows> PostgrestQuery::listByKeys(std::vector<std::string> keys,
                                              std::int64_t pageSize) const {
  // Shared because the page handler fills it while the coroutine below waits to hand it out, and
  // neither outlives the other for certain.
  auto all = std::make_shared<Rows>();
  auto pages = forEachPageByKeys(
      std::move(keys), [all](Rows page) { return appendPage(all, std::move(page)); }, pageSize);
  // Takes its state as parameters, which are kept in the coroutine's frame. Captures would belong
  // to the lambda object, a temporary that is gone once this statement ends.
  return [](base::Future<void> pages, std::shared_ptr<Rows> all) -> base::Future<Rows> {
    co_await std::move(pages);
    co_return std::move(*all);
  }(std::move(pages), std::move(all));
}

base::Future<void> PostgrestQuery::forEachPageByKeys(std::vector<std::string> keys,
                                                     PageHandler onPage,
                                                     std::int64_t pageSize) const {
  // Without keys there would be no way to say where the next page starts.
  if (pageSize <= 0 || keys.empty())
    return base::Future<void>::failed(std::make_exception_ptr(
        std::invalid_argument("listByKeys: needs keys and a positive pageSize")));
  return runPagesByKeys(*this, std::move(keys), std::move(onPage), pageSize);
}

base::Future<void> PostgrestQuery::runPagesByKeys(PostgrestQuery q, std::vector<std::string> keys,
                                                  PageHandler onPage, std::int64_t pageSize) {
  // Sorts come after any order already in q, so callers should set none of their own: the
  // comparison below assumes the keys alone decide the order. Together the keys must be unique, or
  // rows that tie with a page's last row are skipped.
  for (const auto& k : keys) q.order(k, true);
  auto pageAfter = [&](const std::optional<Json>& last) {
    PostgrestQuery page = q;
    page.limit(pageSize);
    if (last) {
      // (k1, k2, ...) > (v1, v2, ...), spelled out as an or of and-prefixes.
      std::vector<Condition> any;
      // For keys a, b and a last row with a=3, b=7 this gives or=(a.gt.3,and(a.eq.3,b.gt.7)):
      // either a is further on, or a is equal and b is further on.
      for (std::size_t i = 0; i < keys.size(); ++i) {
        std::vector<Condition> all;
        for (std::size_t j = 0; j < i; ++j) all.push_back(Condition::eq(keys[j], (*last)[keys[j]]));
        all.push_back(Condition::gt(keys[i], (*last)[keys[i]]));
        any.push_back(all.size() == 1 ? all[0] : Condition::and_(all));
      }
      // Added beside the caller's own filters, which therefore still hold on each page.
      page.or_(any);
    }
    return fetch(std::move(page), Shape::kList);
  };
  base::Future<http::Response> pending = pageAfter(std::nullopt);
  bool asked = true;  // whether pending is a page still to be read
  for (;;) {
    const http::Response response = co_await std::move(pending);
    asked = false;
    try {
      // The page's last row alone names the next page, which the server then reads while this
      // one is decoded and handed on.
      std::optional<Json> next;
      // When the raw tail cannot be read or lacks a key, next stays empty and the page is decoded
      // first, as below.
      if (auto last = lastArrayObject(response.body)) next = keysOf(*last, keys);
      if (next) {
        pending = pageAfter(*next);
        asked = true;
        co_await base::nextTurn();  // the request leaves on the loop's next turn
      }
      Rows rows = decodeRows(response);
      // A server cap below pageSize gives short pages that are not the end: only an empty page is.
      if (rows.empty()) break;
      // The quick look gave no position, so it is taken from the decoded last row. Only here is a
      // missing key an error, because there is no other way to go on.
      if (!asked) {
        std::string missing;
        next = keysOf(rows.back(), keys, &missing);
        if (!next) throw std::invalid_argument("listByKeys: rows lack the key " + missing);
        pending = pageAfter(*next);
        asked = true;
      }
      // Awaited before the next page is read, so the handler gets the pages one at a time and in
      // key order, with at most one further request under way.
      co_await onPage(std::move(rows));
    } catch (...) {
      // The page already asked for is still read; its result is of no interest now.
      if (asked) pending.onComplete([] {});
      throw;
    }
  }
  if (asked) pending.onComplete([] {});
}

}  // namespace supabase

namespace supabase {
namespace {

// At most this many ranges are read at once: the client keeps six connections to a host.
constexpr int kMaxKeyRanges = 6;

// The key has to be a JSON integer, because the ranges are worked out by integer arithmetic. Text,
// fractions and null are refused.
std::int64_t integerKeyOf(const Row& row, const std::string& key) {
  auto v = row.find(key);
  if (!v || v->kind() != JsonView::Kind::kInteger)
    throw std::invalid_argument("listByKeyRanges: rows lack the integer key " + key);
  return v->integer();
}

}  // namespace

base::Future<Rows> PostgrestQuery::listByKeyRanges(std::string key, std::int64_t pageSize) const {
  if (pageSize <= 0 || key.empty())
    return base::Future<Rows>::failed(std::make_exception_ptr(
        std::invalid_argument("listByKeyRanges: needs a key and a positive pageSize")));
  return runByKeyRanges(*this, std::move(key), pageSize);
}

// Reads the rows with after < key <= upTo, or with no upper end when upTo is empty. q must already
// be sorted by key ascending, since each page's last row sets where the next one starts.
base::Future<Rows> PostgrestQuery::runKeyRange(PostgrestQuery q, std::string key,
                                               std::int64_t after, std::optional<std::int64_t> upTo,
                                               std::int64_t pageSize) {
  if (upTo) q.lte(key, *upTo);
  Rows all;
  for (;;) {
    PostgrestQuery page = q;
    // The lower bound goes on the page's copy and not on q, so the bounds of earlier pages do not
    // pile up.
    page.gt(key, after).limit(pageSize);
    Rows rows = decodeRows(co_await fetch(std::move(page), Shape::kList));
    // The server is known to answer whole pages here, so a short one is the range's end.
    const bool end = static_cast<std::int64_t>(rows.size()) < pageSize;
    // Read before the rows are moved into all on the next line.
    if (!rows.empty()) after = integerKeyOf(rows.back(), key);
    all.append(std::move(rows));
    if (end) break;
  }
  co_return all;
}

// Reads the first page and the highest key side by side, then splits the keys between them into
// ranges that are read at the same time. The result is in ascending key order.
base::Future<Rows> PostgrestQuery::runByKeyRanges(PostgrestQuery q, std::string key,
                                                  std::int64_t pageSize) {
  // Kept without an order, because listByKeys adds its own.
  const PostgrestQuery unordered = q;
  PostgrestQuery top = q;
  top.order(key, false).limit(1);
  q.order(key, true);
  PostgrestQuery first = q;
  first.limit(pageSize);
  // Both requests are started before either is awaited, so they overlap.
  base::Future<http::Response> firstAnswer = fetch(std::move(first), Shape::kList);
  base::Future<http::Response> topAnswer = fetch(std::move(top), Shape::kList);
  Rows rows;
  std::optional<std::int64_t> topKey;
  try {
    rows = decodeRows(co_await std::move(firstAnswer));
    Rows topRows = decodeRows(co_await std::move(topAnswer));
    if (!topRows.empty()) topKey = integerKeyOf(topRows.front(), key);
  } catch (...) {
    // Its result is of no interest now.
    topAnswer.onComplete([] {});
    throw;
  }
  if (rows.empty()) co_return rows;
  const std::int64_t firstKey = integerKeyOf(rows.front(), key);
  const std::int64_t lastKey = integerKeyOf(rows.back(), key);
  // Nothing lies beyond the first page, so it is already the whole result.
  if (!topKey || *topKey <= lastKey) co_return rows;
  if (static_cast<std::int64_t>(rows.size()) < pageSize) {
    // The server cuts pages below pageSize: its pages are read one after another.
    PostgrestQuery rest = unordered;
    rest.gt(key, lastKey);
    rows.append(co_await rest.listByKeys({key}, pageSize));
    co_return rows;
  }
  // Ranges of the keys after the first page, each expected to hold about three quarters of a
  // page going by how densely the first page's keys lie; the last is open above, so that a row
  // added meanwhile is still read.
  const double perKey = static_cast<double>(pageSize) /
                        (static_cast<double>(lastKey) - static_cast<double>(firstKey) + 1);
  // With pageSize 1000, first-page keys 1 to 1000 and a top key of 4000, perKey is 1 and 3000 more
  // rows are expected. Doubles keep the key differences from overflowing.
  const double expected = (static_cast<double>(*topKey) - static_cast<double>(lastKey)) * perKey;
  // In unsigned arithmetic, which cannot overflow between two 64-bit keys.
  const std::uint64_t width =
      static_cast<std::uint64_t>(*topKey) - static_cast<std::uint64_t>(lastKey);
  // In that example 3000 / 750 gives 4 ranges. width is at least 1 here, and count never exceeds
  // it, so step cannot be zero and no range is empty.
  const auto count = std::min<std::uint64_t>(
      width, static_cast<std::uint64_t>(
                 std::clamp(std::ceil(expected / (0.75 * static_cast<double>(pageSize))), 1.0,
                            static_cast<double>(kMaxKeyRanges))));
  // Here 3000 / 4 is 750, giving keys 1001 to 1750, 1751 to 2500, 2501 to 3250 and everything
  // above 3250. What the division leaves over falls to the last range.
  const std::uint64_t step = width / count;
  std::vector<base::Future<Rows>> ranges;
  std::int64_t after = lastKey;
  for (std::uint64_t i = 1; i <= count; ++i) {
    std::optional<std::int64_t> upTo;
    if (i < count) upTo = static_cast<std::int64_t>(static_cast<std::uint64_t>(lastKey) + step * i);
    ranges.push_back(runKeyRange(q, key, after, upTo, pageSize));
    // Each range starts just above the end of the one before, so no key is read twice or left out
    // between them.
    if (upTo) after = *upTo;
  }
  // Awaited in range order, so appending keeps the keys ascending even when a later range finishes
  // first.
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    try {
      rows.append(co_await std::move(ranges[i]));
    } catch (...) {
      // The ranges still running are let finish with their results ignored, and the first failure
      // met is the one reported.
      for (std::size_t j = i + 1; j < ranges.size(); ++j) ranges[j].onComplete([] {});
      throw;
    }
  }
  co_return rows;
}

}  // namespace supabase
