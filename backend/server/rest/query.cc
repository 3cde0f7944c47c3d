/*
 * Turns the parameters of a REST request's URL into a Query, without touching the database.
 * parseQuery looks at each key, strips the embed path from its front and hands the value to
 * parseSelect, parseLogic, parseOrder or parseFilterValue. These cut their text with splitTopLevel
 * and pass names through checkName. The select and logic parsers recurse, so their public entry
 * points bound the nesting before the recursion starts. Malformed input ends the whole parse with
 * a ParseError, so a caller never gets a half-filled Query.
 */
#include "backend/server/rest/query.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace backend::rest {
namespace {

// It never returns, so the code after a failed check needs no else branch and may rely on what was
// checked.
[[noreturn]] void fail(const std::string& message, const std::string& details) {
  throw ParseError(message, details);
}

// The casts matter: isspace() is undefined for negative values, which bytes above 0x7f can be in a
// plain char.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Splits at top-level commas: not inside parentheses or double quotes (with backslash escapes).
std::vector<std::string> splitTopLevel(const std::string& text, const std::string& what) {
  // Empty parts are kept: "a,,b" gives three parts and "" gives one, so the result is never empty.
  // Quotes and backslashes stay in the parts, which is why callers unquote after splitting and not
  // before.
  std::vector<std::string> parts;
  std::string cur;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      cur += c;
      // The escaped character is copied along with its backslash, so an escaped quote does not end
      // the quoted stretch.
      if (c == '\\' && i + 1 < text.size()) {
        cur += text[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '(') ++depth;
    // Checked at each ")" and not just at the end, because ")(" would otherwise come out balanced.
    if (c == ')' && --depth < 0) fail("failed to parse " + what, "unexpected \")\" in " + text);
    if (c == ',' && depth == 0) {
      parts.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (quoted) fail("failed to parse " + what, "unterminated quote in " + text);
  if (depth != 0) fail("failed to parse " + what, "unbalanced parentheses in " + text);
  parts.push_back(cur);
  return parts;
}

// A double-quoted value loses its quotes and escapes; anything else is kept as written.
std::string unquote(const std::string& v) {
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return v;
  std::string out;
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    // A backslash right before the closing quote has nothing left to escape and is kept: the four
    // characters "a\" give a\.
    if (v[i] == '\\' && i + 2 < v.size()) ++i;
    out += v[i];
  }
  return out;
}

// Refuses the characters this grammar uses as separators, so a name that passes cannot be mistaken
// for a path, an alias or a list. The limit of 63 is PostgreSQL's for identifiers and counts
// bytes, not characters. The loop reads unsigned chars so that UTF-8 bytes do not look like
// control characters.
bool validName(const std::string& n) {
  if (n.empty() || n.size() > 63) return false;
  for (unsigned char c : n)
    if (c < 0x20 || c == '"' || c == '(' || c == ')' || c == ',' || c == '!' || c == ':' ||
        c == '.' || c == '*')
      return false;
  return true;
}

void checkName(const std::string& n, const std::string& what) {
  if (!validName(n)) fail("failed to parse " + what, "unexpected name \"" + n + "\"");
}

const std::set<std::string>& operators() {
  static const std::set<std::string> ops{
      "eq",     "neq", "gt",         "gte", "lt",    "lte",   "like", "ilike", "match",
      "imatch", "is",  "isdistinct", "in",  "cs",    "cd",    "ov",   "sl",    "sr",
      "nxl",    "nxr", "adj",        "fts", "plfts", "phfts", "wfts"};
  return ops;
}

// "(1,2)" gives "1" and "2". "()" gives no values, while a quoted empty string between the
// parentheses gives one empty value. Values are not trimmed, so a space after a comma belongs to
// the value.
std::vector<std::string> parseList(const std::string& text, const std::string& filterText) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    fail("failed to parse filter (" + filterText + ")", "\"in\" takes a list in parentheses");
  std::string inside = text.substr(1, text.size() - 2);
  std::vector<std::string> values;
  if (trim(inside).empty()) return values;
  for (auto& part : splitTopLevel(inside, "filter (" + filterText + ")"))
    values.push_back(unquote(part));
  return values;
}

// Reads what follows the column. For "not.eq(any).{1,2}" it sets negate, takes "eq(any)" up to the
// next dot, splits that into op "eq" and modifier "any", and keeps "{1,2}" as the value. `inTree`
// tells whether quotes are syntax or part of the value.
Filter leaf(const std::string& column, const std::string& text, bool inTree) {
  Filter f;
  f.column = column;
  std::string rest = text;
  if (rest.rfind("not.", 0) == 0) {
    f.negate = true;
    rest = rest.substr(4);
  }
  // Only the first dot separates, so "eq.1.5" compares with "1.5".
  auto dot = rest.find('.');
  if (dot == std::string::npos) fail("failed to parse filter (" + text + ")", "expecting op.value");
  std::string op = rest.substr(0, dot);
  std::string value = rest.substr(dot + 1);
  auto paren = op.find('(');
  if (paren != std::string::npos) {
    if (op.back() != ')') fail("failed to parse filter (" + text + ")", "bad operator " + op);
    // For "eq(any)" the parenthesis is at 2 and the size is 7, so three characters from position 3
    // are taken: "any".
    f.modifier = op.substr(paren + 1, op.size() - paren - 2);
    op = op.substr(0, paren);
  }
  if (!operators().count(op))
    fail("failed to parse filter (" + text + ")", "unknown operator \"" + op + "\"");
  f.op = op;
  bool fts = op == "fts" || op == "plfts" || op == "phfts" || op == "wfts";
  if (!f.modifier.empty()) {
    bool listy = op == "eq" || op == "neq" || op == "gt" || op == "gte" || op == "lt" ||
                 op == "lte" || op == "like" || op == "ilike" || op == "match" || op == "imatch";
    // A text search modifier names a configuration, as in "fts(english)", so any word of letters,
    // digits and underscores is accepted instead of a fixed pair.
    if (fts) {
      if (!std::all_of(f.modifier.begin(), f.modifier.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_'; }))
        fail("failed to parse filter (" + text + ")", "bad text search configuration");
    } else if (!(listy && (f.modifier == "any" || f.modifier == "all"))) {
      fail("failed to parse filter (" + text + ")", "unknown modifier \"" + f.modifier + "\"");
    }
  }
  // Only the outer braces are checked; the list is not split here and stays in `value`, braces
  // included.
  if ((f.modifier == "any" || f.modifier == "all") &&
      (value.size() < 2 || value.front() != '{' || value.back() != '}'))
    fail("failed to parse filter (" + text + ")", "\"" + f.modifier + "\" takes a list in braces");
  if (op == "in") {
    f.values = parseList(value, text);
  } else if (op == "is") {
    // Stored in lower case, so "is.NULL" and "is.null" give the same filter.
    std::string v = value;
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    if (v != "null" && v != "not_null" && v != "true" && v != "false" && v != "unknown")
      fail("failed to parse filter (" + text + ")", "\"is\" takes null, true, false or unknown");
    f.value = v;
  } else {
    // Inside a logic tree a value with commas or parentheses has to be quoted, so the quotes are
    // removed. A filter of its own is the whole parameter value, where quotes are data.
    f.value = inTree ? unquote(value) : value;
  }
  return f;
}

}  // namespace

namespace {

// Far past any real query; each level is a recursion here and in the SQL builder, and a
// subquery or a parenthesis in the statement.
constexpr int kMaxEmbedDepth = 16;
constexpr int kMaxLogicDepth = 16;
// The depth limit does not bound how many columns or embeds stand side by side; this length does.
constexpr size_t kMaxSelectLength = 16384;

// Whether parentheses outside double quotes nest at most `maxDepth` deep.
bool parenthesesWithin(const std::string& text, int maxDepth) {
  // Must treat quotes and backslashes as splitTopLevel does, or the two would disagree on which
  // parentheses count. Unbalanced text is not reported here; splitTopLevel rejects it later.
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '(') {
      if (++depth > maxDepth) return false;
    } else if (c == ')') {
      --depth;
    }
  }
  return true;
}

// Declared ahead because the checked entry points come before the recursive bodies. The recursion
// calls these directly, so the limits are checked once, on the whole text.
std::vector<SelectItem> parseSelectTree(const std::string& text);
Filter parseLogicTree(Filter::Kind kind, bool negate, const std::string& text);

}  // namespace

