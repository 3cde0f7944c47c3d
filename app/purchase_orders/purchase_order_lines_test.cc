// The editor's line rules as tables: the saved description, which lines a save keeps, what a
// chosen part fills in and which supplier it brings.
#include "app/purchase_orders/purchase_order_lines.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Covers each way out of the function: the number already within the description in another case,
// the two joined, one of them missing or blank, and both empty. The last row has a non-ASCII
// letter, so it passes only if lower-casing also maps "Ø" to "ø".
TEST(PurchaseOrderLinesTest, DescriptionFromPartNumberAndDescription) {
  struct Case {
    const char* partNumber;
    const char* description;
    const char* saved;
  } cases[] = {
      {"ABC-1", "abc-1 bracket", "abc-1 bracket"},
      {"ABC-1", "Bracket", "ABC-1 — Bracket"},
      {"ABC-1", "", "ABC-1"},
      {"  ABC-1 ", "  ", "ABC-1"},
      {"", "Shop rags", "Shop rags"},
      {"", "", ""},
      {"Ø-7", "Ring ø-7 \"big\" 🔩", "Ring ø-7 \"big\" 🔩"},
  };
  for (const Case& c : cases) {
    // Names the failing row in the test output, as the loop runs all cases through the same
    // expectation.
    SCOPED_TRACE(std::string(c.partNumber) + " / " + c.description);
    EXPECT_EQ(purchaseOrderLineDescription(c.partNumber, c.description), c.saved);
  }
}

TEST(PurchaseOrderLinesTest, ASaveKeepsLinesWithADescriptionAndAQuantityAboveZero) {
  // For a row with kept false the two saved values are placeholders; the loop moves on before it
  // compares them.
  struct Case {
    const char* quantity;
    const char* unitPrice;
    bool kept;
    double savedQuantity;
    std::optional<double> savedPrice;
  } cases[] = {
      {"1", "", true, 1, std::nullopt},
      {" 2.5 ", "10.50", true, 2.5, 10.5},
      {"2", "$1,250.50", true, 2, 1250.5},
      {"0", "4", false, 0, 0},
      {"-1", "4", false, 0, 0},
      {"", "4", false, 0, 0},
      {"abc", "4", false, 0, 0},
      {"1e400", "4", false, 0, 0},
      {"3", "abc", true, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.quantity) + " @ " + c.unitPrice);
    const auto kept = keptPurchaseOrderLines(
        {{.partNumber = "P-1", .quantity = c.quantity, .unitPrice = c.unitPrice, .partId = 8}});
    // An assertion that ends the test, because the checks below read kept[0], which does not exist
    // when the line was dropped.
    ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    EXPECT_EQ(kept[0].description, "P-1");
    EXPECT_EQ(kept[0].quantity, c.savedQuantity);
    // Compares optionals, so a missing price must come back as no value; a price of 0 would fail
    // the rows that expect nullopt.
    EXPECT_EQ(kept[0].unitPrice, c.savedPrice);
    EXPECT_EQ(kept[0].partId, 8);
  }
  // Without a description a line goes, whatever its quantity; the others keep their order.
  const auto kept = keptPurchaseOrderLines({{.description = "B", .quantity = "1"},
                                            {.quantity = "5"},
                                            {.partNumber = "A", .quantity = "2"}});
  // The middle line has a quantity of 5 but neither part number nor description, so two of the
  // three remain.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].description, "B");
  EXPECT_EQ(kept[1].description, "A");
  EXPECT_FALSE(kept[0].partId.has_value());
}

// Builds a row from just the fields a case cares about, plus an id. The fields are taken by value,
// so adding the id leaves the case's own JSON as it was.
PartsRow part(base::Json fields) {
  fields["id"] = 5;
  return PartsRow(fields);
}

// Checks the fill and both search result texts on the same row, since they treat cost differently:
// with a cost of 0 the fill has no unit price while the trailing text reads "$0.00".
TEST(PurchaseOrderLinesTest, AChosenPartFillsNumberDescriptionAndACostAboveZero) {
  struct Case {
    base::Json fields;
    const char* partNumber;
    const char* description;
    std::optional<std::string> unitPrice;
    const char* title;
    const char* trailing;
  } cases[] = {
      {{{"part_number", "ABC-1"}, {"description", " Bracket "}, {"cost", 4.5}},
       "ABC-1", "ABC-1 — Bracket", "4.50", "ABC-1", "$4.50"},
      {{{"mfg_part_number", "M-9"}, {"cost", 0}}, "M-9", "M-9", std::nullopt, "M-9", "$0.00"},
      {{{"description", "Hose"}, {"sourcing", "make"}}, "", "Hose", std::nullopt, "Part", "Make"},
      {{{"part_number", "Q"}}, "Q", "Q", std::nullopt, "Q", "Buy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    const PartsRow row = part(c.fields);
    const PartLineFill fill = partLineFill(row);
    EXPECT_EQ(fill.partNumber, c.partNumber);
    EXPECT_EQ(fill.description, c.description);
    EXPECT_EQ(fill.unitPrice, c.unitPrice);
    EXPECT_EQ(partResultTitle(row), c.title);
    EXPECT_EQ(partResultTrailing(row), c.trailing);
  }
}

TEST(PurchaseOrderLinesTest, APartBringsItsPreferredSupplierWhenTheOrderOffersIt) {
  const std::vector<SupplierRow> offered{SupplierRow(base::Json{{"id", 1}}),
                                         SupplierRow(base::Json{{"id", 2}})};
  // Makes a link row between part 5 and a supplier. Without a preference the key is left out
  // altogether, which is how the unset case gets tested apart from false.
  const auto link = [](std::int64_t supplier, std::optional<bool> preferred) {
    base::Json row = {{"id", supplier * 10}, {"part_id", 5}, {"supplier_id", supplier}};
    if (preferred) row["preferred"] = *preferred;
    return PartSuppliersRow(row);
  };
  // In order: no rows, a preferred row that beats an earlier one, no preference so the first row
  // wins, and a preferred supplier that is not offered, where supplier 1 must not step in.
  struct Case {
    std::vector<PartSuppliersRow> rows;
    std::optional<std::int64_t> selected;
  } cases[] = {
      {{}, std::nullopt},
      {{link(1, false), link(2, true)}, 2},
      {{link(2, std::nullopt), link(1, std::nullopt)}, 2},
      {{link(9, true), link(1, false)}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(partSupplierToSelect(c.rows, offered), c.selected);
  }
}

TEST(PurchaseOrderLinesTest, SupplierLabelAndDeliveryDay) {
  EXPECT_EQ(supplierLabel(SupplierRow(base::Json{{"id", 4}, {"supplier_name", "Zenith"}})),
            "Zenith");
  EXPECT_EQ(supplierLabel(SupplierRow(base::Json{{"id", 4}})), "Supplier 4");
  // March 7 checks both numbers for a leading zero.
  EXPECT_EQ(expectedDeliveryText(base::DateTime::local(2027, 3, 7)), "3/7/2027");
}

}  // namespace
}  // namespace app
