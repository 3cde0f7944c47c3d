/*
 * Pins the names built for job photos and the reading of numbers out of them, mostly through
 * tables of input and wanted text. The early tests cover the single cleaning steps, the middle
 * ones the names joined from them, and the last one writes names and reads their numbers back.
 * Many rows hold exact strings, so a change in cleaning or joining shows up in several tests at
 * once.
 */
#include "app/utils/job_photo_path.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// The time of day is there to show that only the date reaches a folder name.
const base::DateTime kMarch5 = base::DateTime::local(2024, 3, 5, 9, 30);

TEST(JobPhotoPathTest, FolderNames) {
  // Rows of forbidden characters alone and of dots alone must end in the same fallback as empty
  // text. ". ." and "..a" are kept, since they hold something besides dots.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "Unknown Client"},
      {"   ", "Unknown Client"},
      {"??**", "Unknown Client"},
      // Dot segments would move up or stay in a path once an address is read.
      {".", "Unknown Client"},
      {" .. ", "Unknown Client"},
      {"...", "Unknown Client"},
      {"/../", "Unknown Client"},
      {". .", ". ."},
      {"..a", "..a"},
      {"a:b/c", "a b c"},
      {"  Smith  &\tSons, LLC ", "Smith & Sons, LLC"},
      {"<x>|\"y\"\\z", "x y z"},
      {std::string(100, 'n'), std::string(80, 'n')},
      // Counted in characters: 79 letters and a two-byte one fit exactly.
      {std::string(79, 'e') + "\xC3\xA9" + "xyz", std::string(79, 'e') + "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(JobPhotoPath::sanitizeFolderName(c.in), c.want) << c.in;
  // The cut may leave a blank at the end.
  EXPECT_EQ(JobPhotoPath::sanitizeFolderName(std::string(79, 'x') + " tail"),
            std::string(79, 'x') + " ");
}

TEST(JobPhotoPathTest, FileSegments) {
  // Accented letters are cut out as blanks, so "Caf\xC3\xA9 R\xC3\xA9no" has two blanks in a row
  // after "Caf", which collapse into one "_".
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Caf\xC3\xA9 R\xC3\xA9no", "Caf_R_no"},
      {"  ", "photo"},
      {"", "photo"},
      {"JOB-014", "JOB-014"},
      {"Water heater replacement", "Water_heater_replacement"},
      {"a_b  c", "a_b_c"},
      {"!!!", "photo"},
      {"O'Brien's deck", "O_Brien_s_deck"},
      {std::string(60, 'w'), std::string(48, 'w')},
  };
  for (const auto& c : cases) EXPECT_EQ(JobPhotoPath::sanitizeFileSegment(c.in), c.want) << c.in;
}

