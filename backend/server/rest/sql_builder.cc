/*
 * Turns a parsed REST request into one SQL statement with numbered parameters, using the catalog
 * to resolve tables, columns, foreign keys and functions. Each public operation first plans a tree
 * of nodes, the root being the target relation and the children its embeds, and then renders that
 * tree into select list, conditions, order and paging. The text and its parameters build up in
 * out_, which is moved out at the end, so a builder serves one statement. Names are checked
 * against the catalog or quoted, and filter values and bodies are bound. Unknown names and
 * ambiguous relationships are thrown as HttpError before a statement is returned.
 */
#include "backend/server/rest/sql_builder.h"

#include <algorithm>

#include "backend/server/core/http.h"
#include "backend/server/rest/json_rows.h"

namespace backend::rest {

// One relation in the planned statement: the root or an embed at some depth. The table and fk
// pointers are borrowed, so what they point to must outlive the tree; children are owned by value.
struct SqlBuilder::Node {
  const Table* table = nullptr;
  std::string source;  // the FROM item without alias; "" = the table itself
  std::string alias;
  // The embed's name in the output. Filters, orders and pages address the embed by this key, not
  // by its table name.
  std::string key;
  const ForeignKey* fk = nullptr;
  bool fkOnParent = false;  // to-one through the parent's columns
  // At most one row can match, so the embed is rendered as a JSON object instead of an array.
  bool object = false;
  // The parent row is kept only if a matching child row exists; where() adds that condition.
  bool inner = false;
  EmbedPath path;
  std::vector<std::pair<std::string, std::string>> columns;  // column, output key
  std::vector<Node> children;
  std::vector<Filter> filters;
  std::vector<OrderTerm> order;
  std::optional<long long> limit;
  long long offset = 0;
};

namespace {

[[noreturn]] void columnMissing(const Table& t, const std::string& column) {
  throw HttpError::dialect(400, "42703", "column " + t.name + "." + column + " does not exist");
}

const Column& requireColumn(const Table& t, const std::string& name) {
  const Column* c = t.column(name);
  if (!c) columnMissing(t, name);
  return *c;
}

// The one column that names the referenced row: a key kept within the organization also carries
// organization_id on both sides, which names no row of its own. Empty when there is no such one.
std::string namingColumn(const ForeignKey& fk) {
  // For (organization_id, project_id) referencing (organization_id, id) the result is project_id.
  // A lone organization_id referencing id is returned too, since only a pair with that name on
  // both sides is skipped. Two remaining columns make the answer ambiguous and give an empty
  // result.
  std::string named;
  for (size_t i = 0; i < fk.columns.size(); ++i) {
    if (fk.columns[i] == "organization_id" && i < fk.refColumns.size() &&
        fk.refColumns[i] == "organization_id")
      continue;
    if (!named.empty()) return {};
    named = fk.columns[i];
  }
  return named;
}

// Covers the operators written as "column operator value". The operators is, in and the full-text
// ones are missing because leaf() renders them before it looks here.
std::string sqlOperator(const std::string& op) {
  static const std::pair<const char*, const char*> ops[] = {{"eq", "="},
                                                            {"neq", "<>"},
                                                            {"gt", ">"},
                                                            {"gte", ">="},
                                                            {"lt", "<"},
                                                            {"lte", "<="},
                                                            {"like", "LIKE"},
                                                            {"ilike", "ILIKE"},
                                                            {"match", "~"},
                                                            {"imatch", "~*"},
                                                            {"isdistinct", "IS DISTINCT FROM"},
                                                            {"cs", "@>"},
                                                            {"cd", "<@"},
                                                            {"ov", "&&"},
                                                            {"sl", "<<"},
                                                            {"sr", ">>"},
                                                            {"nxl", "&<"},
                                                            {"nxr", "&>"},
                                                            {"adj", "-|-"}};
  for (const auto& [k, v] : ops)
    if (op == k) return v;
  return "";
}

}  // namespace

SqlBuilder::SqlBuilder(const Catalog& catalog, std::string schema)
    : catalog_(catalog), schema_(std::move(schema)) {}

const Table& SqlBuilder::table(const std::string& name) const {
  const Table* t = catalog_.table(schema_, name);
  if (!t)
    throw HttpError::dialect(
        404, "PGRST205",
        "Could not find the table '" + schema_ + "." + name + "' in the schema cache");
  return *t;
}

// The placeholder number is the list's size after the append, so the third value becomes $3. The
// number travels inside the returned text, so fragments may be rendered in one order and joined in
// another. Each call adds a parameter: a fragment needed twice should be rendered once and its
// text reused.
std::string SqlBuilder::bind(std::string value) {
  out_.params.emplace_back(std::move(value));
  return "$" + std::to_string(out_.params.size());
}

std::string SqlBuilder::relation(const Table& t) const {
  return quoteIdent(t.schema) + "." + quoteIdent(t.name);
}

// Fills the fourth column of the JSON-shaped results. With firstRow off the column is still there
// as NULL, so the result keeps its shape. Over no rows json_agg is NULL, and so is its first
// element.
std::string SqlBuilder::firstRowColumn(const std::string& row) const {
  // Picking the first element parses the aggregate again: only when a single object is wanted.
  return firstRow ? "(json_agg(" + row + ") -> 0)::text" : "NULL";
}

// One counter serves roots, embeds and the subqueries of related orders, so a nested subquery
// cannot hide the alias of an outer one that its join refers to.
std::string SqlBuilder::alias() {
  return "t" + std::to_string(aliases_++);
}

// Builds the node tree, then hands each node its filters, order and page, then rejects those that
// belong to no node. The order matters because the last two steps need the embed keys found by the
// first. It binds no parameters.
SqlBuilder::Node SqlBuilder::plan(const Table& t, const std::vector<SelectItem>& select,
                                  const Query& query, bool allowEmbeds) {
  Node root;
  root.table = &t;
  root.alias = alias();
  buildNode(root, select, query, {}, allowEmbeds);
  attach(root, query, {});
  // Every filter, order or page on an embed must name an embed of this request.
  auto known = [&](const EmbedPath& p) {
    // Follows the path key by key from the root, so {a, b} needs a child a that has a child b. The
    // empty path is the root itself and always passes.
    const Node* n = &root;
    for (const auto& k : p) {
      auto it = std::find_if(n->children.begin(), n->children.end(),
                             [&](const Node& c) { return c.key == k; });
      if (it == n->children.end()) return false;
      n = &*it;
    }
    return true;
  };
  auto check = [&](const auto& map) {
    for (const auto& [p, v] : map) {
      if (known(p)) continue;
      std::string name;
      // The path {a, b} is reported as a.b.
      for (const auto& k : p) name += (name.empty() ? "" : ".") + k;
      throw HttpError::dialect(
          400, "PGRST108", "'" + name + "' is not an embedded resource in this request", nullptr,
          "Verify that '" + name +
              "' is included in the 'select' query "
              "parameter.");
    }
  };
  check(query.filters);
  check(query.order);
  check(query.limit);
  check(query.offset);
  return root;
}

// Query parts are stored by embed path, the root having the empty one. The walk rebuilds each
// child's path from the keys, and nodes without an entry keep their defaults.
void SqlBuilder::attach(Node& node, const Query& query, const EmbedPath& path) {
  if (auto it = query.filters.find(path); it != query.filters.end()) node.filters = it->second;
  if (auto it = query.order.find(path); it != query.order.end()) node.order = it->second;
  if (auto it = query.limit.find(path); it != query.limit.end()) node.limit = it->second;
  if (auto it = query.offset.find(path); it != query.offset.end()) node.offset = it->second;
  for (auto& c : node.children) {
    EmbedPath p = path;
    p.push_back(c.key);
    attach(c, query, p);
  }
}

// Resolves one level of the select list and calls itself for the embeds in it. An empty list means
// all columns, which also holds for an embed written without a list of its own. Each column is
// checked before its name can reach the SQL.
void SqlBuilder::buildNode(Node& node, const std::vector<SelectItem>& select, const Query& query,
                           const EmbedPath& path, bool allowEmbeds) {
  const Table& t = *node.table;
  node.path = path;
  // These output keys are the column names themselves, which the audit knows from the catalog.
  // Only renamed columns and embeds need an entry in outputKeys.
  auto addAll = [&] {
    for (const auto& c : t.columns) node.columns.emplace_back(c.name, c.name);
  };
  if (select.empty()) addAll();
  for (const auto& item : select) {
    if (item.kind == SelectItem::Kind::kStar) {
      addAll();
      continue;
    }
    if (item.kind == SelectItem::Kind::kColumn) {
      requireColumn(t, item.name);
      node.columns.emplace_back(item.name, item.key());
      out_.outputKeys.insert(item.key());
      continue;
    }
    if (!allowEmbeds)
      throw HttpError::dialect(400, "PGRST200",
                               "Could not find a relationship between '" + t.name + "' and '" +
                                   item.name + "' in the schema cache");
    // Candidate relationships between this table and the named one.
    struct Candidate {
      // A key that references its own table can be found twice, once in each direction. With
      // tasks.parent_id referencing tasks.id, embedding tasks gives two candidates and is refused
      // as ambiguous, while embedding by the column name parent_id matches only the to-one side.
      const ForeignKey* fk;
      bool onParent;
    };
    std::vector<Candidate> found;
    for (const auto& fk : catalog_.foreignKeys) {
      const std::string column = namingColumn(fk);
      // A hint may be the constraint's name or the one column that identifies the referenced row.
      // Without a hint no key is ruled out here.
      bool hinted = item.hint.empty() || fk.name == item.hint ||
                    (!column.empty() && column == item.hint);
      if (!hinted) continue;
      if (fk.schema == t.schema && fk.table == t.name) {
        bool byTable = fk.refSchema == t.schema && fk.refTable == item.name;
        // Lets the referencing column stand for the table it points to. This works only from the
        // side that holds the column, and only when no hint is given.
        bool byColumn = item.hint.empty() && !column.empty() && column == item.name;
        bool byName = fk.name == item.name;
        if (byTable || byColumn || byName) found.push_back({&fk, true});
      }
      if (fk.refSchema == t.schema && fk.refTable == t.name) {
        bool byTable = fk.schema == t.schema && fk.table == item.name;
        bool byName = fk.name == item.name;
        if (byTable || byName) found.push_back({&fk, false});
      }
    }
    if (found.empty())
      throw HttpError::dialect(
          400, "PGRST200",
          "Could not find a relationship between '" + t.name + "' and '" + item.name +
              "' in the schema cache",
          "Searched for a foreign key relationship between '" + t.name + "' and '" + item.name +
              (item.hint.empty() ? "" : "' using the hint '" + item.hint) + "' in the schema '" +
              t.schema + "', but no matches were found.");
    // Choosing one silently could embed the wrong rows, so the request gets the list of choices.
    // If tasks references users through two keys, the hint offers users!first_key and
    // users!second_key under their constraint names, a form the hint test above accepts.
    if (found.size() > 1) {
      base::Json details = base::Json::array();
      std::string hint = "Try changing '" + item.name + "' to one of the following: ";
      for (size_t i = 0; i < found.size(); ++i) {
        const auto& c = found[i];
        details.push_back(
            {{"cardinality", c.onParent ? "many-to-one" : "one-to-many"},
             {"embedding", t.name + " with " + (c.onParent ? c.fk->refTable : c.fk->table)},
             {"relationship", c.fk->name}});
        hint += (i ? ", '" : "'") + item.name + "!" + c.fk->name + "'";
      }
      hint += ". Find the desired relationship in the 'details' key.";
      throw HttpError::dialect(
          300, "PGRST201",
          "Could not embed because more than one relationship was found for '" + t.name +
              "' and '" + item.name + "'",
          details, hint);
    }
    Node child;
    child.fk = found[0].fk;
    child.fkOnParent = found[0].onParent;
    const Table* target = child.fkOnParent ? catalog_.table(child.fk->refSchema, child.fk->refTable)
                                           : catalog_.table(child.fk->schema, child.fk->table);
    child.table = target;
    // A row points to at most one other through its own columns. In the other direction there is
    // at most one row only if the referencing columns are unique in the child table, as with one
    // profile per user.
    child.object = child.fkOnParent || target->isUnique(child.fk->columns);
    child.inner = item.inner;
    child.key = item.key();
    child.alias = alias();
    out_.outputKeys.insert(child.key);
    EmbedPath p = path;
    p.push_back(child.key);
    // An embedded table comes from the catalog, so its own embeds can be resolved and are allowed
    // at every deeper level.
    buildNode(child, item.children, query, p, true);
    node.children.push_back(std::move(child));
  }
}

// Pairs the key's columns by position and joins the pairs with AND, so a composite key matches on
// all of them. For tasks.project_id referencing projects.id, a task t0 embedding its project t1
// gives t1."id" = t0."project_id"; a project t0 embedding its tasks t1 gives t1."project_id" =
// t0."id".
std::string SqlBuilder::join(const Node& parent, const Node& child) const {
  std::string out;
  const ForeignKey& fk = *child.fk;
  for (size_t i = 0; i < fk.columns.size(); ++i) {
    if (i) out += " AND ";
    if (child.fkOnParent)
      out += child.alias + "." + quoteIdent(fk.refColumns[i]) + " = " + parent.alias + "." +
             quoteIdent(fk.columns[i]);
    else
      out += child.alias + "." + quoteIdent(fk.columns[i]) + " = " + parent.alias + "." +
             quoteIdent(fk.refColumns[i]);
  }
  return out;
}

// Renders a single condition and binds its values in passing. A real column takes precedence over
// an embed with the same key, and a name that is neither ends in the missing-column error.
std::string SqlBuilder::leaf(const Node& node, const Filter& f) {
  const Table& t = *node.table;
  // "embed=is.null" / "embed=not.is.null" filter on whether an embedded row exists.
  if (!t.column(f.column) && f.op == "is" && (f.value == "null" || f.value == "not_null")) {
    for (const auto& c : node.children) {
      if (c.key != f.column) continue;
      bool exists = f.value == "not_null";
      // The embed's own filters are part of the test, so is.null keeps parents with no child that
      // passes them, not just parents with no child at all.
      return std::string(exists ? "" : "NOT ") + "EXISTS (SELECT 1 FROM " + relation(*c.table) +
             " " + c.alias + " WHERE " + join(node, c) + " AND " + where(c) + ")";
    }
  }
  const Column& col = requireColumn(t, f.column);
  std::string lhs = node.alias + "." + quoteIdent(col.name);
  const std::string& op = f.op;
  if (op == "is") {
    if (f.value == "null") return lhs + " IS NULL";
    if (f.value == "not_null") return lhs + " IS NOT NULL";
    if (f.value == "true") return lhs + " IS TRUE";
    if (f.value == "false") return lhs + " IS FALSE";
    return lhs + " IS UNKNOWN";
  }
  if (op == "in") {
    // SQL has no empty IN list. FALSE matches no row, and under a negated filter it becomes true
    // for every row, as an empty set requires.
    if (f.values.empty()) return "FALSE";
    std::string list;
    for (const auto& v : f.values) list += (list.empty() ? "" : ", ") + bind(v);
    return lhs + " IN (" + list + ")";
  }
  if (op == "fts" || op == "plfts" || op == "phfts" || op == "wfts") {
    const char* fn = op == "fts"     ? "to_tsquery"
                     : op == "plfts" ? "plainto_tsquery"
                     : op == "phfts" ? "phraseto_tsquery"
                                     : "websearch_to_tsquery";
    // The text search configuration is bound once and its placeholder used on both sides, so
    // document and query are parsed by the same rules: to_tsvector($1::regconfig, t0."body"::text)
    // @@ to_tsquery($1::regconfig, $2). Without one, the database's default configuration applies.
    // A tsvector column is used as it is.
    std::string cfg = f.modifier.empty() ? "" : bind(f.modifier) + "::regconfig, ";
    std::string doc = col.type == "tsvector" ? lhs : "to_tsvector(" + cfg + lhs + "::text)";
    return doc + " @@ " + fn + "(" + cfg + bind(f.value) + ")";
  }
  bool textual = op == "like" || op == "ilike" || op == "match" || op == "imatch";
  // Pattern operators work on text, so a column outside PostgreSQL's string category S is cast
  // first; without that a LIKE on a number has no matching operator.
  if (textual && col.category != 'S') lhs += "::text";
  std::string value = f.value;
  // The request's wildcard * becomes SQL's %, so foo* is bound as foo%. The regular expression
  // operators are left alone, because * has its own meaning there.
  if (op == "like" || op == "ilike") std::replace(value.begin(), value.end(), '*', '%');
  // An overlap list may come in parentheses, but an array literal needs braces: (1,2) is bound as
  // {1,2}.
  if (op == "ov" && value.size() >= 2 && value.front() == '(' && value.back() == ')')
    value = "{" + value.substr(1, value.size() - 2) + "}";
  std::string sqlOp = sqlOperator(op);
  if (!f.modifier.empty()) {
    // "op(any).{a,b}": the list is an array literal bound as one parameter.
    std::string arrayType = textual ? "::text[]" : "::" + col.type + "[]";
    // An array column's type already names an array, so no brackets are added. For an integer
    // column, gt(any).{1,2} becomes > ANY ($1::integer[]).
    if (col.category == 'A') arrayType = "::" + col.type;
    return lhs + " " + sqlOp + (f.modifier == "any" ? " ANY (" : " ALL (") + bind(value) +
           arrayType + ")";
  }
  return lhs + " " + sqlOp + " " + bind(value);
}

// Groups are put in parentheses because where() joins its parts with AND, which binds tighter than
// OR: two alternatives give (t0."a" = $1 OR t0."b" = $2). A negated comparison with a NULL column
// stays NULL, so such a row is not returned by the negation either.
std::string SqlBuilder::filter(const Node& node, const Filter& f) {
  std::string expr;
  if (f.kind == Filter::Kind::kLeaf) {
    expr = leaf(node, f);
  } else {
    for (const auto& c : f.children)
      expr +=
          (expr.empty() ? "" : (f.kind == Filter::Kind::kOr ? " OR " : " AND ")) + filter(node, c);
    expr = "(" + expr + ")";
  }
  return f.negate ? "NOT (" + expr + ")" : expr;
}

// Joins the node's filters with one EXISTS per inner embed, going down through nested ones. It
// returns TRUE when there is nothing to test, so callers can write WHERE or AND in front without
// checking. Each call binds its values anew.
std::string SqlBuilder::where(const Node& node) {
  std::string out;
  for (const auto& f : node.filters) out += (out.empty() ? "" : " AND ") + filter(node, f);
  for (const auto& c : node.children) {
    if (!c.inner) continue;
    out += (out.empty() ? "" : " AND ") + std::string("EXISTS (SELECT 1 FROM ") +
           relation(*c.table) + " " + c.alias + " WHERE " + join(node, c) + " AND " + where(c) +
           ")";
  }
  return out.empty() ? "TRUE" : out;
}

// Renders the whole clause, or nothing when no order was asked for. It binds no parameters, so
// read() can call it twice for the same node.
std::string SqlBuilder::orderBy(const Node& node) {
  std::string out;
  for (const auto& term : node.order) {
    std::string expr;
    if (term.relation.empty()) {
      requireColumn(*node.table, term.column);
      expr = node.alias + "." + quoteIdent(term.column);
    } else {
      auto it = std::find_if(node.children.begin(), node.children.end(),
                             [&](const Node& c) { return c.key == term.relation; });
      // Only an embed reached through the parent's own columns can be ordered by. One that is
      // single because of a unique key on the child side is refused as well.
      if (it == node.children.end() || !it->fkOnParent)
        throw HttpError::dialect(400, "PGRST118",
                                 "A related order on '" + term.relation + "' is not possible",
                                 "'" + term.relation + "' is not a to-one embedded resource");
      requireColumn(*it->table, term.column);
      // The subquery runs in the outer ORDER BY, apart from the embed's own subquery, and gets a
      // fresh alias. join() takes the alias from the node, hence the copy with the alias replaced.
      std::string a = alias();
      Node probe = *it;
      probe.alias = a;
      expr = "(SELECT " + a + "." + quoteIdent(term.column) + " FROM " + relation(*it->table) +
             " " + a + " WHERE " + join(node, probe) + " LIMIT 1)";
    }
    expr += term.descending ? " DESC" : " ASC";
    if (term.nulls == OrderTerm::Nulls::kFirst) expr += " NULLS FIRST";
    if (term.nulls == OrderTerm::Nulls::kLast) expr += " NULLS LAST";
    out += (out.empty() ? "" : ", ") + expr;
  }
  return out.empty() ? "" : " ORDER BY " + out;
}

// Written as numbers, not bound: statements are kept prepared, and a generic plan for an unknown
// limit walks an ordering index past every row the filters reject instead of sorting the few they
// keep. The numbers were parsed as integers, so nothing of the request's text reaches the SQL.
std::string SqlBuilder::paging(std::optional<long long> limit, long long offset) {
  std::string out;
  // A limit of 0 is written out and returns no rows; only an unset limit is left out. An offset of
  // 0 changes nothing and is omitted.
  if (limit) out += " LIMIT " + std::to_string(*limit);
  if (offset > 0) out += " OFFSET " + std::to_string(offset);
  return out;
}

// Renders an embed as a subquery that refers to the parent's alias, so it is evaluated per parent
// row and its order and page apply within that parent. A single object is NULL when no row
// matches. The array form needs coalesce to give an empty array, since json_agg over no rows is
// NULL.
std::string SqlBuilder::childExpr(const Node& parent, const Node& child) {
  std::string inner = "SELECT " + selectList(child) + " FROM " + relation(*child.table) + " " +
                      child.alias + " WHERE " + join(parent, child) + " AND " + where(child);
  std::string s = "_s" + child.alias;
  if (child.object) return "(SELECT row_to_json(" + s + ") FROM (" + inner + " LIMIT 1) " + s + ")";
  return "(SELECT coalesce(json_agg(" + s + "), '[]'::json) FROM (" + inner + orderBy(child) +
         paging(child.limit, child.offset) + ") " + s + ")";
}

// Lists the node's columns and then its embeds, whatever their order in the request. With asText,
// columns whose type selectsAsText accepts go out bare and the others pass through to_json. The
// column lookup cannot fail, because buildNode took only names the table has.
std::string SqlBuilder::selectList(const Node& node, bool asText) {
  std::string out;
  for (const auto& [column, key] : node.columns) {
    std::string expr = node.alias + "." + quoteIdent(column);
    if (asText && !selectsAsText(node.table->column(column)->type)) expr = "to_json(" + expr + ")";
    out += (out.empty() ? "" : ", ") + expr + " AS " + quoteIdent(key);
  }
  for (const auto& c : node.children)
    out += (out.empty() ? "" : ", ") + childExpr(node, c) + " AS " + quoteIdent(c.key);
  return out.empty() ? "NULL AS " + quoteIdent("") : out;
}

BuiltSql SqlBuilder::read(const std::string& name, const Query& query, const Paging& p) {
  const Table& t = table(name);
  Node root = plan(t, query.select, query, true);
  std::string from = relation(t) + " " + root.alias;
  // Rendered once and used in both the rows and the total, so both refer to the same placeholders
  // and nothing is bound twice. Root paging comes from p rather than from the node.
  std::string w = where(root);
  std::string rows;
  if (!root.children.empty() && (p.limit || p.offset > 0)) {
    // Embeds are worked out for the page's rows only, not for every row sorted or skipped.
    std::string page = "SELECT " + root.alias + ".* FROM " + from + " WHERE " + w +
                       orderBy(root) + paging(p.limit, p.offset);
    // The page subquery takes over the root's alias, so the select list, embed joins and order
    // resolve just as they did against the table. The order is repeated because an outer query
    // need not keep the order of its subquery.
    rows = "SELECT " + selectList(root, plainRows) + " FROM (" + page + ") " + root.alias +
           orderBy(root);
  } else {
    rows = "SELECT " + selectList(root, plainRows) + " FROM " + from + " WHERE " + w +
           orderBy(root) + paging(p.limit, p.offset);
  }
  // Here the statement returns the rows themselves, without the JSON aggregate, the counts or the
  // first-row column.
  if (plainRows) {
    out_.sql = std::move(rows);
    return std::move(out_);
  }
  // Counts the matches before paging: with 40 matching rows and a limit of 10, the outer count(*)
  // gives 10 and this gives 40. It is a second scan, so it is added only on request.
  std::string total =
      p.count ? "(SELECT count(*) FROM " + from + " WHERE " + w + ")" : std::string("NULL");
  out_.sql = "SELECT coalesce(json_agg(_r), '[]'::json)::text, count(*), " + total + ", " +
             firstRowColumn("_r") + " FROM (" + rows + ") _r";
  return std::move(out_);
}

// Decides which columns a write touches. An explicit column list in the query wins over the body;
// otherwise the keys of all rows are merged in order of first appearance, so
// [{"a":1},{"a":2,"b":3}] gives a and b. A name the table lacks fails the request before it is
// written into SQL.
std::vector<std::string> SqlBuilder::payloadColumns(const Table& t, const Query& query,
                                                    const base::Json& body) const {
  std::vector<std::string> cols;
  auto add = [&](const std::string& k) {
    if (std::find(cols.begin(), cols.end(), k) == cols.end()) cols.push_back(k);
  };
  if (!query.columns.empty()) {
    for (const auto& c : query.columns) add(c);
  } else if (body.is_object()) {
    for (const auto& [k, v] : body.items()) add(k);
  } else {
    for (const auto& row : body)
      for (const auto& [k, v] : row.items()) add(k);
  }
  for (const auto& c : cols)
    if (!t.column(c))
      throw HttpError::dialect(
          400, "PGRST204",
          "Could not find the '" + c + "' column of '" + t.name + "' in the schema cache");
  return cols;
}

std::string SqlBuilder::conflictClause(const Table& t, const Query& query,
                                       const std::vector<std::string>& columns,
                                       const WriteOptions& o) {
  if (o.resolution == WriteOptions::Resolution::kNone) return "";
  // The primary key is the conflict target unless the request names other columns.
  std::vector<std::string> target = query.onConflict.empty() ? t.primaryKey : query.onConflict;
  for (const auto& c : target) requireColumn(t, c);
  std::string out = " ON CONFLICT";
  if (!target.empty()) {
    std::string list;
    for (const auto& c : target) list += (list.empty() ? "" : ", ") + quoteIdent(c);
    out += " (" + list + ")";
  }
  // PostgreSQL's DO UPDATE needs a conflict target while DO NOTHING does not, so a merge on a
  // table without a primary key falls back to ignoring duplicates.
  if (o.resolution == WriteOptions::Resolution::kIgnore || target.empty())
    return out + " DO NOTHING";
  std::string set;
  for (const auto& c : columns) {
    // Target columns are equal in both rows already. With target id and payload id, name the
    // result is ON CONFLICT ("id") DO UPDATE SET "name" = EXCLUDED."name".
    if (std::find(target.begin(), target.end(), c) != target.end()) continue;
    set += (set.empty() ? "" : ", ") + quoteIdent(c) + " = EXCLUDED." + quoteIdent(c);
  }
  // With only the key in the payload the row is still "merged", so it is returned.
  if (set.empty()) set = quoteIdent(target[0]) + " = EXCLUDED." + quoteIdent(target[0]);
  return out + " DO UPDATE SET " + set;
}

// Finishes an insert, update or delete. Without a representation the bare statement runs and
// countsAffected marks that the row count comes from the command. Otherwise the write becomes the
// CTE _m, read under the root's alias so that columns and embeds resolve as in a read. Embeds that
// read tables see them as they were before the write, because the parts of one statement share a
// snapshot.
BuiltSql SqlBuilder::mutationResult(Node& root, const std::string& cte,
                                    const std::string& returning, const WriteOptions& o) {
  if (!o.representation) {
    out_.sql = cte;
    out_.countsAffected = true;
    return std::move(out_);
  }
  out_.sql = "WITH _m AS (" + cte + " RETURNING " + returning +
             ".*) SELECT coalesce(json_agg(_r), '[]'::json)::text, count(*), NULL, " +
             firstRowColumn("_r") + " FROM (SELECT " + selectList(root) + " FROM _m " + root.alias +
             ") _r";
  return std::move(out_);
}

BuiltSql SqlBuilder::insert(const std::string& name, const Query& query, const base::Json& body,
                            const WriteOptions& o) {
  const Table& t = table(name);
  Node root = plan(t, query.select, query, true);
  auto cols = payloadColumns(t, query, body);
  std::string cte;
  if (cols.empty()) {
    // An empty column list is not valid SQL, so a payload without columns becomes a single row of
    // defaults.
    cte = "INSERT INTO " + relation(t) + " DEFAULT VALUES";
  } else {
    std::string list;
    for (const auto& c : cols) list += (list.empty() ? "" : ", ") + quoteIdent(c);
    // A single object is wrapped in an array, so one statement form serves both shapes of body.
    // The whole body is one parameter, and the database converts each field to its column's type.
    // A listed column missing from a row is inserted as NULL, not as its default, and keys outside
    // the list are ignored.
    base::Json rows = body.is_array() ? body : base::Json::array({body});
    cte = "INSERT INTO " + relation(t) + " (" + list + ") SELECT " + list +
          " FROM json_populate_recordset(NULL::" + relation(t) + ", " + bind(rows.dump()) +
          "::json)";
  }
  cte += conflictClause(t, query, cols, o);
  return mutationResult(root, cte, relation(t), o);
}

BuiltSql SqlBuilder::update(const std::string& name, const Query& query, const base::Json& body,
                            const WriteOptions& o) {
  const Table& t = table(name);
  Node root = plan(t, query.select, query, true);
  auto cols = payloadColumns(t, query, body);
  if (cols.empty()) {
    // Nothing to change: nothing is written and no row is reported.
    out_.sql = "SELECT '[]'::text, 0, NULL, NULL";
    // The statement has no placeholders, so the parameter list has to be empty too.
    out_.params.clear();
    return std::move(out_);
  }
  // A JSON scalar for a column that reads its value from text goes as a parameter of the
  // column's type, as the database would have read it out of the body: it then neither parses the
  // body again nor builds a whole row of the table for the few columns set.
  auto readsText = [&](const std::string& c) {
    const Column* col = t.column(c);
    auto v = body.find(c);
    // A NUL would end the parameter's text early; the database refuses it in the body.
    bool scalar =
        v == body.end() ||
        (v->is_primitive() &&
         !(v->is_string() && v->get_ref<const std::string&>().find('\0') != std::string::npos));
    // The letters are PostgreSQL's type categories: string, numeric, date and time, boolean and
    // timespan. A uuid is in none of them and is named by type.
    bool textual = col && (col->category == 'S' || col->category == 'N' || col->category == 'D' ||
                           col->category == 'B' || col->category == 'T' || col->type == "uuid");
    return scalar && textual;
  };
  std::string set, cte;
  // All columns must qualify; a single array or JSON column sends the whole body through
  // json_populate_record instead.
  if (std::all_of(cols.begin(), cols.end(), readsText)) {
    for (const auto& c : cols) {
      auto v = body.find(c);
      Param value;
      if (v != body.end() && !v->is_null())
        value = v->is_string() ? v->get<std::string>() : v->dump();
      out_.params.push_back(std::move(value));
      set +=
          (set.empty() ? "" : ", ") + quoteIdent(c) + " = $" + std::to_string(out_.params.size());
    }
    cte = "UPDATE " + relation(t) + " " + root.alias + " SET " + set;
  } else {
    // Only the listed columns are set, so fields the body leaves out do not overwrite the rest of
    // the row with NULL.
    for (const auto& c : cols)
      set += (set.empty() ? "" : ", ") + quoteIdent(c) + " = _j." + quoteIdent(c);
    cte = "UPDATE " + relation(t) + " " + root.alias + " SET " + set +
          " FROM json_populate_record(NULL::" + relation(t) + ", " + bind(body.dump()) +
          "::json) _j";
  }
  // The conditions are rendered after the SET part, so with two values set as $1 and $2 the first
  // filter value is $3. They use the root's alias, which is why the updated table carries it.
  cte += " WHERE " + where(root);
  // RETURNING names the updated table by its alias here.
  return mutationResult(root, cte, root.alias, o);
}

BuiltSql SqlBuilder::remove(const std::string& name, const Query& query, const WriteOptions& o) {
  const Table& t = table(name);
  Node root = plan(t, query.select, query, true);
  // With no filters and no inner embeds where() gives TRUE, and the statement covers every row.
  std::string cte = "DELETE FROM " + relation(t) + " " + root.alias + " WHERE " + where(root);
  return mutationResult(root, cte, root.alias, o);
}

// Picks an overload by the argument names given, writes the call, then wraps it according to what
// the function returns: nothing, one value, a set of values, or rows. Only rows can be filtered,
// ordered or embedded, so only that branch plans a node tree.
SqlBuilder::Call SqlBuilder::rpc(const std::string& name, const base::Json& args,
                                 const Query& query, const Paging& p) {
  auto range = catalog_.functions.equal_range(schema_ + "." + name);
  std::vector<std::string> keys;
  if (args.is_object())
    for (const auto& [k, v] : args.items()) keys.push_back(k);
  const Function* chosen = nullptr;
  const Function* singleJson = nullptr;
  for (auto it = range.first; it != range.second; ++it) {
    const Function& f = it->second;
    // An overload with one unnamed JSON argument can take the whole body. It is remembered as a
    // fallback for when no overload fits by name.
    if (f.args.size() == 1 && f.args[0].name.empty() &&
        (f.args[0].type == "json" || f.args[0].type == "jsonb"))
      singleJson = &f;
    // An overload fits if each given key names one of its arguments and each argument without a
    // default is given. The one with the fewest arguments wins: for {"a":1}, f(a) is preferred to
    // f(a, b) with a default for b. On a tie the first one met stays.
    bool fits = std::all_of(keys.begin(), keys.end(), [&](const std::string& k) {
      return std::any_of(f.args.begin(), f.args.end(),
                         [&](const FunctionArg& a) { return a.name == k; });
    });
    fits = fits && std::all_of(f.args.begin(), f.args.end(), [&](const FunctionArg& a) {
             return a.hasDefault || std::find(keys.begin(), keys.end(), a.name) != keys.end();
           });
    if (fits && (!chosen || f.args.size() < chosen->args.size())) chosen = &f;
  }
  if (!chosen) chosen = singleJson;
  if (!chosen) {
    std::string list;
    for (const auto& k : keys) list += (list.empty() ? "" : ", ") + k;
    throw HttpError::dialect(
        404, "PGRST202",
        "Could not find the function " + schema_ + "." + name + "(" + list +
            ") in the schema cache",
        "Searched for the function " + schema_ + "." + name +
            (keys.empty() ? " without parameters" : " with parameters " + list) +
            " or with a single unnamed json/jsonb parameter, but no matches "
            "were found in the schema cache.");
  }
  const Function& f = *chosen;
  std::string fn = quoteIdent(f.schema) + "." + quoteIdent(f.name);
  std::string call, argsFrom;
  if (chosen == singleJson && !(keys.size() == 1 && f.args[0].name == keys[0])) {
    // The entire body is bound as one value and cast to the argument's own type, json or jsonb.
    call = fn + "(" + bind(args.dump()) + "::" + f.args[0].type + ")";
  } else {
    std::string named, columns;
    for (const auto& k : keys) {
      // The search always finds an argument, because the chosen overload was checked to have one
      // for each key.
      auto a = std::find_if(f.args.begin(), f.args.end(),
                            [&](const FunctionArg& x) { return x.name == k; });
      // Arguments are passed by name, so those left out keep their defaults. The body is one
      // parameter, unpacked by json_to_record with the catalog's types: {"a":1} gives "a" :=
      // _a."a" from _a("a" integer).
      named += (named.empty() ? "" : ", ") + quoteIdent(k) + " := _a." + quoteIdent(k);
      columns += (columns.empty() ? "" : ", ") + quoteIdent(k) + " " + a->type;
    }
    call = fn + "(" + named + ")";
    if (!keys.empty())
      argsFrom = "json_to_record(" + bind(args.dump()) + "::json) AS _a(" + columns + ")";
  }
  Call result;
  result.returnsVoid = f.returnsVoid;
  // Has to be set before firstRowColumn is called below, as that reads the flag to decide whether
  // to select the object.
  if (!f.returnsSet) firstRow = true;
  std::string from = argsFrom.empty() ? "" : " FROM " + argsFrom;
  if (f.returnsVoid) {
    out_.sql = "SELECT " + call + "::text, 1, NULL, NULL" + from;
  } else if (!f.returnsRows && !f.returnsSet) {
    out_.sql = "SELECT to_json(" + call + ")::text, 1, NULL, NULL" + from;
  } else if (!f.returnsRows) {
    // LATERAL lets the call read its arguments from _a in the same FROM clause. For a function
    // returning plain values the alias t0 also names its single column, so selecting t0 yields the
    // value. Paging applies here, filters and order do not.
    std::string src = (argsFrom.empty() ? "" : argsFrom + " CROSS JOIN LATERAL ") + call + " t0";
    out_.sql =
        "SELECT coalesce(json_agg(_r.t0), '[]'::json)::text, count(*), NULL, "
        "(json_agg(_r.t0) -> 0)::text FROM (SELECT t0 FROM " +
        src + paging(p.limit, p.offset) + ") _r";
  } else {
    // Stands in for a table when the result type is not one in the catalog, so filters and columns
    // are checked against the declared return columns. The planned node points to it, so it must
    // live until the statement is rendered. Such a result cannot have embeds.
    Table synthetic;
    const Table* rowType = f.returnTable.empty() ? nullptr
                           : catalog_.tables.count(f.returnTable)
                               ? &catalog_.tables.at(f.returnTable)
                               : nullptr;
    if (!rowType) {
      synthetic.schema = f.schema;
      synthetic.name = f.name;
      synthetic.columns = f.returnColumns;
      rowType = &synthetic;
    }
    Node root = plan(*rowType, query.select, query, rowType != &synthetic);
    std::string src =
        (argsFrom.empty() ? "" : argsFrom + " CROSS JOIN LATERAL ") + call + " " + root.alias;
    std::string w = where(root);
    std::string total =
        p.count ? "(SELECT count(*) FROM " + src + " WHERE " + w + ")" : std::string("NULL");
    out_.sql = "SELECT coalesce(json_agg(_r), '[]'::json)::text, count(*), " + total + ", " +
               firstRowColumn("_r") + " FROM (SELECT " + selectList(root) + " FROM " + src +
               " WHERE " + w + orderBy(root) + paging(p.limit, p.offset) + ") _r";
    // Tells the caller that the function returns one row rather than a set.
    result.singleRow = !f.returnsSet;
  }
  result.sql = std::move(out_);
  return result;
}

}  // namespace backend::rest
