#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The REST dialect's query language, parsed without the catalog: select trees, filters, logical
// trees, ordering and paging. Nothing here becomes SQL text; the builder checks every name.
namespace backend::rest {

class ParseError : public std::runtime_error {
 public:
  ParseError(std::string message, std::string details)
      : std::runtime_error(message), details(std::move(details)) {}
  std::string details;
};

struct SelectItem {
  enum class Kind { kStar, kColumn, kEmbed };
  Kind kind = Kind::kColumn;
  std::string name;   // column, or the relation / foreign key / column to embed through
  std::string alias;  // "" = the name
  std::string hint;   // "!hint": a foreign key name or a column
  bool inner = false;
  std::vector<SelectItem> children;
  const std::string& key() const { return alias.empty() ? name : alias; }
};

struct Filter {
  enum class Kind { kLeaf, kAnd, kOr };
  Kind kind = Kind::kLeaf;
  bool negate = false;
  // Leaf:
  std::string column;
  std::string op;        // eq, neq, gt, gte, lt, lte, like, ilike, match, imatch, is, isdistinct,
                         // in, cs, cd, ov, sl, sr, nxl, nxr, adj, fts, plfts, phfts, wfts
  std::string modifier;  // "any"/"all" for comparisons, the text search configuration for fts
  std::string value;
  std::vector<std::string> values;  // in
  // And / or:
  std::vector<Filter> children;
};

struct OrderTerm {
  std::string relation;  // "rel(col)": order by a to-one embedded column
  std::string column;
  bool descending = false;
  enum class Nulls { kDefault, kFirst, kLast } nulls = Nulls::kDefault;
};

using EmbedPath = std::vector<std::string>;  // keys of embeds from the root; {} is the root

struct Query {
  std::vector<SelectItem> select;  // empty means "*"
  std::map<EmbedPath, std::vector<Filter>> filters;
  std::map<EmbedPath, std::vector<OrderTerm>> order;
  std::map<EmbedPath, long long> limit, offset;
  std::vector<std::string> onConflict;
  std::vector<std::string> columns;
  // Parameters that were not dialect keywords, for procedures called with GET: name -> value.
  std::vector<std::pair<std::string, std::string>> plain;
};

std::vector<SelectItem> parseSelect(const std::string& text);
// One filter value "op.value", "not.op.value", "op(any).{a,b}"...
Filter parseFilterValue(const std::string& column, const std::string& text);
// "(a.eq.1,or(b.gt.2,c.is.null))"
Filter parseLogic(Filter::Kind kind, bool negate, const std::string& text);
std::vector<OrderTerm> parseOrder(const std::string& text);

// Parses every query parameter. With `rpcArgs`, parameters that do not name a dialect keyword and
// whose key is listed there are kept in `plain` rather than read as filters.
Query parseQuery(const std::vector<std::pair<std::string, std::string>>& params,
                 const std::vector<std::string>& rpcArgs = {});

}  // namespace backend::rest
