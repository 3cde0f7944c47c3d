// CAD/PLM exports read through the templates, merged and compared with a BOM's lines.
#include "app/services/engineering/cad_bom_import_service.h"

#include <gtest/gtest.h>

namespace app {
namespace {

const CadBomImportService& service() { return CadBomImportService::instance(); }
const CadBomTemplate& generic() { return CadBomTemplates::byId("generic"); }

TEST(CadBomImportServiceTest, TemplatesAndHeaderMatching) {
  ASSERT_EQ(CadBomTemplates::all().size(), 7u);
  EXPECT_EQ(CadBomTemplates::all().front().id, "solidworks");
  EXPECT_EQ(CadBomTemplates::byId("fusion360").shortLabel, "Fusion");
  EXPECT_EQ(CadBomTemplates::byId("fusion360").source, CadExportSource::fusion360);
  // An id that no template has falls back to the generic template instead of failing.
  EXPECT_EQ(CadBomTemplates::byId("catia").id, "generic");
  EXPECT_EQ(CadBomTemplates::byId("").label, "Generic CSV / XML");
  for (const CadBomTemplate& t : CadBomTemplates::all())
    EXPECT_EQ(t.unitHeaders, (std::vector<std::string>{"unit", "uom", "units"})) << t.id;

  // In the last case é is made of bytes outside a-z, so it acts as a gap; with the blank and the
  // bracket after it, that still gives a single space.
  struct NormCase {
    const char* text;
    const char* norm;
  } norms[] = {{"  PART NUMBER ", "part number"}, {"Part-Number", "part number"},
               {"part_number", "part number"},    {"QTY.", "qty"},
               {"Item No.", "item no"},           {"__", ""},
               {"Qté (pcs)", "qt pcs"}};
  for (const NormCase& c : norms) EXPECT_EQ(CadBomImportService::_norm(c.text), c.norm) << c.text;
  EXPECT_EQ(CadBomImportService::_pascal("part number"), "PartNumber");
  EXPECT_EQ(CadBomImportService::_pascal("drawing_rev"), "DrawingRev");

  const auto& sw = CadBomTemplates::byId("solidworks");
  const std::vector<std::string> header{"item no.", "part number", "description", "qty."};
  // The column is the expected index from 0, with -1 for a header that is not found. The aliases
  // are those of a real template, so these cases also depend on its lists.
  struct FindCase {
    std::vector<std::string> headers;
    const std::vector<std::string>* aliases;
    int column;
  } finds[] = {
      {header, &sw.partNumberHeaders, 1},
      {header, &sw.qtyHeaders, 3},
      {header, &sw.descriptionHeaders, 2},
      {header, &sw.drawingUrlHeaders, -1},
      // The second pass: a header containing an alias, or contained in one.
      {{"x", "supplier name"}, &sw.manufacturerHeaders, 1},
      {{"x", "qt"}, &sw.qtyHeaders, 1},
      // An empty header cell names nothing.
      {{"", "vendor"}, &sw.manufacturerHeaders, 1},
      {{"", "x"}, &sw.manufacturerHeaders, -1},
  };
  for (const FindCase& c : finds)
    EXPECT_EQ(CadBomImportService::_findColumn(c.headers, *c.aliases), c.column)
        << c.headers.back();
}

TEST(CadBomImportServiceTest, DelimitedText) {
  const auto& sw = CadBomTemplates::byId("solidworks");
  // Four rows follow the header: P-1, an empty one, P-2, and one with neither part number nor
  // description, which is dropped. In the P-2 row the unquoted 2,5 falls apart into QTY. 2 and
  // Revision 5.
  auto lines = service().parseWithTemplate(
      "Item No.,Part Number,Description,QTY.,Revision\r\n1,P-1,\"Bolt, 8 mm\",4,B\r\n\r\n"
      "2,P-2,,2,5,\n3,,,x\n",
      "bom.csv", sw);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].partNumber, "P-1");
  EXPECT_EQ(lines[0].description, "Bolt, 8 mm");
  EXPECT_EQ(lines[0].qty, 4.0);
  EXPECT_EQ(lines[0].drawingRev, "B");
  EXPECT_EQ(lines[0].unit, std::nullopt);
  EXPECT_EQ(lines[0].sourceRow, 1);
  EXPECT_EQ(lines[1].partNumber, "P-2");
  EXPECT_EQ(lines[1].sourceRow, 3) << "the empty row counts";
  EXPECT_EQ(lines[1].drawingRev, "5");

