/*
 * Tests the query parsers on text alone, without a catalog, so the names used need not exist
 * anywhere. The first tests call parseSelect, parseFilterValue, parseLogic and parseOrder
 * directly; the last goes through parseQuery, which spreads parameters over the root and the
 * embeds. Malformed text must end in a ParseError, not in a partial result.
 */
#include "backend/server/rest/query.h"

#include <gtest/gtest.h>

namespace backend::rest {
namespace {

TEST(SelectParser, ColumnsEmbedsAliasesHints) {
  auto items = parseSelect(
      "id, name ,org:organizations(id,name),lines!inner(*),"
      "bom:assembly_boms!assembly_bom_lines_bom_id_fkey(id),"
      "supplier:supplier_id(name,parent(id))");
  // Commas inside parentheses belong to the embed, so the text gives six items and not one per
  // comma.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[1].name, "name");
  EXPECT_EQ(items[2].kind, SelectItem::Kind::kEmbed);
  EXPECT_EQ(items[2].key(), "org");
  EXPECT_EQ(items[2].children.size(), 2u);
  // "!inner" sets the flag, while any other "!" word, as in the bom item, lands in hint.
  EXPECT_TRUE(items[3].inner);
  EXPECT_EQ(items[3].children[0].kind, SelectItem::Kind::kStar);
  EXPECT_EQ(items[4].hint, "assembly_bom_lines_bom_id_fkey");
  EXPECT_EQ(items[4].name, "assembly_boms");
  // An embed may be named by a column; the alias supplier only changes key().
  EXPECT_EQ(items[5].name, "supplier_id");
  EXPECT_EQ(items[5].children[1].children[0].name, "id");
}

TEST(SelectParser, RefusesMalformed) {
  // The list includes a hint on something that is not an embed, an alias without a name, a "::"
  // cast, an open quote and two hints on one embed.
  for (const char* text : {"a(b", "a)b", "a!x", "x:(a)", "a::text", "\"q", "a(b)c", "a!h1!h2(b)"})
    EXPECT_THROW(parseSelect(text), ParseError) << text;
}

// Deep embeds recurse in the parser and the SQL builder; a long select is refused before it is
// split. Sixteen levels still parse.
TEST(SelectParser, LimitsEmbedDepthAndLength) {
  // nested(2) gives "a(a(id))", so depth counts the opening parentheses.
  auto nested = [](int depth) {
    std::string s = "id";
    for (int i = 0; i < depth; ++i) s = "a(" + s + ")";
    return s;
  };
  // Each round adds four characters to "a(b)": 4000 columns make 16004 characters and still parse,
  // 4200 make 16804 and do not.
  auto columns = [](int n) {
    std::string s = "a(b)";
    for (int i = 0; i < n; ++i) s += ",col";
    return s;
  };
  struct Case {
    std::string select;
    bool parses;
  };
  const Case cases[] = {
      {nested(16), true},    {nested(17), false},    {nested(20000), false},
      {columns(4000), true}, {columns(4200), false},
  };
  for (const auto& c : cases) {
    // Cut to 60 characters, since the deepest select is about 60,000 long.
    SCOPED_TRACE(c.select.substr(0, 60));
    if (c.parses)
      EXPECT_NO_THROW(parseSelect(c.select));
    else
      EXPECT_THROW(parseSelect(c.select), ParseError);
  }
}

// Only the dots that end "not" and the operator split the text: "not.eq.a.b" keeps "a.b" as its
// value. The value of "is" is lowered, so "is.NULL" gives "null".
TEST(FilterParser, Operators) {
  struct Case {
    const char* text;
    const char* op;
    bool negate;
    const char* value;
    const char* modifier;
  } cases[] = {
      {"eq.5", "eq", false, "5", ""},
      {"not.eq.a.b", "eq", true, "a.b", ""},
      {"like.abc*", "like", false, "abc*", ""},
      {"ilike(any).{a*,b*}", "ilike", false, "{a*,b*}", "any"},
      {"is.NULL", "is", false, "null", ""},
      {"fts(english).cat", "fts", false, "cat", "english"},
      {"cs.{1,2}", "cs", false, "{1,2}", ""},
      {"eq.\"quoted\"", "eq", false, "\"quoted\"", ""},  // quotes are literal outside lists
      {"gt.", "gt", false, "", ""},
  };
  for (const auto& c : cases) {
    auto f = parseFilterValue("col", c.text);
    EXPECT_EQ(f.op, c.op) << c.text;
    EXPECT_EQ(f.negate, c.negate) << c.text;
    EXPECT_EQ(f.value, c.value) << c.text;
    EXPECT_EQ(f.modifier, c.modifier) << c.text;
  }
  // The trailing comma adds a fourth, empty value, while "in.()" is an empty list and not a list
  // of one empty string.
  auto in = parseFilterValue("col", "in.(1,\"a,b\",\"say \\\"hi\\\"\",)");
  EXPECT_EQ(in.values, (std::vector<std::string>{"1", "a,b", "say \"hi\"", ""}));
  EXPECT_TRUE(parseFilterValue("col", "in.()").values.empty());
  for (const char* bad :
       {"eq", "nope.1", "is.maybe", "in.1,2", "in.(1", "eq(any).x", "fts(a;b).x", "in.(\"a)"})
    EXPECT_THROW(parseFilterValue("col", bad), ParseError) << bad;
}

// The quoted text holds a comma and parentheses, yet the tree has three children: quotes are
// honoured before the list is split.
TEST(LogicParser, QuotedValuesCannotRegroup) {
  auto tree = parseLogic(Filter::Kind::kOr, false,
                         "(name.ilike.\"*a,b(c).d*\",and(x.gt.1,y.not.is.null),not.or(z.eq.2))");
  ASSERT_EQ(tree.children.size(), 3u);
  EXPECT_EQ(tree.children[0].column, "name");
  EXPECT_EQ(tree.children[0].value, "*a,b(c).d*");
  EXPECT_EQ(tree.children[1].kind, Filter::Kind::kAnd);
  EXPECT_TRUE(tree.children[1].children[1].negate);
  EXPECT_EQ(tree.children[2].kind, Filter::Kind::kOr);
  EXPECT_TRUE(tree.children[2].negate);
  for (const char* bad : {"a.eq.1", "(a.eq.1", "()", "(a)", "(a.eq.\"x)", "(or(a.eq.1)"})
    EXPECT_THROW(parseLogic(Filter::Kind::kOr, false, bad), ParseError) << bad;
}

// Nested and/or trees recurse like embeds: sixteen levels parse, deeper ones are refused before
// the recursion.
TEST(LogicParser, LimitsNesting) {
  // nested(1) gives "(and(a.eq.1))". The outer pair belongs to the parseLogic call itself and does
  // not count towards the sixteen levels.
  auto nested = [](int depth) {
    std::string s = "a.eq.1";
    for (int i = 0; i < depth; ++i) s = "and(" + s + ")";
    return "(" + s + ")";
  };
  struct Case {
    int depth;
    bool parses;
  };
  for (const Case& c : {Case{16, true}, Case{17, false}, Case{10000, false}}) {
    SCOPED_TRACE(c.depth);
    if (c.parses)
      EXPECT_NO_THROW(parseLogic(Filter::Kind::kOr, false, nested(c.depth)));
    else
      EXPECT_THROW(parseLogic(Filter::Kind::kOr, false, nested(c.depth)), ParseError);
  }
}

TEST(OrderParser, DirectionsNullsAndRelated) {
  auto terms = parseOrder("a.desc.nullslast,b,c.asc.nullsfirst,clients(name).desc");
  ASSERT_EQ(terms.size(), 4u);
  EXPECT_TRUE(terms[0].descending);
  EXPECT_EQ(terms[0].nulls, OrderTerm::Nulls::kLast);
  EXPECT_FALSE(terms[1].descending);
  // Without a suffix the parser leaves the place of nulls open instead of choosing one.
  EXPECT_EQ(terms[1].nulls, OrderTerm::Nulls::kDefault);
  EXPECT_EQ(terms[2].nulls, OrderTerm::Nulls::kFirst);
  EXPECT_EQ(terms[3].relation, "clients");
  EXPECT_EQ(terms[3].column, "name");
  EXPECT_THROW(parseOrder("a.sideways"), ParseError);
}

TEST(QueryParser, KeysReachEmbedsAndReservedWords) {
  auto q = parseQuery({{"select", "*,lines(*)"},
                       {"id", "gt.1"},
                       {"id", "lt.9"},
                       {"lines.qty", "gte.2"},
                       {"lines.order", "qty.desc"},
                       {"lines.limit", "3"},
                       {"not.or", "(a.eq.1,b.eq.2)"},
                       {"limit", "10"},
                       {"offset", "20"},
                       {"on_conflict", "a,b"}});
  // The two id filters and the negated "or" tree all stay at the root in the order given; a
  // repeated key adds a filter and replaces nothing.
  EXPECT_EQ(q.filters[{}].size(), 3u);
  EXPECT_TRUE(q.filters[{}][2].negate);
  EXPECT_EQ(q.filters[{"lines"}].size(), 1u);
  EXPECT_EQ(q.order[{"lines"}][0].column, "qty");
  EXPECT_EQ(q.limit[{"lines"}], 3);
  EXPECT_EQ(q.limit[{}], 10);
  EXPECT_EQ(q.offset[{}], 20);
  EXPECT_EQ(q.onConflict, (std::vector<std::string>{"a", "b"}));
  EXPECT_THROW(parseQuery({{"limit", "-1"}}), ParseError);
  EXPECT_THROW(parseQuery({{"limit", "ten"}}), ParseError);
  // "5" has no operator and would fail as a filter; because n is listed as an argument it goes to
  // plain, while x is still read as a filter.
  auto rpc = parseQuery({{"n", "5"}, {"x", "eq.1"}}, {"n"});
  EXPECT_EQ(rpc.plain.size(), 1u);
  EXPECT_EQ(rpc.filters[{}].size(), 1u);
}

}  // namespace
}  // namespace backend::rest
