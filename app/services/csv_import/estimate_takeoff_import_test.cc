// The take-off's reading and matching, on a catalog the test holds: the column aliases, the three
// reasons, descriptions, the lookup's variants and chunks, and which part a number finds.
#include "app/services/csv_import/estimate_takeoff_import_service.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace app {
namespace {

// The fake catalog answers at once, so the whole call is done when it returns.
template <typename T>
T got(const base::Future<T>& f) {
  // Fails at once instead of blocking when a future is still open. For a failed call, get() throws
  // the stored exception, which the failure tests expect.
  if (!f.isReady()) throw std::logic_error("still waiting");
  return f.get();
}

// Numbers and descriptions are passed as JSON so that a test can leave them null, as a catalog row
// may have them.
PartsRow part(std::int64_t id, base::Json number, base::Json mfg = nullptr,
              base::Json description = nullptr, double cost = 0) {
  return PartsRow(base::Json{{"id", id},
                             {"part_number", number},
                             {"mfg_part_number", mfg},
                             {"description", description},
                             {"cost", cost}});
}

// Answers with the catalog rows whose column equals a value exactly, and keeps the calls.
struct FakeCatalog {
  std::vector<PartsRow> parts;
  std::vector<std::pair<std::string, std::vector<std::string>>> calls;
  bool fail = false;
  // Counts queries, not chunks: each chunk makes two. When empty it equals no call number, so
  // nothing fails.
  std::optional<std::size_t> failCall;  // counted from 0

  // The lookup captures this, so the catalog must outlive the service made from it.
  EstimateTakeoffImportService service() {
    return EstimateTakeoffImportService(
        [this](std::string column, std::vector<std::string> values) {
          // Recorded before the failure check, so calls.size() - 1 is the number of the current
          // call and a failed query is counted as well.
          calls.emplace_back(column, values);
          if (fail || failCall == calls.size() - 1)
            return base::Future<std::vector<PartsRow>>::failed(
                std::make_exception_ptr(std::runtime_error("catalog down")));
          std::vector<PartsRow> out;
          for (const auto& p : parts) {
            const auto value = column == "part_number" ? p.partNumber() : p.mfgPartNumber();
            for (const auto& v : values)
              if (value && *value == v) out.push_back(p);
          }
          return base::Future<std::vector<PartsRow>>::ready(out);
        });
  }
};

// Takes the catalog by reference so that the caller can inspect its calls afterwards.
std::vector<TakeoffImportLine> resolve(FakeCatalog& catalog, const std::string& text) {
  auto service = catalog.service();
  return got(service.resolveCsv(text));
}

TEST(EstimateTakeoffImportTest, EachRowBecomesALineWithItsReason) {
  FakeCatalog catalog{.parts = {part(1, "A-100", nullptr, "Bracket", 30),
                                part(2, "B-200", nullptr, "   "), part(3, "C-300")}};
  // The rows cover each outcome once or more. The first has an empty description cell and takes
  // "Bracket" from the catalog; the third has a price of 9 that is not reported, because its zero
  // quantity is found first; the last has an unreadable price, which is no error and just leaves
  // the price empty.
  const auto lines = resolve(catalog,
                             "Part_Number,Qty,Unit Price,Description\n"
                             "A-100,2.5,$45.00,\n"
                             "Z-999,1,\"$1,200\",Not stocked\n"
                             "B-200,0,9,\n"
                             ",3,,Loose row\n"
                             "b-200,\"$1,200\",,\n"
                             "C-300,1,abc,Own text\n");
  struct Want {
    std::string number;
    std::string quantity;
    std::string description;
    std::optional<std::int64_t> partId;
    std::optional<std::string> price;
    std::optional<std::string> error;
  } want[] = {
      {"A-100", "2.5", "Bracket", 1, "45", std::nullopt},
      {"Z-999", "1", "Not stocked", std::nullopt, "1200", "Part not in catalog"},
      {"B-200", "0", "", std::nullopt, std::nullopt, "Quantity must be > 0"},
      {"", "3", "Loose row", std::nullopt, std::nullopt, "Missing part_number"},
      // A description of spaces gives the number as the row wrote it.
      {"b-200", "1200", "b-200", 2, std::nullopt, std::nullopt},
      {"C-300", "1", "Own text", 3, std::nullopt, std::nullopt},
  };
  ASSERT_EQ(lines.size(), std::size(want));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].partNumber, want[i].number);
    EXPECT_EQ(lines[i].quantity.toString(), want[i].quantity);
    EXPECT_EQ(lines[i].description, want[i].description);
    // Only the part's id is compared, wrapped in an optional, so a part that should be absent is
    // checked as well as one that should be there.
    EXPECT_EQ(lines[i].part ? std::optional(lines[i].part->id()) : std::nullopt, want[i].partId);
    EXPECT_EQ(lines[i].unitPrice ? std::optional(lines[i].unitPrice->toString()) : std::nullopt,
              want[i].price);
    EXPECT_EQ(lines[i].error, want[i].error);
  }
}

