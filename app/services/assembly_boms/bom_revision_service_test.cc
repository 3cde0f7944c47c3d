// The next revision, the line key and the comparison of two states of a BOM's lines.
#include "app/services/assembly_boms/bom_revision_service.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;
using Kind = BomLineDiffKind;

// Input is trimmed before it is classified: " C " becomes D. Whole numbers are parsed rather than
// edited as text, so "007" loses its zeros and gives 8, and "0x1f" is 31 and gives 32. Twenty
// nines do not fit 64 bits, so that text falls through to the "_2" suffix, as the empty string
// does. An earlier suffix is not counted up: "A_2" gives "A_2_2".
TEST(BomRevisions, NextRevision) {
  const std::pair<const char*, const char*> cases[] = {
      {"A", "B"},         {"y", "z"},
      {"Z", "Z_2"},       {"z", "z_2"},
      {" C ", "D"},       {"12", "13"},
      {"007", "8"},       {"-1", "0"},
      {"+4", "5"},        {"0x1f", "32"},
      {"Rev1", "Rev1_2"}, {"B2", "B2_2"},
      {"A_2", "A_2_2"},   {"", "_2"},
      {"AB", "AB_2"},     {"99999999999999999999", "99999999999999999999_2"},
  };
  for (const auto& [from, to] : cases)
    EXPECT_EQ(BomRevisionService::_nextRevision(from), to) << from;
}

// The key falls through on blank values: a null part id yields to the number, and a number of two
// spaces yields to the description. With nothing left, a null description and an absent one both
// give a bare "d:", so such lines share one key.
TEST(BomRevisions, LineKeys) {
  const std::pair<Json, const char*> cases[] = {
      {{{"part_id", 42}, {"part_number", "X-1"}}, "p:42"},
      {{{"part_id", nullptr}, {"part_number", " Ab-7 "}}, "n:ab-7"},
      {{{"part_number", "  "}, {"description", " Frame RAIL "}}, "d:frame rail"},
      {Json::object(), "d:"},
      {{{"description", nullptr}}, "d:"},
  };
  for (const auto& [line, key] : cases) EXPECT_EQ(BomRevisionService::_lineKey(line), key) << line;
}

// Builds a full snapshot line with defaults and lays the given fields over them.
// LiveLinesInTheSnapshotForm compares whole objects against it, so a field added to or dropped
// from _lineToJson has to change here too.
Json line(Json fields) {
  Json l = {{"sequence", 10},         {"part_id", nullptr},
            {"part_number", nullptr}, {"description", nullptr},
            {"quantity", 1.0},        {"unit", "ea"},
            {"lead_time_days", 0},    {"notes", nullptr},
            {"is_critical", false},   {"component_bom_id", nullptr},
            {"is_phantom", false}};
  for (const auto& [k, v] : fields.items()) l[k] = v;
  return l;
}

// Holds the parts of a BomLineDiff that the case table spells out. The before and after objects
// are left out, and entries() checks their presence instead.
struct Entry {
  Kind kind;
  std::string key;
  std::optional<std::string> detail;
  bool operator==(const Entry&) const = default;
};

// Lets a failed comparison print readable entries. The kind appears as its enum number, 0 for
// added up to 3 for unchanged, and a missing detail shows as "(none)" so that it differs from an
// empty one.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << static_cast<int>(e.kind) << " " << e.key << " " << e.detail.value_or("(none)");
}

std::vector<Entry> entries(const std::vector<Json>& before, const std::vector<Json>& after) {
  std::vector<Entry> out;
  for (const BomLineDiff& d : BomRevisionService::diffLines(before, after)) {
    // Together these two checks say that an added line has only an after, a removed one only a
    // before, and changed and unchanged lines have both.
    EXPECT_EQ(d.before.has_value(), d.kind != Kind::added) << d.key;
    EXPECT_EQ(d.after.has_value(), d.kind != Kind::removed) << d.key;
    out.push_back({d.kind, d.key, d.detail});
  }
  return out;
}

