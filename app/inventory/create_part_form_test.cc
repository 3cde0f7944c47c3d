// What the part form sends and hands on: the catalog input of a save, the texts a stored part
// opens with, the where-used extras, a new BOM's name and the links the form opens.
#include "app/inventory/create_part_form.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Fixes the language to English, so the refusal messages can be compared with literal texts.
const ui::EngineLocalizations& partFormTexts() {
  return ui::EngineLocalizations::forLocale({"en", ""});
}

// The description, user description and preview all differ, so a test can tell which of them was
// sent. The spaces around barcode and quantity show what is passed on as typed and what is parsed.
// Auto-build stays on by default and the manufacturer is empty.
PartFormValues typed() {
  PartFormValues f;
  f.barcode = " 0123 ";
  f.partNumber = "VB-1";
  f.mfgPartNumber = "M-9";
  f.brand = "bosch";
  f.partType = "valve";
  f.userDescription = "brass ball";
  f.description = "Typed description";
  f.preview = "valve M-9 - brass ball";
  f.quantity = " 4.5 ";
  f.cost = "12.5";
  f.location = "Bin 4";
  f.sourcing = "make";
  return f;
}

// The cases cross the switch with stored or new, plus an edit whose preview is still empty. A case
// without a description expects the input to carry no value at all, not an empty text.
TEST(CreatePartFormTest, TheSaveInputFollowsTheSwitchAndWhetherThePartIsStored) {
  struct Case {
    const char* name;
    bool autoBuild, existing;
    std::string preview;
    std::optional<std::string> description;
  };
  const Case cases[] = {
      {"new, auto-build on: the catalog names it", true, false, "valve M-9 - brass ball",
       std::nullopt},
      {"new, auto-build off: the field", false, false, "valve M-9 - brass ball",
       "Typed description"},
      {"existing, auto-build on: the preview", true, true, "valve M-9 - brass ball",
       "valve M-9 - brass ball"},
      {"existing, auto-build on, no preview: the field", true, true, "", "Typed description"},
      {"existing, auto-build off: the field", false, true, "valve M-9 - brass ball",
       "Typed description"},
  };
  for (const auto& c : cases) {
    PartFormValues f = typed();
    f.autoBuildDescription = c.autoBuild;
    f.preview = c.preview;
    const PartCatalogInput in = partCatalogInputFor(f, c.existing, /*force=*/false);
    EXPECT_EQ(in.description, c.description) << c.name;
    EXPECT_EQ(in.userDescription, "brass ball") << c.name;
    EXPECT_EQ(in.barcode, " 0123 ") << c.name;  // the catalog trims what it stores
    EXPECT_EQ(in.notes, "Bin 4") << c.name;
    EXPECT_EQ(in.sourcing, "make") << c.name;
    // The form has a cost but no price, so the save must leave price unset.
    EXPECT_FALSE(in.price) << c.name;
    EXPECT_FALSE(in.forceDespiteDuplicates) << c.name;
  }
  EXPECT_TRUE(partCatalogInputFor(typed(), false, /*force=*/true).forceDespiteDuplicates);
}

// The manufacturer goes out untouched, even when it is only spaces, and does not borrow the brand.
// Quantity and cost are parsed: " 7 " gives 7, "+2.25" gives 2.25, and "$1,200.50" loses its sign
// and separator to give 1200.5. A blank cost stays unset.
TEST(CreatePartFormTest, MakerQuantityAndCostAsSent) {
  struct Case {
    std::string manufacturer, quantity, cost;
    std::string maker;
    double sentQuantity;
    std::optional<double> sentCost;
  };
  const Case cases[] = {
      {"   ", "0", "12.5", "   ", 0, 12.5},
      {"Siemens", " 7 ", " 3 ", "Siemens", 7, 3.0},
      {"Siemens", "+2.25", "", "Siemens", 2.25, std::nullopt},
      {"Siemens", "1", "$1,200.50", "Siemens", 1, 1200.5},
  };
  for (const auto& c : cases) {
    PartFormValues f = typed();
    f.manufacturer = c.manufacturer;
    f.quantity = c.quantity;
    f.cost = c.cost;
    // Each text must first pass its field's rules, because partCatalogInputFor reports no problem
    // itself and would send an unreadable quantity as 0.
    EXPECT_FALSE(ui::numberProblem(c.quantity, stockQuantityRules(), partFormTexts())) << c.quantity;
    EXPECT_FALSE(ui::numberProblem(c.cost, partCostRules(), partFormTexts())) << c.cost;
    const PartCatalogInput in = partCatalogInputFor(f, false, false);
    EXPECT_EQ(in.manufacturer, c.maker) << c.quantity;
    EXPECT_EQ(in.brand, "bosch");
    EXPECT_EQ(in.quantity, c.sentQuantity) << c.quantity;
    EXPECT_EQ(in.cost, c.sentCost) << c.cost;
  }
}

