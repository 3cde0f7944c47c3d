/*
 * Pins the gate and package tables, the label lookups and the rules by which an engagement
 * advances. The two larger tests run a table of named cases through one loop, so a failure prints
 * the name of its case and a further rule needs just a further row. Packages are given by id and
 * resolved through byId, which tests its fallback along the way.
 */
#include "app/models/engagement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

using Roles = std::vector<std::string>;

TEST(EngagementTablesTest, LookupsFallBackToIntakeAndRedesign) {
  EXPECT_EQ(EngagementGate::byId("proto").label, "Off-line proto");
  // One capital letter is enough to miss the row and land on the fallback.
  EXPECT_EQ(EngagementGate::byId("Proto").id, "intake");
  EXPECT_EQ(EngagementGate::byId("").id, "intake");
  EXPECT_EQ(EngagementPackage::byId("full_rd").label, "Start-to-finish R&D");
  EXPECT_EQ(EngagementPackage::byId("").id, "redesign");
  EXPECT_EQ(EngagementPackage::byId("DFM").id, "redesign");
  // The escapes spell the UTF-8 bytes of the right single quote. The `s` after them is no hex
  // digit, so it ends the last escape.
  EXPECT_EQ(EngagementGate::byId("dfm").description,
            "Design for the customer\xE2\x80\x99s process, off the running line.");
  // gateProgress divides by 6, the last index of seven gates, so a change in this count must be
  // carried over there.
  ASSERT_EQ(EngagementGate::all().size(), 7u);
  EXPECT_TRUE(EngagementGate::byId("cutover").lineStop);
  // Guards the picker order, which a lookup by id would not notice.
  EXPECT_EQ(EngagementPackage::all().front().id, "dfm");
}

TEST(EngagementTablesTest, LabelsOfKnownAndUnknownKindsAndRoles) {
  EXPECT_EQ(EngagementEngine::deliverableLabel("work_instructions"), "Assembly instructions");
  EXPECT_EQ(EngagementEngine::deliverableLabel("quality_pack"), "Quality docs");
  // An unknown kind must stay readable, so its id is expected back and not an empty text.
  EXPECT_EQ(EngagementEngine::deliverableLabel("wiring"), "wiring");
  EXPECT_EQ(EngagementEngine::bomRoleLabel("assembly"), "Assembly BOM");
  EXPECT_EQ(EngagementEngine::bomRoleLabel("ebom"), "eBOM");
  // missingBomRoles can yield this combined text, and advance runs its entries through
  // bomRoleLabel.
  EXPECT_EQ(EngagementEngine::bomRoleLabel("mbom or assembly"), "mbom or assembly");
}

TEST(EngagementEngineTest, GateProgressIsTheRankOverSix) {
  EXPECT_DOUBLE_EQ(EngagementEngine::gateProgress("intake"), 0);
  EXPECT_DOUBLE_EQ(EngagementEngine::gateProgress("dfm"), 2.0 / 6);
  EXPECT_DOUBLE_EQ(EngagementEngine::gateProgress("cutover"), 5.0 / 6);
  EXPECT_DOUBLE_EQ(EngagementEngine::gateProgress("complete"), 1);
  // An unknown gate gives the same 0 as intake, so a caller can't tell the two apart by progress.
  EXPECT_DOUBLE_EQ(EngagementEngine::gateProgress("unknown"), 0);
}

