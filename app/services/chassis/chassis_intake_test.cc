// A chassis's vehicle columns and label, and the receive slip read back through poppler's
// pdftotext and pdffonts.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/services/chassis/chassis_intake_service.h"
#include "app/services/document_pdf/document_pdf_blocks.h"
#include "base/testing/build_paths.h"

namespace app {
namespace {

// Each case is compared as a whole JSON object, so a key that should have been left out fails the
// test just as a missing one does. The padded texts check the trimming, and " abc-123 " must also
// come back as "ABC-123".
TEST(ChassisVehicleIdentity, KeepsOnlyThePresentValuesTrimmed) {
  const VinDecodeResult full{.vin = "V", .modelYear = 2024, .make = " Ford ", .model = "F-550",
                             .trim = "XL"};
  // Three ways for a text to be absent: spaces only, empty and unset. None of them may leave a key
  // behind, so the "blanks" case expects an empty object.
  const VinDecodeResult blanks{.vin = "V", .make = "  ", .model = "", .trim = std::nullopt};
  const struct {
    const char* name;
    std::optional<std::string> color;
    VinDecodeResult decoded;
    std::optional<int> mileage;
    std::string nickname, notes, plate;
    base::Json expected;
  } cases[] = {
      {"everything", " White ", full, 12, " Unit 4 ", " dent rear ", " abc-123 ",
       {{"vehicle_year", 2024}, {"vehicle_make", "Ford"}, {"vehicle_model", "F-550"},
        {"vehicle_trim", "XL"}, {"vehicle_color", "White"}, {"vehicle_plate", "ABC-123"},
        {"vehicle_mileage", 12}, {"vehicle_nickname", "Unit 4"}, {"vehicle_notes", "dent rear"}}},
      {"blanks", "  ", blanks, std::nullopt, " ", "", "\t", base::Json::object()},
      {"mileage zero", std::nullopt, blanks, 0, "", "", "", {{"vehicle_mileage", 0}}},
  };
  // In "mileage zero" the number counts as present because the optional is set. A truth test on
  // the number itself would drop vehicle_mileage 0 and fail here.
  for (const auto& c : cases)
    EXPECT_EQ(chassisVehicleIdentity(c.color, c.decoded, c.mileage, c.nickname, c.notes, c.plate),
              c.expected)
        << c.name;
}

// The empty make in the second case must not leave a leading space, so the label is exactly
// "F-550".
TEST(ChassisStockItem, IdentityLabelIsYearMakeModelElseChassis) {
  const struct {
    std::optional<int> year;
    std::optional<std::string> make, model;
    const char* expected;
  } cases[] = {
      {2024, "Ford", "F-550", "2024 Ford F-550"},
      {std::nullopt, "", "F-550", "F-550"},
      {2019, std::nullopt, std::nullopt, "2019"},
      {std::nullopt, "", "", "Chassis"},
  };
  for (const auto& c : cases) {
    // Trim and color are filled in for each case although no expected label contains them, which
    // proves that the label leaves them out.
    ChassisStockItem item{.lotId = 1, .partId = 2, .serialNumber = "V", .qtyOnHand = 1,
                          .year = c.year, .make = c.make, .model = c.model, .trim = "XL",
                          .color = "Red"};
    EXPECT_EQ(item.identityLabel(), c.expected);
    EXPECT_TRUE(item.isAvailable());
    // The quantity stays at 1, so the build id alone turns the item from available to held.
    item.buildOrderId = 4;
    EXPECT_FALSE(item.isAvailable());
  }
}

// The output of a command, run through the shell.
std::string run(const std::string& command) {
  // Only standard output is collected. The exit status is not looked at, so a tool that is not
  // installed yields an empty string and shows up as a failed expectation on the text, not as an
  // error here.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// What the poppler tools report about one rendered slip. The counts start at 0, so a PDF that
// could not be read fails the one-page check.
struct ReadSlip {
  std::string text, fonts;
  int pages = 0;
  int images = 0;
};

// Renders the slip, writes it to a temporary file, runs the tools on it and removes it. The
// process id and the name keep parallel test runs, and the slips within one run, from overwriting
// each other.
ReadSlip readBack(const ChassisSlip& slip, const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("chassis-slip-" + std::to_string(::getpid()) + "-" + name + ".pdf");
  // The app's fonts as the installed program finds them beside itself.
  ::setenv("BALTRUNE_FONTS_DIR", base::testing::sourcePath("assets/fonts").c_str(), 0);
  // The final 0 passed to setenv above keeps a font folder that is already set in the environment.
  // Rendering uses the same document function and theme as generateChassisSlipPdf.
  const auto bytes = pdf::render(chassisSlipDocument(slip), _pdfTheme());
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before the first tool opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  ReadSlip read{.text = run("pdftotext -layout " + path.string() + " -"),
                .fonts = run("pdffonts " + path.string())};
  const std::string info = run("pdfinfo " + path.string());
  const auto at = info.find("Pages:");
  // Skips the six characters of "Pages:"; stoi then passes over the padding before the number.
  if (at != std::string::npos) read.pages = std::stoi(info.substr(at + 6));
  const std::string images = run("pdfimages -list " + path.string());
  // Counts line ends: one image gives two heading lines and one row, so 3 - 2 = 1. Empty output
  // would give -2, which the max turns into 0.
  for (std::size_t i = images.find('\n'); i != std::string::npos; i = images.find('\n', i + 1))
    ++read.images;
  read.images = std::max(0, read.images - 2);  // two heading lines
  // Set this variable to an existing folder to keep the PDFs for viewing. The copy has to come
  // before the temporary file is removed.
  if (const char* keep = std::getenv("BALTRUNE_SHOTS_DIR"))
    std::filesystem::copy_file(path, std::filesystem::path(keep) / ("chassis-slip-" + name + ".pdf"),
                               std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(path);
  return read;
}

// Looks for the value on the same text line as the label, from the label onwards. It goes on past
// a label whose line lacks the value because "Customer" can head two rows of one slip.
bool hasLine(const std::string& text, const std::string& label, const std::string& value) {
  std::size_t at = 0;
  while ((at = text.find(label, at)) != std::string::npos) {
    const std::size_t end = text.find('\n', at);
    // On a last line without a line end, end is npos and substr stops at the end of the text.
    const std::string line = text.substr(at, end - at);
    if (line.find(value) != std::string::npos) return true;
    at += label.size();
  }
  return false;
}

// Two slips cover the choice of rows: one with nearly every value set, and one with few, where the
// optional rows must be gone.
TEST(ChassisReceiveSlip, PrintsOnePageInNunitoWithTheRowsItsValuesCallFor) {
  const ChassisSlip held{.companyName = "Acme Bodies",
                         .printedAt = base::DateTime::local(2026, 12, 14, 16, 31),
                         .customerName = "Jo Farm",
                         .orderNumber = "BO-2026-0042",
                         .machineSerial = "SN-9",
                         .jobRef = "J-77",
                         .vin = "1HGCM82633A004352",
                         .year = 2024,
                         .make = "Ford",
                         .model = "F-550",
                         .color = "White",
                         .plate = "ABC123",
                         .mileage = 12,
                         .nickname = "Unit 4",
                         .notes = "Dent on the rear"};
  const ReadSlip read = readBack(held, "held");
  EXPECT_EQ(read.pages, 1);
  EXPECT_EQ(read.images, 0) << "no logo box without a logo";
  EXPECT_NE(read.fonts.find("Nunito-Regular"), std::string::npos) << read.fonts;
  EXPECT_NE(read.fonts.find("Nunito-Bold"), std::string::npos) << read.fonts;
  for (const std::string& font : {std::string("Nunito-Regular"), std::string("Nunito-Bold")}) {
    const auto at = read.fonts.find(font);
    // A font that is not listed has already been reported by the checks above, so it is passed
    // over here.
    if (at == std::string::npos) continue;
    const auto line = read.fonts.substr(at, read.fonts.find('\n', at) - at);
    EXPECT_NE(line.find(" yes "), std::string::npos) << "embedded: " << line;
  }
  EXPECT_NE(read.text.find("Acme Bodies"), std::string::npos);
  EXPECT_NE(read.text.find("CHASSIS RECEIVE SLIP"), std::string::npos);
  // 16:31 prints on the twelve-hour clock as 4:31; the check stops before the AM or PM mark.
  EXPECT_NE(read.text.find("Dec 14, 2026 4:31"), std::string::npos) << read.text;
  const std::pair<const char*, const char*> rows[] = {
      {"Customer", "Jo Farm"},           {"Build order", "BO-2026-0042"},
      {"Job / machine serial", "SN-9"},  {"Job ref", "J-77"},
      {"Chassis VIN", "1HGCM82633A004352"}, {"Vehicle", "2024 Ford F-550"},
      {"Color", "White"},                {"License plate", "ABC123"},
      {"Mileage", "12"},                 {"Customer", "Unit 4"},
      {"Notes", "Dent on the rear"},     {"Inventory status", "In inventory (held for build)"}};
  for (const auto& [label, value] : rows) EXPECT_TRUE(hasLine(read.text, label, value)) << label;
  EXPECT_NE(read.text.find("Hold this chassis in inventory until the build is started."),
            std::string::npos);

  // Issued, with only a job reference and no customer, vehicle or lot values.
  const ChassisSlip bare{.printedAt = base::DateTime::local(2026, 1, 2, 9, 5),
                         .orderNumber = "BO-1",
                         .jobRef = "J-1",
                         .vin = "1FTFW1E50PFA00000",
                         .issued = true};
  // The company name is not set, so the default from ChassisSlip has to appear. The lone job
  // reference moves into the "Job / machine serial" row, which is why "Job ref" is among the
  // absent labels.
  const ReadSlip issued = readBack(bare, "bare");
  EXPECT_EQ(issued.pages, 1);
  EXPECT_NE(issued.text.find("Baltrune"), std::string::npos) << "the name without branding";
  EXPECT_TRUE(hasLine(issued.text, "Customer", "—"));
  EXPECT_TRUE(hasLine(issued.text, "Job / machine serial", "J-1"));
  EXPECT_TRUE(hasLine(issued.text, "Inventory status", "Issued to build"));
  for (const char* absent : {"Job ref", "Vehicle", "Color", "License plate", "Mileage", "Notes",
                             "In inventory (held"})
    EXPECT_EQ(issued.text.find(absent), std::string::npos) << absent;
}

TEST(ChassisReceiveSlip, ALogoTakesItsBoxBesideTheName) {
  std::ifstream file(base::testing::sourcePath("assets/images/sample_avatar.png"),
                     std::ios::binary);
  ChassisSlip slip{.companyName = "Acme", .printedAt = base::DateTime::now(), .vin = "V"};
  slip.logo.assign(std::istreambuf_iterator<char>(file), {});
  // Stops the test when the picture could not be read, since an empty logo would only test the
  // header without one.
  ASSERT_FALSE(slip.logo.empty());
  const ReadSlip read = readBack(slip, "logo");
  EXPECT_EQ(read.pages, 1);
  EXPECT_EQ(read.images, 1);
}

}  // namespace
}  // namespace app