  // "2,5" is split by the comma; quoted it is still no number.
  lines = service().parseWithTemplate("pn,qty\nA,\"2,5\"\nB,3 pcs\n", "a.csv", generic());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].qty, std::nullopt);
  EXPECT_EQ(lines[1].qty, std::nullopt);
  EXPECT_EQ(lines[0].description, "2,5") << "no description column: the second cell";

  // Text after a closing quote stays in that cell; the lines after it are still lines.
  lines = service().parseWithTemplate("pn,description,qty\nD-1,\"1/2\" drywall,12\nD-2,Tape,3\n",
                                      "a.csv", generic());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].description, "1/2 drywall");
  EXPECT_EQ(lines[0].qty, 12.0);
  EXPECT_EQ(lines[1].partNumber, "D-2");

  // No header recognised: every row is data, part number first, description second.
  lines = service().parseWithTemplate("X-1,Frame,3\nX-2,Rail,1\n", "a.csv", generic());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].partNumber, "X-1");
  EXPECT_EQ(lines[0].description, "Frame");
  // The 3 in the third cell is not taken for a quantity, because only the first two fields are
  // found by place.
  EXPECT_EQ(lines[0].qty, std::nullopt);

  // One line with tabs is tab-separated text; a header alone gives no lines.
  lines = service().parseWithTemplate("T-1\tTab part\t2", "a.txt", generic());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].partNumber, "T-1");
  EXPECT_EQ(lines[0].description, "Tab part");
  // Here the header is recognised, so reading starts on the row after it and finds none.
  EXPECT_TRUE(service().parseWithTemplate("Part Number\tDescription\tQty\n", "a.txt", generic())
                  .empty());
  EXPECT_TRUE(service().parseWithTemplate("", "a.csv", generic()).empty());
}

TEST(CadBomImportServiceTest, XmlElementsChildrenAndAttributes) {
  const auto& fusion = CadBomTemplates::byId("fusion360");
  // The first Row keeps its values in child elements, the second in attributes. The item's first
  // part_number is blank, so the search goes on to the next one. "partNumber" is none of the
  // spellings tried, since the parser looks for "PartNumber" and "partnumber"; the Component has
  // nothing else and gives no line.
  auto lines = service().parseWithTemplate(
      "<bom><Row><PartNumber> R-1 </PartNumber><Quantity>2</Quantity></Row>"
      "<Row part_number='R-2' Description='Attr &amp; more' qty='1.5'/>"
      "<item><part_number></part_number><part_number><![CDATA[C-<1>]]></part_number>"
      "<partNumber>ignored</partNumber><Revision>C</Revision></item>"
      "<Component><partNumber>only camel</partNumber></Component></bom>",
      "export.XML", fusion);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].partNumber, "R-1");
  EXPECT_EQ(lines[0].qty, 2.0);
  EXPECT_EQ(lines[0].sourceRow, 1);
  EXPECT_EQ(lines[1].partNumber, "R-2");
  EXPECT_EQ(lines[1].description, "Attr & more");
  EXPECT_EQ(lines[1].qty, 1.5);
  EXPECT_EQ(lines[2].partNumber, "C-<1>");
  EXPECT_EQ(lines[2].drawingRev, "C");
  // The two Row elements are counted before the item.
  EXPECT_EQ(lines[2].sourceRow, 3);

  // Not well-formed: the general reader takes over, and gives nothing for broken text.
  EXPECT_TRUE(service().parseWithTemplate("<bom><Row><PartNumber>X", "a.xml", fusion).empty());
  EXPECT_TRUE(service().parseWithTemplate("   <not xml", "a.csv", fusion).empty());
}

TEST(CadBomImportServiceTest, FilesAreDecodedAndBadOnesRefusedWhole) {
  // One text holds a byte-order mark, a valid two-byte ü and a lone FC, so the decoder has to
  // choose for each sequence and not once for the whole file.
  auto read = service().readFile("\xEF\xBB\xBFpn,description\nM\xC3\xBC-1,Gr\xFC\x62\x65\n",
                                 "a.csv", generic());
  EXPECT_EQ(read.problem, std::nullopt);
  ASSERT_EQ(read.lines.size(), 1u);
  EXPECT_EQ(read.lines[0].partNumber, "M\xC3\xBC-1") << "UTF-8 kept";
  // The literal is cut in two because a hex escape takes in every hex digit after it, and b and e
  // are hex digits. The input above writes them as \x62\x65 for the same reason.
  EXPECT_EQ(read.lines[0].description, "Gr\xC3\xBC" "be") << "a lone byte read as Latin-1";

  std::string many = "pn,qty\n";
  // Twice the limit, all of them valid rows, so the row count is the only ground for refusing this
  // file.
  for (int i = 0; i < 100000; ++i) many += "P-" + std::to_string(i) + ",1\n";
  // The third case repeats the second with "\r" as its only line end: the quote check sees the
  // text before line ends are made uniform, so it must know a cell's start after "\r" too.
  struct Case {
    std::string bytes;
    const char* fileName;
    const char* problemStart;
  } cases[] = {
      {"<bom><Row><PartNumber>X</Row>", "a.xml", "This file is not well-formed XML"},
      {"pn,description\nA,\"open quote\nB,x\n", "a.csv", "A quoted cell in this file"},
      {"pn,description\rA,x\r\"open quote\rB,x\r", "cr.csv", "A quoted cell in this file"},
      {many, "big.csv", "This export has more than 50,000 rows."},
  };
  for (const Case& c : cases) {
    read = service().readFile(c.bytes, c.fileName, generic());
    ASSERT_TRUE(read.problem) << c.fileName;
    EXPECT_TRUE(read.problem->starts_with(c.problemStart)) << *read.problem;
    EXPECT_TRUE(read.lines.empty());
  }
  // The cell ends in three quotes: a doubled one that stands for text and the one that closes the
  // cell. Read in the wrong pairs, it would look open.
  EXPECT_EQ(service().readFile("pn,d\nA,\"say \"\"hi\"\"\"\n", "a.csv", generic()).problem,
            std::nullopt);
}

