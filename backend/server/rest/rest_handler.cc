/*
 * Turns a request under /rest/v1 into an SQL statement, runs it for the caller and shapes the
 * result into a JSON response. Headers are first reduced to small values (schema, preferences,
 * object form, paging), then SqlBuilder makes the statement from the current catalog. One of three
 * execution paths fills the row count, total and body, from which the tail derives status and
 * Content-Range. Plain reads reuse statements kept for as long as the catalog stays the same. A
 * reload publishes a new catalog, while a running request keeps the one it started with.
 */
#include "backend/server/rest/rest_handler.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "backend/server/core/caller.h"
#include "backend/server/rest/catalog.h"
#include "backend/server/rest/json_rows.h"
#include "backend/server/rest/sql_builder.h"

namespace backend::rest {
namespace {

// The defaults stand when the header is absent: a write returns no rows, nothing is counted and no
// conflict resolution is chosen.
struct Prefer {
  bool representation = false;
  bool count = false;
  WriteOptions::Resolution resolution = WriteOptions::Resolution::kNone;
};

// The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Case and whitespace are ignored, unknown tokens are skipped, and a later token overrides an
// earlier one: "return=representation, return=minimal" ends with representation false.
Prefer readPrefer(const Request& r) {
  Prefer p;
  const std::string* h = r.header("prefer");
  if (!h) return p;
  std::string all = lower(*h);
  size_t start = 0;
  // After a trailing comma start equals all.size(), which find and substr still accept; the break
  // on the last token ends the loop.
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    std::string token =
        all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    token.erase(
        std::remove_if(token.begin(), token.end(), [](unsigned char c) { return std::isspace(c); }),
        token.end());
    if (token == "return=representation") p.representation = true;
    if (token == "return=minimal" || token == "return=headers-only") p.representation = false;
    if (token == "count=exact" || token == "count=planned" || token == "count=estimated")
      p.count = true;
    if (token == "resolution=merge-duplicates") p.resolution = WriteOptions::Resolution::kMerge;
    if (token == "resolution=ignore-duplicates") p.resolution = WriteOptions::Resolution::kIgnore;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return p;
}

// A substring search, so the type also matches inside a list or with parameters after it.
bool wantsObject(const Request& r) {
  const std::string* a = r.header("accept");
  return a && lower(*a).find("application/vnd.pgrst.object+json") != std::string::npos;
}

// A missing or empty header picks the first configured schema, so the list must not be empty. The
// name is matched exactly, case included. A POST to a function counts as a write here and reads
// content-profile.
std::string schemaFor(const Request& r, const Settings& s, bool write) {
  const std::string* h = r.header(write ? "content-profile" : "accept-profile");
  if (!h || h->empty()) return s.schemas.front();
  if (std::find(s.schemas.begin(), s.schemas.end(), *h) == s.schemas.end()) {
    std::string list;
    for (const auto& x : s.schemas) list += (list.empty() ? "" : ", ") + x;
    throw HttpError::dialect(406, "PGRST106", "The schema must be one of the following: " + list,
                             nullptr, nullptr);
  }
  return *h;
}

// "Range: 0-24" -> offset 0, limit 25.
void applyRange(const Request& r, Paging& p) {
  // The range applies on top of the query's own paging: offset=10 with "Range: 5-9" gives offset
  // 15 and limit 5. A malformed range is ignored, not refused, and so is one starting with a dash.
  const std::string* h = r.header("range");
  if (!h) return;
  std::string v = *h;
  if (v.rfind("items=", 0) == 0) v = v.substr(6);
  auto dash = v.find('-');
  if (dash == std::string::npos || dash == 0) return;
  // Fewer than 18 digits always fit a long long, so std::stoll cannot throw and hi - lo + 1 cannot
  // overflow.
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() < 18 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  std::string a = v.substr(0, dash), b = v.substr(dash + 1);
  if (!digits(a) || (!b.empty() && !digits(b))) return;
  long long lo = std::stoll(a);
  p.offset += lo;
  // An open range such as "10-" moves the offset and leaves the limit alone.
  if (!b.empty()) {
    long long hi = std::stoll(b);
    if (hi < lo)
      throw HttpError::dialect(416, "PGRST103", "Requested range not satisfiable",
                               "The lower boundary must be lower than or equal to the upper "
                               "boundary in the Range header.");
    long long n = hi - lo + 1;
    // The tighter limit wins: limit=3 with "0-24" stays min(3, 25) = 3.
    p.limit = p.limit ? std::min(*p.limit, n) : n;
  }
}

// Types the dialect takes a body in; anything else would be misread as JSON.
void requireAcceptedBodyType(const Request& r) {
  const std::string* h = r.header("content-type");
  if (!h) return;
  // Parameters are cut off, so "application/json; charset=utf-8" compares as "application/json".
  // Without a semicolon find returns npos and substr takes the whole value.
  std::string type = lower(h->substr(0, h->find(';')));
  type.erase(
      std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }),
      type.end());
  // The size check comes first because the subtraction would wrap around for a type shorter than
  // the tail.
  auto endsWith = [&](std::string_view tail) {
    return type.size() >= tail.size() &&
           type.compare(type.size() - tail.size(), tail.size(), tail) == 0;
  };
  static const char* const kAccepted[] = {"",
                                          "application/json",
                                          "text/csv",
                                          "application/x-www-form-urlencoded",
                                          "text/plain",
                                          "text/xml",
                                          "application/octet-stream"};
  if (endsWith("+json")) return;
  for (const char* a : kAccepted)
    if (type == a) return;
  throw HttpError::dialect(415, "PGRST107", "Content-Type not acceptable: " + *h, nullptr, nullptr);
}