// Header names match without regard to case, and a space counts as an underscore, so "qty
// required" works. Other punctuation is not dropped: "Part #" and "Qty." match no name, and the
// column counts as missing.
TEST(EstimateTakeoffImportTest, ColumnAliasesAndHeadersThatAreNone) {
  FakeCatalog catalog{.parts = {part(1, "A-1", "MFG-1", "Widget")}};
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> error;
  } cases[] = {
      {"sku and quantity", "SKU,Quantity\nA-1,2\n", std::nullopt},
      {"item and qty_required", "item,qty required\nA-1,2\n", std::nullopt},
      {"maker's number column", "mfg_part_number,qty\nMFG-1,2\n", std::nullopt},
      {"part number wins over the maker's column", "part_number,mfg_part_number,qty\nZ,A-1,2\n",
       "Part not in catalog"},
      {"Part # is no part-number key", "Part #,qty\nA-1,2\n", "Missing part_number"},
      {"Qty. is no quantity key", "part,Qty.\nA-1,2\n", "Quantity must be > 0"},
      {"missing quantity", "part\nA-1\n", "Quantity must be > 0"},
      {"negative quantity", "part,qty\nA-1,-2\n", "Quantity must be > 0"},
  };
  for (const auto& c : cases) {
    const auto lines = resolve(catalog, c.text);
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].error, c.error) << c.name;
  }
}

TEST(EstimateTakeoffImportTest, NothingToReadAsksNothing) {
  // The last text has a row whose cells are all blank. It gives no line at all, unlike a row with
  // a quantity but no number, which gives an error line.
  for (const char* text : {"", "  \n ", "part_number,qty\n", "part_number,qty\n , \n"}) {
    FakeCatalog catalog;
    EXPECT_TRUE(resolve(catalog, text).empty()) << text;
    EXPECT_TRUE(catalog.calls.empty()) << text;
  }
}

TEST(EstimateTakeoffImportTest, BadInputIsReadAsFarAsItGoes) {
  FakeCatalog catalog{.parts = {part(1, "A-1")}};
  // An unclosed quote swallows the rest of the text into one cell.
  const auto unclosed = resolve(catalog, "part,qty,desc\nA-1,1,\"never closed\nA-1,2,x\n");
  ASSERT_EQ(unclosed.size(), 1u);
  EXPECT_EQ(unclosed[0].description, "never closed\nA-1,2,x");
  // Without a header the first row is taken for one, and no alias matches the rest.
  FakeCatalog asked{.parts = {part(1, "A-1")}};
  // "A-1" and "1" become column names, so the remaining row has no part number. With no number to
  // look up, no query is made either.
  const auto headless = resolve(asked, "A-1,1\nA-1,2\n");
  ASSERT_EQ(headless.size(), 1u);
  EXPECT_EQ(headless[0].error, "Missing part_number");
  EXPECT_TRUE(asked.calls.empty());
}

TEST(EstimateTakeoffImportTest, TenThousandRowsAreOneLineEach) {
  FakeCatalog catalog{.parts = {part(1, "P-7", nullptr, "Seven")}};
  std::string text = "sku,qty\n";
  // The number repeats every 20 rows and the quantity every 3. Rows with i divisible by 3 have
  // quantity 0, which is 3334 of 10000. P-7 is on 500 rows, of which 167 have quantity 0, leaving
  // 333 matches.
  for (int i = 0; i < 10000; ++i)
    text += "P-" + std::to_string(i % 20) + "," + std::to_string(i % 3) + "\n";
  const auto lines = resolve(catalog, text);
  ASSERT_EQ(lines.size(), 10000u);
  std::size_t matched = 0, zero = 0;
  for (const auto& line : lines) {
    matched += line.part ? 1 : 0;
    zero += line.error == std::optional<std::string>("Quantity must be > 0") ? 1 : 0;
  }
  EXPECT_EQ(zero, 3334u);
  EXPECT_EQ(matched, 333u);  // P-7 on rows with a quantity
  // 20 distinct numbers, each in two spellings: one chunk, two queries.
  EXPECT_EQ(catalog.calls.size(), 2u);
}