TEST(EngagementEngineTest, MissingBomRoles) {
  struct Case {
    const char* name;
    Roles attached;
    const char* package;
    Roles missing;
  };
  // The vectors are compared element by element, so the order of the missing roles is tested as
  // well. full_rd requires ebom, mbom and assembly: two mbom entries strike out one of them and
  // leave the other two.
  const Case cases[] = {
      {"redesign without BOMs, in package order", {}, "redesign", {"ebom", "assembly"}},
      {"redesign with an assembly", {"assembly"}, "redesign", {"ebom"}},
      {"trimmed and lower-cased", {"  EBOM ", "Assembly"}, "redesign", {}},
      {"repeats count once", {"mbom", "mbom"}, "full_rd", {"ebom", "assembly"}},
      {"instructions from an mBOM with blanks", {" MBOM "}, "work_instructions", {}},
      {"instructions from an assembly", {"assembly"}, "work_instructions", {}},
      {"instructions with an eBOM alone", {"ebom"}, "work_instructions", {"mbom or assembly"}},
      {"unknown package is redesign", {}, "nope", {"ebom", "assembly"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EngagementEngine::missingBomRoles(c.attached, EngagementPackage::byId(c.package)),
              c.missing)
        << c.name;
}

// Each row sets either `next` or `message`, never both, and the expected `ok` is derived from
// `next`.
TEST(EngagementEngineTest, Advance) {
  struct Case {
    const char* name;
    Roles attached;
    // The gate the engagement stands in, not the one it wants to enter: a dfm row tests the entry
    // to proto, a pilot row the entry to cutover.
    const char* gate;
    bool doNotStop;
    int openCutover;
    const char* package;
    bool hasBuild;
    std::optional<std::string> next;     // when allowed
    std::optional<std::string> message;  // when refused
  };
  // The rows roughly follow the order of the rules in advance. Some carry a value that would trip
  // a rule of another gate, such as five open checks between intake and concept, to show that the
  // rule stays silent there.
  const Case cases[] = {
      {"complete is final", {"ebom", "assembly"}, "complete", false, 0, "dfm", true, std::nullopt,
       "Engagement is already complete."},
      {"an unknown gate counts as intake", {}, "somewhere", true, 3, "redesign", false, "concept",
       std::nullopt},
      {"intake to concept", {}, "intake", true, 5, "full_rd", false, "concept", std::nullopt},
      {"redesign needs its BOMs for proto", {}, "dfm", true, 0, "redesign", false, std::nullopt,
       "Attach eBOM, Assembly BOM before an off-line proto."},
      {"full_rd with an assembly lacks eBOM and mBOM", {"assembly"}, "dfm", true, 0, "full_rd",
       false, std::nullopt, "Attach eBOM, mBOM before an off-line proto."},
      {"ground_up for pilot too", {"ebom"}, "proto", true, 0, "ground_up", false, std::nullopt,
       "Attach Assembly BOM before an off-line proto."},
      {"quality pack is not held back", {}, "dfm", true, 0, "quality_pack", false, "proto",
       std::nullopt},
      {"instructions with an eBOM alone go on", {"ebom"}, "dfm", true, 0, "work_instructions",
       false, "proto", std::nullopt},
      {"redesign with its BOMs", {" EBOM", "assembly"}, "dfm", true, 0, "redesign", false, "proto",
       std::nullopt},
      {"cutover needs a proto build from the assembly", {"ebom", "assembly"}, "pilot", true, 0,
       "redesign", false, std::nullopt,
       "Release an off-line proto build from the attached assembly BOM first."},
      {"the build rule reads roles untrimmed", {"ebom", " assembly"}, "pilot", true, 0,
       "quality_pack", false, "cutover", std::nullopt},
      {"without an assembly no build is needed", {"ebom"}, "pilot", true, 0, "dfm", false,
       "cutover", std::nullopt},
      {"production may stop: no build needed", {"ebom", "assembly"}, "pilot", false, 0,
       "redesign", false, "cutover", std::nullopt},
      {"one open check", {"ebom", "assembly"}, "pilot", true, 1, "redesign", true, std::nullopt,
       "Finish 1 cutover check first."},
      {"two open checks", {"ebom", "assembly"}, "pilot", true, 2, "redesign", true, std::nullopt,
       "Finish 2 cutover checks first."},
      {"all checked", {"ebom", "assembly"}, "pilot", true, 0, "redesign", true, "cutover",
       std::nullopt},
      {"cutover to complete ignores the checklist", {}, "cutover", true, 4, "redesign", false,
       "complete", std::nullopt},
  };
  for (const auto& c : cases) {
    const GateAdvance r = EngagementEngine::advance(c.attached, c.gate, c.doNotStop, c.openCutover,
                                                    EngagementPackage::byId(c.package), c.hasBuild);
    EXPECT_EQ(r.ok, c.next.has_value()) << c.name;
    // Both optionals are compared whole, so a refusal that still names a gate fails, and so does
    // an allowed move that carries a message.
    EXPECT_EQ(r.nextGate, c.next) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
  }
}

}  // namespace
}  // namespace app