// Only quantity, unit, phantom and nested BOM count as changes, and the detail names them in that
// order. Quantities print as decimals, so 2 reads "2.0", and a null quantity reads "0.0". Keys
// sort as bytes: "p:10" comes before "p:9" because '1' is below '9'.
TEST(BomRevisions, LineDifferences) {
  struct Case {
    const char* name;
    std::vector<Json> before, after;
    // Order matters here, since the whole vector is compared. Duplicate keys give a single entry,
    // taken from the last line of that key: quantities 1 then 4 against 4 are unchanged.
    std::vector<Entry> diff;
  } cases[] = {
      {"quantity",
       {line({{"part_id", 1}, {"quantity", 2}})},
       {line({{"part_id", 1}, {"quantity", 1.5}})},
       {{Kind::changed, "p:1", "qty 2.0 → 1.5"}}},
      {"quantity and unit",
       {line({{"part_id", 1}, {"quantity", 2}})},
       {line({{"part_id", 1}, {"quantity", 3}, {"unit", "m"}})},
       {{Kind::changed, "p:1", "qty 2.0 → 3.0, unit ea → m"}}},
      {"a missing unit is ea; case matters",
       {line({{"part_id", 1}, {"unit", nullptr}}), line({{"part_id", 2}})},
       {line({{"part_id", 1}}), line({{"part_id", 2}, {"unit", "EA"}})},
       {{Kind::unchanged, "p:1", std::nullopt}, {Kind::changed, "p:2", "unit ea → EA"}}},
      {"nested BOM and phantom",
       {line({{"part_number", "SUB"}})},
       {line({{"part_number", "sub "}, {"component_bom_id", 12}, {"is_phantom", true}})},
       {{Kind::changed, "n:sub", "phantom false → true, nested BOM null → 12"}}},
      {"what never counts as a change",
       {line({{"part_id", 5},
              {"part_number", "OLD"},
              {"sequence", 10},
              {"description", "a"},
              {"lead_time_days", 1},
              {"notes", "x"},
              {"is_critical", false}})},
       {line({{"part_id", 5},
              {"part_number", "NEW"},
              {"sequence", 90},
              {"description", "b"},
              {"lead_time_days", 9},
              {"notes", "y"},
              {"is_critical", true}})},
       {{Kind::unchanged, "p:5", std::nullopt}}},
      {"the later line of a key stands for it",
       {line({{"part_id", 3}, {"quantity", 1}}), line({{"part_id", 3}, {"quantity", 4}})},
       {line({{"part_id", 3}, {"quantity", 4}})},
       {{Kind::unchanged, "p:3", std::nullopt}}},
      {"lines without anything share d:",
       {line({}), line({{"quantity", 2}})},
       {line({{"quantity", 2}})},
       {{Kind::unchanged, "d:", std::nullopt}}},
      {"added and removed, keys in byte order",
       {line({{"part_id", 9}, {"quantity", 2}}), line({{"description", "Bolt"}})},
       {line({{"part_id", 10}, {"quantity", 0.25}}), line({{"part_number", "N1"}}),
        line({{"description", "bolt"}})},
       {{Kind::unchanged, "d:bolt", std::nullopt},
        {Kind::added, "n:n1", "Added qty 1.0"},
        {Kind::added, "p:10", "Added qty 0.25"},
        {Kind::removed, "p:9", "Removed qty 2.0"}}},
      {"large and small quantities",
       {line({{"part_id", 1}, {"quantity", 1e16}})},
       {line({{"part_id", 1}, {"quantity", 0.0000005}})},
       {{Kind::changed, "p:1", "qty 10000000000000000.0 → 5e-07"}}},
      {"an empty earlier side",
       {},
       {line({{"part_id", 1}, {"quantity", 3}}), line({{"part_id", 2}, {"quantity", nullptr}})},
       {{Kind::added, "p:1", "Added qty 3.0"}, {Kind::added, "p:2", "Added qty 0.0"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(entries(c.before, c.after), c.diff) << c.name;
}

// Null columns fall back instead of failing: the revision reads "A" and the operations are empty.
TEST(BomRevisions, SnapshotRows) {
  const Json lines = Json::array({line({{"part_id", 1}})});
  const BomRevisionSnapshot s =
      BomRevisionSnapshot::fromMap({{"id", 3},
                                    {"bom_id", 8},
                                    {"revision", nullptr},
                                    {"snapshot_at", "2026-03-04T05:06:07+02:00"},
                                    {"lines_json", lines},
                                    {"operations_json", nullptr}});
  EXPECT_EQ(s.revision, "A");
  EXPECT_TRUE(s.snapshotAt.isUtc());
  // The offset is applied, not dropped: 05:06:07 at +02:00 is 03:06:07 in UTC.
  EXPECT_EQ(s.snapshotAt.toIso8601String(), "2026-03-04T03:06:07.000Z");
  EXPECT_EQ(s.linesJson.size(), 1u);
  EXPECT_TRUE(s.operationsJson.empty());
  // Taken before the row is parsed, so the time that stands in for the unreadable "soon" cannot be
  // earlier than this one.
  const base::DateTime before = base::DateTime::now();
  EXPECT_GE(BomRevisionSnapshot::fromMap({{"id", 3}, {"bom_id", 8}, {"snapshot_at", "soon"}})
                .snapshotAt.microsecondsSinceEpoch(),
            before.microsecondsSinceEpoch());

  // Ids must be integers, so the string "8" is refused. The last row has a valid object ahead of
  // its bad entry, which shows that the check goes past the first element.
  const Json bad[] = {
      {{"bom_id", 8}},
      {{"id", 3}, {"bom_id", "8"}},
      {{"id", 3}, {"bom_id", 8}, {"lines_json", Json::array({1})}},
      {{"id", 3}, {"bom_id", 8}, {"operations_json", Json::array({Json::object(), "x"})}},
  };
  for (const Json& row : bad)
    EXPECT_THROW(BomRevisionSnapshot::fromMap(row), base::JsonTypeError) << row;
}

TEST(BomRevisions, LiveLinesInTheSnapshotForm) {
  BomLine l;
  l.sequence = 20;
  l.partId = 4;
  l.quantity = 2.5;
  l.isOptional = true;  // options, drawings and the checklist flag stay out
  l.drawingUrl = "d.pdf";
  const std::vector<Json> json = BomRevisionService::liveLinesToJson({l});
  ASSERT_EQ(json.size(), 1u);
  // Equality of the whole object also proves that the optional flag and the drawing set above are
  // absent from the result.
  EXPECT_EQ(json[0], line({{"sequence", 20}, {"part_id", 4}, {"quantity", 2.5}}));
  BomOperation op;
  op.name = "Weld";
  op.estimatedHours = 1.5;
  op.isQualityGate = true;
  // The quality gate flag set above does not reach the snapshot. The sequence of 10 is the default
  // of BomOperation, as nothing here assigns it.
  EXPECT_EQ(BomRevisionService::_opToJson(op), (Json{{"sequence", 10},
                                                     {"name", "Weld"},
                                                     {"description", nullptr},
                                                     {"estimated_hours", 1.5},
                                                     {"work_center", nullptr},
                                                     {"notes", nullptr}}));
}

}  // namespace
}  // namespace app
