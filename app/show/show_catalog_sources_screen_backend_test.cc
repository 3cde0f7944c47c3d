// The outside catalogs screen over the local backend: a stored key is never shown, only hinted
// at, and a save that leaves it blank keeps it.
#include <gtest/gtest.h>

#include <string>

#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/show/show_catalog_sources_screen.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// Saves a source through the app's shared service, renames it in the editor sheet and then reads
// the secrets table directly. The screen is built without a service and so works on the instance
// the test saved through. Answers come from a backend, so the steps wait with pumpUntil for a
// visible condition, each naming what it waits for.
class ShowCatalogSourcesScreenBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  ShowCatalogSourcesScreenBackendTest() : ProxiedOwnerBackendTest({.tag = "sources-screen"}) {}

  void tapKey(const std::string& key) {
    t_.ensureVisible(find::byKey(ValueKey(key)));
    t_.tap(find::byKey(ValueKey(key)));
    t_.pump();
  }
  // The key sits on a widget around the input, so the lookup goes down to the EditableText that
  // holds text and hint.
  const EditableTextProps& field(const std::string& key) {
    return t_.props<EditableTextProps>(
        find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")));
  }

  WidgetTester t_;
};

TEST_F(ShowCatalogSourcesScreenBackendTest, AStoredKeyIsHintedAtAndKeptByABlankSave) {
  const auto id =
      wait(ShowCatalogSourceService::instance().saveSource({.name = "ERP",
                                                            .provider = "epicor",
                                                            .baseUrl = "https://erp.example.com",
                                                            .apiKey = "key-1"}));
  ASSERT_TRUE(id);
  const std::string card = "source-card-" + *id;
  t_.setWindowSize({900, 1400});
  t_.pumpWidget(App({.home = make<ShowCatalogSourcesScreen>()}));
  t_.pumpUntil([&] { return t_.exists(find::byKey(ValueKey(card))); }, "the source's card");
  EXPECT_TRUE(t_.exists(find::descendant(find::byKey(ValueKey(card)), find::text("Never synced"))));

  tapKey("source-edit-" + *id);
  t_.pumpUntil([&] { return t_.exists(find::byKey(ValueKey("source-api-key"))); }, "the editor");
  EXPECT_EQ(field("source-api-key").text, "");
  // An empty field alone could also mean that no key is stored; the hint tells the two apart.
  EXPECT_EQ(field("source-api-key").decoration.hintText, "Saved \u2014 leave blank to keep it");
  t_.enterText(find::byKey(ValueKey("source-name")), "ERP 2");
  tapKey("source-save");
  t_.pumpUntil(
      [&] { return t_.exists(find::descendant(find::byKey(ValueKey(card)), find::text("ERP 2"))); },
      "the saved name listed");
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("source-save"))));
  // The screen can't tell whether the key survived, so the row is read itself. It must still hold
  // key-1 after a save that changed the name alone.
  EXPECT_EQ(value("select api_key from app_private.show_catalog_source_secrets where source_id = "
                  "$1::uuid",
                  {*id}),
            "key-1");
}

}  // namespace
}  // namespace app
