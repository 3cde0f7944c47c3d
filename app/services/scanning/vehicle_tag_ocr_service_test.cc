// Placard values read from recognised text, and their summary merged into notes.
#include "app/services/scanning/vehicle_tag_ocr_service.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Most rows compare the summary alone, which covers the values, their wording and their order at
// once. A missing summary means that nothing useful was read.
TEST(VehicleTagOcrServiceTest, Parse) {
  const auto& service = VehicleTagOcrService::instance();
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> summary;
  } cases[] = {
      {"one size and one pressure", "FRONT 225/65R17 35 PSI",
       "Tires: Front 225/65R17 @ 35 PSI; Spare 225/65R17 @ 35 PSI"},
      {"one size, a second pressure for the rear", "225/65R17 35 PSI then 38 PSI",
       "Tires: Front 225/65R17 @ 35 PSI; Rear 225/65R17 @ 38 PSI; Spare 225/65R17 @ 38 PSI"},
      {"sizes by their keywords, pressures in order",
       "TIRE  SIZE  COLD PRESSURE\nSPARE T165/90R18 60 PSI\nREAR LT245/75R16 80 PSI\n"
       "FRONT P235/75R16 65 PSI",
       "Tires: Front P235/75R16 @ 60 PSI; Rear LT245/75R16 @ 80 PSI; Spare T165/90R18 @ 65 PSI"},
      {"a blank inside a size", "LT245/75 R16 E", "Tires: Front LT245/75R16E; Spare LT245/75R16E"},
      {"the same pressure by both patterns counts once", "P235/70R16 35 PSI 240 KPA, 35PSI",
       "Tires: Front P235/70R16 @ 35 PSI; Spare P235/70R16 @ 35 PSI"},
      {"weights: the larger of a pair, either way round",
       "GVWR 6000/2722\nGCWR: 2722 / 6000 LBS\nSEATING CAPACITY TOTAL 5\n"
       "THE COMBINED WEIGHT OF OCCUPANTS AND CARGO SHOULD NEVER EXCEED 1050 LBS",
       "Seating capacity: 5\nOccupant/cargo limit: 1050 lbs\nGVWR: 6000 lbs\nGCWR: 6000 lbs"},
      {"a maximum tongue weight and a trailer's own",
       "MAX TONGUE WEIGHT 600\nMAX TRAILER WEIGHT 7000 LBS\nCURB WEIGHT 4200\n"
       "TRAILER DATA: HITCH TONGUE WEIGHT 450\nPAINT CODE: NH-731P",
       "Max trailer: 7000 lbs\nMax tongue: 600 lbs\nTongue weight: 450 lbs\n"
       "Curb weight: 4200 lbs\nPaint code: NH-731P"},
      {"a maximum alone is no tongue weight", "MAX TONGUE WEIGHT 600", "Max tongue: 600 lbs"},
      {"lower case and Windows line ends", "gvwr 7000\r\nfront 265/70r17 40 psi",
       "Tires: Front 265/70R17 @ 40 PSI; Spare 265/70R17 @ 40 PSI\nGVWR: 7000 lbs"},
      {"pressures alone are no useful data", "35 PSI 38 PSI", std::nullopt},
      {"the limit's number on the next line is not read", "SHOULD NEVER EXCEED\n1050 LBS",
       std::nullopt},
      {"blank", " \n ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = service.parse(c.text);
    EXPECT_EQ(r.summary, c.summary);
    // Ties the two together: hasUsefulData() must be true in exactly the rows that expect a
    // summary.
    EXPECT_EQ(r.hasUsefulData(), c.summary.has_value());
  }
}

// Checks single fields that the summary hides or merges, and the limits on distance.
TEST(VehicleTagOcrServiceTest, FieldsAndFarSizes) {
  const auto& service = VehicleTagOcrService::instance();
  const auto r = service.parse("GVWR 2722 / 6000\nFRONT 225/65R17 35 PSI");
  // The kilograms come first here, and the larger number still wins.
  EXPECT_EQ(r.gvwrLbs, 6000);
  EXPECT_EQ(r.frontTireSize, "225/65R17");
  // The only pressure, 35, is copied from front to rear.
  EXPECT_EQ(r.rearPsi, 35);
  // Sizes more than 79 characters from every keyword are placed in list order.
  const std::string far = "FRONT" + std::string(90, '.') + "245/70R17 " + std::string(90, '.') +
                          "255/70R18 " + std::string(90, '.') + "265/70R19";
  // FRONT starts 95 characters before the first size, over the limit of 79, and no other keyword
  // occurs. The sizes therefore go to front, rear and spare in the order they are printed.
  const auto f = service.parse(far);
  EXPECT_EQ(f.frontTireSize, "245/70R17");
  EXPECT_EQ(f.rearTireSize, "255/70R18");
  EXPECT_EQ(f.spareTireSize, "265/70R19");
  // The limit more than 60 characters after its words is not read.
  EXPECT_EQ(
      service.parse("NEVER EXCEED " + std::string(61, 'X') + " 1050 LBS").occupantCargoLimitLbs,
      std::nullopt);
  // The 40 letters and the blanks around them make a gap of 42 characters, within the 60 allowed.
  // With 61 letters above, the gap is 63 and the limit is missed.
  EXPECT_EQ(
      service.parse("NEVER EXCEED " + std::string(40, 'X') + " 1050 LBS").occupantCargoLimitLbs,
      1050);
}

// The filler repeats labels without any digits, about 2,400 times, so the patterns keep starting a
// match that cannot finish. This shows that the bounded gaps hold up on long text.
TEST(VehicleTagOcrServiceTest, LongTextIsReadWithoutTrouble) {
  std::string text;
  while (text.size() < 100'000) text += "NEVER EXCEED TONGUE WEIGHT FRONT PSI GVWR ";
  text += "\nGVWR 6000";
  // The last GVWR of the filler is close enough to reach the number too, and gives the same 6000.
  EXPECT_EQ(VehicleTagOcrService::instance().parse(text).gvwrLbs, 6000);
}

TEST(VehicleTagOcrServiceTest, MergeIntoNotes) {
  VehicleTagOcrResult tag;
  tag.summary = "GVWR: 6000 lbs";
  // Blank notes count as empty, so the result starts with the heading and has no blank lines
  // before it.
  EXPECT_EQ(VehicleTagOcrService::mergeIntoNotes("  ", tag), "Spec tag:\nGVWR: 6000 lbs");
  EXPECT_EQ(VehicleTagOcrService::mergeIntoNotes(" Blue truck ", tag),
            "Blue truck\n\nSpec tag:\nGVWR: 6000 lbs");
  const std::string once = "Blue truck\n\nSpec tag:\nGVWR: 6000 lbs";
  // Merging the same tag a second time changes nothing except the trimmed line end.
  EXPECT_EQ(VehicleTagOcrService::mergeIntoNotes(once + "\n", tag), once);
  // An empty result adds no heading, but the notes still come back trimmed.
  EXPECT_EQ(VehicleTagOcrService::mergeIntoNotes(" Blue truck ", {}), "Blue truck");
}

}  // namespace
}  // namespace app