// What used to be sent as 0 or as no cost is refused under its field instead.
TEST(CreatePartFormTest, AQuantityOrCostThatCannotBeStoredAsTypedIsRefused) {
  // An empty problem text means the field accepts the input. Only the blank row uses that: cost
  // may be left out, while quantity is required.
  struct Case {
    std::string typed, quantityProblem, costProblem;
  };
  // 1e400 is too large for a double and is refused as no number, just like "inf". "12,5" is
  // refused too, so it is read neither as 12.5 nor as 125.
  const Case cases[] = {
      {"abc", "Enter a number.", "Enter a number."},
      {"ten", "Enter a number.", "Enter a number."},
      {"", "This field is required.", ""},
      {"-4", "Negative numbers are not allowed.", "Negative numbers are not allowed."},
      {"1e400", "Enter a number.", "Enter a number."},
      {"inf", "Enter a number.", "Enter a number."},
      {"12,5", "Enter a number.", "Enter a number."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::numberProblem(c.typed, stockQuantityRules(), partFormTexts()).value_or(""),
              c.quantityProblem)
        << c.typed;
    EXPECT_EQ(ui::numberProblem(c.typed, partCostRules(), partFormTexts()).value_or(""), c.costProblem)
        << c.typed;
  }
}

// The same description counts or not depending on the switch: with auto-build on it may be only a
// preview, with it off it is the user's own text.
TEST(CreatePartFormTest, AFormNamesThePartByAnyOfItsIdentifyingFields) {
  EXPECT_FALSE(namesThePart(PartFormValues{}));
  PartFormValues preview;
  preview.description = "4dc413df";  // the preview of an empty form
  EXPECT_FALSE(namesThePart(preview));
  preview.autoBuildDescription = false;
  EXPECT_TRUE(namesThePart(preview)) << "a description the user typed";
  // Walks the fields by pointer to member and takes a fresh form each time, so the one field under
  // test decides the result. Spaces must not count, a real word must. A new identifying field has
  // to be added here as well as in namesThePart.
  for (auto field : {&PartFormValues::barcode, &PartFormValues::partNumber,
                     &PartFormValues::mfgPartNumber, &PartFormValues::manufacturer,
                     &PartFormValues::brand, &PartFormValues::partType,
                     &PartFormValues::userDescription}) {
    PartFormValues f;
    f.*field = "  ";
    EXPECT_FALSE(namesThePart(f));
    f.*field = "Siemens";
    EXPECT_TRUE(namesThePart(f));
  }
}

// Having an image address is not enough to replace the photo; photoChanged has to be set, and the
// part has to be a stored one.
TEST(CreatePartFormTest, APhotoIsStoredWithAnEditOnlyWhenItChanged) {
  PartFormValues f = typed();
  f.imageUrl = "https://cdn.example/p.jpg";
  EXPECT_FALSE(partCatalogInputFor(f, /*existing=*/true, false).replacePhoto);
  f.photoChanged = true;
  f.photoBytes = "JPEG";
  f.photoFileName = "label.png";
  const PartCatalogInput changed = partCatalogInputFor(f, true, false);
  EXPECT_TRUE(changed.replacePhoto);
  EXPECT_EQ(changed.photoBytes, "JPEG");
  EXPECT_EQ(changed.photoFileName, "label.png");
  // A new part's photo always goes with its creation.
  EXPECT_FALSE(partCatalogInputFor(f, false, false).replacePhoto);

  // The Make save after a BOM: the field's description, the typed maker, no photo.
  f.manufacturer = "";
  // Auto-build is on with a preview present, and sourcing is "buy", so an ordinary edit would send
  // the preview and "buy". The expected typed description and "make" therefore prove the
  // overrides. The photo bytes and flag set above are still in the form, which lets the checks
  // show that they are dropped.
  f.autoBuildDescription = true;
  f.sourcing = "buy";
  const PartCatalogInput make = makePartInputFor(f);
  EXPECT_EQ(make.description, "Typed description");
  EXPECT_EQ(make.manufacturer, "");
  EXPECT_FALSE(make.userDescription);
  EXPECT_FALSE(make.photoBytes);
  EXPECT_FALSE(make.replacePhoto);
  EXPECT_EQ(make.sourcing, "make");
  EXPECT_FALSE(make.forceDespiteDuplicates);
}

