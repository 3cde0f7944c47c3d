// The company branding screen headless over a record held in memory: stored numbers shown
// exactly, unreadable ones falling back on save, the warranty templates, blank sections dropped,
// the payment link kept when no service is chosen, the logo upload, and who may see the form.
#include "app/admin/settings/company_branding_screen.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

class CompanyBrandingScreenTest : public ::testing::Test {
 protected:
  CompanyBrandingScreenTest() {
    stored_.organizationId = "org-1";
    stored_.name = "Pipe Co";
    stored_.phone = "555-0100";
    stored_.paymentProvider = PaymentProviderType::venmo;
    stored_.paymentLinkUrl = "https://venmo.com/u/pipeco";
    stored_.defaultHourlyRate = *Money::parse("87.5");
    stored_.defaultMarkupPercent = *Money::parse("12.25");
    stored_.reminderDaysBeforeDue = 5;
    stored_.invoiceWarrantySections = {{"Warranty", "One year"}};
  }

  CompanyBrandingActions actions() {
    return {.load = [this]() -> base::Future<std::optional<OrganizationBranding>> {
              if (loadError_) throw std::runtime_error(*loadError_);
              co_return stored_;
            },
            .save = [this](OrganizationBranding b) -> base::Future<void> {
              if (saveError_) throw std::runtime_error(*saveError_);
              saved_.push_back(b);
              co_return;
            },
            .uploadLogo = [this](std::string bytes, std::string name,
                                 std::string org) -> base::Future<std::string> {
              uploads_.push_back(name + "@" + org + ":" + bytes);
              co_return "https://files.example/org-1/logo.png";
            },
            .pickLogo = [this]() -> base::Future<std::optional<PickedLogo>> { co_return picked_; },
            .canEdit = [this] { return canEdit_; }};
  }

  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = make<CompanyBrandingScreen>(actions())}));
    t.pumpAndSettle();
  }
  static std::string fieldText(WidgetTester& t, const std::string& key) {
    return t.props<EditableTextProps>(find::byKey(ValueKey(key))).text;
  }
  static void type(WidgetTester& t, const std::string& key, const std::string& text) {
    Finder f = find::byKey(ValueKey(key));
    t.ensureVisible(f);
    t.enterText(f, text);
  }
  static void tap(WidgetTester& t, const std::string& key) {
    Finder f = find::byKey(ValueKey(key));
    t.ensureVisible(f);
    t.tap(f);
    t.pumpAndSettle();
  }
  static void waitOutSnackBar(WidgetTester& t) {
    t.pump(std::chrono::seconds(5));
    t.pumpAndSettle();
  }
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }

  OrganizationBranding stored_;
  std::optional<std::string> loadError_, saveError_;
  std::optional<PickedLogo> picked_;
  bool canEdit_ = true;
  std::vector<OrganizationBranding> saved_;
  std::vector<std::string> uploads_;
};

TEST_F(CompanyBrandingScreenTest, AnUntouchedSaveStoresWhatWasLoaded) {
  WidgetTester t({.size = {900, 1400}});
  open(t);
  EXPECT_TRUE(t.exists(find::text("Company Branding & Payments")));
  EXPECT_EQ(fieldText(t, "branding-rate"), "87.5");
  EXPECT_EQ(fieldText(t, "branding-markup"), "12.25");
  EXPECT_EQ(fieldText(t, "branding-reminder-days"), "5");
  EXPECT_EQ(fieldText(t, "branding-section-title-0"), "Warranty");
  tap(t, "branding-save");
  ASSERT_EQ(saved_.size(), 1u);
  const auto& b = saved_[0];
  EXPECT_EQ(b.organizationId, "org-1");
  EXPECT_EQ(b.name, "Pipe Co");
  EXPECT_EQ(b.defaultHourlyRate, *Money::parse("87.5"));
  EXPECT_EQ(b.defaultMarkupPercent, *Money::parse("12.25"));
  EXPECT_EQ(b.reminderDaysBeforeDue, 5);
  EXPECT_EQ(b.paymentLinkUrl, "https://venmo.com/u/pipeco");
  EXPECT_EQ(b.email, "");  // an empty field is saved as empty text
  EXPECT_EQ(snackText(t), "Company branding saved");
}

TEST_F(CompanyBrandingScreenTest, UnreadableNumbersFallBackAndTheLinkOutlivesNoService) {
  const struct {
    const char* rate;
    const char* markup;
    const char* days;
    const char *wantRate, *wantMarkup;
    int wantDays;
  } cases[] = {
      {"", "", "abc", "85", "0", 3},
      {" 95.25 ", "50", " 7 ", "95.25", "50", 7},
      {"$90", "ten", "2.5", "85", "0", 3},
  };
  for (const auto& c : cases) {
    WidgetTester t({.size = {900, 1400}});
    saved_.clear();
    open(t);
    type(t, "branding-rate", c.rate);
    type(t, "branding-markup", c.markup);
    type(t, "branding-reminder-days", c.days);
    tap(t, "branding-save");
    ASSERT_EQ(saved_.size(), 1u) << c.rate;
    EXPECT_EQ(saved_[0].defaultHourlyRate, Money::parse(c.wantRate)) << c.rate;
    EXPECT_EQ(saved_[0].defaultMarkupPercent, Money::parse(c.wantMarkup)) << c.markup;
    EXPECT_EQ(saved_[0].reminderDaysBeforeDue, c.wantDays) << c.days;
  }

  // Choosing no service hides the link; its text is still saved.
  WidgetTester t({.size = {900, 1400}});
  saved_.clear();
  open(t);
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("branding-payment-link"))));
  t.tap(find::byKey(ValueKey("branding-provider")));
  t.pumpAndSettle();
  t.tap(find::text("None").last());
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("branding-payment-link"))));
  tap(t, "branding-save");
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0].paymentProvider, PaymentProviderType::none);
  EXPECT_EQ(saved_[0].paymentLinkUrl, "https://venmo.com/u/pipeco");
}

