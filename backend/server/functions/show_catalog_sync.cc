// Fills a storefront catalog from an outside feed: {"source_id", "mode": "full" | "changes",
// "dry_run"} for one source of the caller's organization, or, from the backend's own role,
// {"scheduled": true, "now", "organization_id"} for every source (of that organization, when
// given) whose schedule is due at that moment.
//
// Addresses come from users, so every host is resolved first and refused when it is internal
// (loopback, private, link-local, ...), each redirect is checked the same way, and credentials go
// only to the source's own host. Settings: "functions-catalog-allowed-hosts" (comma-separated
// hosts exempt from the address check, for tests) and "functions-catalog-ca-file" (a PEM file of
// authorities to trust instead of the system's).
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "backend/server/auth/pg_json.h"
#include "backend/server/functions/catalog_sync.h"
#include "backend/server/functions/registry.h"
#include "backend/server/functions/show_catalog_sync.h"

namespace backend::functions {
namespace {

using base::Json;

// Reads a source's feed over https, maps its rows to catalog items and writes them as listings in
// show_machines. A request for one source passes through showCatalogSync; a timer or a
// service-role request goes through scheduledTick, which works out the due runs. Both end in
// runSource, where readFeed pulls rows through a Fetcher, catalog::mapRows shapes them, and one
// transaction writes and removes listings. The feed is read before that transaction opens, so a
// slow host holds no locks. A Failure thrown on the way ends the run, is noted on the source
// unless the run is dry, and becomes the answer's error.
constexpr int kMaxRedirects = 5;
constexpr int kEpicorPage = 500;
constexpr int kMaxPages = 200;
constexpr std::size_t kBodyLimit = 32 * 1024 * 1024;
constexpr std::size_t kSampleSize = 5;

// Thrown for what goes wrong with the source or its feed, and caught in runSource. On a real run
// the message is stored as the source's last_error, and it is returned to the client as well, so
// it has to read as a finished sentence.
struct Failure {
  std::string message;
};

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Splits on commas, strips spaces and lower-cases, to match the lower-cased hosts it is compared
// with: " A.test, ,b.test" gives a.test and b.test. An item of spaces only is emptied by the first
// erase and dropped; a missing setting gives an empty set.
std::set<std::string> listSetting(const Settings& settings, const char* key) {
  std::set<std::string> out;
  const std::string all = settings.value(key).value_or("");
  std::size_t start = 0;
  while (start <= all.size()) {
    const auto comma = all.find(',', start);
    std::string item =
        all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    if (!item.empty()) out.insert(lowered(item));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Makes the requests of one run. It owns the session, hence no copying, and keeps its own copies
// of the source and its secrets. Callers use get() alone: it puts each address through checked()
// before a request is sent and adds the credentials itself.
class Fetcher {
 public:
  Fetcher(const Settings& settings, const Json& source, const Json& secrets)
      : allowed_(listSetting(settings, "functions-catalog-allowed-hosts")),
        source_(source),
        secrets_(secrets) {
    session_ = soup_session_new_with_options("timeout", 20u, "user-agent", "Baltrune catalog sync",
                                             nullptr);
    if (auto ca = settings.value("functions-catalog-ca-file"); ca && !ca->empty()) {
      GError* error = nullptr;
      GTlsDatabase* db = g_tls_file_database_new(ca->c_str(), &error);
      if (db) {
        soup_session_set_tls_database(session_, db);
        g_object_unref(db);
      }
      if (error) g_error_free(error);
    }
    if (const char* base = textOf(source, "base_url")) ownHost_ = hostAndPort(base);
  }
  ~Fetcher() { g_object_unref(session_); }
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  // The body of a GET of the address, following checked redirects; throws Failure.
  std::string get(std::string url) {
    // Hop 0 is the first request, so up to six requests are made and five redirects followed; when
    // the sixth answer redirects as well, the loop ends in the last throw.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
      GUri* uri = checked(url);
      SoupMessage* msg = soup_message_new_from_uri("GET", uri);
      // Without this flag libsoup would follow redirects itself, and the next address would not
      // pass through checked().
      soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
      // Decided anew for each hop on a new message, so a redirect to another host or port goes out
      // without the credentials.
      if (hostAndPort(url) == ownHost_) signIn(msg);
      GError* error = nullptr;
      GBytes* bytes = soup_session_send_and_read(session_, msg, nullptr, &error);
      const unsigned status = soup_message_get_status(msg);
      std::string location;
      if (const char* l =
              soup_message_headers_get_one(soup_message_get_response_headers(msg), "Location"))
        location = l;
      std::string body;
      if (bytes) {
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        body.assign(data ? data : "", std::min<std::size_t>(size, kBodyLimit));
        g_bytes_unref(bytes);
      }
      g_object_unref(msg);
      if (error) {
        std::string message = "Could not reach the feed: " + std::string(error->message);
        g_error_free(error);
        g_uri_unref(uri);
        throw Failure{message};
      }
      if (status >= 300 && status < 400 && !location.empty()) {
        // The Location may be relative: "/v2/items" answered by "/v1/list" keeps the scheme and
        // host of the current address. That address therefore has to live until this call is done,
        // and is released before the throw.
        GUri* next = g_uri_parse_relative(uri, location.c_str(), G_URI_FLAGS_ENCODED, nullptr);
        g_uri_unref(uri);
        if (!next) throw Failure{"The feed redirected to an unreadable address."};
        char* text = g_uri_to_string(next);
        url = text;
        g_free(text);
        g_uri_unref(next);
        continue;
      }
      g_uri_unref(uri);
      if (status < 200 || status >= 300)
        throw Failure{"The feed answered " + std::to_string(status) + "."};
      return body;
    }
    throw Failure{"The feed redirected too many times."};
  }

 private:
  static const char* textOf(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() && !it->get<std::string>().empty()
               ? it->get_ref<const std::string&>().c_str()
               : nullptr;
  }
  // The port is part of the comparison and is -1 when the address names none, so "a.test:-1" and
  // "a.test:443" count as different places. A redirect that spells out a port the source's address
  // leaves out therefore gets no credentials.
  static std::string hostAndPort(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return "";
    const std::string out = lowered(g_uri_get_host(uri) ? g_uri_get_host(uri) : "") + ":" +
                            std::to_string(g_uri_get_port(uri));
    g_uri_unref(uri);
    return out;
  }

  // The parsed address when it is https to a host that resolves to outside addresses only.
  GUri* checked(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) throw Failure{"The address " + url + " cannot be read."};
    const std::string scheme = lowered(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
    const std::string host = lowered(g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
    if (scheme != "https" || host.empty()) {
      g_uri_unref(uri);
      throw Failure{"Only https addresses are fetched."};
    }
    // Matched on the host name without its port, and after the scheme check, so an exempt host
    // still has to speak https.
    if (allowed_.count(host)) return uri;
    GError* error = nullptr;
    GList* addresses =
        g_resolver_lookup_by_name(g_resolver_get_default(), host.c_str(), nullptr, &error);
    if (error) {
      std::string message = "Could not find " + host + ": " + error->message;
      g_error_free(error);
      g_uri_unref(uri);
      throw Failure{message};
    }
    // No address at all counts as internal, and one internal address among several refuses the
    // host.
    bool internal = addresses == nullptr;
    for (GList* a = addresses; a; a = a->next) {
      auto* address = G_INET_ADDRESS(a->data);
      unsigned char bytes[16] = {};
      const guint8* raw = g_inet_address_to_bytes(address);
      if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4) {
        bytes[10] = bytes[11] = 0xff;
        std::memcpy(bytes + 12, raw, 4);
      } else {
        std::memcpy(bytes, raw, 16);
      }
      internal = internal || catalog::isInternalAddress(bytes);
    }
    g_resolver_free_addresses(addresses);
    if (internal) {
      g_uri_unref(uri);
      throw Failure{"Refused to fetch " + host + ": it is not a public address."};
    }
    return uri;
  }

  // An empty key or bearer token sends no header, while basic goes out even with an empty
  // password. User "u" with password "p" is encoded from "u:p" to "dTpw".
  void signIn(SoupMessage* msg) {
    SoupMessageHeaders* headers = soup_message_get_request_headers(msg);
    const std::string kind = source_.value("auth_type", "none");
    auto secret = [&](const char* key) {
      auto it = secrets_.find(key);
      return it != secrets_.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (kind == "api_key" && !secret("api_key").empty()) {
      soup_message_headers_replace(headers, "X-API-Key", secret("api_key").c_str());
    } else if (kind == "bearer" && !secret("bearer_token").empty()) {
      soup_message_headers_replace(headers, "Authorization",
                                   ("Bearer " + secret("bearer_token")).c_str());
    } else if (kind == "basic") {
      const std::string pair = source_.value("username", "") + ":" + secret("password");
      gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
      soup_message_headers_replace(headers, "Authorization",
                                   (std::string("Basic ") + encoded).c_str());
      g_free(encoded);
    }
  }

  std::set<std::string> allowed_;
  Json source_, secrets_;
  std::string ownHost_;
  SoupSession* session_;
};

// Leaves one slash at the seam: "base/" and "/items" give "base/items". An empty path returns the
// base untouched, trailing slash included.
std::string joined(const std::string& base, const std::string& path) {
  if (path.empty()) return base;
  std::string b = base, p = path;
  while (!b.empty() && b.back() == '/') b.pop_back();
  while (!p.empty() && p.front() == '/') p.erase(0, 1);
  return b + "/" + p;
}

std::string str(const Json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : "";
}

// The last argument turns off exceptions, so bad JSON arrives as a discarded value and can be
// reported as a Failure, which runSource catches; a parse exception would pass it by.
Json parsedFeed(const std::string& body) {
  Json feed = Json::parse(body, nullptr, false);
  if (feed.is_discarded()) throw Failure{"The feed did not answer with JSON."};
  auto rows = catalog::feedRows(feed);
  if (!rows) throw Failure{"The feed's answer holds no list of items."};
  return *rows;
}

// Every row the source offers.
Json readFeed(Fetcher& fetcher, const Json& source) {
  const std::string provider = str(source, "provider");
  const std::string base = str(source, "base_url");
  const std::string resource = str(source, "resource_path");
  if (provider == "manual") throw Failure{"Manual sources are not synced."};
  if (base.empty()) throw Failure{"This source has no address to read."};
  if (provider == "csv_url") return catalog::parseCsv(fetcher.get(base));
  if (provider != "epicor") return parsedFeed(fetcher.get(joined(base, resource)));
  const std::string company = str(source, "company_code");
  if (company.empty()) throw Failure{"An Epicor source needs its company code."};
  if (resource.empty()) throw Failure{"An Epicor source needs the service that lists its parts."};
  Json all = Json::array();
  // A page shorter than 500 rows is the last. With 1,200 rows the skips are 0, 500 and 1000, and
  // the third page's 200 rows end the loop; with exactly 1,000 the third request is still made to
  // learn that nothing follows.
  for (int page = 0; page < kMaxPages; ++page) {
    const std::string url = joined(joined(joined(base, "api/v2/odata"), company), resource) +
                            "?$top=" + std::to_string(kEpicorPage) +
                            "&$skip=" + std::to_string(page * kEpicorPage);
    const Json rows = parsedFeed(fetcher.get(url));
    for (const Json& r : rows) all.push_back(r);
    if (static_cast<int>(rows.size()) < kEpicorPage) break;
  }
  return all;
}

// Upserts by source and external id. $3 must not repeat an external id, as PostgreSQL refuses to
// update one row twice in such a statement. The slug, published and buyable are set at insert
// only, so a renamed item keeps its slug: "Steel Bolt 3/8" gives "steel-bolt-3-8-" plus 8 hex
// digits of a hash that tells equal names apart. A new listing without a price above 0 stays
// unpublished. Equal rows are neither written nor counted, and xmax = 0 marks inserts: one new,
// one changed and one equal item give created 1, updated 1.
constexpr const char* kWriteItems =
    "with items as (select * from jsonb_to_recordset($3::jsonb) as x(external_id text, sku text, "
    "name text, description text, category text, unit text, price_cents bigint, image_url "
    "text)), written as (insert into public.show_machines as m (organization_id, "
    "catalog_source_id, external_id, slug, name, product_kind, sku, description, category, unit, "
    "base_price_cents, hero_image_url, published, buyable) select $1::uuid, $2::uuid, "
    "i.external_id, coalesce(nullif(btrim(regexp_replace(lower(i.name), '[^a-z0-9]+', '-', "
    "'g'), '-'), ''), 'item') || '-' || left(md5($2::text || '/' || i.external_id), 8), i.name, "
    "'part', i.sku, i.description, i.category, i.unit, i.price_cents, i.image_url, $4::boolean "
    "and coalesce(i.price_cents, 0) > 0, $5::boolean from items i on conflict (catalog_source_id, "
    "external_id) do update set name = excluded.name, sku = excluded.sku, description = "
    "excluded.description, category = excluded.category, unit = excluded.unit, "
    "base_price_cents = excluded.base_price_cents, hero_image_url = excluded.hero_image_url, "
    "updated_at = now() where (m.name, m.sku, m.description, m.category, m.unit, "
    "m.base_price_cents, m.hero_image_url) is distinct from (excluded.name, excluded.sku, "
    "excluded.description, excluded.category, excluded.unit, excluded.base_price_cents, "
    "excluded.hero_image_url) returning (xmax = 0) as created) select json_build_object("
    "'created', count(*) filter (where created), 'updated', count(*) filter (where not "
    "created)) from written";

// Touches the prices of listings the source already has; items without a listing, without a price
// or with the same price are passed over. A listing at 500 cents and its item at 550 count as one
// update.
constexpr const char* kWritePrices =
    "with items as (select * from jsonb_to_recordset($2::jsonb) as x(external_id text, "
    "price_cents bigint)), written as (update public.show_machines m set base_price_cents = "
    "i.price_cents, updated_at = now() from items i where m.catalog_source_id = $1::uuid and "
    "m.external_id = i.external_id and i.price_cents is not null and m.base_price_cents is "
    "distinct from i.price_cents returning 1) select json_build_object('created', 0, 'updated', "
    "count(*)) from written";

// The listings of the source whose items left the feed, by the source's policy.
constexpr const char* kRemoveMissing =
    "with gone as (select m.id from public.show_machines m where m.catalog_source_id = $1::uuid "
    "and not (m.external_id = any ($2::text[]))), hidden as (update public.show_machines m set "
    "published = false, updated_at = now() from gone g where $3 = 'unpublish' and m.id = g.id "
    "and m.published returning 1), deleted as (delete from public.show_machines m using gone g "
    "where $3 = 'delete' and m.id = g.id returning 1) select to_json((select count(*) from "
    "hidden) + (select count(*) from deleted))";

// One run for one source; the answer's error, or its counts.
Json runSource(Db& db, const Settings& settings, const Json& source, const std::string& mode,
               bool dryRun, const std::optional<std::string>& at) {
  const std::string id = str(source, "id");
  Caller service = serviceCaller();
  Json secrets;
  // Only the backend's own connection reaches the private schema.
  inTransaction(db, nullptr, [&] {
    secrets = queryJson(db,
                        "select to_json(k) from app_private.show_catalog_source_secrets k where "
                        "k.source_id = $1::uuid",
                        {id});
  });
  if (!secrets.is_object()) secrets = Json::object();
  // Notes the outcome outside the listings' transaction. A failure keeps the old stamp and item
  // count: after a good run of 120 items, a failed one leaves 120 in place beside last_error, and
  // the next good run clears last_error.
  auto record = [&](const std::optional<std::string>& error, long long count) {
    if (dryRun) return;
    // The column name is spliced into the SQL since a parameter cannot stand for one; it is picked
    // from two literals, not taken from the request.
    const std::string stamp = mode == "full" ? "last_full_sync_at" : "last_changes_sync_at";
    const std::vector<Param> params = {id, std::string(error ? "failed" : "ok"),
                                       error ? Param(*error) : Param(std::nullopt), at,
                                       std::to_string(count)};
    inTransaction(db, &service, [&] {
      db.exec("update public.show_catalog_sources set " + stamp +
                  " = case when $2 = "
                  "'failed' then " +
                  stamp +
                  " else coalesce($4::timestamptz, now()) end, "
                  "last_status = $2, last_error = $3, last_item_count = case when $2 = "
                  "'failed' then last_item_count else $5::int end where id = $1::uuid",
              params);
    });
  };
  try {
    Fetcher fetcher(settings, source, secrets);
    const Json rows = readFeed(fetcher, source);
    const auto category =
        source.contains("default_category") && source["default_category"].is_string()
            ? std::optional<std::string>(source["default_category"])
            : std::nullopt;
    const double markup = source.value("markup_percent", 0.0);
    catalog::Mapped mapped =
        catalog::mapRows(rows, source.value("field_map", Json::object()), markup, category);
    // A dry run stops here, ahead of the writes, and record() ignores it on failure too. `fetched`
    // counts the feed's rows, `mapped` the items left after mapping.
    if (dryRun) {
      Json sample = Json::array();
      for (std::size_t i = 0; i < mapped.items.size() && i < kSampleSize; ++i)
        sample.push_back({{"name", mapped.items[i]["name"]},
                          {"external_id", mapped.items[i]["external_id"]},
                          {"price_cents", mapped.items[i]["price_cents"]},
                          {"quantity", mapped.items[i]["quantity"]}});
      Json answer = {{"source_id", id},
                     {"fetched", rows.size()},
                     {"mapped", mapped.items.size()},
                     {"sample", sample}};
      if (mapped.unmapped > 0)
        answer["unmapped_warning"] =
            std::to_string(mapped.unmapped) + " rows had no id or name and were left out.";
      return answer;
    }
    Json counts;
    Json ids = Json::array();
    for (const Json& item : mapped.items) ids.push_back(item["external_id"]);
    // Builds a PostgreSQL array literal for the removal. Each id is quoted, with quotes and
    // backslashes escaped, so commas, braces or the word NULL in an id stay plain text: a"b and c
    // become {"a\"b","c"}.
    std::string idList = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) {
      std::string v = ids[i].get<std::string>();
      std::string quoted;
      for (char c : v)
        quoted += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
      idList += (i ? ",\"" : "\"") + quoted + "\"";
    }
    idList += "}";
    // As the backend's own connection: the listings' triggers live in the private schema.
    inTransaction(db, nullptr, [&] {
      if (mode == "full") {
        counts = queryJson(db, kWriteItems,
                           {str(source, "organization_id"), id, mapped.items.dump(),
                            source.value("auto_publish", false) ? "true" : "false",
                            source.value("auto_buyable", false) ? "true" : "false"});
        // In the same transaction as the write, so both take effect or neither does. A policy
        // other than 'unpublish' or 'delete' removes nothing, and a listing already hidden is not
        // counted again.
        counts["removed"] =
            queryJson(db, kRemoveMissing, {id, idList, str(source, "missing_item_policy")});
      } else {
        counts = queryJson(db, kWritePrices, {id, mapped.items.dump()});
        counts["removed"] = 0;
      }
    });
    record(std::nullopt, static_cast<long long>(mapped.items.size()));
    counts["source_id"] = id;
    counts["mode"] = mode;
    return counts;
  } catch (const Failure& f) {
    // Only a Failure becomes an answer; other exceptions, such as database errors, pass on to the
    // caller. In a scheduled tick a broken feed thus costs its own run and the next source still
    // gets its turn.
    record(f.message, 0);
    return {{"source_id", id},
            {"error", f.message},
            {"fetched", 0},
            {"mapped", 0},
            {"sample", Json::array()}};
  }
}

// Shared by the scheduled and the single run, so that both hand runSource the same keys; the query
// using it must alias the table as s. The two stamps leave as epoch seconds, the unit of `now` in
// scheduledTick, and stay null for a source not yet synced.
constexpr const char* kSourceColumns =
    "json_build_object('id', s.id, 'organization_id', s.organization_id, 'provider', "
    "s.provider, 'base_url', s.base_url, 'resource_path', s.resource_path, 'company_code', "
    "s.company_code, 'auth_type', s.auth_type, 'username', s.username, 'field_map', "
    "s.field_map, 'markup_percent', s.markup_percent, 'default_category', s.default_category, "
    "'auto_publish', s.auto_publish, 'auto_buyable', s.auto_buyable, 'missing_item_policy', "
    "s.missing_item_policy, 'sync_enabled', s.sync_enabled, 'full_sync_frequency', "
    "s.full_sync_frequency, 'changes_sync_frequency', s.changes_sync_frequency, "
    "'sync_hour_utc', s.sync_hour_utc, 'last_full_sync_at', extract(epoch from "
    "s.last_full_sync_at), 'last_changes_sync_at', extract(epoch from s.last_changes_sync_at))";

// Every due run of every source (of `org` alone when not empty) at `now`, epoch seconds; `at`
// stamps the runs, the database's clock when not given.
Json scheduledTick(Db& db, const Settings& settings, std::int64_t now,
                   const std::optional<std::string>& at, const std::string& org) {
  Json sources;
  Caller service = serviceCaller();
  inTransaction(db, &service, [&] {
    sources = queryJson(db,
                        std::string("select coalesce(json_agg(") + kSourceColumns +
                            " order by s.id), '[]') from public.show_catalog_sources s where "
                            "s.sync_enabled and s.provider <> 'manual' and ($1 = '' or "
                            "s.organization_id::text = $1)",
                        {org});
  });
  Json results = Json::array();
  // Runs follow one another in the order of source ids. The due modes are worked out from the
  // stamps loaded above, so a source with two due modes gets two runs within one tick.
  for (const Json& source : sources)
    for (const std::string& mode : catalog::runsDue(source, now))
      results.push_back(runSource(db, settings, source, mode, false, at));
  return results;
}

Response scheduled(FunctionCall& call) {
  std::int64_t now = std::time(nullptr);
  std::optional<std::string> at;
  // The database reads the text as a timestamp, so it takes the forms PostgreSQL knows: one hour
  // past the epoch gives 3600. The same text is kept in `at`, so the stamps carry the moment the
  // due runs were judged by, not the clock's.
  if (auto it = call.body.find("now"); it != call.body.end() && it->is_string()) {
    Caller service = serviceCaller();
    Json epoch;
    inTransaction(call.db, &service, [&] {
      epoch = queryJson(call.db, "select to_json(extract(epoch from $1::timestamptz)::bigint)",
                        {it->get<std::string>()});
    });
    now = epoch.get<std::int64_t>();
    at = it->get<std::string>();
  }
  // A tick may be kept to one organization.
  const std::string org = textField(call.body, "organization_id");
  return Response::json(200, {{"results", scheduledTick(call.db, call.settings, now, at, org)}});
}

Response showCatalogSync(FunctionCall& call) {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (!call.body.is_object()) return refused(400, "The body must be a JSON object");
  if (call.body.value("scheduled", false) == true) {
    if (call.caller.role != "service_role") return refused(403, "Only the backend runs schedules.");
    return scheduled(call);
  }
  if (call.caller.subject.empty()) return refused(401, "Sign-in required");
  const std::string id = textField(call.body, "source_id");
  const std::string mode = call.body.value("mode", "full");
  if (id.empty()) return refused(400, "source_id is required");
  if (mode != "full" && mode != "changes") return refused(400, "mode must be full or changes");
  // The caller's row policies decide whether the source is theirs: another organization's reads
  // as missing, and nothing is fetched or written for it.
  Json source;
  inTransaction(call.db, &call.caller, [&] {
    // The id column is compared as text, so a malformed source_id finds no row and gets the 404
    // instead of a failed cast.
    source = queryJson(call.db,
                       std::string("select ") + kSourceColumns +
                           " from public.show_catalog_sources s where s.id::text = $1",
                       {id});
  });
  if (!source.is_object()) return refused(404, "Catalog source not found.");
  return Response::json(200, runSource(call.db, call.settings, source, mode,
                                       call.body.value("dry_run", false) == true, std::nullopt));
}

const FunctionRegistration showCatalogSyncRegistration("show-catalog-sync", &showCatalogSync);

}  // namespace

// Gives the scheduler a task with a 15-minute interval. Settings are captured by copy because the
// task outlives the reference passed in. The tick's moment goes along twice, as seconds to judge
// what is due and as text to stamp the runs. The results are dropped; a failed feed stays visible
// in the source's last_error.
ScheduledTask showCatalogSyncTick(const Settings& settings) {
  return {"show-catalog-sync", std::chrono::minutes(15),
          [settings](Db& db, ScheduleClock::time_point now, const std::optional<std::string>& org) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
            scheduledTick(db, settings, seconds, utcText(now), org.value_or(""));
          }};
}

}  // namespace backend::functions