std::vector<SelectItem> parseSelect(const std::string& text) {
  if (text.size() > kMaxSelectLength)
    fail("failed to parse select parameter",
         "the select parameter is longer than " + std::to_string(kMaxSelectLength) + " characters");
  if (!parenthesesWithin(text, kMaxEmbedDepth))
    fail("failed to parse select parameter",
         "embedded resources are nested deeper than " + std::to_string(kMaxEmbedDepth) + " levels");
  return parseSelectTree(text);
}

namespace {

// "id,who:users!inner(name)" gives a column "id" and an embed of "users" with alias "who", inner
// set and one child "name". Empty text gives no items, which also allows an embed with empty
// parentheses, but an empty item between commas fails as a name.
std::vector<SelectItem> parseSelectTree(const std::string& text) {
  std::vector<SelectItem> items;
  if (trim(text).empty()) return items;
  for (auto part : splitTopLevel(text, "select parameter")) {
    part = trim(part);
    SelectItem item;
    if (part == "*") {
      item.kind = SelectItem::Kind::kStar;
      items.push_back(item);
      continue;
    }
    std::string head = part;
    auto open = part.find('(');
    // The inside runs from the first "(" to the last ")". For "a(b)c(d)" that is "b)c(d", which
    // the recursive call rejects at its stray ")".
    if (open != std::string::npos) {
      if (part.back() != ')')
        fail("failed to parse select parameter", "unexpected text after ) in " + part);
      item.kind = SelectItem::Kind::kEmbed;
      head = trim(part.substr(0, open));
      item.children = parseSelectTree(part.substr(open + 1, part.size() - open - 2));
    }
    auto colon = head.find(':');
    // Without the "::" test, "age::text" would be read as column ":text" under the alias "age". As
    // it is, the name keeps its colons and checkName refuses it.
    if (colon != std::string::npos && head.compare(colon, 2, "::") != 0) {
      item.alias = trim(head.substr(0, colon));
      head = trim(head.substr(colon + 1));
      checkName(item.alias, "select parameter");
    }
    std::vector<std::string> bangs;
    size_t start = 0;
    // Runs one step past the end so that the last piece is stored too. There is at least one piece
    // even for an empty head, so bangs[0] exists.
    for (size_t i = 0; i <= head.size(); ++i) {
      if (i == head.size() || head[i] == '!') {
        bangs.push_back(trim(head.substr(start, i - start)));
        start = i + 1;
      }
    }
    item.name = bangs[0];
    checkName(item.name, "select parameter");
    for (size_t i = 1; i < bangs.size(); ++i) {
      if (item.kind != SelectItem::Kind::kEmbed)
        fail("failed to parse select parameter", "\"!\" only goes with embedded resources");
      // "inner" and "left" are tested before hints, so neither can serve as a hint. They may come
      // before or after the hint, and the last of them wins.
      if (bangs[i] == "inner") {
        item.inner = true;
      } else if (bangs[i] == "left") {
        item.inner = false;
      } else if (item.hint.empty()) {
        checkName(bangs[i], "select parameter");
        item.hint = bangs[i];
      } else {
        fail("failed to parse select parameter", "more than one hint in " + head);
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

Filter parseFilterValue(const std::string& column, const std::string& text) {
  checkName(column, "filter");
  return leaf(column, text, false);
}

Filter parseLogic(Filter::Kind kind, bool negate, const std::string& text) {
  // The tree's own parentheses are one level.
  if (!parenthesesWithin(text, kMaxLogicDepth + 1))
    fail("failed to parse logic tree",
         "logic trees are nested deeper than " + std::to_string(kMaxLogicDepth) + " levels");
  return parseLogicTree(kind, negate, text);
}

namespace {

// "(age.gt.5,not.or(a.eq.1,b.eq.2))" gives a node with two children: the filter on age, and a
// negated kOr node holding two filters of its own.
Filter parseLogicTree(Filter::Kind kind, bool negate, const std::string& text) {
  std::string t = trim(text);
  if (t.size() < 2 || t.front() != '(' || t.back() != ')')
    fail("failed to parse logic tree (" + text + ")", "expecting \"(\" ... \")\"");
  Filter node;
  node.kind = kind;
  node.negate = negate;
  for (auto item : splitTopLevel(t.substr(1, t.size() - 2), "logic tree (" + text + ")")) {
    item = trim(item);
    bool neg = false;
    std::string body = item;
    if (body.rfind("not.", 0) == 0) {
      neg = true;
      body = body.substr(4);
    }
    if (body.rfind("or(", 0) == 0) {
      // Two characters are dropped for "or" and three for "and", leaving the opening parenthesis
      // that the recursive call requires.
      node.children.push_back(parseLogicTree(Filter::Kind::kOr, neg, body.substr(2)));
    } else if (body.rfind("and(", 0) == 0) {
      node.children.push_back(parseLogicTree(Filter::Kind::kAnd, neg, body.substr(3)));
    } else {
      // Cut from `item`, which still has any leading "not.". A single filter is negated after its
      // column, as in "age.not.gt.5", which leaf() reads, so "not.eq.1" is a filter on a column
      // named "not".
      auto dot = item.find('.');
      if (dot == std::string::npos)
        fail("failed to parse logic tree (" + text + ")", "expecting column.op.value in " + item);
      std::string column = item.substr(0, dot);
      checkName(column, "logic tree (" + text + ")");
      node.children.push_back(leaf(column, item.substr(dot + 1), true));
    }
  }
  if (node.children.empty()) fail("failed to parse logic tree (" + text + ")", "empty tree");
  return node;
}

}  // namespace

// "age.desc.nullslast,author(name)" gives two terms: age with both modifiers, and column name of
// relation author. Empty text still yields one part, which fails as a name.
std::vector<OrderTerm> parseOrder(const std::string& text) {
  std::vector<OrderTerm> terms;
  for (auto part : splitTopLevel(text, "order (" + text + ")")) {
    part = trim(part);
    OrderTerm term;
    std::string head = part, mods;
    auto close = part.find(')');
    // Looking for the dot after the parenthesis keeps "author(name)" whole before its modifiers
    // are cut off.
    size_t searchFrom = close == std::string::npos ? 0 : close;
    auto dot = part.find('.', searchFrom);
    if (dot != std::string::npos) {
      head = part.substr(0, dot);
      mods = part.substr(dot + 1);
    }
    auto open = head.find('(');
    if (open != std::string::npos) {
      if (head.back() != ')') fail("failed to parse order (" + text + ")", "bad term " + part);
      term.relation = head.substr(0, open);
      term.column = head.substr(open + 1, head.size() - open - 2);
      checkName(term.relation, "order (" + text + ")");
    } else {
      term.column = head;
    }
    checkName(term.column, "order (" + text + ")");
    size_t start = 0;
    // For "desc.nullslast" the first pass ends at the dot at 4 and the second starts at 5 and
    // finds no further dot. A dot at the end leaves an empty modifier, which is rejected.
    while (!mods.empty() && start <= mods.size()) {
      auto next = mods.find('.', start);
      std::string m =
          mods.substr(start, next == std::string::npos ? std::string::npos : next - start);
      if (m == "asc")
        term.descending = false;
      else if (m == "desc")
        term.descending = true;
      else if (m == "nullsfirst")
        term.nulls = OrderTerm::Nulls::kFirst;
      else if (m == "nullslast")
        term.nulls = OrderTerm::Nulls::kLast;
      else
        fail("failed to parse order (" + text + ")", "unexpected \"" + m + "\"");
      if (next == std::string::npos) break;
      start = next + 1;
    }
    terms.push_back(std::move(term));
  }
  return terms;
}

// Repeated keys differ: filters and order terms add up in the order given, while for select,
// columns, on_conflict, limit and offset the last one wins. `rpcArgs` holds the keys to be kept as
// plain arguments.
Query parseQuery(const std::vector<std::pair<std::string, std::string>>& params,
                 const std::vector<std::string>& rpcArgs) {
  Query q;
  auto number = [](const std::string& key, const std::string& v) {
    // Eighteen digits fit in a signed 64-bit integer, so stoll() cannot overflow. Signs, spaces
    // and an empty value are refused.
    if (v.empty() || v.size() > 18 ||
        !std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); }))
      fail("failed to parse " + key + " parameter (" + v + ")", "expecting a whole number");
    return std::stoll(v);
  };
  auto columnList = [](const std::string& key, const std::string& v) {
    std::vector<std::string> cols;
    for (auto& c : splitTopLevel(v, key + " parameter")) {
      auto name = trim(unquote(trim(c)));
      checkName(name, key + " parameter");
      cols.push_back(name);
    }
    return cols;
  };
  for (const auto& [key, value] : params) {
    if (key == "select") {
      q.select = parseSelect(value);
      continue;
    }
    if (key == "on_conflict") {
      q.onConflict = columnList(key, value);
      continue;
    }
    if (key == "columns") {
      q.columns = columnList(key, value);
      continue;
    }
    // Skipped by name, or it would be read as a filter on a column called "apikey".
    if (key == "apikey") continue;
    // The whole key is compared, before it is split at dots. Arguments named "limit" or "order"
    // therefore reach `plain`, but one named "select" was already taken above.
    if (!rpcArgs.empty() && std::find(rpcArgs.begin(), rpcArgs.end(), key) != rpcArgs.end()) {
      q.plain.emplace_back(key, value);
      continue;
    }
    std::vector<std::string> segs;
    size_t start = 0;
    // "posts.comments.limit" gives the path posts, comments and the last part "limit". A key
    // without dots leaves an empty path, which stands for the top level.
    for (size_t i = 0; i <= key.size(); ++i) {
      if (i == key.size() || key[i] == '.') {
        segs.push_back(key.substr(start, i - start));
        start = i + 1;
      }
    }
    std::string last = segs.back();
    segs.pop_back();
    bool negLogic = false;
    // "not" is removed before the path is built: "posts.not.or" is a negated tree on posts, not
    // one on an embed called "not".
    if ((last == "or" || last == "and") && !segs.empty() && segs.back() == "not") {
      negLogic = true;
      segs.pop_back();
    }
    for (const auto& s : segs) checkName(s, "parameter " + key);
    EmbedPath path(segs.begin(), segs.end());
    if (last == "or" || last == "and") {
      q.filters[path].push_back(
          parseLogic(last == "or" ? Filter::Kind::kOr : Filter::Kind::kAnd, negLogic, value));
    } else if (last == "order") {
      auto terms = parseOrder(value);
      auto& list = q.order[path];
      // Appended and not replaced, so a second order parameter for the same path only adds later
      // sort keys.
      list.insert(list.end(), terms.begin(), terms.end());
    } else if (last == "limit") {
      q.limit[path] = number(key, value);
    } else if (last == "offset") {
      q.offset[path] = number(key, value);
    } else {
      // Any other last part is a column name. A column called "limit" or "order" cannot be
      // filtered by its own key, but can be inside a tree, as in "and=(limit.eq.5)".
      q.filters[path].push_back(parseFilterValue(last, value));
    }
  }
  return q;
}

}  // namespace backend::rest
