// Material lines matched to catalog parts: numbers and barcodes, descriptions, containment.
#include "app/services/material_inventory_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/supabase/rows.h"

namespace app {
namespace {

using Opt = std::optional<std::string>;

// The arguments are in the order the tests use them most, not in the order of the struct: the
// description comes before the manufacturer number. The quantity stays unset.
MaterialCatalogPart part(std::int64_t id, Opt number, Opt description, Opt mfg = {},
                         Opt barcode = {}, std::optional<double> cost = {},
                         std::optional<double> price = {}) {
  return {.id = id,
          .partNumber = std::move(number),
          .mfgPartNumber = std::move(mfg),
          .description = std::move(description),
          .barcode = std::move(barcode),
          .cost = cost,
          .price = price};
}

MaterialLine line(std::string title, Opt partNumber = {}, std::optional<double> price = {},
                  double quantity = 1) {
  MaterialLine l;
  l.title = std::move(title);
  l.partNumber = std::move(partNumber);
  l.unitPrice = price;
  l.quantity = quantity;
  return l;
}

// Built once and shared, so parts from two matches can be compared by address. The order matters:
// 1 stands before 9, which has the same description, and 7, described as "Hinge", stands before 6,
// which has that word as its part number. Part 8 has a blank number and no description, so it has
// no key to be found by.
const MaterialCatalog& catalog() {
  static const MaterialCatalog c({
      part(1, "abc 123", "Drywall screw", {}, "0001", 0.1),
      part(2, "DS-158", "Drywall screw 1-5/8 coarse", "MFG-9", {}, {}, 12),
      part(3, {}, "PVC"),
      part(4, "ST-8", "2X4-8 Stud"),
      part(5, "X1", "Caulk, white", {}, "7 12345 67890 1"),
      part(7, {}, "Hinge"),
      part(6, "Hinge", "Door hinge, brass"),
      part(8, "  ", {}),
      part(9, "DUP", "Drywall screw"),
  });
  return c;
}

TEST(MaterialInventoryMatcherTest, Match) {
  struct Case {
    std::string name;
    MaterialLine line;
    std::optional<std::int64_t> part;
  };
  // Two cases traced: "drywall screw 1-5/8 coarse thread" contains the descriptions of both part 1
  // and part 2, and the longer one wins. "PVC pipe" contains "PVC", but a key of three characters
  // is below the four that containment asks for, so only the exact title "pvc" finds part 3.
  const Case cases[] = {
      {"part number, other case and punctuation", line("anything", "ABC-123"), 1},
      {"manufacturer part number", line("anything", "mfg 9"), 2},
      {"barcode", line("anything", "7-12345-67890-1"), 5},
      {"part number before an empty title", line("--", "DS-158"), 2},
      {"an unknown part number falls back to the title", line("drywall SCREW", "NOPE-1"), 1},
      {"a title typed as a part number, before descriptions", line("HINGE"), 6},
      {"description, ignoring case and punctuation", line("2x4 8 stud"), 4},
      {"description, extra spaces", line("  Drywall   Screw "), 1},
      {"the first of equal descriptions", line("drywall screw"), 1},
      {"the longest contained description", line("drywall screw 1-5/8 coarse thread"), 2},
      {"contained in a description", line("Screw 1-5/8"), 2},
      {"a short description never by containment", line("PVC pipe"), std::nullopt},
      {"a short description by its exact key", line("pvc"), 3},
      {"separators only", line(" - , "), std::nullopt},
      {"commas and dashes are spaces", line("Caulk – white"), 5},
      {"an accented letter is a space", line("Caulk\u00E9white"), 5},
      {"no match", line("Roofing felt"), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto m = MaterialInventoryMatcher::match(c.line, catalog());
    EXPECT_EQ(m.line, c.line) << c.name;
    EXPECT_EQ(m.part ? std::optional(m.part->id) : std::nullopt, c.part) << c.name;
    // A line moved in matches the same.
    const auto moved = MaterialInventoryMatcher::match(MaterialLine(c.line), catalog());
    EXPECT_EQ(moved.line, c.line) << c.name;
    // This compares pointers: both overloads have to give the catalog's own part, not an equal
    // copy.
    EXPECT_EQ(moved.part, m.part) << c.name;
  }
}

// The matching rules read plainly (a scan per step, a sorted copy for containment), to hold the
// catalog's lookups to on a larger catalog with many near and equal keys.
std::string plainKey(const Opt& text) {
  std::string out;
  bool gap = false;
  for (char c : text.value_or("")) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Slash, point and double quote stay because they are part of sizes such as 1-5/8 or 1/2".
    // Each byte of a multi-byte letter fails the test, so an accented letter becomes a gap like
    // punctuation.
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '"';
    if (!keep) {
      gap = true;
      continue;
    }
    // The space is written only when a kept character follows, so a key has no space at either end
    // and no double ones: " 2X4--8 Stud " becomes "2x4 8 stud".
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

std::optional<std::int64_t> plainMatch(const MaterialLine& l,
                                       const std::vector<MaterialCatalogPart>& parts) {
  const std::string p = plainKey(l.partNumber), t = plainKey(l.title);
  // Gives the first part in catalog order that satisfies the test, which settles ties between
  // equal keys.
  auto first = [&](auto&& has) -> std::optional<std::int64_t> {
    for (const auto& part : parts)
      if (has(part)) return part.id;
    return std::nullopt;
  };
  if (!p.empty()) {
    if (auto id = first([&](const MaterialCatalogPart& c) {
          return plainKey(c.partNumber) == p || plainKey(c.mfgPartNumber) == p;
        }))
      return id;
    // Barcodes are a second scan: a part number found late in the catalog still wins over a
    // barcode found early.
    if (auto id = first([&](const MaterialCatalogPart& c) { return plainKey(c.barcode) == p; }))
      return id;
  }
  // An empty key would be found inside every description, so it has to be turned away before the
  // containment step.
  if (t.empty()) return std::nullopt;
  if (auto id = first([&](const MaterialCatalogPart& c) {
        return plainKey(c.partNumber) == t || plainKey(c.mfgPartNumber) == t;
      }))
    return id;
  if (auto id = first([&](const MaterialCatalogPart& c) { return plainKey(c.description) == t; }))
    return id;
  auto sorted = parts;
  // Sorted by the length of the raw description, not of its key. The stable sort keeps catalog
  // order among equal lengths, which decides between them.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.description.value_or("").size() > b.description.value_or("").size();
  });
  for (const auto& c : sorted) {
    const std::string d = plainKey(c.description);
    // The minimum of four applies to the description's key alone; a shorter title can still match
    // by being contained in a longer description.
    if (d.size() >= 4 && (d.find(t) != std::string::npos || t.find(d) != std::string::npos))
      return c.id;
  }
  return std::nullopt;
}

TEST(MaterialInventoryMatcherTest, LookupsAgreeWithThePlainRules) {
  // The words overlap on purpose: "olt" is inside "bolt" and "ab" inside "abc", while "-" and the
  // blanks add nothing to a key. The index drawn in text below runs to 16, the number of words
  // here.
  const char* const words[] = {"ab", "ba", "abc", "Screw", "scr", "ew 1", "1/2\"", "X",
                               "-",  "  ", "2x4", "bolt",  "olt", "B-1",  ".",     "stud"};
  // A fixed start gives the same sequence of numbers on each run.
  std::uint32_t state = 7;
  auto next = [&](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are shifted out before
    // the remainder is taken.
    return (state >> 8) % n;
  };
  auto text = [&](std::uint32_t most) {
    std::string out;
    for (std::uint32_t n = 1 + next(most); n > 0; --n) out += std::string(words[next(16)]) + " ";
    return out;
  };
  std::vector<MaterialCatalogPart> parts;
  for (int i = 0; i < 400; ++i) {
    // 400 parts share 60 possible part numbers, so many are equal and the first in catalog order
    // has to be found. About one part in four has no number and one in eight no description.
    auto p = part(i + 1, next(4) ? Opt("P" + std::to_string(next(60))) : std::nullopt,
                  next(8) ? Opt(text(5)) : std::nullopt);
    if (next(3) == 0) p.mfgPartNumber = text(2);
    if (next(3) == 0) p.barcode = std::to_string(next(40));
    parts.push_back(std::move(p));
  }
  const MaterialCatalog catalog(parts);
  int matched = 0;
  for (int i = 0; i < 1500; ++i) {
    // Numbers are drawn from a wider range than the parts use, 80 against 60 and 60 against 40, so
    // some lines miss and fall back to the title.
    const Opt number =
        next(3) == 0 ? Opt(next(2) ? "p" + std::to_string(next(80)) : std::to_string(next(60)))
                     : std::nullopt;
    const MaterialLine l = line(text(6), number);
    const auto want = plainMatch(l, parts);
    const auto got = MaterialInventoryMatcher::match(l, catalog);
    ASSERT_EQ(got.part ? std::optional(got.part->id) : std::nullopt, want)
        << "title \"" << l.title << "\" number " << number.value_or("none");
    if (want) ++matched;
  }
  EXPECT_GT(matched, 100);  // the data reaches the matching steps
  EXPECT_LT(matched, 1500);
}

TEST(MaterialInventoryMatcherTest, EmptyCatalogMatchesNothing) {
  for (const MaterialCatalog& empty :
       {MaterialCatalog(), MaterialCatalog(std::vector<MaterialCatalogPart>{})}) {
    EXPECT_TRUE(empty.empty());
    // Both the title and the number belong to a part of the shared catalog, so the miss here is
    // due to the empty one.
    const auto m = MaterialInventoryMatcher::match(line("Drywall screw", "ABC-123"), empty);
    EXPECT_FALSE(m.part);
    EXPECT_EQ(m.line.title, "Drywall screw");
  }
  // No description long enough for containment.
  const MaterialCatalog shortOnly(std::vector<MaterialCatalogPart>{part(3, {}, "PVC")});
  EXPECT_FALSE(MaterialInventoryMatcher::match(line("PVC pipe"), shortOnly).part);
  EXPECT_TRUE(MaterialInventoryMatcher::match(line("pvc"), shortOnly).part);
}

TEST(MaterialInventoryMatcherTest, PriceAndTotal) {
  struct Case {
    std::string name;
    MaterialLine line;
    std::optional<double> unitPrice, total;
  };
  // "Drywall screw" finds part 1 with a cost of 0.1, so ten of them come to 1. DS-158 has no cost
  // and uses its price: 2 times 12 is 24.
  const Case cases[] = {
      {"the line's own price wins over the cost", line("Drywall screw", {}, 3, 4), 3, 12},
      {"the part's cost", line("Drywall screw", {}, {}, 10), 0.1, 1},
      {"the part's price without a cost", line("x", "DS-158", {}, 2), 12, 24},
      {"a price of zero is a price", line("Drywall screw", {}, 0, 2), 0, 0},
      {"nothing without a part", line("Roofing felt", {}, {}, 2), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto m = MaterialInventoryMatcher::match(c.line, catalog());
    EXPECT_EQ(m.unitPrice(), c.unitPrice) << c.name;
    // Asserted rather than expected, since the next line dereferences the total.
    ASSERT_EQ(m.lineTotal().has_value(), c.total.has_value()) << c.name;
    if (c.total) EXPECT_DOUBLE_EQ(*m.lineTotal(), *c.total) << c.name;
  }
}

// Numbers and descriptions are trimmed, and one that is blank counts as absent: " " for a number
// passes on to the description, and a blank description to the id.
TEST(MaterialInventoryMatcherTest, Label) {
  EXPECT_EQ(part(1, " abc 123 ", "Screw").label(), "abc 123");
  EXPECT_EQ(part(2, " ", " Caulk ").label(), "Caulk");
  EXPECT_EQ(part(3, {}, " ").label(), "Part 3");
}

TEST(MaterialInventoryMatcherTest, FromMap) {
  const auto p = MaterialCatalogPart::fromMap(supabase::Row::fromJson({{"id", 42},
                                                                       {"part_number", "P-1"},
                                                                       {"mfg_part_number", nullptr},
                                                                       {"description", "Screw"},
                                                                       {"barcode", "0001"},
                                                                       {"unit", "box"},
                                                                       {"cost", 3},
                                                                       {"price", 4.5},
                                                                       {"quantity", 7}}));
  // The row's "unit" has no field in the part, its null reads as no value, and whole numbers are
  // accepted for the amounts.
  auto want = part(42, "P-1", "Screw", {}, "0001", 3, 4.5);
  want.quantity = 7;
  EXPECT_EQ(p, want);
  EXPECT_EQ(MaterialCatalogPart::fromMap(supabase::Row::fromJson({{"id", 5}})).label(), "Part 5");

  // In turn: no id, an id given as text, a description that is a number, a unit of the wrong type
  // although the part does not keep it, and a cost given as text.
  const base::Json wrong[] = {
      {{"part_number", "P-1"}},         {{"id", "5"}},
      {{"id", 5}, {"description", 12}}, {{"id", 5}, {"unit", 1}},
      {{"id", 5}, {"cost", "3.50"}},
  };
  for (const base::Json& row : wrong)
    EXPECT_ANY_THROW(MaterialCatalogPart::fromMap(supabase::Row::fromJson(row))) << row.dump();
}

}  // namespace
}  // namespace app
