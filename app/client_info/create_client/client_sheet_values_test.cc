// The client form's rules without a screen: the phone field as it is typed, the typed name's
// split, the type a client opens as, the saved column values and the picture's storage.
#include "app/client_info/create_client/client_sheet_values.h"

#include <gtest/gtest.h>

namespace app {
namespace {

ui::TextEditingValue typed(const std::string& text) {
  return {.text = text, .selection = ui::TextSelection::collapsed(ui::codePointCount(text))};
}

TEST(ClientSheetValuesTest, ThePhoneFieldShowsTheUnitedStatesFormAsItIsTyped) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"5551234567", "(555) 123-4567"},
      {"15551234567", "+1 (555) 123-4567"},
      {"+15551234567", "+1 (555) 123-4567"},
      {"+1 555-123 4567", "+1 (555) 123-4567"},
      {"1 555 123 4567", "+1 (555) 123-4567"},
      {"  +1-555-123-4567", "+1 (555) 123-4567"},
      // Twelve digits: the first 11 are kept and the shown number has ten after the 1.
      {"155512345678", "+1 (555) 123-4567"},
      {"5551234567890", "(555) 123-4567"},
      // Another country code is read as a United States number after an added 1.
      {"+44 20 7946 0958", "+1 (442) 079-4609"},
      // A lone plus opens the country code and the bracket.
      {"+", "+1 ("},
      {"5", "(5"},
      {"5551", "(555) 1"},
      {"555123", "(555) 123"},
      {"5551234", "(555) 123-4"},
      {"abc", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto out = UsPhoneInputFormatter::formatEditUpdate({}, typed(c.typed));
    EXPECT_EQ(out.text, c.shown);
    EXPECT_EQ(out.selection, ui::TextSelection::collapsed(ui::codePointCount(c.shown)));
  }
  // Deleting everything empties the field, whatever stood there.
  const auto cleared = UsPhoneInputFormatter{}(typed("+1 ("), typed(""));
  EXPECT_EQ(cleared.text, "");
  EXPECT_EQ(cleared.selection, ui::TextSelection::collapsed(0));
  // Deleting a digit in the middle gives the number without it.
  EXPECT_EQ(UsPhoneInputFormatter{}(typed("(555) 123-4567"), typed("(555) 13-4567")).text,
            "(555) 134-567");
}

TEST(ClientSheetValuesTest, ATypedNameOpensTheFormAsACompanyOrAPerson) {
  struct Case {
    const char* name;
    ClientKind kind;
    const char* company;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {"acme", ClientKind::business, "acme", "", ""},
      {"  Acme  ", ClientKind::business, "Acme", "", ""},
      {"ann lee", ClientKind::individual, "", "ann", "lee"},
      {"ann de la", ClientKind::individual, "", "ann", "de la"},
      {"ann   de  la", ClientKind::individual, "", "ann", "de la"},
      {"", ClientKind::individual, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ClientPrefill p = clientPrefillFromName(c.name);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.companyName, c.company);
    EXPECT_EQ(p.firstName, c.first);
    EXPECT_EQ(p.lastName, c.last);
  }
}

TEST(ClientSheetValuesTest, AnExistingClientOpensAsItsTypeSays) {
  struct Case {
    OptText type;
    OptText company;
    ClientKind kind;
  };
  const Case cases[] = {
      {"business", std::nullopt, ClientKind::business},
      {" Company ", std::nullopt, ClientKind::business},
      {"INDIVIDUAL", "Acme LLC", ClientKind::individual},
      {"person", "Acme LLC", ClientKind::individual},
      {"residential", "Acme LLC", ClientKind::business},
      {"residential", std::nullopt, ClientKind::individual},
      {"residential", "  ", ClientKind::individual},
      {"commercial", "null", ClientKind::individual},
      {std::nullopt, "Acme", ClientKind::business},
      {std::nullopt, std::nullopt, ClientKind::individual},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.value_or("(none)") + " / " + c.company.value_or("(none)"));
    EXPECT_EQ(clientKindOnOpening(c.type, c.company), c.kind);
  }
}

