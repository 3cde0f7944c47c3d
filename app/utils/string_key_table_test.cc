#include "app/utils/string_key_table.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

// Keys that are prefixes of one another and the empty key stay apart, and values survive the
// table growing far past the size it was made for.
TEST(StringKeyTableTest, KeysStayApartAndKeepTheirValuesThroughGrowth) {
  StringKeyTable<int> table(2);
  EXPECT_EQ(table.find("a"), nullptr);
  EXPECT_TRUE(table.emplace("", -1).second);
  for (int i = 0; i < 3000; ++i) {
    const std::string key = "k" + std::to_string(i);
    auto [value, fresh] = table.emplace(key, i);
    EXPECT_TRUE(fresh) << key;
    EXPECT_EQ(value, i);
  }
  auto [again, fresh] = table.emplace("k12", 99);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(again, 12);
  table["k1"] += 100;
  EXPECT_EQ(table.size(), 3001u);
  ASSERT_NE(table.find(""), nullptr);
  EXPECT_EQ(*table.find(""), -1);
  EXPECT_EQ(*table.find("k1"), 101);
  EXPECT_EQ(*table.find("k2999"), 2999);
  EXPECT_EQ(table.find("k"), nullptr);
  EXPECT_EQ(table.find("k3000"), nullptr);
}

}  // namespace
}  // namespace app
