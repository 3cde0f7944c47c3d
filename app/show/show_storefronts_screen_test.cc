// The extra websites screen headless over a stand-in service: cards and their subtitles, the
// dialog's errors and reload, the copies and the removal.
#include "app/show/show_storefronts_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/show/show_public_links.h"
#include "app/show/show_test_shots.h"
#include "engine/core/clipboard.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// An in-memory service whose futures are complete when returned. It records what the screen asks
// for and keeps rows in step, so a reload after a save or a removal shows the change.
class StubStorefronts : public ShowStorefrontsService {
 public:
  // The stored records in backend form. They are parsed by the real fromRow, so its defaults for
  // missing and null columns are tested too.
  std::vector<Json> rows;
  // Every draft received, refused ones included.
  std::vector<ShowStorefrontDraft> saved;
  std::vector<std::string> removed;
  // When set, save fails with this text until the test resets it.
  std::optional<std::string> refuse;

  base::Future<std::vector<ShowStorefrontRecord>> list() override {
    std::vector<ShowStorefrontRecord> out;
    for (const Json& r : rows) out.push_back(ShowStorefrontRecord::fromRow(r));
    return base::Future<std::vector<ShowStorefrontRecord>>::ready(std::move(out));
  }
  base::Future<ShowStorefrontRecord> save(ShowStorefrontDraft draft) override {
    // Recorded before the refusal check, which is why a refused attempt followed by a good one
    // leaves two drafts.
    saved.push_back(draft);
    if (refuse)
      return base::Future<ShowStorefrontRecord>::failed(
          std::make_exception_ptr(std::runtime_error(*refuse)));
    // The new row gets the fixed id "new", by which the test finds its card. Only id, address and
    // name are stored, so the other columns show their defaults.
    rows.push_back({{"id", "new"}, {"slug", showSlugify(draft.slug)}, {"name", draft.name}});
    return base::Future<ShowStorefrontRecord>::ready(ShowStorefrontRecord::fromRow(rows.back()));
  }
  base::Future<void> remove(std::string id) override {
    removed.push_back(id);
    std::erase_if(rows, [&](const Json& r) { return r["id"] == id; });
    return base::readyFuture();
  }
};

// Runs the screen without a window, over the stub service.
class ShowStorefrontsScreenTest : public ::testing::Test {
 protected:
  // The links the tests expect begin with this origin, so it is set for each test and removed
  // afterwards.
  void SetUp() override { setenv("BALTRUNE_WEB_ORIGIN", "https://shop.example", 1); }
  void TearDown() override { unsetenv("BALTRUNE_WEB_ORIGIN"); }
  // Fill service_.rows before calling this: the screen reads the list when it starts, and settling
  // lets that load finish.
  void show() {
    t_.setWindowSize({900, 1200});
    t_.pumpWidget(App({.home = make<ShowStorefrontsScreen>(&service_)}));
    t_.pumpAndSettle();
  }
  std::string subtitleOf(const std::string& id) {
    std::string out;
    for (Element* e : t_.findAll(find::descendant(find::byKey(ValueKey("storefront-card-" + id)),
                                                  find::byKind("Text"))))
      out += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text + "|";
    return out;
  }
  // Settles after the first tap because the item can be found only once the menu is open.
  void menu(const std::string& id, const char* item) {
    t_.tap(find::byKey(ValueKey("storefront-menu-" + id)));
    t_.pumpAndSettle();
    t_.tap(find::text(item));
    t_.pumpAndSettle();
  }

  WidgetTester t_;
  StubStorefronts service_;
};

TEST_F(ShowStorefrontsScreenTest, EmptyListExplainsTheAddresses) {
  show();
  EXPECT_TRUE(t_.exists(find::textContaining("gets its own /s/slug")));
  EXPECT_TRUE(t_.exists(find::text("Add website")));
}

TEST_F(ShowStorefrontsScreenTest, CardsNameTheLinkTheCodeAndTheSwitch) {
  // The first row has null for its name and switch, the second has every column filled, so
  // defaults and given values are checked side by side.
  service_.rows = {{{"id", "a"}, {"slug", "acme"}, {"name", nullptr}, {"is_enabled", nullptr}},
                   {{"id", "b"},
                    {"slug", "bolt"},
                    {"name", "Bolt"},
                    {"company_code", "E7"},
                    {"is_enabled", false}}};
  show();
  // The null name appears as "Storefront" and the null switch counts as live.
  EXPECT_EQ(subtitleOf("a"), "Storefront|https://shop.example/s/acme \u00b7 Live|");
  EXPECT_EQ(subtitleOf("b"), "Bolt|https://shop.example/s/bolt \u00b7 Epicor E7 \u00b7 Off|");
  EXPECT_TRUE(t_.exists(
      find::text("Paste the embed on Bolt\u2019s existing site, or send customers to the slug.")));
  // A row without a name opens with the switch on.
  t_.tap(find::byKey(ValueKey("storefront-card-a")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("Edit website")));
  // Looks for the toggle inside the tile with the key, and reads the value it was built with.
  EXPECT_TRUE(*t_.props<ToggleProps>(find::descendant(find::byKey(ValueKey("storefront-live")),
                                                      find::byKind("Toggle")))
                   .value);
}