TEST(JobPhotoPathTest, JobFoldersAlbumsAndDates) {
  // A year below 1000 is padded to four digits, which keeps folder names in date order when sorted
  // as text.
  EXPECT_EQ(JobPhotoPath::dateFolder(base::DateTime::local(987, 1, 2)), "0987-01-02");
  EXPECT_EQ(JobPhotoPath::dateFolder(kMarch5), "2024-03-05");

  // An empty second word still adds "photo" when the first word differs, while two empty words
  // merge into one "photo". "Roof_" shows that the underscore before the date is not doubled.
  struct Case {
    std::string first, second, want;
  } cases[] = {
      {"Deck", "deck", "Deck_2024-03-05"},
      {"Deck", "", "Deck_photo_2024-03-05"},
      {"JOB-014", "Water heater replacement", "JOB-014_Water_heater_replacement_2024-03-05"},
      {"EST", "Roof_", "EST_Roof_2024-03-05"},
      {"", "", "photo_2024-03-05"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JobPhotoPath::jobFolderName(c.first, c.second, kMarch5), c.want) << c.first;

  const std::vector<std::string> want = {"Baltrune", "Smith & Sons, LLC",
                                         "JOB-014_Water_heater_replacement_2024-03-05"};
  EXPECT_EQ(
      JobPhotoPath::segments("Smith & Sons, LLC", "JOB-014", "Water heater replacement", kMarch5),
      want);
  EXPECT_EQ(
      JobPhotoPath::folderPath("Smith & Sons, LLC", "JOB-014", "Water heater replacement", kMarch5),
      "Baltrune/Smith & Sons, LLC/JOB-014_Water_heater_replacement_2024-03-05");
  EXPECT_EQ(
      JobPhotoPath::albumName("Smith & Sons, LLC", "JOB-014", "Water heater replacement", kMarch5),
      "Baltrune - Smith & Sons, LLC - JOB-014_Water_heater_replacement_2024-03-05");
  // The slash in the client name becomes a blank and so adds no folder level, and "X" and "x"
  // count as the same word.
  EXPECT_EQ(JobPhotoPath::folderPath("a/b", "X", "x", kMarch5), "Baltrune/a b/X_2024-03-05");
}

TEST(JobPhotoPathTest, PrefixesAndFileNames) {
  // A blank job or task title drops out, so a task title can stand alone. "Roof_" and "_top" join
  // as "Roof___top" before the run is squeezed to one underscore.
  struct PrefixCase {
    std::string job;
    std::optional<std::string> task;
    std::string want;
  } prefixes[] = {
      {"", std::nullopt, "photo"},
      {"  ", std::string("  "), "photo"},
      {"Roof", std::string("Tear off"), "Roof_Tear_off"},
      {"Roof", std::nullopt, "Roof"},
      {"", std::string("Flush tank"), "Flush_tank"},
      // Blankness is judged before cleaning: a title of removed characters gives "photo".
      {"???", std::nullopt, "photo"},
      {"Roof_", std::string("_top"), "Roof_top"},
  };
  for (const auto& c : prefixes)
    EXPECT_EQ(JobPhotoPath::fileNamePrefix(c.job, c.task), c.want) << c.job;

  // Sequences below 1 are raised to 1 and those above 9999 lowered to it. Extensions lose their
  // dots and capitals, and one with nothing left becomes "jpg".
  struct NameCase {
    std::string ext, job;
    long long sequence;
    std::optional<std::string> task;
    std::string want;
  } names[] = {
      {"jpg", "Water heater replacement", 3, std::nullopt, "Water_heater_replacement_03.jpg"},
      {"png", "Water heater replacement", 1, std::string("Flush tank"),
       "Water_heater_replacement_Flush_tank_01.png"},
      {"jpg", "Roof", 0, std::nullopt, "Roof_01.jpg"},
      {"jpg", "Roof", -4, std::nullopt, "Roof_01.jpg"},
      {"jpg", "Roof", 7, std::nullopt, "Roof_07.jpg"},
      {"jpg", "Roof", 123, std::nullopt, "Roof_123.jpg"},
      {"jpg", "Roof", 20000, std::nullopt, "Roof_9999.jpg"},
      {".JPEG", "Roof", 2, std::nullopt, "Roof_02.jpeg"},
      {"", "Roof", 2, std::nullopt, "Roof_02.jpg"},
      {"...", "Roof", 2, std::nullopt, "Roof_02.jpg"},
      {"t.a.r", "Roof", 2, std::nullopt, "Roof_02.tar"},
  };
  for (const auto& c : names)
    EXPECT_EQ(JobPhotoPath::fileName(c.ext, c.job, c.sequence, c.task), c.want) << c.want;
}

TEST(JobPhotoPathTest, HighestSequence) {
  // In the first row the numbers read are 2, 10, 0, 0 and 3: "Roof_7" has too few digits,
  // "Roof_Tear_off_05" belongs to another prefix, and outer blanks are trimmed. The dot in "a.b"
  // is a plain character, not a wildcard. The names in the "Roof_12345.jpg" row each break the
  // shape in a different way, so the result is 0.
  struct Case {
    std::vector<std::string> names;
    std::string prefix;
    int want;
  } cases[] = {
      {{"Roof_02.jpg", "roof_10.PNG", "Roof_7.jpg", "Roof_Tear_off_05.jpg", "  Roof_03.heic  "},
       "Roof",
       10},
      {{"aXb_01.jpg"}, "a.b", 0},
      {{"a.b_04.jpg"}, "a.b", 4},
      {{}, "Roof", 0},
      {{"Roof_12345.jpg", "Roof_01", "Roof_02.", "Roof_03.tar.gz", "XRoof_09.jpg", ""}, "Roof", 0},
      {{"Roof_9999.jpg", "Roof_01.jpg"}, "Roof", 9999},
      {{"Roof_Tear_off_05.jpg", "Roof_Tear_off_11.png"}, "Roof_Tear_off", 11},
      {{"photo_03.jpg"}, "photo", 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JobPhotoPath::highestSequence(c.names, c.prefix), c.want) << c.prefix;
}

// Whatever fileName writes under a prefix, highestSequence finds again.
TEST(JobPhotoPathTest, NamesWrittenAreReadBack) {
  // The numbers sit on both sides of each change in digit count, up to the largest that can be
  // written.
  for (long long n : {1LL, 9LL, 10LL, 99LL, 100LL, 9999LL}) {
    // These extensions pass through the dot removal, the lower-casing and the default, none of
    // which may disturb the reading back.
    for (const char* ext : {"jpg", ".HEIC", "", "we.bp"}) {
      const std::optional<std::string> task = std::string("Tear off");
      const std::string name = JobPhotoPath::fileName(ext, "Roof", n, task);
      EXPECT_EQ(JobPhotoPath::highestSequence({name}, JobPhotoPath::fileNamePrefix("Roof", task)),
                n)
          << name;
    }
  }
}

}  // namespace
}  // namespace app
