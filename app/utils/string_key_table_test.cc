#include "app/utils/string_key_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// Every length around the eight-byte steps: each prefix of one text, and the same prefix with a
// NUL or another last byte, is its own key, read only within its own bytes (each key is a copy of
// just its bytes, so a read past them shows under the address checker).
TEST(StringKeyTableTest, KeysOfEveryLengthAndTheirLastByteStayApart) {
  const std::string text = "pn 100123 drywall screw 1/2\" grade 5 galv";
  StringKeyTable<std::size_t> table;
  std::vector<std::string> keys;
  for (std::size_t n = 0; n <= text.size(); ++n) {
    keys.push_back(text.substr(0, n));
    keys.push_back(text.substr(0, n) + '\0');
    if (n > 0) keys.push_back(text.substr(0, n - 1) + '#');
  }
  std::size_t fresh = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto key = std::make_unique<char[]>(keys[i].size());
    std::memcpy(key.get(), keys[i].data(), keys[i].size());
    if (table.emplace(std::string_view(key.get(), keys[i].size()), i).second) ++fresh;
  }
  // "#" ends the text nowhere, so no key is made twice.
  EXPECT_EQ(fresh, keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t* value = table.find(keys[i]);
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(*value, i);
  }
  EXPECT_EQ(table.find(text + "x"), nullptr);
}

}  // namespace
}  // namespace app