TEST(EstimateTakeoffImportTest, LooksUpVariantsInChunksOfOneHundredFifty) {
  // "ab-1" is already covered by the first number and adds nothing, and "7" is the same in any
  // case. "ÉTÉ" is its own upper-case form, so only "été" is added, which shows that case changes
  // reach beyond ASCII.
  EXPECT_EQ(takeoffLookupVariants({" Ab-1 ", "", "ab-1", "7", "ÉTÉ"}),
            (std::vector<std::string>{"Ab-1", "ab-1", "AB-1", "7", "ÉTÉ", "été"}));

  FakeCatalog catalog;
  std::string text = "part_number,qty\n";
  // Digits have a single spelling, so 400 numbers are exactly 400 values, split 150, 150 and 100,
  // with each chunk asked once per column.
  for (int i = 0; i < 400; ++i) text += std::to_string(10000 + i) + ",1\n";
  (void)resolve(catalog, text);
  std::vector<std::pair<std::string, std::size_t>> calls;
  for (const auto& [column, values] : catalog.calls) calls.emplace_back(column, values.size());
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::size_t>>{{"part_number", 150},
                                                                     {"mfg_part_number", 150},
                                                                     {"part_number", 150},
                                                                     {"mfg_part_number", 150},
                                                                     {"part_number", 100},
                                                                     {"mfg_part_number", 100}}));
}

TEST(EstimateTakeoffImportTest, WhichPartANumberFinds) {
  // Exact matches on the stored text: abc-1 finds ABC-1, never Abc-1.
  FakeCatalog mixed{.parts = {part(1, "Abc-1"), part(2, "ABC-2")}};
  const auto lower = resolve(mixed, "part,qty\nabc-1,1\nabc-2,1\n");
  ASSERT_EQ(lower.size(), 2u);
  EXPECT_EQ(lower[0].error, "Part not in catalog");
  EXPECT_EQ(lower[1].part->id(), 2);
  // The same stored number is found when it is typed as stored, since the typed spelling is always
  // among those tried.
  const auto asStored = resolve(mixed, "part,qty\nAbc-1,1\n");
  ASSERT_EQ(asStored.size(), 1u);
  EXPECT_EQ(asStored[0].part->id(), 1);

  // A number that is one part's number and another's maker's number finds the first.
  TakeoffPartIndex index;
  // Gives x to part 1 by its own number, so part 2's maker's number x is not used, and gives y-9
  // to part 1 through its maker's number.
  indexPartsByNumber({part(1, "X", "Y-9"), part(2, "Q", "x")}, index);
  // Part 3 carries Y-9 as its own number and takes the key over from part 1, as a later chunk
  // would.
  indexPartsByNumber({part(3, "Y-9")}, index);
  // Part 4 has Y-9 only as a maker's number and cannot take it back. Parts 5 and 6 share the
  // maker's number q2, and the first one keeps it.
  indexPartsByNumber({part(4, "Z", "Y-9"), part(5, "R", "q2"), part(6, "S", "q2")}, index);
  EXPECT_EQ(index.at("x").id(), 1);
  EXPECT_EQ(index.at("y-9").id(), 3);
  EXPECT_EQ(index.at("q2").id(), 5);
}

TEST(EstimateTakeoffImportTest, AFailedQueryFailsTheCall) {
  FakeCatalog catalog{.fail = true};
  auto service = catalog.service();
  EXPECT_THROW(got(service.resolveCsv("part,qty\nA,1\n")), std::runtime_error);

  // Five chunks, three asked at a time: once the second chunk's first query fails, no further
  // chunk is asked for.
  std::string text = "part,qty\n";
  for (int i = 0; i < 5 * 150; ++i) text += std::to_string(100000 + i) + ",1\n";
  // Call 2 is the part-number query of the second chunk, as calls 0 and 1 belong to the first.
  FakeCatalog later{.failCall = 2};
  auto laterService = later.service();
  EXPECT_THROW(got(laterService.resolveCsv(text)), std::runtime_error);
  // Three chunks make six calls at the start. Once both answers of the first chunk are in, the
  // fourth is asked for, which makes eight. Then call 2 is seen to fail, and the fifth chunk is
  // never requested.
  EXPECT_EQ(later.calls.size(), 8u);
}

}  // namespace
}  // namespace app
