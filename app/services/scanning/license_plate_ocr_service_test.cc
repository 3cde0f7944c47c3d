// The plate picked out of recognised text.
#include "app/services/scanning/license_plate_ocr_service.h"

#include <gtest/gtest.h>

#include "base/debug_log.h"

namespace app {
namespace {

TEST(LicensePlateOcrServiceTest, ExtractPlate) {
  std::vector<std::string> console;
  base::setDebugConsoleSink([&](std::string_view line) { console.emplace_back(line); });
  const auto& service = LicensePlateOcrService::instance();
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"ABC 1234", "ABC1234"},             // the whole line, 77, over ABC (3) and 1234 (-1)
      {"CALIFORNIA\n7ABC123", "7ABC123"},  // ten letters are dropped
      {"8KLM1234", "8KLM1234"},            // 53, the only one
      {"PLATE: AB-123", "AB123"},          // PLATEAB123 too long; PLATE 35, AB123 75
      {"abc123", "ABC123"},
      {"A1\r\n12", "A1"},    // 42 over -13
      {"AB", std::nullopt},  // no digit and shorter than 3
      {"SUNSHINE STATE | 4XYZ89 · ZZ", "4XYZ89"},
      {"  \n\r ", std::nullopt},
      {"--- ...", std::nullopt},
  };
  for (const auto& [text, plate] : cases) EXPECT_EQ(service.extractPlate(text), plate) << text;
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(console[0], "LicensePlateOcr: picked ABC1234 (score=77) from 3 candidates");
  base::setDebugConsoleSink({});
}

TEST(LicensePlateOcrServiceTest, NormalizeAndLongText) {
  EXPECT_EQ(LicensePlateOcrService::normalizePlate("ab 12-3"), "AB123");
  EXPECT_EQ(LicensePlateOcrService::normalizePlate(" -\u00e9 "), std::nullopt);
  std::string text;
  while (text.size() < 100'000) text += "WELCOME TO THE SUNSHINE STATE\n";
  text += "XYZ 987";
  EXPECT_EQ(LicensePlateOcrService::instance().extractPlate(text), "XYZ987");
}

}  // namespace
}  // namespace app
