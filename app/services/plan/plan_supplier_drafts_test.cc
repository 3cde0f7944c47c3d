// The supplier e-mails' texts and the reader of pasted supplier replies.
#include <gtest/gtest.h>

#include "app/services/plan/plan_email_drafts.h"

namespace app {
namespace {

const PlanEmailDrafts kDrafts;

TEST(PlanSupplierDraftsTest, RfqBodyWithAndWithoutNeedDateAndHold) {
  // The whole text is compared, so even the blank after "freight," counts. The leading true adds
  // the paragraph about held drawings, and the 16:00 of the need-by time does not show, only its
  // date. The escaped bytes are the UTF-8 multiplication sign and bullet.
  EXPECT_EQ(kDrafts.rfqBody(true, {"BR-7 Bracket \xC3\x97 24", "PL-2 Plate \xC3\x97 5"},
                            base::DateTime::local(2025, 3, 7, 16), "RFQ-2025-0001", "Acme Works"),
            "Hello,\n"
            "\n"
            "Acme Works requests pricing and lead time for RFQ RFQ-2025-0001.\n"
            "\n"
            "Need-by: 2025-03-07\n"
            "\n"
            "Lines:\n"
            "  \xE2\x80\xA2 BR-7 Bracket \xC3\x97 24\n"
            "  \xE2\x80\xA2 PL-2 Plate \xC3\x97 5\n"
            "\n"
            "Please reply with unit price, break quantities, freight, \n"
            "lead time, and quote validity.\n"
            "\n"
            "Controlled drawings are held until a signed NDA is on file. An NDA is attached or "
            "will follow in a separate email.\n"
            "\n"
            "Thank you,\n"
            "Acme Works\n");
  // Without a date the Need-by paragraph goes away altogether, but the "Lines:" heading stays even
  // with no lines under it.
  EXPECT_EQ(kDrafts.rfqBody(false, {}, std::nullopt, "RFQ-2025-0002", "Baltrune"),
            "Hello,\n\nBaltrune requests pricing and lead time for RFQ RFQ-2025-0002.\n\nLines:\n\n"
            "Please reply with unit price, break quantities, freight, \nlead time, and quote "
            "validity.\n\nThank you,\nBaltrune\n");
}

TEST(PlanSupplierDraftsTest, PurchaseOrderAndNdaTexts) {
  EXPECT_EQ(kDrafts.poSubject("PO-1042"), "Purchase order PO-1042");
  // Each line text is printed as passed, price included; the body only puts the bullet before it.
  // Unlike the RFQ, the order closes with the bare company name.
  EXPECT_EQ(kDrafts.poBody({"BR-7 \xC3\x97 24 @ $3.10"}, base::DateTime::local(2025, 11, 2),
                           "PO-1042", "Acme Works"),
            "Hello,\n\nPlease accept purchase order PO-1042 from Acme Works.\n\nNeed-by: "
            "2025-11-02\n\nLines:\n  \xE2\x80\xA2 BR-7 \xC3\x97 24 @ $3.10\n\nReply to confirm "
            "price, ship date, and tracking.\n\nAcme Works\n");
  EXPECT_EQ(kDrafts.poBody({}, std::nullopt, "PO-1", "Acme"),
            "Hello,\n\nPlease accept purchase order PO-1 from Acme.\n\nLines:\n\nReply to confirm "
            "price, ship date, and tracking.\n\nAcme\n");
  EXPECT_EQ(kDrafts.ndaSubject("Acme Works"),
            "NDA from Acme Works \xE2\x80\x94 required before controlled documents");
  // The sender comes first and the supplier second; swapping these two strings would still compile
  // but would greet the wrong company.
  EXPECT_EQ(
      kDrafts.ndaBody("Acme Works", "Steel Supply"),
      "Hello Steel Supply,\n\nBefore Acme Works can send controlled drawings or "
      "specifications, we need a signed NDA on file.\n\nPlease review the attached NDA, sign, "
      "and reply. We will not send controlled documents until this is accepted.\n\nThank "
      "you,\nAcme Works\n");
}

// Two shapes are read: "quantity @ price", with optional days after it, and a table row of part,
// quantity, price and days. Two bare numbers such as "10 12.50" are too little to tell them apart,
// so they give nothing.
TEST(PlanSupplierDraftsTest, ParsePastedQuoteReadsRepliesAndTableRows) {
  struct Case {
    const char* text;
    // The fields are quantity, unit price and lead days. Days count only after the price: "12 DAYS
    // 10@4" has no lead time. A comma groups thousands only where that fits: "1,000" is 1000, "1,5
    // @ 3" leaves quantity 5, and "5,100 days" after the @ is price 5 and 100 days, not a price of
    // 5100.
    std::optional<PlanPastedQuote> expected;
  } cases[] = {
      {"", std::nullopt},
      {"  \n\t ", std::nullopt},
      {"10 @ 12.50", PlanPastedQuote{10, 12.5, std::nullopt}},
      {"10 @ 12.50, 14 days", PlanPastedQuote{10, 12.5, 14}},
      {"10 @ $12.50, 14 day", PlanPastedQuote{10, 12.5, 14}},
      {"ABC-1 25 @ $3.10", PlanPastedQuote{25, 3.1, std::nullopt}},
      {"5@7", PlanPastedQuote{5, 7, std::nullopt}},
      {"Hi,\nwe can do 40 @ 2.25 3 DAYS lead\nThanks", PlanPastedQuote{40, 2.25, 3}},
      {"12 DAYS 10@4", PlanPastedQuote{10, 4, std::nullopt}},
      {"ABC-1 25 3.10 14", PlanPastedQuote{25, 3.1, 14}},
      {"ABC-1 25 $3.10 14", PlanPastedQuote{25, 3.1, 14}},
      {"10 12.50", std::nullopt},
      // Grouped thousands are one number; a lone comma still splits.
      {"1,000 @ 5", PlanPastedQuote{1000, 5, std::nullopt}},
      {"12,500 @ $1,250.75, 30 days", PlanPastedQuote{12500, 1250.75, 30}},
      {"100 @ 5,21 days", PlanPastedQuote{100, 5, 21}},
      {"100 @ 5,100 days", PlanPastedQuote{100, 5, 100}},
      {"1,5 @ 3", PlanPastedQuote{5, 3, std::nullopt}},
      {"ABC-1 2,400 3.10 14", PlanPastedQuote{2400, 3.1, 14}},
      // Non-breaking spaces from a pasted web page separate like blanks.
      {"ABC-1\xC2\xA0"
       "25\xC2\xA0"
       "3.10\xC2\xA0"
       "14",
       PlanPastedQuote{25, 3.1, 14}},
  };
  // The pasted text is printed on failure, since the rows have no other name.
  for (const Case& c : cases) {
    EXPECT_EQ(kDrafts.parsePastedQuote(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace app