// Covers the defaults of columns that hold nothing useful: a null cost opens blank, a null status
// opens as active, and spaces or the word null in either case open as an empty field. The quantity
// 5 is shown as "5.0".
TEST(CreatePartFormTest, AStoredPartOpensWithItsTexts) {
  const PartFormValues f = partFormFromRow(base::Json{{"part_number", "A-1"},
                                                      {"description", "Elbow"},
                                                      {"quantity", 5},
                                                      {"cost", nullptr},
                                                      {"status", nullptr},
                                                      {"notes", "Shelf 2"},
                                                      {"website_url", "  "},
                                                      {"file_path", "NULL"},
                                                      {"image_url", "null"},
                                                      {"sourcing", "make"}});
  EXPECT_EQ(f.partNumber, "A-1");
  EXPECT_EQ(f.description, "Elbow");
  EXPECT_EQ(f.userDescription, "Elbow");
  EXPECT_EQ(f.quantity, "5.0");
  EXPECT_EQ(f.cost, "");
  EXPECT_EQ(f.status, "active");
  EXPECT_EQ(f.location, "Shelf 2");
  EXPECT_EQ(f.websiteUrl, "");
  EXPECT_EQ(f.filePath, "");
  EXPECT_FALSE(f.imageUrl);
  EXPECT_EQ(f.sourcing, "make");

  // Numbers stored as text are read too. Sourcing is matched exactly, so "MAKE" falls back to buy,
  // while an unfamiliar status such as "on hold" is kept.
  const PartFormValues other = partFormFromRow(
      base::Json{{"quantity", "2.5"}, {"cost", 12.5}, {"sourcing", "MAKE"}, {"status", "on hold"}});
  EXPECT_EQ(other.quantity, "2.5");
  EXPECT_EQ(other.cost, "12.5");
  EXPECT_EQ(other.sourcing, "buy");
  EXPECT_EQ(other.status, "on hold");
  EXPECT_EQ(partFormFromRow(base::Json::object()).quantity, "0");
}

TEST(CreatePartFormTest, WhereUsedExtrasAndTheNameOfANewBom) {
  struct Case {
    std::optional<std::int64_t> id;
    std::string number, description;
    base::Json extras;
  };
  // The label falls back in steps: the trimmed number "VB-1", then the trimmed description
  // "Valve", then "Part". A blank number or missing id leaves its key out, and the comparison of
  // whole objects would also catch an extra key.
  const Case cases[] = {
      {42, " VB-1 ", "Valve", {{"partId", 42}, {"partNumber", "VB-1"}, {"partLabel", "VB-1"}}},
      {std::nullopt, "  ", " Valve ", {{"partLabel", "Valve"}}},
      {7, "", "  ", {{"partId", 7}, {"partLabel", "Part"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(whereUsedExtras(c.id, c.number, c.description), c.extras) << c.extras.dump();

  struct Naming {
    std::string description, number, name;
    std::optional<std::string> assemblyNumber;
  };
  // A blank description borrows the number as the name. With both blank the name is "Assembly",
  // and the assembly number stays unset instead of becoming an empty text.
  const Naming namings[] = {
      {" Gate frame ", " G-1 ", "Gate frame", "G-1"},
      {"  ", "G-1", "G-1", "G-1"},
      {"", " ", "Assembly", std::nullopt},
  };
  for (const auto& n : namings) {
    const NewBomNaming got = bomNamingFor(n.description, n.number);
    EXPECT_EQ(got.name, n.name);
    EXPECT_EQ(got.assemblyNumber, n.assemblyNumber);
  }
}

TEST(CreatePartFormTest, OnlyWebLinksAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/p/1", true},
      {"  HTTP://example.com ", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:a@b.c", false},
      {"example.com", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& [link, open] : cases) EXPECT_EQ(isOpenableWebLink(link), open) << link;
}

}  // namespace
}  // namespace app