// The contact lines go onto invoices and purchase orders: one that is none is refused under its
// field and nothing is saved (they used to be saved as typed).
TEST_F(CompanyBrandingScreenTest, AContactThatIsNoneIsRefusedUnderItsFieldAndNothingIsSaved) {
  struct Case {
    const char *key, *bad, *reason, *good;
    std::optional<std::string> OrganizationBranding::*stored;
  };
  for (const Case& c :
       {Case{"branding-phone", "call me", "Enter a valid phone number.", "701-555-0199",
             &OrganizationBranding::phone},
        Case{"branding-email", "office@pipeco", "Please enter a valid email address.",
             "office@pipeco.com", &OrganizationBranding::email},
        Case{"branding-zip", "ABCDE", "Enter a valid ZIP code.", "58102",
             &OrganizationBranding::zip}}) {
    SCOPED_TRACE(c.key);
    WidgetTester t({.size = {900, 1400}});
    saved_.clear();
    open(t);
    type(t, c.key, c.bad);
    tap(t, "branding-save");
    EXPECT_TRUE(saved_.empty());
    EXPECT_EQ(fieldText(t, c.key), c.bad);
    EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey(c.key))).decoration.errorText,
              std::optional<std::string>(c.reason));
    type(t, c.key, c.good);
    tap(t, "branding-save");
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(saved_[0].*c.stored, std::optional<std::string>(c.good));
  }
}

TEST_F(CompanyBrandingScreenTest, TemplatesReplaceTheSectionsAndBlankSectionsAreDropped) {
  stored_.invoiceWarrantySections = {{"A", "1"}, {"B", "2"}, {"C", "3"}};
  WidgetTester t({.size = {900, 1400}});
  open(t);
  tap(t, "branding-template-manufacturing");
  EXPECT_EQ(snackText(t), "Template applied \u2014 review and save when ready.");
  waitOutSnackBar(t);
  EXPECT_EQ(fieldText(t, "branding-section-title-1"), "Acceptance");
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("branding-section-2"))));
  tap(t, "branding-add-section");  // left blank: dropped
  tap(t, "branding-add-section");
  type(t, "branding-section-title-3", " Returns ");  // a title without a statement is kept
  tap(t, "branding-save");
  ASSERT_EQ(saved_.size(), 1u);
  const auto& sections = saved_[0].invoiceWarrantySections;
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].title, "Warranty");
  EXPECT_EQ(sections[1].title, "Acceptance");
  EXPECT_EQ(sections[2].title, "Returns");
  EXPECT_EQ(sections[2].body, "");

  tap(t, "branding-section-remove-0");
  EXPECT_EQ(fieldText(t, "branding-section-title-0"), "Acceptance");
}

TEST_F(CompanyBrandingScreenTest, TheLogoIsUploadedForTheOrganizationAndSavedWithTheForm) {
  WidgetTester t({.size = {900, 1400}});
  open(t);
  tap(t, "branding-upload-logo");  // nothing picked: nothing happens
  EXPECT_TRUE(uploads_.empty());
  picked_ = PickedLogo{"PNGBYTES", "shop.png"};
  tap(t, "branding-upload-logo");
  ASSERT_EQ(uploads_.size(), 1u);
  EXPECT_EQ(uploads_[0], "shop.png@org-1:PNGBYTES");
  EXPECT_EQ(snackText(t), "Logo uploaded");
  waitOutSnackBar(t);
  tap(t, "branding-save");
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0].logoUrl, "https://files.example/org-1/logo.png");
}

TEST_F(CompanyBrandingScreenTest, FailuresAndPermissions) {
  {
    WidgetTester t({.size = {900, 1400}});
    saveError_ = "row refused";
    open(t);
    tap(t, "branding-save");
    EXPECT_EQ(snackText(t), "row refused");
    EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("branding-save"))).enabled);
  }
  {
    WidgetTester t({.size = {900, 1400}});
    loadError_ = "offline";
    open(t);
    EXPECT_TRUE(t.exists(find::text("offline")));
    loadError_.reset();
    t.tap(find::byKey(ValueKey("branding-retry")));
    t.pumpAndSettle();
    EXPECT_EQ(fieldText(t, "branding-rate"), "87.5");
  }
  {
    WidgetTester t({.size = {900, 1400}});
    canEdit_ = false;
    open(t);
    EXPECT_TRUE(t.exists(find::text("Company Branding")));
    EXPECT_TRUE(
        t.exists(find::text("You do not have permission to edit company branding, parts "
                            "markup, or payment settings.")));
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("branding-save"))));
  }
}

}  // namespace
}  // namespace app
