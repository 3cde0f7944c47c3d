// The places section against the local backend: the empty text, a first place that starts as the
// usual one, editing another place into the usual one, removal only after "Remove", and the
// message of a refused save.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/clients/client_locations_section.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// Drives the section through taps and typed text and checks the stored rows with SQL, so each test
// covers the widgets, the service and the database together.
class ClientLocationsSectionBackendTest : public testing::OwnerBackendTest {
 protected:
  ClientLocationsSectionBackendTest()
      : OwnerBackendTest({.tag = "places-section",
                          .organization = "Places",
                          .currentUser = false,
                          .client = "Dana"}) {}

  void show(WidgetTester& t) {
    t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                      .home = Scaffold({.body = make<ClientLocationsSection>(client_)})}));
    settle(t);
  }
  // Waits for the backend's answer and the section's reload.
  static void settle(WidgetTester& t) {
    // Passes at once when no spinner is up. After an action that starts a reload later, a test
    // must first wait for a visible result of that action.
    t.pumpUntil([&] { return !t.exists(find::byKind("Progress")); },
                "the places are loaded");
  }
  // flipUsual inverts whatever the switch starts at: true turns the mark off for a client's first
  // place and on for a later one. The switch is scrolled into view first because the editor's
  // content scrolls.
  void addPlace(WidgetTester& t, const char* name, const char* street, bool flipUsual) {
    t.tap(key("client-places-add"));
    t.pumpAndSettle();
    t.enterText(key("place-name"), name);
    t.enterText(key("place-street"), street);
    if (flipUsual) {
      t.ensureVisible(key("place-usual"));
      t.tap(key("place-usual"));
    }
    t.tap(key("place-save"));
    t.pumpUntil([&] { return t.exists(find::text(name)); }, std::string("the row of ") + name);
    settle(t);
  }
  // The id is cast to text so that it can be read as a string and joined to the widget keys. The
  // name must exist for the client, or at(0) has no row to give.
  std::string idOf(const std::string& name) {
    return sql("select id::text from public.client_locations where client_id = $1 and name = $2",
               {std::to_string(client_), name})
        .at(0)
        .at("id")
        .get<std::string>();
  }
};

TEST_F(ClientLocationsSectionBackendTest, AddEditMakeUsualAndRemove) {
  WidgetTester t;
  show(t);
  EXPECT_TRUE(t.exists(find::text("No extra places yet. The address above is still the customer address.")));
  EXPECT_TRUE(t.exists(find::text(
      "Main home, a cabin, a parent's house, or rental properties. Jobs can use any of these.")));

  // The first place starts as the usual one; the second does not.
  addPlace(t, "Cabin", "1 Pine Rd", false);
  addPlace(t, "Barn", "2 Oak Rd", false);
  // The row keys contain database ids, which are known only after the places are saved.
  const std::string cabin = idOf("Cabin"), barn = idOf("Barn");
  // The whole subtitle is compared, so this also shows that the barn's line carries no mark.
  EXPECT_TRUE(t.exists(find::text("Usual place · 1 Pine Rd")));
  EXPECT_TRUE(t.exists(find::text("2 Oak Rd")));

  // Editing the barn into the usual place moves the mark.
  t.tap(key("client-place-edit-" + barn));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Edit place")));
  t.ensureVisible(key("place-usual"));
  t.tap(key("place-usual"));
  t.tap(key("place-save"));
  t.pumpUntil([&] { return t.exists(find::text("Usual place · 2 Oak Rd")); }, "the mark moves");
  // The cabin's line without the prefix shows that the old mark was taken away, not just that a
  // second one was added.
  EXPECT_TRUE(t.exists(find::text("1 Pine Rd")));

  // Cancel keeps the place; Remove archives it.
  for (const char* answer : {"client-place-remove-cancel", "client-place-remove-confirm"}) {
    // The order of the answers is part of the test: the second turn can tap the barn's remove
    // button only if Cancel left the row in place.
    t.tap(key("client-place-remove-" + barn));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Barn will no longer be offered on new jobs.")));
    t.tap(key(answer));
    t.pumpAndSettle();
    settle(t);
  }
  t.pumpUntil([&] { return !t.exists(key("client-place-" + barn)); }, "the barn is removed");
  settle(t);
  EXPECT_TRUE(t.exists(key("client-place-" + cabin)));
  // The row is still in the table with deleted_at set, so removal hides a place without deleting
  // its record.
  EXPECT_EQ(sql("select (deleted_at is not null)::text as gone from public.client_locations where "
                "id = $1",
                {barn})
                .at(0)
                .at("gone"),
            "true");
}

// Letters for a ZIP used to be stored with the place.
TEST_F(ClientLocationsSectionBackendTest, AZipNoOneCouldMailToKeepsTheEditorOpenWithItsReason) {
  WidgetTester t;
  show(t);
  t.tap(key("client-places-add"));
  t.pumpAndSettle();
  t.enterText(key("place-name"), "Cabin");
  t.enterText(key("place-street"), "1 Pine Rd");
  t.enterText(key("place-zip"), "ABCDE");
  t.tap(key("place-save"));
  t.pumpAndSettle();
  // The message is looked for inside the ZIP field, so the same text elsewhere in the dialog would
  // not pass.
  EXPECT_TRUE(t.exists(find::descendant(key("place-zip"), find::text("Enter a valid ZIP code."))));
  EXPECT_TRUE(t.exists(find::descendant(key("place-zip"), find::text("ABCDE"))));
  EXPECT_TRUE(t.exists(find::text("Add a place")));
  // The form's check stops save() before the dialog pops, so nothing reaches the service.
  EXPECT_TRUE(sql("select 1 from public.client_locations where client_id = $1",
                  {std::to_string(client_)})
                  .empty());

  // Correcting the ZIP in the same dialog is enough; the name and street typed before are still
  // there and are saved with it.
  t.enterText(key("place-zip"), "86001");
  t.tap(key("place-save"));
  t.pumpUntil([&] { return t.exists(find::text("Cabin")); }, "the row of the cabin");
  settle(t);
  EXPECT_EQ(sql("select zip from public.client_locations where client_id = $1",
                {std::to_string(client_)})
                .at(0)
                .at("zip"),
            "86001");
}

TEST_F(ClientLocationsSectionBackendTest, ASaveWithoutAnOrganizationSaysWhy) {
  WidgetTester t;
  // The section loads before the sign-up below, so the list is already in place and the save is
  // the step that meets the missing organization.
  show(t);
  // A user of no organization: the context is refreshed once and is still missing.
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(
                       supabase::testing::uniqueEmail("places-loner"), "a long enough password 1"))
                  .session);
  // Clears the context held from the earlier user; otherwise the save could still find that user's
  // organization.
  AuthService::instance().setOrganizationContext(std::nullopt);
  t.tap(key("client-places-add"));
  t.pumpAndSettle();
  t.enterText(key("place-name"), "Cabin");
  t.enterText(key("place-street"), "1 Pine Rd");
  t.tap(key("place-save"));
  // Three parts meet here: the section's own opening, the "Bad state: " that errorText() puts
  // before a PlaceRefused, and the service's message.
  const std::string message =
      "Could not save this place. Bad state: Organization not found. Sign out and back in, then "
      "try again.";
  t.pumpUntil([&] { return t.exists(find::text(message)); }, "the snack bar");
  // A failed save returns before the reload, so the section still shows its empty text and not a
  // loading error.
  EXPECT_TRUE(t.exists(key("client-places-empty")));
}

}  // namespace
}  // namespace app
