/*
 * Checks how invoice sections are read from loosely typed backend values and how a priced line
 * computes its amount. One table of inputs runs through listFromJson, then single cases cover
 * trimming and type errors, and the last test covers exact decimal amounts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/models/document_line_input.h"
#include "app/models/invoice_document_section.h"

namespace app {
namespace {

using Json = base::Json;

// Flattens each section to "title|body", so a whole list compares in one assertion and a failure
// prints readable text.
std::vector<std::string> titles(const std::vector<InvoiceDocumentSection>& sections) {
  std::vector<std::string> out;
  for (const auto& s : sections) out.push_back(s.title + "|" + s.body);
  return out;
}

TEST(InvoiceDocumentSectionTest, ListFromAnythingTheBackendHolds) {
  // Mixes entries to keep with entries to drop: the number, the bare string and the section blank
  // in both fields vanish, while a null title, an extra key or a missing body costs no section its
  // place.
  const std::string stored =
      R"([{"title":"Warranty","body":"One year"},7,"text",{"title":"  ","body":" \n"},)"
      R"({"title":null,"body":" Net 30 ","extra":1},{"title":"Returns"}])";
  const std::vector<std::string> kept{"Warranty|One year", "|Net 30", "Returns|"};
  struct Case {
    const char* name;
    Json value;
    std::vector<std::string> want;
  } cases[] = {
      {"decoded list", Json::parse(stored), kept},
      {"JSON text", Json("  " + stored + "  "), kept},
      {"null", Json(), {}},
      {"blank text", Json("   "), {}},
      {"bad text", Json("[{\"title\":"), {}},
      {"object", Json::parse(R"({"title":"Warranty","body":"x"})"), {}},
      {"object as text", Json(R"({"title":"Warranty"})"), {}},
      {"number", Json(3), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(titles(InvoiceDocumentSection::listFromJson(c.value)), c.want) << c.name;
}

TEST(InvoiceDocumentSectionTest, TrimsAndRejectsWrongTypes) {
  const auto section = InvoiceDocumentSection::fromJson(Json::parse(R"({"title":" Terms ","body":" Pay "})"));
  EXPECT_EQ(section.toJson(), Json::parse(R"({"title":"Terms","body":"Pay"})"));
  EXPECT_TRUE((InvoiceDocumentSection{" ", "\t"}.isEmpty()));
  EXPECT_TRUE((InvoiceDocumentSection{"", "Body only"}.isNotEmpty()));
  // A wrong type inside a section object throws, unlike a list element that is no object at all,
  // which is skipped.
  EXPECT_THROW(InvoiceDocumentSection::fromJson(Json::parse(R"({"title":5})")), base::JsonTypeError);
  EXPECT_THROW(InvoiceDocumentSection::listFromJson(Json::parse(R"([{"title":"a"},{"body":[1]}])")),
               base::JsonTypeError);
}

TEST(DocumentLineInputTest, AmountIsExactAndDefaultsAreEmpty) {
  const DocumentLineInput line{.description = "Copper pipe",
                               .quantity = *Money::parse("3"),
                               .unitPrice = *Money::parse("0.10")};
  // In doubles 3 × 0.10 is not equal to 0.3, so this would fail without decimal arithmetic.
  EXPECT_EQ(line.amount(), *Money::parse("0.3"));
  EXPECT_FALSE(line.partId || line.listPrice || line.discountPercent || line.serviceItemId ||
               line.unit || line.optionGroup || line.tierKey || line.isOptional);
  const DocumentLineInput shown{.description = "Pump",
                                .quantity = *Money::parse("1.5"),
                                .unitPrice = *Money::parse("33.335"),
                                .listPrice = *Money::parse("40")};
  // 1.5 × 33.335 keeps its four decimals here; rounding to cents is left to centsAmount.
  EXPECT_EQ(shown.amount().toString(), "50.0025");  // the list price never enters the amount
}

}  // namespace
}  // namespace app
