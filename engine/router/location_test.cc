/*
 * Table-driven tests for parsing, decoding, encoding and query building. Cases run in a loop under
 * SCOPED_TRACE, so a failure names the input that caused it.
 */
#include "engine/router/location.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// The expected text differs from the input where parsing normalises: "/jobs?" loses its bare "?",
// and "/help#top" its fragment. In the nested next value, "%3F" is not a separator, so that query
// stays whole and encoded.
TEST(RouterLocationTest, ParseNormalisesPathAndKeepsQueryEncoded) {
  struct Case {
    const char* input;
    const char* path;
    const char* query;
    const char* text;
  };
  const Case cases[] = {
      {"", "/", "", "/"},
      {"/", "/", "", "/"},
      {"jobs", "/jobs", "", "/jobs"},
      {"/boms/", "/boms", "", "/boms"},
      {"/jobs?", "/jobs", "", "/jobs"},
      {"/jobs?tab=dispatch", "/jobs", "tab=dispatch", "/jobs?tab=dispatch"},
      {"/LoginPage?next=%2Fjobs%3Ftab%3Ddispatch", "/LoginPage", "next=%2Fjobs%3Ftab%3Ddispatch",
       "/LoginPage?next=%2Fjobs%3Ftab%3Ddispatch"},
      {"/help#top", "/help", "", "/help"},
      {"/a?b=1#frag", "/a", "b=1", "/a?b=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Location loc = Location::parse(c.input);
    EXPECT_EQ(loc.path, c.path);
    EXPECT_EQ(loc.query, c.query);
    EXPECT_EQ(loc.text(), c.text);
  }
}

TEST(RouterLocationTest, QueryParametersAreDecoded) {
  struct Case {
    const char* query;
    std::map<std::string, std::string> expected;
  };
  // Covers empty pieces, missing names, repeats and a second "=". In "%zz%4" the first escape has
  // no hex digits and the second is one digit short, so both stay as written.
  const Case cases[] = {
      {"next=%2Fjobs%3Ftab%3Ddispatch", {{"next", "/jobs?tab=dispatch"}}},
      {"q=a+b%20c", {{"q", "a b c"}}},
      {"a=1&&b=&c", {{"a", "1"}, {"b", ""}, {"c", ""}}},
      {"=x&a=1", {{"a", "1"}}},
      {"a=1&a=2", {{"a", "2"}}},
      {"a=x=y", {{"a", "x=y"}}},
      {"bad=%zz%4", {{"bad", "%zz%4"}}},
      {"name=Jos%C3%A9", {{"name", "José"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    Location loc;
    // Sets the field directly, so decoding is checked without going through parse.
    loc.query = c.query;
    EXPECT_EQ(loc.queryParameters(), c.expected);
  }
}

// The two encoders differ in these cases just for the blank: "+" in a query, "%20" in a path. The
// accented letter is two UTF-8 bytes and so becomes two escapes.
TEST(RouterLocationTest, EncodingKeepsOnlyUnreservedCharacters) {
  struct Case {
    const char* raw;
    const char* query;
    const char* path;
  };
  const Case cases[] = {
      {"/jobs?tab=dispatch", "%2Fjobs%3Ftab%3Ddispatch", "%2Fjobs%3Ftab%3Ddispatch"},
      {"a b", "a+b", "a%20b"},
      {"A-z_0.9~", "A-z_0.9~", "A-z_0.9~"},
      {"a+b&c", "a%2Bb%26c", "a%2Bb%26c"},
      {"José", "Jos%C3%A9", "Jos%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(encodeQueryComponent(c.raw), c.query);
    EXPECT_EQ(encodePathComponent(c.raw), c.path);
    // Each form must decode back to the raw text with its own plus rule; a literal "+" survives
    // because it was written as "%2B".
    EXPECT_EQ(decodeQueryComponent(c.query), c.raw);
    EXPECT_EQ(decodePercent(c.path, false), c.raw);
  }
}

TEST(RouterLocationTest, BuildQueryDropsAbsentValuesAndKeepsOrder) {
  QueryParams params{{"jobID", "7"}, {"clientID", std::nullopt}, {"jobTitle", "Roof & gutter"}};
  EXPECT_EQ(buildQuery(params), "jobID=7&jobTitle=Roof+%26+gutter");
  // With every entry absent the result is empty, with no stray separator.
  EXPECT_EQ(buildQuery({{"a", std::nullopt}}), "");
}

}  // namespace
}  // namespace ui