// Sets just the part number, quantity and row; a test adds by hand whatever else it compares.
CadBomLine exportLine(std::string pn, std::optional<double> qty, int row = 1) {
  CadBomLine l;
  l.partNumber = std::move(pn);
  l.qty = qty;
  l.sourceRow = row;
  return l;
}

TEST(CadBomImportServiceTest, RepeatedPartNumbersMerge) {
  CadBomLine second = exportLine("p-1", 3, 2);
  second.description = "Bracket";
  second.unit = "ea";
  // Seven lines become three. P-1 gets 2 + 3 = 5 and takes the description and unit it lacked from
  // the second line. The line without a part number goes. N and n have no quantity to add, so
  // theirs stays unset. Z and z add up to 0.
  const auto merged = service().aggregate(
      {exportLine("P-1", 2, 1), second, exportLine("", 9, 3), exportLine("N", std::nullopt, 4),
       exportLine("n", std::nullopt, 5), exportLine("Z", 1, 6), exportLine("z", -1, 7)});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].partNumber, "P-1");
  EXPECT_EQ(merged[0].qty, 5.0);
  EXPECT_EQ(merged[0].sourceRow, 1);
  EXPECT_EQ(merged[0].description, "Bracket");
  EXPECT_EQ(merged[0].unit, "ea");
  EXPECT_EQ(merged[1].qty, std::nullopt);
  EXPECT_EQ(merged[2].qty, 1.0) << "a sum of 0 keeps the first quantity";
}

TEST(CadBomImportServiceTest, DiffListsChangesByPartNumberThenTheUnchanged) {
  // The values are part id, part number, description, quantity, drawing URL and revision. The
  // "Loose" line has no part number, so it must not show up in the result, not even as removed.
  const std::vector<CadBomTargetLine> bom{
      {11, "A-1", "Base", 1, std::nullopt, std::nullopt},
      {12, "B-1", "Gone", 2, std::nullopt, std::nullopt},
      {13, "C-9", "Pin", 4, std::nullopt, std::nullopt},
      {14, " d-1 ", "Plate", 2, "dwg/d1.pdf", "A"},
      {15, "E-1", "Cover", 1, "dwg/e1.pdf", "B"},
      {16, std::nullopt, "Loose", 1, std::nullopt, std::nullopt},
      {17, "F-1", "Tiny", 1.00005, std::nullopt, std::nullopt},
  };
  // Differs from the BOM's " d-1 " in case and outer blanks only, so the two must match.
  CadBomLine d = exportLine("D-1", 2);
  CadBomLine e = exportLine("E-1", 1);
  e.drawingRev = "C";
  // The export is given out of order, so the expected order can only come from the sort. B-1 is
  // left out to be reported as removed, and A-2 is not in the BOM.
  const auto diff = service().diffLines(
      bom, {exportLine("C-9", 5), exportLine("A-1", std::nullopt), exportLine("A-2", 3), d, e,
            exportLine("F-1", 1)});
  std::vector<std::pair<CadBomDiffAction, std::string>> order;
  for (const auto& line : diff) order.emplace_back(line.action, line.partNumber);
  using A = CadBomDiffAction;
  // The four changes are sorted together by part number, whatever their action. F-1 is unchanged
  // because 1.00005 and 1 differ by 0.00005, below the tolerance of 0.0001.
  EXPECT_EQ(order, (std::vector<std::pair<A, std::string>>{{A::add, "A-2"},
                                                            {A::remove, "B-1"},
                                                            {A::changeQty, "C-9"},
                                                            {A::changeDrawing, "E-1"},
                                                            {A::unchanged, "A-1"},
                                                            {A::unchanged, "D-1"},
                                                            {A::unchanged, "F-1"}}));
  // The checks from here on go by place in the order above, so a new BOM or export line shifts
  // these indexes.
  EXPECT_EQ(diff[1].oldQty, 2.0);
  EXPECT_EQ(diff[1].partId, 12);
  EXPECT_EQ(diff[2].oldQty, 4.0);
  EXPECT_EQ(diff[2].newQty, 5.0);
  EXPECT_EQ(diff[2].description, "Pin");
  EXPECT_EQ(diff[3].drawingRev, "C");
  // The export gave E-1 a new revision but no URL, and the entry does not fill in the BOM's
  // dwg/e1.pdf.
  EXPECT_EQ(diff[3].drawingUrl, std::nullopt);
  EXPECT_EQ(diff[3].newQty, 1.0);
  // An export without drawing values leaves a drawn line unchanged, with its drawing.
  EXPECT_EQ(diff[5].drawingUrl, "dwg/d1.pdf");
  EXPECT_EQ(diff[4].newQty, 1.0) << "no quantity counts as 1";
}

}  // namespace
}  // namespace app