TEST(ClientSheetValuesTest, TheSavedValuesAreTitleCasedTrimmedAndEmptyMeansNone) {
  ClientFormInput business;
  business.kind = ClientKind::business;
  business.companyName = "  downtown   builders LLC ";
  business.phone = "15551234567";
  business.email = "  office@example.com ";
  business.street = "12 MAIN STREET";
  business.city = "springfield";
  business.state = "il";
  business.zip = " 62701 ";
  business.notes = "  gate code 4321 ";
  business.imageUrl = "https://img/x.jpg?t=1";
  const ClientFieldValues v = clientFieldValues(business, 1700000000000);
  EXPECT_EQ(v.clientType, "business");
  EXPECT_EQ(v.companyName, "Downtown Builders LLC");
  // A business without a contact keeps an empty first name and no last name.
  EXPECT_EQ(v.firstName, "");
  EXPECT_EQ(v.lastName, std::nullopt);
  EXPECT_EQ(v.phone, "+1 (555) 123-4567");
  EXPECT_EQ(v.email, "office@example.com");
  // A word of five or more capitals is lowered after its first letter; two to four stay.
  EXPECT_EQ(v.street, "12 MAIN Street");
  EXPECT_EQ(v.city, "Springfield");
  EXPECT_EQ(v.state, "IL");
  EXPECT_EQ(v.zip, "62701");
  EXPECT_EQ(v.notes, "gate code 4321");
  EXPECT_EQ(v.imageUrl, "https://img/x.jpg?t=1");
  EXPECT_EQ(v.updatedAt, 1700000000000);

  // Switched to a person, the company typed before is not stored.
  ClientFormInput person = business;
  person.kind = ClientKind::individual;
  person.firstName = "mary";
  person.lastName = "o'neil smith";
  person.phone = "";
  person.email = "   ";
  person.notes = "";
  person.imageUrl.reset();
  const ClientFieldValues p = clientFieldValues(person, 5);
  EXPECT_EQ(p.clientType, "individual");
  EXPECT_EQ(p.companyName, std::nullopt);
  EXPECT_EQ(p.firstName, "Mary");
  EXPECT_EQ(p.lastName, "O'neil Smith");
  EXPECT_EQ(p.phone, std::nullopt);
  EXPECT_EQ(p.email, std::nullopt);
  EXPECT_EQ(p.notes, std::nullopt);

  // The local row gets every column with synced 0; the backend none of the local-only ones.
  const auto local = p.localColumns();
  auto column = [&](const std::string& name) {
    for (const auto& [k, value] : local)
      if (k == name) return value;
    ADD_FAILURE() << "no column " << name;
    return sqlite::Value(nullptr);
  };
  EXPECT_EQ(column("synced"), sqlite::Value(0));
  EXPECT_EQ(column("updated_at"), sqlite::Value(std::int64_t{5}));
  EXPECT_TRUE(column("company_name").isNull());
  EXPECT_EQ(column("first_name"), sqlite::Value("Mary"));
  const base::Json remote = p.backendColumns();
  EXPECT_FALSE(remote.contains("synced"));
  EXPECT_FALSE(remote.contains("updated_at"));
  EXPECT_TRUE(remote["company_name"].is_null());
  EXPECT_EQ(remote["state"], "IL");
}

TEST(ClientSheetValuesTest, ThePicturesPathExtensionAndTypeFollowTheFileName) {
  struct Case {
    const char* fileName;
    OptText org;
    const char* extension;
    const char* type;
    const char* path;
  };
  const Case cases[] = {
      {"Front.PNG", "org-1", "png", "image/png", "org-1/clients/cli_a/avatar.png"},
      {"IMG_0001.heic", "org-1", "heic", "image/jpeg", "org-1/clients/cli_a/avatar.heic"},
      {"camera", "org-1", "jpg", "image/jpeg", "org-1/clients/cli_a/avatar.jpg"},
      {"a.b.webp", std::nullopt, "webp", "image/webp", "org/clients/cli_a/avatar.webp"},
      {"x.JPEG", " ", "jpeg", "image/jpeg", "org/clients/cli_a/avatar.jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    const std::string ext = clientPhotoExtension(c.fileName);
    EXPECT_EQ(ext, c.extension);
    EXPECT_EQ(clientPhotoContentType(ext), c.type);
    EXPECT_EQ(clientPhotoPath(c.org, "cli_a", ext), c.path);
  }
}

}  // namespace
}  // namespace app
