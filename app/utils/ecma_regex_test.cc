// JavaScript pattern meanings on PCRE2: the escapes whose classes differ, "$", "." and "\u".
#include "app/utils/ecma_regex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace app {
namespace {

TEST(EcmaRegexTest, ClassesAndAnchorsMeanWhatJavaScriptMeans) {
  struct Case {
    const char* pattern;
    const char* text;
    bool found;
  } cases[] = {
      {"^a\\sb$",
       "a\xC2\xA0"
       "b",
       true},  // no-break space
      {"^a\\sb$",
       "a\xE2\x80\xA8"
       "b",
       true},  // line separator
      {"^a\\sb$",
       "a\xEF\xBB\xBF"
       "b",
       true},  // U+FEFF
      {"^a\\sb$",
       "a\xE3\x80\x80"
       "b",
       true},  // ideographic space
      {"^a\\sb$",
       "a\xC2\x85"
       "b",
       false},  // NEL is not white space there
      {"^a[\\s,]b$",
       "a\xC2\xA0"
       "b",
       true},
      {"^a\\Sb$",
       "a\xC2\xA0"
       "b",
       false},
      {"^a\\Sb$",
       "a\xC3\xA9"
       "b",
       true},
      {"^\\w$", "\xC3\xA9", false},  // é
      {"^\\w+$", "Az_09", true},
      {"^\\d$", "\xD9\xA3", false},  // Arabic-Indic three
      {"^\\d$", "3", true},
      {"\\bcat\\b",
       "\xC3\xA9"
       "cat\xC3\xA9",
       true},  // é is not a word character
      {"end$", "the end\n", false},
      {"end$", "the end", true},
      {"^a.b$", "a\nb", false},
      {"^a.b$",
       "a\xE2\x80\xA9"
       "b",
       false},
      {"^a.b$",
       "a\xC3\xA9"
       "b",
       true},
      {"^\\u00e9$", "\xC3\xA9", true},
      {"^a\\vb$",
       "a\x0B"
       "b",
       true},
      {"^a\\vb$",
       "a\n"
       "b",
       false},
      {"a[]b", "ab", false},
      {"^a[^]b$", "a\nb", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EcmaRegex(c.pattern).contains(c.text), c.found) << c.pattern << " on " << c.text;
  }
}

TEST(EcmaRegexTest, OptionsGroupsAndPositions) {
  EXPECT_TRUE(EcmaRegex("^end$", {.multiLine = true}).contains("the\nend\nnext"));
  EXPECT_TRUE(EcmaRegex("\xC3\xA9t\xC3\xA9", {.ignoreCase = true}).contains("\xC3\x89T\xC3\x89"));
  EXPECT_FALSE(EcmaRegex("abc").contains("ABC"));

  const EcmaRegex r("(x)?(\\d+)(y)?");
  const auto m = r.find("\xC3\xA9 42", 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 3u);
  EXPECT_EQ(m->end, 5u);
  ASSERT_EQ(m->groups.size(), 4u);
  EXPECT_FALSE(m->groups[1]);
  EXPECT_EQ(m->groups[2], "42");
  EXPECT_FALSE(m->groups[3]);
  EXPECT_FALSE(r.find("12", 2));
  EXPECT_FALSE(r.find("12", 9));
  // Bad UTF-8 is not matched through, but the valid parts still are.
  EXPECT_TRUE(
      EcmaRegex("\\d").contains("\xFF"
                                "7"));
  EXPECT_THROW(EcmaRegex("(unclosed"), std::logic_error);
}

// Searches share match data per thread: a pattern with more groups after one with fewer, and one
// value searched from several threads at once, each still see only their own match.
TEST(EcmaRegexTest, SearchesOfOtherPatternsAndThreadsKeepTheirOwnGroups) {
  const EcmaRegex few("(\\d+)");
  const EcmaRegex many("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)");
  EXPECT_EQ(few.find("x 7")->groups[1], "7");
  const auto m = many.find("-abcdefghijkl");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->groups.size(), 13u);
  EXPECT_EQ(m->groups[12], "l");
  EXPECT_EQ(few.find("y 12")->groups[1], "12");

  std::vector<std::thread> threads;
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const std::string text = "n " + std::to_string(t * 1000);
      for (int i = 0; i < 2000; ++i) {
        const auto found = few.find(text);
        if (!found || found->groups[1] != std::to_string(t * 1000)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace app
