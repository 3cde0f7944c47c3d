// Reading and writing the QR payload of part and location labels.
#include "app/models/material_label_code.h"

#include <limits>

#include <gtest/gtest.h>

namespace app {
namespace {

using Kind = MaterialLabelKind;

// The accepted texts come first, then the refused ones. The limit is on the value, not the length:
// a 31-digit text of zeros ending in 9 gives 9, while 2^63, one above the largest id, is refused.
// White space is dropped only at the ends, so a line break between two payloads fails. The
// byte-order mark sits in a literal of its own because a hex escape takes in every hex digit after
// it, and the B of "BTR" is one.
TEST(MaterialLabelCodeTest, Parse) {
  struct Case {
    std::string text;
    std::optional<MaterialLabelCode> code;
  } cases[] = {
      {"BTR:P:42", MaterialLabelCode{Kind::part, 42}},
      {"BTR:L:7", MaterialLabelCode{Kind::location, 7}},
      {"btr:l:7", MaterialLabelCode{Kind::location, 7}},
      {"Btr:P:42", MaterialLabelCode{Kind::part, 42}},
      {"BTR:p:42", MaterialLabelCode{Kind::part, 42}},
      {" BTR:P:42 ", MaterialLabelCode{Kind::part, 42}},
      {"BTR:P:42\n", MaterialLabelCode{Kind::part, 42}},
      {"\t\xEF\xBB\xBF"
       "BTR:P:42\xE2\x80\x83",
       MaterialLabelCode{Kind::part, 42}},  // BOM, em space
      {"BTR:P:007", MaterialLabelCode{Kind::part, 7}},
      {"BTR:P:9223372036854775807",
       MaterialLabelCode{Kind::part, std::numeric_limits<std::int64_t>::max()}},
      {"BTR:P:0000000000000000000000000000009", MaterialLabelCode{Kind::part, 9}},
      {"BTR:P:9223372036854775808", std::nullopt},  // 2^63
      {"BTR:P:99999999999999999999999", std::nullopt},
      {"BTR:P:0", std::nullopt},
      {"BTR:P:000", std::nullopt},
      {"BTR:P:", std::nullopt},
      {"BTR:X:5", std::nullopt},
      {"BTR:P:-5", std::nullopt},
      {"BTR:P:+5", std::nullopt},
      {"BTR:P:4.5", std::nullopt},
      {"BTR:P:4 2", std::nullopt},
      {"BTR: P:42", std::nullopt},
      {"XBTR:P:42", std::nullopt},
      {"BTR:P:42X", std::nullopt},
      {"BTR:P:42\nBTR:P:43", std::nullopt},
      {"BTR:P:\xD9\xA4\xD9\xA2", std::nullopt},  // Arabic-Indic digits are not ASCII digits
      {"", std::nullopt},
      {" \n\t ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaterialLabelCode::parse(c.text), c.code) << "\"" << c.text << "\"";
  }
}

// The ids include 1 and the largest signed 64-bit value, the two ends of the range that `parse`
// accepts, so whatever is written for a valid id can be read back.
TEST(MaterialLabelCodeTest, PayloadsRoundTrip) {
  EXPECT_EQ(MaterialLabelCode::partPayload(42), "BTR:P:42");
  EXPECT_EQ(MaterialLabelCode::locationPayload(7), "BTR:L:7");
  for (std::int64_t id :
       {std::int64_t{1}, std::int64_t{1234567}, std::numeric_limits<std::int64_t>::max()}) {
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(MaterialLabelCode::parse(MaterialLabelCode::partPayload(id)),
              (MaterialLabelCode{Kind::part, id}));
    EXPECT_EQ(MaterialLabelCode::parse(MaterialLabelCode::locationPayload(id)),
              (MaterialLabelCode{Kind::location, id}));
  }
}

}  // namespace
}  // namespace app