// The type is checked before the empty-body shortcut, so an unacceptable type gets 415 even
// without a body. An empty body counts as {}, which lets a function be called by POST without
// arguments.
base::Json parseBody(const Request& r) {
  requireAcceptedBodyType(r);
  if (r.body.empty()) return base::Json::object();
  auto j = base::json::tryParseLimited(r.body);
  if (!j) throw HttpError::dialect(400, "PGRST102", "Empty or invalid json", nullptr, nullptr);
  return std::move(*j);
}

// An empty array passes, since all_of holds for no elements; the caller must deal with it before
// building an insert.
void requireRows(const base::Json& body, const Query& q) {
  bool ok = body.is_object() ||
            (body.is_array() && std::all_of(body.begin(), body.end(),
                                            [](const base::Json& x) { return x.is_object(); }));
  if (!ok)
    throw HttpError::dialect(400, "PGRST102", "Expected a JSON object or an array of JSON objects",
                             nullptr, nullptr);
  // Without `columns` the columns of a bulk insert are its first object's keys: a key missing
  // from another row would silently be written as NULL.
  if (q.columns.empty() && body.is_array() && body.size() > 1) {
    const base::Json& first = body.front();
    for (const auto& row : body) {
      // Equal size plus every key of the first row means the same key set. {"a","b"} and {"a","c"}
      // agree in size but fail on "b".
      bool same = row.size() == first.size();
      for (auto it = first.begin(); same && it != first.end(); ++it) same = row.contains(it.key());
      if (!same)
        throw HttpError::dialect(400, "PGRST102", "All object keys must match", nullptr, nullptr);
    }
  }
}

// A worker's reads repeat (a screen asks the same query again and again): the statement built for
// one is kept for the next that asks the same, while the catalog it was built from is current.
struct KeptRead {
  // Paging is kept beside the statement because a hit skips pagingFrom, yet Content-Range still
  // needs the offset.
  BuiltSql built;
  Paging paging;
};

struct KeptReads {
  // Holding the pointer keeps the old catalog alive, so a new one cannot appear at the same
  // address and pass for it.
  std::shared_ptr<const Catalog> catalog;
  std::unordered_map<std::string, KeptRead> byKey;
};

// Empties the whole map when the catalog changes or 1024 entries are reached, so no reference to
// an entry may be held across calls.
KeptReads& keptReads(const std::shared_ptr<const Catalog>& catalog) {
  static KeptReads kept;
  if (kept.catalog != catalog || kept.byKey.size() >= 1024) {
    kept.byKey.clear();
    kept.catalog = catalog;
  }
  return kept;
}