TEST_F(ShowStorefrontsScreenTest, TheDialogShowsARefusalAndClosesOnSave) {
  show();
  t_.tap(find::byKey(ValueKey("storefronts-add")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("Add website")));
  t_.enterText(find::byKey(ValueKey("storefront-address")), "!!");
  // The refusal comes from the stub, not from the "!!" typed above. It carries the "Exception: "
  // marker to show that the dialog strips it.
  service_.refuse = "Exception: Pick a store address";
  t_.tap(find::byKey(ValueKey("storefront-save")));
  t_.pumpAndSettle();
  EXPECT_EQ(t_.props<RawTextProps>(find::byKey(ValueKey("storefront-error"))).text,
            "Pick a store address");
  // The dialog is still open after the refusal, so the same fields are filled again without
  // reopening it.
  service_.refuse.reset();
  t_.enterText(find::byKey(ValueKey("storefront-name")), "Acme");
  t_.enterText(find::byKey(ValueKey("storefront-address")), " Acme Trailers! ");
  t_.tap(find::byKey(ValueKey("storefront-save")));
  t_.pumpAndSettle();
  // "Add website" is also the label of the floating button and stays on screen, so the text alone
  // proves nothing; the save button must be gone for this to pass.
  EXPECT_FALSE(t_.exists(find::text("Add website")) &&
               t_.exists(find::byKey(ValueKey("storefront-save"))));
  // One refused draft and one accepted.
  ASSERT_EQ(service_.saved.size(), 2u);
  EXPECT_EQ(service_.saved[1].slug, " Acme Trailers! ") << "the service gets the address as typed";
  EXPECT_TRUE(service_.saved[1].isEnabled);
  // The card appears through the reload after the save. Its address went through showSlugify in
  // the stub, which made " Acme Trailers! " into "acme-trailers".
  EXPECT_EQ(subtitleOf("new"), "Acme|https://shop.example/s/acme-trailers \u00b7 Live|");
}

TEST_F(ShowStorefrontsScreenTest, CopiesAndRemoval) {
  // The name holds a quote and a tag, which would break out of the title attribute of the embed
  // code if it were inserted unescaped.
  service_.rows = {{{"id", "b"}, {"slug", "bolt"}, {"name", "\"><script>"}}};
  show();
  menu("b", "Copy /s/ link");
  EXPECT_EQ(Clipboard::getText().get(), "https://shop.example/s/bolt");
  EXPECT_EQ(t_.snackBarText(), "Store link copied.");
  // Longer than the four seconds a message stays, so the next check reads the second message and
  // not the first.
  t_.pump(std::chrono::seconds(5));
  t_.pumpAndSettle();
  menu("b", "Copy embed code");
  const std::string snippet = Clipboard::getText().get().value_or("");
  // Checks both sides: the escaped name is present, and below, no raw tag is left.
  EXPECT_NE(snippet.find("title=\"&quot;&gt;&lt;script&gt;\""), std::string::npos) << snippet;
  EXPECT_EQ(snippet.find("<script>"), std::string::npos);
  EXPECT_EQ(t_.snackBarText(), "Embed code copied. Paste it on that company website.");
  menu("b", "Remove");
  EXPECT_TRUE(t_.exists(find::text("Remove this website?")));
  t_.tap(find::byKey(ValueKey("storefront-remove-confirm")));
  t_.pumpAndSettle();
  // Removed once and by the right id; the explanation checked next shows that the list was read
  // again and is now empty.
  EXPECT_EQ(service_.removed, (std::vector<std::string>{"b"}));
  EXPECT_TRUE(t_.exists(find::textContaining("gets its own /s/slug")));
}

// Writes pictures of the list and the open dialog in the light and dark themes. It has no
// expectations of its own; the images are its result.
TEST_F(ShowStorefrontsScreenTest, PicturesOfTheListAndTheDialog) {
  service_.rows = {{{"id", "a"},
                    {"slug", "northline-presses"},
                    {"name", "Northline Presses"},
                    {"company_code", "NP"}},
                   {{"id", "b"},
                    {"slug", "northline-hydraulics"},
                    {"name", "Northline Hydraulics"},
                    {"is_enabled", false}}};
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // The app is built anew in each round, since the theme comes with its properties.
    AppProps app = testing::themedApp(b);
    app.home = make<ShowStorefrontsScreen>(&service_);
    t_.setWindowSize({900, 760});
    t_.pumpWidget(App(std::move(app)));
    t_.pumpAndSettle();
    testing::writeShot(t_, "show-storefronts", b);
    t_.tap(find::byKey(ValueKey("storefront-card-a")));
    t_.pumpAndSettle();
    testing::writeShot(t_, "show-storefront-dialog", b);
  }
}

}  // namespace
}  // namespace app
