// What a label, a receipt or a product found online puts into the part form: blanks only, the
// names reported in order, a typed value never replaced, and the messages that say so.
#include "app/inventory/part_form_fill.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Names = std::vector<std::string>;

// Each case runs a label over a form and checks both the names reported and the fields. The two
// can differ: the tyre case also expects manufacturer and unit, which the report leaves out.
TEST(PartFormFillTest, ALabelFillsBlanksAndNamesThemInOrder) {
  const std::string receiptOfOne = "HARDWARE CO\nHAMMER 12.50\nSUBTOTAL 12.50\nTOTAL 12.50";
  const std::string receiptOfTwo =
      "HARDWARE CO\nWIDGET 10.00\n0012345678905\nGADGET 30.00\nSUBTOTAL 40.00\nTOTAL 40.00";
  // In want, a field that isn't named is blank, so a case also fails when a compared field is
  // filled that should have stayed empty.
  const struct {
    const char* what;
    PartFormValues form;
    ScannedLabel label;
    Names filled;
    PartFormValues want;
  } cases[] = {
      {"a tyre on an empty form",
       {},
       {std::nullopt, "NORVANE\nRidge Trax\nLT245/75R16 120/116Q LOAD RANGE E", 1},
       {"brand", "model", "type", "size and load"},
       {.mfgPartNumber = "RIDGE TRAX",
        .manufacturer = "Norvane",
        .partType = "Tire",
        .brand = "Norvane",
        .userDescription = "LT245/75R16 120/116Q 10PR Load Range E",
        .unit = "ea"}},
      {"a tyre without a rim is an ordinary label: its first four lines",
       {},
       {std::nullopt, "NORVANE\nRidge Trax\nLT245/75 120/116Q\nLOAD RANGE E\nMADE IN USA", 1},
       {"description"},
       {.userDescription = "NORVANE \u00b7 Ridge Trax \u00b7 LT245/75 120/116Q \u00b7 LOAD RANGE E"}},
      {"a typed barcode is kept and not reported",
       {.barcode = "036000291452"},
       {"012345678905", "PART NO: AB-1234\nHex bolt M8", 1},
       {"description"},
       {.barcode = "036000291452", .userDescription = "PART NO: AB-1234 \u00b7 Hex bolt M8"}},
      {"a barcode into a blank field",
       {.userDescription = "Typed"},
       {"012345678905", "PART NO: AB-1234", 1},
       {"barcode"},
       {.barcode = "012345678905", .userDescription = "Typed"}},
      {"a receipt of one item: its lines without the totals, and its cost",
       {},
       {std::nullopt, receiptOfOne, 1},
       {"description", "cost"},
       {.userDescription = "HARDWARE CO \u00b7 HAMMER 12.50", .cost = "12.50"}},
      {"a receipt of two items and no barcode: no cost",
       {.userDescription = "x"},
       {std::nullopt, receiptOfTwo, 1},
       {},
       {.userDescription = "x"}},
      {"a receipt of two items and the typed barcode of one",
       {.barcode = " 012345678905 ", .userDescription = "x"},
       {std::nullopt, receiptOfTwo, 1},
       {"cost"},
       {.barcode = " 012345678905 ", .userDescription = "x", .cost = "10.00"}},
      {"a cost already typed is kept",
       {.userDescription = "x", .cost = "9"},
       {std::nullopt, receiptOfOne, 1},
       {},
       {.userDescription = "x", .cost = "9"}},
      {"a cost of 0 is never put",
       {.userDescription = "x"},
       {std::nullopt, "SHOP\nFREEBIE 0.00\nTOTAL 0.00", 1},
       {},
       {.userDescription = "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Works on a copy, as the fill changes the form in place and the cases are const.
    PartFormValues form = c.form;
    EXPECT_EQ(applyLabelTo(form, c.label), c.filled);
    // Compares the eight fields listed here. A further field filled from labels has to be added to
    // this list, or the cases will not notice it. The typed barcode with blanks around it must
    // come out with those blanks, since trimming is done for the lookup and not in the form.
    for (const auto& [got, want] :
         {std::pair{form.barcode, c.want.barcode}, {form.mfgPartNumber, c.want.mfgPartNumber},
          {form.manufacturer, c.want.manufacturer}, {form.partType, c.want.partType},
          {form.brand, c.want.brand}, {form.userDescription, c.want.userDescription},
          {form.unit, c.want.unit}, {form.cost, c.want.cost}})
      EXPECT_EQ(got, want);
  }
}

// The table has both sides of the rule: a Cost of blanks counts as empty and takes 12.50, while 0,
// a negative amount and no amount leave it alone. 0.001 is above zero but would print as "0.00",
// so it is refused as well.
TEST(PartFormFillTest, CostsAndReports) {
  const struct {
    std::optional<Money> amount;
    const char* cost;
    bool put;
    const char* after;
  } costs[] = {
      {Money::fromDouble(12.5), "", true, "12.50"},
      {Money::fromDouble(12.5), "  ", true, "12.50"},
      {Money::fromDouble(12.5), "3", false, "3"},
      {Money::fromInt(0), "", false, ""},
      {Money::fromDouble(-4), "", false, ""},
      {Money::fromDouble(0.001), "", false, ""},
      {std::nullopt, "", false, ""},
  };
  for (const auto& c : costs) {
    std::string cost = c.cost;
    EXPECT_EQ(putCost(cost, c.amount), c.put) << c.after;
    // Checked for refused amounts too: a false answer must leave the text exactly as it was.
    EXPECT_EQ(cost, c.after);
  }
  EXPECT_EQ(labelReadReport({"brand", "cost"}, 1),
            "Filled brand, cost from the photo. Check it before saving.");
  EXPECT_EQ(labelReadReport({"description"}, 2),
            "Filled description from 2 photos. Check it before saving.");
  // With nothing filled the wording changes, and a count of 0 photos reads as "the photo", just
  // like 1.
  EXPECT_EQ(labelReadReport({}, 0), "Read the photo but every matching field was already filled.");
}

ProductBarcodeHit wrench() {
  return {.barcode = "012345678905",
          .source = "UPCitemdb",
          .title = "RIDGE pipe wrench",
          .description = "A wrench",
          .brand = "Ridge",
          .manufacturer = "Ridge",
          .model = "PW-14",
          .category = "Tools > Hand Tools >  plumbing wrenches ",
          .imageUrl = " https://img.example/w.jpg ",
          .lowestRecordedPrice = 15,
          .offers = {{.store = "Store", .url = "https://shop.example/p/1", .price = 19.9},
                     {.store = "Cheap", .url = "https://cheap.example/p/2", .price = 9.5}}};
}

TEST(PartFormFillTest, AProductHitFillsBlanksAndKeepsWhatWasTyped) {
  // Copies the offer, because the hit it is taken from is a temporary that ends with this
  // statement.
  const ProductOffer store = wrench().offers[0];
  // Its title is nothing but "Barcode" and the number, so it says nothing about the product. The
  // link, picture and price are real values that must still reach the form.
  const ProductBarcodeHit placeholder{.barcode = "0123456789",
                                      .source = "UPCitemdb",
                                      .title = "Barcode 0123456789",
                                      .imageUrl = "https://img.example/p.jpg",
                                      .productUrl = "https://www.lowes.com/pd/x/1",
                                      .lowestRecordedPrice = 4};
  const struct {
    const char* what;
    PartFormValues form;
    ProductBarcodeHit hit;
    std::optional<ProductOffer> offer;
    // The source expected: store and service when an offer was chosen, the service alone without
    // one, and none for a placeholder.
    std::optional<std::string> source;
    PartFormValues want;
  } cases[] = {
      {"an empty form from an offer",
       {},
       wrench(),
       store,
       "Store via UPCitemdb",
       {.mfgPartNumber = "PW-14",
        .manufacturer = "Ridge",
        .partType = "Plumbing Wrenches",
        .brand = "Ridge",
        .userDescription = "Ridge Pipe Wrench",
        .websiteUrl = "https://shop.example/p/1",
        .cost = "19.90",
        .imageUrl = "https://img.example/w.jpg"}},
      {"typed maker, brand, model, type, cost and a picked photo are kept; a search page is "
       "replaced",
       {.mfgPartNumber = "M-1",
        .manufacturer = "Acme",
        .partType = "Valve",
        .brand = "Bosch",
        .userDescription = "Barcode 99999999",
        .websiteUrl = "https://www.google.com/search?q=wrench",
        .cost = "7",
        .photoBytes = "jpeg"},
       wrench(),
       store,
       "Store via UPCitemdb",
       {.mfgPartNumber = "M-1",
        .manufacturer = "Acme",
        .partType = "Valve",
        .brand = "Bosch",
        .userDescription = "Ridge Pipe Wrench",
        .websiteUrl = "https://shop.example/p/1",
        .cost = "7",
        .photoBytes = "jpeg"}},
      {"a product page already there stays; no offer: the suggested price",
       {.userDescription = "Mine", .websiteUrl = "https://www.homedepot.com/p/5"},
       wrench(),
       std::nullopt,
       "UPCitemdb",
       {.mfgPartNumber = "PW-14",
        .manufacturer = "Ridge",
        .partType = "Plumbing Wrenches",
        .brand = "Ridge",
        .userDescription = "Mine",
        .websiteUrl = "https://www.homedepot.com/p/5",
        .cost = "19.90",
        .imageUrl = "https://img.example/w.jpg"}},
      {"a placeholder clears the description made from the same barcode, keeps link, photo and "
       "price",
       {.barcode = "0123456789", .userDescription = "Barcode 0123456789"},
       placeholder,
       std::nullopt,
       std::nullopt,
       {.barcode = "0123456789",
        .websiteUrl = "https://www.lowes.com/pd/x/1",
        .cost = "4.00",
        .imageUrl = "https://img.example/p.jpg"}},
      {"a placeholder of another barcode is left",
       {.barcode = "555", .userDescription = "Barcode 0123456789"},
       placeholder,
       std::nullopt,
       std::nullopt,
       {.barcode = "555",
        .userDescription = "Barcode 0123456789",
        .websiteUrl = "https://www.lowes.com/pd/x/1",
        .cost = "4.00",
        .imageUrl = "https://img.example/p.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PartFormValues form = c.form;
    // Leaves skipIdentity at false, so where the identity is skipped in these cases it is the hit
    // itself that causes it.
    EXPECT_EQ(applyProductHitTo(form, c.hit, c.offer), c.source);
    // The barcode is compared although a hit has one of its own: the wrench's 012345678905 must
    // not appear in an empty form.
    for (const auto& [got, want] :
         {std::pair{form.barcode, c.want.barcode}, {form.mfgPartNumber, c.want.mfgPartNumber},
          {form.manufacturer, c.want.manufacturer}, {form.partType, c.want.partType},
          {form.brand, c.want.brand}, {form.userDescription, c.want.userDescription},
          {form.websiteUrl, c.want.websiteUrl}, {form.cost, c.want.cost}})
      EXPECT_EQ(got, want);
    // Stands apart from the list because it is an optional and the others are strings. In the case
    // with a picked photo it must stay empty.
    EXPECT_EQ(form.imageUrl, c.want.imageUrl);
  }
}

// The messages depend on how much is known of the offer: store and price, the store alone, or no
// offer.
TEST(PartFormFillTest, LookupMessages) {
  const ProductBarcodeHit hit = wrench();
  // The suggested offer is Store at 19.90, although Cheap asks 9.50.
  EXPECT_EQ(autoFillMessage(hit, hit.suggestedOffer()),
            "Filled from UPCitemdb (Store \u00b7 $19.90). Tap Lookup online to compare listings.");
  EXPECT_EQ(autoFillMessage(hit, ProductOffer{.store = "Shop"}),
            "Filled from UPCitemdb (Shop). Tap Lookup online to compare listings.");
  EXPECT_EQ(autoFillMessage(hit, std::nullopt),
            "Filled from UPCitemdb. Tap Lookup online to compare listings.");
  // After a pick by hand the message names the store but not its price.
  EXPECT_EQ(pickedFillMessage(hit.offers[1]), "Filled from Cheap. Review and edit before saving.");
  EXPECT_EQ(pickedFillMessage(std::nullopt), "Filled product info. Review and edit before saving.");
  // The five fields given are enough: barcode, cost and unit are left out and must not count as
  // empty catalog fields.
  EXPECT_FALSE(hasEmptyCatalogFields({.mfgPartNumber = "M",
                                      .manufacturer = "A",
                                      .partType = "T",
                                      .brand = "B",
                                      .userDescription = "D"}));
  // Differs from the form above in the part type alone, a single space, which counts as blank. One
  // such field is enough.
  EXPECT_TRUE(hasEmptyCatalogFields({.mfgPartNumber = "M",
                                     .manufacturer = "A",
                                     .partType = " ",
                                     .brand = "B",
                                     .userDescription = "D"}));
}

}  // namespace
}  // namespace app
