// Grouping possible duplicates across the catalog.
#include "app/services/parts/part_duplicate_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

using Parts = std::vector<CatalogPartIdentity>;

CatalogPartIdentity part(std::int64_t id, std::optional<std::string> number,
                         std::optional<std::string> mfg = std::nullopt,
                         std::optional<std::string> description = std::nullopt,
                         std::optional<std::string> barcode = std::nullopt) {
  // Values are matched by position, so swapping two strings here would still compile and quietly
  // put, say, a barcode in the description.
  return {id, std::move(number), std::move(mfg), std::move(description), std::move(barcode)};
}

// Each group as "reason: id id ...".
std::vector<std::string> summary(const Parts& parts) {
  std::vector<std::string> out;
  for (const auto& g : PartDuplicateGroups::detect(parts)) {
    std::string line = g.reason + ":";
    // Ids stay in the order detect returned them, so the cases check sorting as well as
    // membership.
    for (const auto& p : g.parts) line += " " + std::to_string(p.id);
    out.push_back(line);
  }
  return out;
}

TEST(PartDuplicateGroupsTest, Groups) {
  using Want = std::vector<std::string>;
  // At 21 characters this passes the 12-character minimum; "hex bolt m8" has 11 and does not.
  const std::string desc = "stainless hex bolt m8";
  struct Case {
    std::string name;
    Parts parts;
    Want want;
  };
  // Expected ids follow part number, not id: in the case of five, part 5 holds "A" and comes
  // first. In the joined case parts 1 and 3 share nothing and meet only through part 2, whose
  // barcode link outranks its description link. In the last case "M-10" and "m 10" compact to
  // three characters, too short to link as part numbers, so the manufacturer number "mf10" joins
  // them. Sorting compares the raw text, where capitals come before small letters, so "C-777"
  // precedes "c777" and its group precedes that of "K-550".
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one part", {part(1, "AB-12")}, {}},
      {"the same part twice", {part(1, "AB-12"), part(1, "AB-12")}, {}},
      {"barcodes of 8 characters and of 7",
       {part(1, "A", {}, {}, "1234-5678"), part(2, "B", {}, {}, "12345678"),
        part(3, "C", {}, {}, "1234567"), part(4, "D", {}, {}, "123 4567")},
       {"Same barcode: 1 2"}},
      {"part numbers of 4 characters and of 3",
       {part(1, "AB-12"), part(2, "ab 12"), part(3, "A-12"), part(4, "a12")},
       {"Same part number: 1 2"}},
      {"part number against another's manufacturer number, never itself",
       {part(1, "7788-A"), part(2, "X-1", "7788a"), part(3, "5566", "5566")},
       {"Part number matches a manufacturer number: 1 2"}},
      {"six parts share a description: no links",
       {part(1, "A", {}, desc), part(2, "B", {}, desc), part(3, "C", {}, desc),
        part(4, "D", {}, desc), part(5, "E", {}, desc), part(6, "F", {}, desc)},
       {}},
      {"five share one: a group",
       {part(1, "E", {}, desc), part(2, "B", {}, desc), part(3, "C", {}, desc),
        part(4, "D", {}, desc), part(5, "A", {}, " Stainless  HEX bolt m8 ")},
       {"Same description: 5 2 3 4 1"}},
      {"a short description never links",
       {part(1, "A", {}, "hex bolt m8"), part(2, "B", {}, "hex bolt m8")},
       {}},
      {"joined through another part, with the strongest reason",
       {part(1, "A", {}, {}, "40063813"), part(2, "B", {}, desc, "40063813"),
        part(3, "C", {}, desc)},
       {"Same barcode: 1 2 3"}},
      {"groups by reason, then first part number; missing part numbers first",
       {part(1, "Z-1", {}, desc), part(2, "Y-1", {}, desc), part(3, "M-10", "MF-10"),
        part(4, "m 10", "mf10"), part(5, "K-550"), part(6, std::nullopt, {}, {}, "99998888"),
        part(7, "k550"), part(8, "B", {}, {}, "99998888"), part(9, "c777"), part(10, "C-777")},
       {"Same barcode: 6 8", "Same part number: 10 9", "Same part number: 5 7",
        "Same manufacturer number: 3 4", "Same description: 2 1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(summary(c.parts), c.want) << c.name;
}

TEST(PartDuplicateGroupsTest, IdentityFromABackendRow) {
  const auto p = CatalogPartIdentity::fromMap(
      {{"id", 12}, {"part_number", "P-1"}, {"mfg_part_number", nullptr}, {"barcode", "0123"}});
  EXPECT_EQ(p.id, 12);
  EXPECT_EQ(p.partNumber, "P-1");
  // An explicit null and a key left out both read as no value.
  EXPECT_EQ(p.mfgPartNumber, std::nullopt);
  EXPECT_EQ(p.description, std::nullopt);
  EXPECT_EQ(p.barcode, "0123");
  // The id is required, since detect tells parts apart by it alone.
  EXPECT_ANY_THROW(CatalogPartIdentity::fromMap({{"part_number", "P-1"}}));
}

}  // namespace
}  // namespace app