// Everything a plain read's statement is built from, each part prefixed by its length.
std::string readKey(const Request& r, const std::string& schema, const std::string& name,
                    bool object, bool count) {
  // The lengths keep neighbours apart: "a","bc" gives "1:a2:bc" and "ab","c" gives "2:ab1:c". A
  // new request input that shapes a read's statement or paging must be added here, or a kept
  // statement would answer a different request.
  std::string key;
  auto add = [&](std::string_view part) {
    key += std::to_string(part.size());
    key += ':';
    key.append(part);
  };
  const std::string* range = r.header("range");
  add(schema);
  add(name);
  add(r.rawQuery);
  // The marker tells a missing Range header from an empty one.
  key += range ? 'r' : '-';
  if (range) add(*range);
  key += object ? 'o' : 'a';
  key += count ? 'c' : 'n';
  return key;
}

// Writes reach this before their commit, so the throw rolls them back; reads reach it once the
// rows are counted.
[[noreturn]] void singularError(long long rows) {
  throw HttpError::dialect(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                           "The result contains " + std::to_string(rows) + " rows", nullptr);
}

Response answerRest(Context& ctx, const Caller& caller) {
  const Request& req = ctx.request;
  // Table writes are JSON rows; a body this large is a mistake or an attack.
  long long maxBody = 10LL * 1024 * 1024;
  if (auto v = ctx.settings.value("rest-max-body-bytes")) maxBody = std::atoll(v->c_str());
  if (static_cast<long long>(req.body.size()) > maxBody)
    throw HttpError::dialect(413, "PGRST413", "Request body is too large",
                             "The limit is " + std::to_string(maxBody) + " bytes");
  // HEAD takes the whole GET path, including its kept statements.
  std::string method = req.method == "HEAD" ? "GET" : req.method;
  bool write = method != "GET";
  // A link or a prefetch must never change data, not even through a volatile function.
  bool readOnly = method == "GET";
  std::string schema = schemaFor(req, ctx.settings, write);
  // Held until the function returns, because the builder works on a reference into it and a reload
  // may publish another meanwhile.
  auto catalog = currentCatalog();
  Prefer prefer = readPrefer(req);
  bool object = wantsObject(req);

  std::string name = req.subpath.size() > 1 ? req.subpath.substr(1) : "";
  bool isRpc = name.rfind("rpc/", 0) == 0;
  if (isRpc) name = name.substr(4);
  if (name.empty() || name.find('/') != std::string::npos)
    throw HttpError::dialect(404, "PGRST125", "Invalid path specified in request URL");

  SqlBuilder builder(*catalog, schema);
  builder.firstRow = object;
  BuiltSql built;
  Paging paging;
  // isRead is later set for every function call, POST included, so its result is answered like a
  // read's. readOnly stays false for that POST, so the function may still write.
  bool singleRow = false, returnsVoid = false, isRead = method == "GET";
  int status = 200;

  // The order is query, Range header, then server cap: limit=50 with "0-24" and maxRows 10 goes
  // 50, 25, 10. This must run before the statement is built.
  auto pagingFrom = [&](const Query& q) {
    if (auto it = q.limit.find({}); it != q.limit.end()) paging.limit = it->second;
    if (auto it = q.offset.find({}); it != q.offset.end()) paging.offset = it->second;
    applyRange(req, paging);
    if (ctx.settings.maxRows > 0)
      paging.limit =
          paging.limit ? std::min(*paging.limit, ctx.settings.maxRows) : ctx.settings.maxRows;
    paging.count = prefer.count;
  };

  try {
    if (isRpc) {
      if (method != "GET" && method != "POST")
        throw HttpError::dialect(405, "PGRST101",
                                 "Only GET and POST are allowed for calling functions");
      // Argument names of all overloads are collected so the parser can tell arguments from
      // filters in a GET query. A POST takes its arguments from the body, so the parser gets an
      // empty list.
      std::vector<std::string> argNames;
      auto range = catalog->functions.equal_range(schema + "." + name);
      for (auto it = range.first; it != range.second; ++it)
        for (const auto& a : it->second.args) argNames.push_back(a.name);
      Query q = parseQuery(req.query, method == "GET" ? argNames : std::vector<std::string>{});
      base::Json args = base::Json::object();
      if (method == "GET") {
        for (const auto& [k, v] : q.plain) args[k] = v;
      } else {
        args = parseBody(req);
      }
      pagingFrom(q);
      auto call = builder.rpc(name, args, q, paging);
      built = std::move(call.sql);
      singleRow = call.singleRow;
      returnsVoid = call.returnsVoid;
      isRead = true;
    } else {
      WriteOptions w{prefer.representation, prefer.resolution, prefer.count};
      Query q;
      // A GET parses later, and only when no kept statement matches.
      if (method != "GET") q = parseQuery(req.query);
      if (method == "GET") {
        // Counts come with the database's JSON answer; plain reads build their JSON here.
        builder.plainRows = !prefer.count;
        std::string key = readKey(req, schema, name, object, prefer.count);
        auto& kept = keptReads(catalog).byKey;
        if (auto it = kept.find(key); it != kept.end()) {
          // Copied, not moved, since the entry must serve later requests.
          built = it->second.built;
          paging = it->second.paging;
        } else {
          q = parseQuery(req.query);
          pagingFrom(q);
          built = builder.read(name, q, paging);
          // Reached only once the build succeeded, so a query that throws is never kept.
          kept.emplace(std::move(key), KeptRead{built, paging});
        }
      } else if (method == "POST") {
        base::Json body = parseBody(req);
        requireRows(body, q);
        if (body.is_array() && body.empty()) {
          // No statement will run here to carry the deferred user check, so it is made explicitly.
          checkUserNow(ctx.db, caller);
          return prefer.representation ? Response::json(201, base::Json::array())
                                       : Response::empty(201);
        }
        built = builder.insert(name, q, body, w);
        status = 201;
      } else if (method == "PATCH") {
        base::Json body = parseBody(req);
        if (!body.is_object())
          throw HttpError::dialect(400, "PGRST102", "Expected a JSON object", nullptr, nullptr);
        built = builder.update(name, q, body, w);
      } else if (method == "DELETE") {
        built = builder.remove(name, q, w);
      } else {
        throw HttpError::dialect(405, "PGRST117", "Unsupported HTTP method: " + req.method);
      }
    }
  } catch (const ParseError& e) {
    throw HttpError::dialect(400, "PGRST100", e.what(), e.details);
  }

  // These defaults turn a NULL or absent result into the JSON text null at the end.
  std::string body, first = "null";
  long long rows = 0;
  std::optional<long long> total;
  // Columns are read by position: body, row count, total, first row. The builder's select list
  // must keep that order. A statement marked countsAffected yields only its affected count.
  auto take = [&](const PgResult& r) {
    if (built.countsAffected) {
      rows = r.affected();
      return;
    }
    if (r.rows() != 1) return;
    if (!r.isNull(0, 0)) body = r.text(0, 0);
    rows = std::atoll(std::string(r.text(0, 1)).c_str());
    if (!r.isNull(0, 2)) total = std::atoll(std::string(r.text(0, 2)).c_str());
    if (!r.isNull(0, 3)) first = r.text(0, 3);
  };
  bool plainRows = builder.plainRows;
  // False means the rows could not be turned into JSON here; nothing has been put in body or
  // first, and the caller asks again.
  auto takeRows = [&](const PgResult& r) {
    rows = r.rows();
    auto json = rowsToJson(r, object);
    if (json) {
      (object ? first : body) = std::move(*json);
      return true;
    }
    return false;
  };
  try {
    if (plainRows && !takeRows(queryInTransaction(ctx.db, caller, built.sql, built.params,
                                                  req.method, req.path, readOnly))) {
      // A column of a type unknown here (the catalog is older than the table): the database
      // writes the JSON.
      SqlBuilder again(*catalog, schema);
      again.firstRow = object;
      // The query is parsed anew because a kept hit never parsed it. Paging is reused as it
      // stands: running pagingFrom again would add the Range start twice when the query has no
      // offset.
      built = again.read(name, parseQuery(req.query), paging);
      // Sends control to the last branch below, which runs the rebuilt statement.
      plainRows = false;
    }
    if (plainRows) {
      // Answered.
    } else if (object && !isRead) {
      // A single-object write that touched other than one row is undone, so the commit waits.
      inTransaction(
          ctx.db, &caller,
          [&] {
            take(ctx.db.exec(built.sql, built.params));
            // With representation exactly one row is needed to fill the object; without it, zero
            // rows are accepted too.
            if (prefer.representation ? rows != 1 : rows > 1) singularError(rows);
          },
          req.method, req.path);
    } else {
      take(queryInTransaction(ctx.db, caller, built.sql, built.params, req.method, req.path,
                              readOnly));
    }
  } catch (const PgError& e) {
    // The user check travels with the statement, so a refusal also arrives as a PgError and must
    // be sorted out before the general mapping.
    throwIfUserRefused(e);
    return pgErrorResponse(e, caller.anonymous());
  }

  Response resp;
  resp.status = status;
  if (isRead && !returnsVoid) {
    long long lo = paging.offset;
    std::string range = rows > 0 ? std::to_string(lo) + "-" + std::to_string(lo + rows - 1) : "*";
    resp.header("Content-Range", range + "/" + (total ? std::to_string(*total) : "*"));
    // Offset 0 is exempt, so an empty table answers normally instead of with 416.
    if (total && rows == 0 && lo > 0 && lo >= *total)
      throw HttpError::dialect(416, "PGRST103", "Requested range not satisfiable",
                               "An offset of " + std::to_string(lo) +
                                   " was requested, but there are only " + std::to_string(*total) +
                                   " rows.");
    // Needs a known total: rows 0-24 of 60 give 206, while 0-24 of 25 keep 200.
    if (total && rows > 0 && (lo > 0 || lo + rows < *total)) resp.status = 206;
  } else if (!isRead && prefer.count) {
    resp.header("Content-Range", "*/" + std::to_string(rows));
  }

  if (returnsVoid) return Response::empty(204);
  if (!isRead && !prefer.representation) {
    Response r = Response::empty(method == "POST" ? 201 : 204);
    // Carries over the Content-Range set above, which the fresh empty response lacks.
    r.headers = resp.headers;
    return r;
  }
  // For table reads this is the only check for exactly one row.
  if (object && !isRpc) {
    if (rows != 1) singularError(rows);
    resp.body = std::move(first);
  } else if (object && isRpc && !singleRow && body.size() && body[0] == '[') {
    if (rows != 1) singularError(rows);
    resp.body = std::move(first);
  } else if (singleRow) {
    resp.body = std::move(first);
  } else {
    resp.body = body.empty() ? "null" : std::move(body);
  }
  // An answer this large is a runaway select (embeds multiplying rows), not a page of data.
  if (ctx.settings.maxResponseBytes > 0 &&
      static_cast<long long>(resp.body.size()) > ctx.settings.maxResponseBytes)
    throw HttpError::dialect(413, "54000", "Response is too large",
                             "The answer is larger than the limit of " +
                                 std::to_string(ctx.settings.maxResponseBytes) + " bytes",
                             "Select fewer rows or embeds, or read the rows in pages");
  if (object) resp.contentType = "application/vnd.pgrst.object+json; charset=utf-8";
  return resp;
}

}  // namespace

Response handleRest(Context& ctx) {
  // The user's check goes in the request's own round trip.
  Caller caller = authenticate(ctx.request, ctx.settings, ctx.db, /*deferUserCheck=*/true);
  try {
    return answerRest(ctx, caller);
  } catch (...) {
    // A refused user hears that before anything else wrong with the request.
    checkUserNow(ctx.db, caller);
    // Reached only if the check did not throw; the bare throw passes on the original exception
    // with its type intact.
    throw;
  }
}

namespace {

void registerRest(ServerSetup& setup) {
  setup.router.add("/rest/v1", &handleRest);
  // The callback keeps this pointer, so the settings must outlive it. The catalog is loaded fully
  // before it is published: a failing load leaves the current one in place, and a successful one
  // makes keptReads drop its statements.
  const Settings* settings = &setup.settings;
  setup.onReload([settings](Db& db) {
    setCurrentCatalog(std::make_shared<Catalog>(Catalog::load(db, settings->schemas)));
  });
}

}  // namespace

BACKEND_MODULE(rest, &registerRest);

}  // namespace backend::rest
