// Assigned resources and special tool needs: how they are read from what is stored, written back,
// summarised and merged, and how the special tools' block in the dispatcher notes is kept.
#include <gtest/gtest.h>

#include "app/services/resources/assigned_resource.h"
#include "app/services/resources/special_tool_needs.h"

namespace app {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads stand in namespace app
// beside the types they print, not in the unnamed namespace below. They make a failed comparison
// show readable values.
void PrintTo(const AssignedResource& r, std::ostream* os) {
  *os << r.toJson().dump();
}
void PrintTo(const SpecialToolNeed& n, std::ostream* os) {
  *os << n.toJson().dump();
}
// Absent optional fields print as "-" or "none", so a missing brand can be told from a blank one
// in a failure message.
void PrintTo(const CompanyToolChoice& c, std::ostream* os) {
  *os << c.toolAssetId << " \"" << c.name << "\" resource "
      << (c.resourceId ? std::to_string(*c.resourceId) : "none") << " [" << c.brand.value_or("-")
      << "|" << c.model.value_or("-") << "|" << c.barcode.value_or("-") << "]";
}
// The two change flags appear only when set, so a planned new resource prints without " name" or "
// type".
void PrintTo(const SpecialtyToolChange& c, std::ostream* os) {
  *os << c.toolAssetId << " \"" << c.name << "\" resource "
      << (c.resourceId ? std::to_string(*c.resourceId) : "none") << (c.nameChanged ? " name" : "")
      << (c.typeChanged ? " type" : "");
}

namespace {

using base::Json;
using R = AssignedResource;

// Numbers are cut toward zero, so 12.9 gives 12 and -3.7 gives -3, not -4. Text ids are trimmed
// and may carry one sign: " +7 " is 7, while "+-2" and "1 2" are refused. 1e30 does not fit a
// 64-bit integer, and true does not count as a number. A numeric name is accepted as text, but a
// blank type rejects the entry.
TEST(AssignedResource, ReadsOnlyEntriesWithAnIdANameAndAType) {
  struct Case {
    const char* json;
    std::optional<R> expected;
  } cases[] = {
      {R"({"id": "12", "name": " Bay 2 ", "type": "workstation"})", R{12, "Bay 2", "workstation"}},
      {R"({"id": 12.9, "name": "Bay 2", "type": "workstation"})", R{12, "Bay 2", "workstation"}},
      {R"({"id": -3.7, "name": "Bay 2", "type": "tool"})", R{-3, "Bay 2", "tool"}},
      {R"({"id": " +7 ", "name": "Van", "type": "truck"})", R{7, "Van", "truck"}},
      {R"({"id": 4, "name": 7, "type": "crane"})", R{4, "7", "crane"}},
      {R"({"id": 12, "type": "workstation"})", std::nullopt},
      {R"({"id": 12, "name": "Bay 2", "type": "  "})", std::nullopt},
      {R"({"id": "Bay", "name": "Bay 2", "type": "workstation"})", std::nullopt},
      {R"({"id": "1 2", "name": "Bay 2", "type": "workstation"})", std::nullopt},
      {R"({"id": "+-2", "name": "Bay 2", "type": "workstation"})", std::nullopt},
      {R"({"id": null, "name": "Bay 2", "type": "workstation"})", std::nullopt},
      {R"({"id": true, "name": "Bay 2", "type": "workstation"})", std::nullopt},
      {R"({"id": 1e30, "name": "Bay 2", "type": "workstation"})", std::nullopt},
      {R"([12, "Bay 2", "workstation"])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(R::fromJson(Json::parse(c.json)), c.expected) << c.json;
}

TEST(AssignedResource, AResourceRowTakesItsTypeFromResourceTypeFirst) {
  EXPECT_EQ(R::fromResourceRow(Json::parse(
                R"({"id": 5, "name": "Saw", "resource_type": "tool", "type": "truck"})")),
            (R{5, "Saw", "tool"}));
  EXPECT_EQ(R::fromResourceRow(Json::parse(R"({"id": 5, "name": "Saw", "type": "truck"})")),
            (R{5, "Saw", "truck"}));
  // A null resource_type is treated like a missing one, so the type column still supplies the
  // value.
  EXPECT_EQ(R::fromResourceRow(
                Json::parse(R"({"id": 5, "name": "Saw", "resource_type": null, "type": "truck"})")),
            (R{5, "Saw", "truck"}));
}

TEST(AssignedResource, WritesIdNameAndTypeAndKeepsUnknownTypes) {
  R crane{9, "Crane", "crane"};
  // The whole dumped text is compared, which pins the three keys and shows that the id is written
  // as a number.
  EXPECT_EQ(crane.toJson().dump(), R"({"id":9,"name":"Crane","type":"crane"})");
  EXPECT_EQ(R::fromJson(crane.toJson()), crane);
  // An unknown type survives reading and writing but belongs to none of the three groups, so code
  // that filters by group, as the job service does, passes over it.
  EXPECT_FALSE(crane.isBookableResource() || crane.isTruck() || crane.isTechnician());
  // The same id and type under another name is another record.
  EXPECT_NE((R{9, "Crane", "crane"}), (R{9, "Big crane", "crane"}));
  // Type takes part in the hash, so a truck and a tool that share an id from different tables do
  // not collide merely because of that id.
  EXPECT_NE(AssignedResourceHash{}(R{9, "Crane", "crane"}),
            AssignedResourceHash{}(R{9, "Crane", "tool"}));
}

// Groups come in a fixed order: work stations, tools, trucks, technicians. Types "tool" and
// "specialty_tool" count together as tools, a group with no entries is left out, and one entry
// takes the singular. A list holding just a crane therefore gives an empty label.
TEST(AssignedResource, CountLabelSummarisesTheFourGroups) {
  struct Case {
    std::vector<R> list;
    const char* label;
  } cases[] = {
      {{}, ""},
      {{{1, "Bay", "workstation"},
        {2, "Drill", "specialty_tool"},
        {3, "Saw", "specialty_tool"},
        {4, "Van", "truck"}},
       "1 work station, 2 tools, 1 truck"},
      {{{4, "Van", "truck"}, {5, "Van 2", "truck"}, {6, "Ann", "technician"}},
       "2 trucks, 1 technician"},
      {{{1, "A", "workstation"}, {2, "B", "workstation"}, {3, "Saw", "tool"}},
       "2 work stations, 1 tool"},
      {{{7, "Crane", "crane"}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(R::countLabel(c.list), c.label);
}

// The choice is made per group. With bay1 from the backend and bay2, truck7 and tech on the
// device, bay2 is dropped, but truck7 stays because the backend sent no trucks. Technicians are
// taken from the device list alone, and the crane, which fits no group, is lost in the merge.
TEST(AssignedResource, MergeTakesEachBackendGroupThatHasEntriesElseTheDevices) {
  const R bay1{1, "Bay 1", "workstation"}, bay2{2, "Bay 2", "workstation"},
      drill{3, "Drill", "specialty_tool"}, truck7{7, "Truck 7", "truck"},
      truck8{8, "Truck 8", "truck"}, tech{11, "T", "technician"}, crane{9, "Crane", "crane"};
  struct Case {
    const char* what;
    std::vector<R> capacity, trucks, local, merged;
  } cases[] = {
      {"backend stations win, device truck kept",
       {bay1},
       {},
       {bay2, truck7, tech},
       {bay1, truck7, tech}},
      {"empty backend keeps the device's", {}, {}, {bay2, crane, drill}, {bay2, drill}},
      {"backend trucks win", {}, {truck8}, {truck7, tech, bay2}, {bay2, truck8, tech}},
      {"a technician from the backend is not taken", {tech}, {}, {}, {}},
      {"order: bookable, trucks, technicians", {}, {}, {tech, truck7, bay2}, {bay2, truck7, tech}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(R::mergeJobLists(c.capacity, c.trucks, c.local), c.merged) << c.what;
}

using Need = SpecialToolNeed;

// Unset ids are left out rather than written as null, and a rented_from of spaces counts as unset.
TEST(SpecialToolNeed, ObjectFormHoldsOnlyWhatIsSet) {
  struct Case {
    Need need;
    const char* json;
  } cases[] = {
      {{"Threader", 4, 9, std::nullopt},
       R"({"name":"Threader","resource_id":9,"tool_asset_id":4})"},
      {{"Lift", std::nullopt, std::nullopt, "Sunbelt"},
       R"({"name":"Lift","rented_from":"Sunbelt"})"},
      {{"Lift", std::nullopt, std::nullopt, "   "}, R"({"name":"Lift"})"},
  };
  // dump() lists keys alphabetically here, so resource_id comes before tool_asset_id whatever
  // order they were set in.
  for (const auto& c : cases) EXPECT_EQ(c.need.toJson().dump(), c.json);
  // isRented follows the same rule as the written form: blank text is no rental.
  EXPECT_FALSE((Need{"Lift", std::nullopt, std::nullopt, "  "}.isRented()));
}

TEST(SpecialToolNeed, ListCodecKeepsOrderAndDropsWhatCannotBeRead) {
  const std::vector<Need> needs{{"Threader", 4, 9, std::nullopt},
                                {"Lift", std::nullopt, std::nullopt, "Sunbelt"}};
  auto text = Need::encode(needs);
  ASSERT_TRUE(text);
  // encode writes tool_asset_id before resource_id, unlike the dump of a single need above. The
  // comparison is on exact text, so a change of key order fails here.
  EXPECT_EQ(*text, R"([{"name":"Threader","tool_asset_id":4,"resource_id":9},)"
                   R"({"name":"Lift","rented_from":"Sunbelt"}])");
  // decode takes three forms of the same list: the stored text, the parsed array, and a JSON
  // string that contains the text.
  EXPECT_EQ(Need::decode(text), needs);
  EXPECT_EQ(Need::decode(Json::parse(*text)), needs);
  EXPECT_EQ(Need::decode(Json(*text)), needs);
  // An empty list encodes to no value instead of "[]". Both decode to an empty list, as the cases
  // below show.
  EXPECT_EQ(Need::encode({}), std::nullopt);

  // Unreadable input gives an empty list and does not throw, and an object at the top level is not
  // taken as a list of one. In the last case the bare string and the blank name are dropped, while
  // the third entry is kept with its name trimmed, "5" read as 5 and the empty rented_from treated
  // as unset.
  struct Case {
    std::optional<std::string> stored;
    std::vector<Need> decoded;
  } cases[] = {
      {std::nullopt, {}},
      {"[]", {}},
      {"  ", {}},
      {"not json", {}},
      {R"({"name": "Lift"})", {}},
      {R"(["Lift", {"name": " "}, {"name": " Core drill ", "tool_asset_id": "5", "rented_from": ""}])",
       {{"Core drill", 5, std::nullopt, std::nullopt}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Need::decode(c.stored), c.decoded) << c.stored.value_or("null");
}

// Merging removes the existing block, then appends the new one after a blank line. In the middle
// case the blank line after "Old saw" goes with the block, so "Gate code 12" and "Dog in yard" end
// up on neighbouring lines. A second heading is not a bullet and ends the first block, so with two
// blocks in a row the second one remains in the notes.
TEST(SpecialToolNeed, NotesBlockIsReplacedWhereverItStandsAndReadBack) {
  const std::vector<Need> one{{"Threader", 4, 9, std::nullopt}};
  // The spaces around the name are deliberate: the written line has "rented from Sunbelt" without
  // them.
  const std::vector<Need> rented{{"Lift", std::nullopt, std::nullopt, " Sunbelt "}};
  struct Case {
    const char* what;
    std::optional<std::string> notes;
    std::vector<Need> needs;
    const char* merged;
  } cases[] = {
      {"one line and one tool", "Gate code 12", one,
       "Gate code 12\n\nSpecial tools:\n\u2022 Threader"},
      {"an empty list removes the block",
       "Gate code 12\n\nSpecial tools:\n\u2022 Threader",
       {},
       "Gate code 12"},
      {"no notes", std::nullopt, rented, "Special tools:\n\u2022 Lift \u00b7 rented from Sunbelt"},
      {"a block in the middle moves to the end",
       "Gate code 12\nSpecial tools:\n\u2022 Old saw\n\nDog in yard", one,
       "Gate code 12\nDog in yard\n\nSpecial tools:\n\u2022 Threader"},
      {"a second block directly after the first stays",
       "Special tools:\n\u2022 A\nSpecial tools:\n\u2022 B", one,
       "Special tools:\n\u2022 B\n\nSpecial tools:\n\u2022 Threader"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Need::mergeDocumentation(c.notes, c.needs), c.merged) << c.what;
  EXPECT_EQ(Need::stripDocumentation("  "), "");
  // Without needs there is no heading either, so clearing the list leaves no empty block in the
  // notes.
  EXPECT_EQ(Need::documentationBlock({}), "");
}

// Bullets count only below the heading. Blank lines inside the block are passed over, but another
// line of text such as "Notes" ends it. The text carries no ids, so needs read back this way have
// neither tool_asset_id nor resource_id. With two rental separators the last one splits, leaving
// the first as part of the name.
TEST(SpecialToolNeed, FromDocumentationReadsTheFirstBlockOnly) {
  struct Case {
    const char* what;
    std::optional<std::string> notes;
    std::vector<Need> needs;
  } cases[] = {
      {"no notes", std::nullopt, {}},
      {"no block", "\u2022 Threader", {}},
      {"plain and rented",
       "Gate\n\nSpecial tools:\n\u2022 Threader\n\n\u2022   Lift \u00b7 rented from  Sunbelt \n",
       {{"Threader", std::nullopt, std::nullopt, std::nullopt},
        {"Lift", std::nullopt, std::nullopt, "Sunbelt"}}},
      {"the last separator splits",
       "Special tools:\n\u2022 A \u00b7 rented from B \u00b7 rented from C",
       {{"A \u00b7 rented from B", std::nullopt, std::nullopt, "C"}}},
      {"a bare bullet is skipped",
       "Special tools:\n\u2022\n\u2022 D",
       {{"D", std::nullopt, std::nullopt, std::nullopt}}},
      {"a second block is not read",
       "Special tools:\n\u2022 A\nNotes\nSpecial tools:\n\u2022 B",
       {{"A", std::nullopt, std::nullopt, std::nullopt}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Need::fromDocumentation(c.notes), c.needs) << c.what;
}

// Entries are matched by id and type together. Resource 9 of type "tool" therefore does not stop 9
// from being added as "specialty_tool", while the second need for 9 adds nothing and the first
// one's name stands. The rented lift has no resource_id and is not added.
TEST(SpecialToolNeed, LinkedToolsJoinTheResourcesOnce) {
  const std::vector<R> resources{{1, "Bay 1", "workstation"}, {9, "Other", "tool"}};
  const std::vector<Need> needs{{"Threader", 4, 9, std::nullopt},
                                {"Threader again", 4, 9, std::nullopt},
                                {"Lift", std::nullopt, std::nullopt, "Sunbelt"},
                                {"Drill", 5, 12, std::nullopt}};
  EXPECT_EQ(Need::withCompanyTools(resources, needs),
            (std::vector<R>{{1, "Bay 1", "workstation"},
                            {9, "Other", "tool"},
                            {9, "Threader", "specialty_tool"},
                            {12, "Drill", "specialty_tool"}}));
  // Matching ignores the name: 12 is already present under an old one, so just the threader joins
  // and the size is 2.
  const std::vector<R> already{{12, "Drill (old name)", "specialty_tool"}};
  EXPECT_EQ(Need::withCompanyTools(already, needs).size(), 2u);
}

// Choices from resource rows come first, in row order, followed by the remaining tools in the
// order of the tool list: Saw X2 stands before Acme Jack because tool 6 is listed before tool 4. A
// tool is offered once, so the second resource of tool 1 is ignored.
TEST(CompanyToolChoice, ToolsWithAResourceComeFirstThenTheOthersByDisplayName) {
  using C = CompanyToolChoice;
  // A null name and a blank one differ. Row 12 has null and takes the name of tool 2, whereas row
  // 13 has a blank and yields no choice, so tool 4 appears later without a resource id. The
  // unreadable id "x" still gives a choice for tool 3, but with no resource linked.
  const std::vector<Json> resources{
      {{"id", 9}, {"tool_asset_id", 1}, {"name", " Ridge Threader 300 "}},
      {{"id", 10}, {"tool_asset_id", 1}, {"name", "Second resource of tool 1"}},
      {{"id", 11}, {"tool_asset_id", nullptr}, {"name", "No tool"}},
      {{"id", 12}, {"tool_asset_id", "2"}, {"name", nullptr}},  // named after its tool
      {{"id", "x"}, {"tool_asset_id", 3}, {"name", "Lift"}},    // tool 3 is not listed
      {{"id", 13}, {"tool_asset_id", 4}, {"name", " "}},        // no name: tool 4 comes later
  };
  // Ids and barcodes may arrive as text or numbers: "2" matches tool 2 and 445 becomes "445". Tool
  // 5 has nothing to build a display name from and the last row has no id, so neither is offered.
  const std::vector<Json> tools{
      {{"id", 6}, {"name", "Saw"}, {"model", "X2"}},
      {{"id", 1}, {"name", "Threader"}, {"brand", "Ridge"}, {"model", "300"}, {"barcode", "T-1"}},
      {{"id", "2"}, {"name", "Core drill"}, {"barcode", 445}},
      {{"id", 4}, {"name", "Jack"}, {"brand", "Acme"}},
      {{"id", 5}, {"name", ""}, {"brand", nullptr}},
      {{"name", "No id"}},
  };
  EXPECT_EQ(C::fromRows(resources, tools),
            (std::vector<C>{
                {"Ridge Threader 300", 1, 9, "Ridge", "300", "T-1"},
                {"Core drill", 2, 12, std::nullopt, std::nullopt, "445"},
                {"Lift", 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                {"Saw X2", 6, std::nullopt, std::nullopt, "X2", std::nullopt},
                {"Acme Jack", 4, std::nullopt, "Acme", std::nullopt, std::nullopt},
            }));
  EXPECT_TRUE(C::fromRows({}, {}).empty());
}

TEST(CompanyToolChoice, MatchingNeedsEveryWordAnywhereInTheSearchText) {
  using C = CompanyToolChoice;
  const std::vector<C> choices{
      {"Ridge Threader 300", 1, 9, "Ridge", "300", "T-1"},
      {"Core drill", 2, std::nullopt, " ", std::nullopt, std::nullopt},
      {"\u00c9lan saw", 3, std::nullopt, std::nullopt, std::nullopt, "EL-9"},
  };
  // Name, brand, model and barcode are joined in lower case without removing repeats, so "ridge"
  // and "300" occur twice. The blank brand of the second choice adds no extra space.
  EXPECT_EQ(choices[0].searchText(), "ridge threader 300 ridge 300 t-1");
  EXPECT_EQ(choices[1].searchText(), "core drill");
  // A query is split at whitespace, and word order does not matter, so "THREAD ridge" finds the
  // threader. Words match inside others: "re" is in both "threader" and "core". A query without
  // words returns all the choices in their original order.
  struct Case {
    const char* query;
    std::vector<std::int64_t> ids;
  } cases[] = {
      {"", {1, 2, 3}},        {"  \t ", {1, 2, 3}},
      {"THREAD ridge", {1}},  {"re", {1, 2}},      // inside other words
      {"t-1", {1}},                                // the barcode
      {"  drill   co ", {2}}, {"\u00e9lan", {3}},  // letter case beyond ASCII
      {"el-9 saw", {3}},      {"jack", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> ids;
    for (const auto& m : C::matching(choices, c.query)) ids.push_back(m.toolAssetId);
    EXPECT_EQ(ids, c.ids) << '"' << c.query << '"';
  }
}

// Brand goes before the name and model after it, each only if the name lacks it. That test ignores
// letter case, so "ridge threader 300" stays exactly as typed. With a blank name the brand alone
// serves, and with nothing set the result is empty.
TEST(SpecialtyToolLinks, DisplayNameAddsBrandAndModelOnlyWhereMissing) {
  struct Case {
    std::optional<std::string> brand, model;
    std::string name, want;
  };
  const std::vector<Case> cases{
      {"Ridge", "300", "Threader", "Ridge Threader 300"},
      {"Ridge", "300", "ridge threader 300", "ridge threader 300"},
      {std::nullopt, std::nullopt, " Core drill ", "Core drill"},
      {"Ridge", std::nullopt, "  ", "Ridge"},
      {" ", " ", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SpecialtyToolLinks::displayName(c.brand, c.model, c.name), c.want) << c.name;
}

// A change without a resource id asks for a new resource; one with an id names the row to mend and
// flags which columns differ. Tools that need nothing produce no entry, and the results follow the
// order of the tools.
TEST(SpecialtyToolLinks, PlanMakesMissingResourcesAndMendsTheLowestLinkedOne) {
  using Change = SpecialtyToolChange;
  const std::vector<CompanyToolSnapshot> tools{
      {1, "Threader", "Ridge", "300"},                // linked twice: 4 is compared, 9 left alone
      {2, "Core drill", std::nullopt, std::nullopt},  // no resource yet
      {3, "Lift", std::nullopt, std::nullopt},        // linked, already right
      {5, "Saw", std::nullopt, std::nullopt},         // linked as a plain tool
      {6, " ", std::nullopt, std::nullopt},           // no name: nothing to mirror
      {7, "Jack", std::nullopt, std::nullopt},        // linked resource without a readable id
  };
  // Links go by tool_asset_id, not by name, so row 13 does not count for the core drill. Tool 1 is
  // compared with row 4 although row 9 is already right, since 4 is the lower id, and both its
  // name and type differ. " Lift " equals "Lift" after trimming. Row "x" still counts as a link
  // for tool 7, so no second resource is planned for it.
  const std::vector<Json> rows{
      {{"id", 9},
       {"tool_asset_id", 1},
       {"name", "Ridge Threader 300"},
       {"resource_type", "specialty_tool"}},
      {{"id", 4}, {"tool_asset_id", "1"}, {"name", "Threader"}, {"resource_type", "tool"}},
      {{"id", 11}, {"tool_asset_id", 3.0}, {"name", " Lift "}, {"resource_type", "specialty_tool"}},
      {{"id", 12}, {"tool_asset_id", 5}, {"name", "Saw"}, {"resource_type", "tool"}},
      {{"id", "x"}, {"tool_asset_id", 7}, {"name", "Old jack"}},
      {{"id", 13}, {"tool_asset_id", nullptr}, {"name", "Core drill"}},
  };
  EXPECT_EQ(SpecialtyToolLinks::plan(rows, tools),
            (std::vector<Change>{{1, "Ridge Threader 300", 4, true, true},
                                 {2, "Core drill", std::nullopt, false, false},
                                 {5, "Saw", 12, false, true}}));
  // Rows whose tools are not in the list are left alone: the plan holds no removals.
  EXPECT_TRUE(SpecialtyToolLinks::plan(rows, {}).empty());
}

}  // namespace
}  // namespace app
