// The BOM CSV text, its file name and the file's life around the share.
#include "app/services/assembly_boms/bom_export_service.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "base/run_loop.h"
#include "platform/files/private_temp.h"

namespace app {
namespace {

// Splits at each line feed without regard to quotes, so a row with a quoted line break would come
// out as two entries. Blank lines are kept as empty strings, and any text after the last line feed
// fails the test.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the text ends with a line feed";
  return out;
}

// Shared sample BOM. Its number has a space and a slash, which the CSV must keep as they are, and
// its whole-number hours show up as "4.0".
AssemblyBom frame() {
  AssemblyBom bom;
  bom.id = 7;
  bom.name = "Frame";
  bom.assemblyNumber = "ASM 100/B";
  bom.revision = "C";
  bom.estimatedHours = 4;
  return bom;
}

// Seven lines for the header section, then a blank line and a title line for each of the two empty
// sections: 7 + 2 + 2 = 11. Revision "A" is the model's default, as only the name is set here.
TEST(BomExportServiceTest, AnEmptyBomGivesElevenLines) {
  AssemblyBom bom;
  bom.name = "Bare";
  const auto lines = linesOf(BomExportService::buildCsv(bom, {}, {}));
  const std::vector<std::string> want = {
      "Section,Field,Value",
      "Header,Name,Bare",
      "Header,Assembly Number,",
      "Header,Revision,A",
      "Header,Category,",
      "Header,Description,",
      "Header,Estimated Hours,",
      "",
      "Section,Sequence,Part Number,Description,Quantity,Unit,Lead Days,Critical,Nested BOM "
      "Id,Phantom,Notes",
      "",
      "Section,Sequence,Name,Description,Estimated Hours,Work Center,Notes"};
  EXPECT_EQ(lines, want);
  EXPECT_EQ(BomExportService::buildCsv(bom, {}, {}).find('\r'), std::string::npos);
}

TEST(BomExportServiceTest, WritesRowsQuotedOnlyWhereNeeded) {
  struct Case {
    const char* name;
    BomLine line;
    std::string want;
  };
  // Starts from one common line and applies a single change, so a case shows just what it varies.
  // The unit "ea" and the 0 lead days are BomLine's defaults.
  const auto line = [](auto change) {
    BomLine l;
    l.sequence = 10;
    l.partNumber = "P-1";
    l.quantity = 4;
    change(l);
    return l;
  };
  const Case cases[] = {
      {"a quantity of 4 is 4.0", line([](BomLine&) {}), "Component,10,P-1,,4.0,ea,0,N,,N,"},
      {"comma and inch mark",
       line([](BomLine& l) { l.description = "Pipe, 6\" long"; }),
       "Component,10,P-1,\"Pipe, 6\"\" long\",4.0,ea,0,N,,N,"},
      {"a note keeps its line break inside quotes",
       line([](BomLine& l) { l.notes = "weld\nthen paint"; }),
       "Component,10,P-1,,4.0,ea,0,N,,N,\"weld\nthen paint\""},
      {"nested 42, no part number, flags",
       line([](BomLine& l) {
         // Without a part number and a description, two empty cells follow the sequence, hence the
         // three commas before 0.25.
         l.partNumber.reset();
         l.componentBomId = 42;
         l.isCritical = true;
         l.isPhantom = true;
         l.quantity = 0.25;
         l.leadTimeDays = 5;
       }),
       "Component,10,,,0.25,ea,5,Y,42,Y,"},
      {"a formula cell is guarded",
       line([](BomLine& l) { l.description = "=HYPERLINK(\"x\")"; }),
       "Component,10,P-1,\"'=HYPERLINK(\"\"x\"\")\",4.0,ea,0,N,,N,"},
      {"tiny and huge quantities in exponent form", line([](BomLine& l) { l.quantity = 1e-7; }),
       "Component,10,P-1,,1e-7,ea,0,N,,N,"},
  };
  for (const auto& c : cases) {
    const std::string text = BomExportService::buildCsv(frame(), {c.line}, {});
    // The line feeds on both sides tie the match to a whole row. Searching the full text, rather
    // than using linesOf, also lets the row with a quoted line break match.
    EXPECT_NE(text.find("\n" + c.want + "\n"), std::string::npos) << c.name << "\n" << text;
  }
}

TEST(BomExportServiceTest, HeaderAndOperationRows) {
  BomOperation op;
  op.sequence = 20;
  op.name = "Weld";
  op.estimatedHours = 2.04;
  op.workCenter = "Bay 2";
  const std::string text = BomExportService::buildCsv(frame(), {}, {op});
  const auto lines = linesOf(text);
  // The eleven fixed lines plus one operation, which comes last and so has index 11.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[2], "Header,Assembly Number,ASM 100/B");
  EXPECT_EQ(lines[6], "Header,Estimated Hours,4.0");
  EXPECT_EQ(lines[11], "Operation,20,Weld,,2.04,Bay 2,");
  AssemblyBom negative = frame();
  // A negative value is the telling case: as a text cell, its leading minus would draw the formula
  // guard's apostrophe.
  negative.estimatedHours = -1.5;
  EXPECT_EQ(linesOf(BomExportService::buildCsv(negative, {}, {}))[6], "Header,Estimated Hours,-1.5")
      << "numbers are not guarded as formulas";
}

TEST(BomExportServiceTest, FileNames) {
  // Month, day and minute have one digit each, so the expected "20260303_1405" also proves the
  // zero padding.
  const auto at = base::DateTime::local(2026, 3, 3, 14, 5);
  struct Case {
    const char* name;
    std::optional<std::string> assemblyNumber;
    std::string bomName;
    std::string revision;
    std::string want;
  } cases[] = {
      {"assembly number", "ASM 100/B", "Frame", "C", "bom_asm_100_b_revC_20260303_1405.csv"},
      {"the name when no number", std::nullopt, "Big Frame (Mk. 2)", "b",
       "bom_big_frame_mk_2__revb_20260303_1405.csv"},
      {"an empty number stays empty", "", "Frame", "A", "bom__revA_20260303_1405.csv"},
      {"a revision cannot leave the folder", "A-1", "Frame", "../x", "bom_a-1_rev_x_20260303_1405.csv"},
  };
  for (const auto& c : cases) {
    AssemblyBom bom;
    bom.name = c.bomName;
    bom.assemblyNumber = c.assemblyNumber;
    bom.revision = c.revision;
    // For the revision "../x", the run "../" becomes one "_", so "_rev" is followed by "_x".
    EXPECT_EQ(BomExportService::fileName(bom, at), c.want) << c.name;
  }
}

TEST(BomExportServiceTest, SharesTheFileThenRemovesIt) {
  SharedFile seen;
  std::string contents;
  bool existedAfter = true;
  // The contents must be read in here, while the share is still being awaited, because the file is
  // gone once shareBomCsv finishes. The captured locals outlive the coroutine, as runUntil
  // completes it within this test.
  const ShareFile share = [&](SharedFile file) -> base::Future<void> {
    seen = file;
    std::ifstream in(file.path);
    contents.assign(std::istreambuf_iterator<char>(in), {});
    co_return;
  };
  base::runUntil(BomExportService::instance().shareBomCsv(frame(), {}, {}, share));
  existedAfter = std::filesystem::exists(seen.path);
  EXPECT_EQ(seen.mimeType, "text/csv");
  EXPECT_EQ(seen.subject, "BOM Frame Rev C");
  EXPECT_EQ(std::filesystem::path(seen.path).parent_path(), files::PrivateTempDir::instance().path());
  EXPECT_EQ(contents, BomExportService::buildCsv(frame(), {}, {}));
  EXPECT_FALSE(existedAfter);

  // The co_return is never reached, but it makes the lambda a coroutine; the path is recorded
  // before the throw so that the removal can be checked afterwards.
  const ShareFile refuse = [&](SharedFile file) -> base::Future<void> {
    seen = file;
    throw std::runtime_error("no mail program");
    co_return;
  };
  // The exception must come through with its own type, after having been stored and rethrown
  // around the removal.
  EXPECT_THROW(base::runUntil(BomExportService::instance().shareBomCsv(frame(), {}, {}, refuse)),
               std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(seen.path));
}

}  // namespace
}  // namespace app
