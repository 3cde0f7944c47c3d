#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/server/core/db.h"
#include "backend/server/rest/catalog.h"
#include "backend/server/rest/query.h"

namespace backend::rest {

// A statement built from the catalog and a parsed request. Every statement answers one row:
// (the JSON body as text, the number of rows in it, the total count or NULL, the first row).
struct BuiltSql {
  std::string sql;
  std::vector<Param> params;
  // Identifiers the statement quotes that came from the request rather than the catalog: the
  // output keys (aliases) it names.
  std::set<std::string> outputKeys;
  // The statement is the bare write, which returns no rows: the rows it touched are its count.
  bool countsAffected = false;
};

struct Paging {
  std::optional<long long> limit;
  long long offset = 0;
  bool count = false;  // also compute the total without paging
};

struct WriteOptions {
  bool representation = false;  // return the written rows
  enum class Resolution { kNone, kMerge, kIgnore } resolution = Resolution::kNone;
  bool count = false;
};

// Builds SQL for one request. Names are looked up in the catalog and quoted; values become bound
// parameters. Errors are thrown as HttpError in the dialect's form.
class SqlBuilder {
 public:
  SqlBuilder(const Catalog& catalog, std::string schema);
  // Also answer the first row on its own (the fourth column); else that column is NULL.
  bool firstRow = false;
  // read() answers the rows themselves, one column per output key, each in a type that
  // rowsToJson() writes (embedded resources as json), instead of the one-row JSON answer.
  bool plainRows = false;

  BuiltSql read(const std::string& table, const Query& query, const Paging& paging);
  BuiltSql insert(const std::string& table, const Query& query, const base::Json& body,
                  const WriteOptions& options);
  BuiltSql update(const std::string& table, const Query& query, const base::Json& body,
                  const WriteOptions& options);
  BuiltSql remove(const std::string& table, const Query& query, const WriteOptions& options);

  struct Call {
    BuiltSql sql;
    bool singleRow = false;  // a row type without a set: the body is one object
    bool returnsVoid = false;
  };
  Call rpc(const std::string& function, const base::Json& args, const Query& query,
           const Paging& paging);

 private:
  struct Node;
  const Table& table(const std::string& name) const;
  Node plan(const Table& t, const std::vector<SelectItem>& select, const Query& query,
            bool allowEmbeds);
  void buildNode(Node& node, const std::vector<SelectItem>& select, const Query& query,
                 const EmbedPath& path, bool allowEmbeds);
  void attach(Node& node, const Query& query, const EmbedPath& path);
  std::string selectList(const Node& node, bool asText = false);
  std::string childExpr(const Node& parent, const Node& child);
  std::string join(const Node& parent, const Node& child) const;
  std::string where(const Node& node);
  std::string filter(const Node& node, const Filter& f);
  std::string leaf(const Node& node, const Filter& f);
  std::string orderBy(const Node& node);
  std::string paging(std::optional<long long> limit, long long offset);
  std::string bind(std::string value);
  std::string relation(const Table& t) const;
  std::string alias();
  std::string firstRowColumn(const std::string& row) const;
  std::vector<std::string> payloadColumns(const Table& t, const Query& query,
                                          const base::Json& body) const;
  std::string conflictClause(const Table& t, const Query& query,
                             const std::vector<std::string>& columns, const WriteOptions& o);
  BuiltSql mutationResult(Node& root, const std::string& cte, const std::string& returning,
                          const WriteOptions& o);

  const Catalog& catalog_;
  std::string schema_;
  BuiltSql out_;
  int aliases_ = 0;
};

}  // namespace backend::rest
