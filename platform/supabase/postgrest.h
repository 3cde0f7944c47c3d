// The REST query builder: select, filters, logical trees, ordering, ranges, counts, writes and
// remote procedures, in the PostgREST dialect. Every filter value is rendered and encoded by the
// builder, never pasted into the query text by callers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "platform/http/http_client.h"
#include "platform/supabase/rows.h"

namespace supabase {

struct ClientCore;

// One condition of an or/and tree. Values are quoted, so a comma, dot, parenthesis or quote in a
// value cannot add, remove or regroup conditions.
class Condition {
 public:
  static Condition eq(const std::string& column, const base::Json& value);
  static Condition neq(const std::string& column, const base::Json& value);
  static Condition gt(const std::string& column, const base::Json& value);
  static Condition gte(const std::string& column, const base::Json& value);
  static Condition lt(const std::string& column, const base::Json& value);
  static Condition lte(const std::string& column, const base::Json& value);
  static Condition like(const std::string& column, const std::string& pattern);
  static Condition ilike(const std::string& column, const std::string& pattern);
  // A POSIX regular expression matched without regard to case (imatch).
  static Condition imatch(const std::string& column, const std::string& pattern);
  static Condition is(const std::string& column, const base::Json& value);  // null, true, false
  static Condition in(const std::string& column, const std::vector<base::Json>& values);
  static Condition contains(const std::string& column, const base::Json& value);     // cs
  static Condition containedBy(const std::string& column, const base::Json& value);  // cd
  static Condition overlaps(const std::string& column, const base::Json& value);     // ov
  static Condition not_(const Condition& inner);
  static Condition or_(const std::vector<Condition>& any);
  static Condition and_(const std::vector<Condition>& all);

  const std::string& text() const { return text_; }

 private:
  explicit Condition(std::string text) : text_(std::move(text)) {}
  static Condition op(const std::string& column, const char* op, const base::Json& value);
  std::string text_;
};

// The text as a like/ilike pattern that matches only itself: a backslash, "%" and "_" get a
// backslash, the LIKE escape. The dialect turns every "*" into "%" and has no escape for it (a
// backslash before it would make a literal "%"), so a "*" becomes "_", any one character: rows
// found for a text that holds one are to be held to the text after, or matched with regexLiteral.
std::string likeLiteral(std::string_view text);
// The text as a match/imatch pattern that matches only itself, "*" included: every ASCII
// character other than a letter or digit is escaped.
std::string regexLiteral(std::string_view text);

enum class CountOption { kNone, kExact, kPlanned, kEstimated };

// A request as it goes on the wire, before the client adds its own headers.
struct RestRequest {
  http::Method method = http::Method::kGet;
  std::string path;                                        // "/rest/v1/jobs"
  std::vector<std::pair<std::string, std::string>> query;  // not yet encoded
  http::Headers headers;
  std::optional<base::Json> body;
  // Sent twice it does what it does once (see http::Request::repeatable).
  bool repeatable = false;

  std::string target() const;  // path + "?" + the encoded query
};

struct PostgrestResult {
  base::Json data;                    // array, object, or null for minimal writes
  std::optional<std::int64_t> count;  // with a count option: the total from Content-Range
  int status = 0;
};

// The rows of a read as one array tree, for callers that need a tree rather than rows.
base::Future<base::Json> jsonOf(base::Future<Rows> rows);

class PostgrestQuery {
 public:
  PostgrestQuery(std::shared_ptr<ClientCore> core, std::string table);
  static PostgrestQuery rpc(std::shared_ptr<ClientCore> core, std::string function,
                            base::Json params);

  // Columns to read, or to read back after a write: "*", lists, embeds such as
  // "organizations(id, name)", aliases ("supplier:supplier_id(name)") and "!inner". White space
  // outside double quotes is dropped.
  PostgrestQuery& select(const std::string& columns = "*");

  // Writes. A list inserts many rows in one request. Without select() nothing is read back.
  PostgrestQuery& insert(base::Json values);
  PostgrestQuery& upsert(base::Json values, const std::string& onConflict = "",
                         bool ignoreDuplicates = false);
  PostgrestQuery& update(base::Json values);
  PostgrestQuery& deleteRows();

  PostgrestQuery& eq(const std::string& column, const base::Json& value);
  PostgrestQuery& neq(const std::string& column, const base::Json& value);
  PostgrestQuery& gt(const std::string& column, const base::Json& value);
  PostgrestQuery& gte(const std::string& column, const base::Json& value);
  PostgrestQuery& lt(const std::string& column, const base::Json& value);
  PostgrestQuery& lte(const std::string& column, const base::Json& value);
  PostgrestQuery& like(const std::string& column, const std::string& pattern);
  PostgrestQuery& ilike(const std::string& column, const std::string& pattern);
  PostgrestQuery& is(const std::string& column, const base::Json& value);
  PostgrestQuery& in(const std::string& column, const std::vector<base::Json>& values);
  PostgrestQuery& contains(const std::string& column, const base::Json& value);
  PostgrestQuery& containedBy(const std::string& column, const base::Json& value);
  PostgrestQuery& overlaps(const std::string& column, const base::Json& value);
  // not.<op>.<value>; op is one of the operators above ("eq", "in", "is", "ilike", ...).
  PostgrestQuery& not_(const std::string& column, const std::string& op, const base::Json& value);
  // A logical tree; with referencedTable it filters that embedded resource.
  PostgrestQuery& or_(const std::vector<Condition>& any, const std::string& referencedTable = "");
  PostgrestQuery& and_(const std::vector<Condition>& all, const std::string& referencedTable = "");

