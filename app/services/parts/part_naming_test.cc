// Filling naming templates and the fallbacks that name a part when the templates give nothing.
#include "app/services/parts/part_naming.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

// Sets the three fields that the default template names. An empty argument becomes a set but empty
// field, while the other three fields stay unset, so both kinds of missing value pass through the
// filling.
PartNamingValues values(std::string type, std::string mfg, std::string user) {
  return {.mfgPartNumber = std::move(mfg),
          .partType = std::move(type),
          .userDescription = std::move(user)};
}

TEST(PartNamingTest, FillsTemplates) {
  const std::string def = PartNamingService::kDefaultDescriptionTemplate;
  struct Case {
    std::string name, templateText;
    PartNamingValues values;
    std::string want;
  };
  // Token names are case-sensitive: "{Part_Type}" is not filled and goes as a braced run, like
  // "{size}". The value "{M8}" goes the same way, since braces are stripped after filling. Hyphens
  // are only dropped at the end, so an empty type and number leave "- 1/2 inch brass".
  const Case cases[] = {
      {"sample values", def, values("fitting", "ABC-123", "1/2 inch brass"),
       "fitting ABC-123 - 1/2 inch brass"},
      {"the type alone loses the dangling hyphen", def, values("fitting", "", ""), "fitting"},
      {"a leading hyphen stays", def, values("", "", "1/2 inch brass"), "- 1/2 inch brass"},
      {"values trimmed, empty tokens collapse", def, values("  fitting ", " ", "\tbrass\n"),
       "fitting - brass"},
      {"unknown and wrong-case tokens vanish", "{Part_Type} {size} {part_type}",
       values("fitting", "", ""), "fitting"},
      {"text in braces that came with a value goes", "Bolt {user_description}",
       values("", "", "{M8}"), "Bolt"},
      {"a literal in braces", "Bolt {M8}", values("", "", ""), "Bolt"},
      {"empty braces stay", "{} {part_type}", values("nut", "", ""), "{} nut"},
      {"every token, in any place",
       "{barcode}/{brand}/{part_number}/{mfg_part_number}/{part_type}/{user_description}",
       {.barcode = "0123",
        .brand = "Acme",
        .mfgPartNumber = "M-1",
        .partNumber = "P-1",
        .partType = "valve",
        .userDescription = "big"},
       "0123/Acme/P-1/M-1/valve/big"},
      {"a token used twice", "{part_type} {part_type}", values("nut", "", ""), "nut nut"},
      {"only the last hyphen goes", "{part_type} - -", values("nut", "", ""), "nut -"},
      {"an unclosed brace stays", "{part_type} {open", values("nut", "", ""), "nut {open"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PartNamingService::applyTemplate(c.templateText, c.values.byToken()), c.want)
        << c.name;
}

// A long input with many tokens and braces, to show that filling still finishes and gives the
// right text.
TEST(PartNamingTest, LongTemplatesFillInTime) {
  std::string longTemplate;
  for (int i = 0; i < 2000; ++i) longTemplate += "{x} {part_type}";
  // The 2000 copies of 15 characters make 30000, so this cuts the text and the fill character goes
  // unused. 666 whole copies take 9990 characters, and the last ten are "{x} {part_", which leaves
  // an unclosed brace at the end.
  longTemplate.resize(10000, '{');
  const std::string out =
      PartNamingService::applyTemplate(longTemplate, values("nut", "", "").byToken());
  // The leading "{x}" and the blank after it are gone, so the text starts with the first filled
  // type.
  EXPECT_EQ(out.substr(0, 8), "nut nut ");
  EXPECT_EQ(out.find("{x}"), std::string::npos);
}

// Null and missing entries fall back to the default, but an empty template is a choice that is
// kept. For the flag, null reads as true and only false as false.
TEST(PartNamingTest, ReadsPreferencesLeniently) {
  EXPECT_EQ(PartNamingService::descriptionTemplateOf(base::Json::object()),
            PartNamingService::kDefaultDescriptionTemplate);
  EXPECT_EQ(PartNamingService::descriptionTemplateOf({{"description_template", nullptr}}),
            PartNamingService::kDefaultDescriptionTemplate);
  EXPECT_EQ(PartNamingService::descriptionTemplateOf({{"description_template", ""}}), "");
  EXPECT_TRUE(PartNamingService::autoApplyOf({{"auto_apply_description", nullptr}}));
  EXPECT_FALSE(PartNamingService::autoApplyOf({{"auto_apply_description", false}}));
  EXPECT_EQ(PartNamingService::partNumberTemplateOf(PartNamingService::defaults()), std::nullopt);
}

// The arguments of resolvePartNumber are barcode, fallback id, manufacturer number and part
// number. In the first check the part number is blank, so the trimmed "XY-1" is taken ahead of the
// barcode.
TEST(PartNamingTest, FallsBackToManufacturerData) {
  using namespace PartMfgFallback;
  EXPECT_EQ(resolvePartNumber("0123", "a1b2c3d4", " XY-1 ", "  "), "XY-1");
  EXPECT_EQ(resolvePartNumber(" 0123 ", "a1b2c3d4", std::nullopt, std::nullopt), "0123");
  EXPECT_EQ(resolvePartNumber("", "a1b2c3d4", " ", std::nullopt), "a1b2c3d4");
  EXPECT_EQ(resolvePartNumber("0123", "a1b2c3d4", "XY-1", " P-9 "), "P-9");

  // The fields stand in the parameter order of resolveDescription, because the cases below are
  // filled by position.
  struct Case {
    std::optional<std::string> description, maker, mfg, number, type, user;
    std::string want;
  };
  // The cases go down the order of preference: typed text, user text with as much of the
  // manufacturer prefix as there is, the joined manufacturer fields, the part number, and last an
  // empty string. "ACME" adds no prefix to "the acme one" because the name is already there in
  // another case.
  const Case cases[] = {
      {" Typed ", "Acme", "XY-1", "P-1", "valve", "short", "Typed"},
      {"", "Acme", "XY-1", "P-1", "valve", "short", "Acme XY-1 \u2014 short"},
      {"", "Acme", "", "P-1", "valve", "short", "Acme \u2014 short"},
      {"", "ACME", "XY-1", "P-1", "valve", "the acme one", "the acme one"},
      {"", "", "XY-1", "P-1", "valve", "short", "short"},
      {"", " Acme ", " XY-1 ", "P-1", " valve ", " ", "Acme XY-1 valve"},
      {std::nullopt, std::nullopt, std::nullopt, " P-1 ", std::nullopt, std::nullopt, "P-1"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveDescription(c.description, c.maker, c.mfg, c.number, c.type, c.user), c.want)
        << c.want;
}

}  // namespace
}  // namespace app
