// The costed BOM's sums and its sentence.
#include "app/services/assembly_boms/costed_bom_service.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(CostedBom, Sentences) {
  struct Case {
    double standard, actual;
    bool over, under;
    const char* sentence;
  } cases[] = {
      {100, 100.004, false, false, "On the BOM."},
      {100, 99.995, false, false, "On the BOM."},
      {100, 100.01, true, false, "Came in $0.01 over the BOM."},
      {100, 50, false, true, "Came in $50 under the BOM."},
      {100, 87.5, false, true, "Came in $12.50 under the BOM."},
      {0, 0, false, false, "No cost on this BOM yet."},
      {0, 20, true, false, "Came in $20 over the BOM."},
      {-5, 0, true, false, "No cost on this BOM yet."},
      {1000, 2250, true, false, "Came in $1250 over the BOM."},
  };
  for (const Case& c : cases) {
    // Split each side between labour and material: only the totals count.
    const CostedBomResult r =
        CostedBomEngine::compare(c.actual / 4, c.actual * 3 / 4, c.standard / 2, c.standard / 2);
    EXPECT_EQ(r.over(), c.over) << c.sentence;
    EXPECT_EQ(r.under(), c.under) << c.sentence;
    EXPECT_EQ(r.plainEnglish(), c.sentence) << c.standard << " " << c.actual;
  }
  // Four different values, so that any two arguments swapped inside compare would show.
  EXPECT_EQ(CostedBomEngine::compare(1, 2, 3, 4),
            (CostedBomResult{
                .standardMaterial = 4, .standardLabor = 3, .actualMaterial = 2, .actualLabor = 1}));
}

// 0.999 keeps its decimals because it is not whole before rounding.
TEST(CostedBom, MoneyText) {
  const std::pair<double, const char*> cases[] = {{1250, "$1250"},  {12.5, "$12.50"},
                                                  {0, "$0"},        {-3, "-$3"},
                                                  {-2.5, "-$2.50"}, {0.999, "$1.00"}};
  for (const auto& [amount, text] : cases) EXPECT_EQ(costedBomMoneyText(amount), text) << amount;
}

// The sum is 6 × 10 + 3 × 4 = 72; the 5 without a cost add 0.
TEST(CostedBom, StandardMaterial) {
  // 2 × A at 10 and 1 × B at 4, built 3 at a time; a part without a cost adds nothing.
  EXPECT_DOUBLE_EQ(CostedBomEngine::standardMaterial({{6, 10.0}, {3, 4.0}, {5, std::nullopt}}), 72);
  EXPECT_EQ(CostedBomEngine::standardMaterial({}), 0);
}

}  // namespace
}  // namespace app