  // An order without a direction is descending with nulls last; further calls add columns.
  PostgrestQuery& order(const std::string& column, bool ascending = false, bool nullsFirst = false,
                        const std::string& referencedTable = "");
  PostgrestQuery& limit(std::int64_t count, const std::string& referencedTable = "");
  // Rows from..to, both inclusive, counted from 0.
  PostgrestQuery& range(std::int64_t from, std::int64_t to,
                        const std::string& referencedTable = "");
  PostgrestQuery& count(CountOption option = CountOption::kExact);

  enum class Shape { kList, kSingle, kMaybeSingle };
  RestRequest build(Shape shape = Shape::kList) const;

  // The body as returned: an array for reads, null for writes without select(). Called on a
  // temporary, each of these takes the query over instead of copying it (and its body).
  base::Future<base::Json> execute() const&;
  base::Future<base::Json> execute() &&;
  base::Future<PostgrestResult> executeWithCount() const&;
  base::Future<PostgrestResult> executeWithCount() &&;
  // The rows, read in place from the answer (which must be an array).
  base::Future<Rows> list() const&;
  base::Future<Rows> list() &&;
  // Zero or one row; several rows fail with "PGRST116".
  base::Future<std::optional<base::Json>> maybeSingle() const&;
  base::Future<std::optional<base::Json>> maybeSingle() &&;
  // Exactly one row, else the server's "PGRST116".
  base::Future<base::Json> single() const&;
  base::Future<base::Json> single() &&;
  // Every row, read in pages of pageSize so the server's row cap cannot cut the list short. The
  // first page tells the total; the pages after it are then asked for at once, two rounds in all.
  // Give the query an order on a unique key so pages do not overlap.
  base::Future<Rows> listAll(std::int64_t pageSize = 1000) const;
  // Every row, in pages ordered ascending by keys, each page starting after the last row read
  // (keyset paging). Unlike offsets, a row written or moved while the pages are read cannot shift
  // a boundary and be skipped; a row changed meanwhile is read again or once later. The keys
  // together must be unique and never null (for example {"updated_at", "id"}), and every one must
  // be among the selected columns. Give the query no order of its own.
  base::Future<Rows> listByKeys(std::vector<std::string> keys, std::int64_t pageSize = 1000) const;
  // The same rows as listByKeys({key}), in the same order, for a key that is an integer, unique
  // and never null (for example "id") and among the selected columns; but the pages do not wait
  // on one another. The first page and the row with the largest key are asked for at once; the
  // keys after the first page are then split into ranges, read at the same time, each in keyset
  // pages of its own. Give the query no order of its own.
  base::Future<Rows> listByKeyRanges(std::string key, std::int64_t pageSize = 1000) const;
  // The same pages handed to onPage one at a time, each awaited before the next is handed on;
  // the next page is asked for before a page is decoded and handed on, so the server reads it
  // meanwhile. A failure of onPage ends the reading with that failure, and so does an answer that
  // is not a list of rows (the pages before it were handed on, it is not).
  using PageHandler = std::function<base::Future<void>(Rows page)>;
  base::Future<void> forEachPageByKeys(std::vector<std::string> keys, PageHandler onPage,
                                       std::int64_t pageSize = 1000) const;

 private:
  enum class Kind { kSelect, kInsert, kUpsert, kUpdate, kDelete, kRpc };
  void setParam(const std::string& key, const std::string& value);
  bool repeatable() const;
  PostgrestQuery& filter(const std::string& column, const std::string& rendered);

  static base::Future<PostgrestResult> run(PostgrestQuery q, Shape shape);
  // The answer as received, or the server's error; decode() reads its body.
  static base::Future<http::Response> fetch(PostgrestQuery q, Shape shape);
  static PostgrestResult decode(const http::Response& response, const std::string& text);
  // The body as one page of rows, parsed where it lies when it is UTF-8.
  static Rows decodeRows(const http::Response& response);
  static base::Future<Rows> runList(PostgrestQuery q);
  static base::Future<std::optional<base::Json>> runMaybeSingle(PostgrestQuery q);
  static base::Future<Rows> runListAll(PostgrestQuery q, std::int64_t pageSize);
  static base::Future<void> runPagesByKeys(PostgrestQuery q, std::vector<std::string> keys,
                                           PageHandler onPage, std::int64_t pageSize);
  static base::Future<Rows> runByKeyRanges(PostgrestQuery q, std::string key,
                                           std::int64_t pageSize);
  static base::Future<Rows> runKeyRange(PostgrestQuery q, std::string key, std::int64_t after,
                                        std::optional<std::int64_t> upTo, std::int64_t pageSize);
  static base::Future<base::Json> dataOf(base::Future<PostgrestResult> f);

  std::shared_ptr<ClientCore> core_;
  std::string path_;
  Kind kind_ = Kind::kSelect;
  bool readBack_ = false;
  std::vector<std::pair<std::string, std::string>> query_;
  std::optional<base::Json> body_;
  CountOption count_ = CountOption::kNone;
  bool ignoreDuplicates_ = false;
};

}  // namespace supabase
