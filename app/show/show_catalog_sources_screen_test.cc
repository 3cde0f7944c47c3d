// The outside catalogs screen headless over a stand-in service: the list and its cards, sync ages,
// a busy card, the test dialog, disconnecting, the editor per provider and sign-in kind, what a
// save sends, a save without an organization and a failed first load.
#include "app/show/show_catalog_sources_screen.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "app/show/show_test_shots.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using base::Json;

// Drives the screen and its editor sheet over a stub service that keeps its sources in memory and
// answers at once unless a test holds the answer back. A test fills the stub, calls show(), acts
// through widget keys and then checks both the screen and what the stub recorded. Saves, deletes
// and the switch change the stub's own list, so the next listSources() returns the result. Held
// answers stay pending until the test completes them, which makes the busy states visible. The age
// text is checked separately against a fixed time.
class StubSources : public ShowCatalogSourceService {
 public:
  std::vector<ShowCatalogSource> sources;
  // Drafts are recorded before a hold or a refusal, so a test can tell a save that was not sent
  // from one that was sent but not stored.
  std::vector<ShowCatalogSourceDraft> saved;
  std::vector<std::string> deleted, tested;
  std::vector<std::pair<std::string, std::string>> synced;
  std::vector<std::pair<std::string, bool>> enabled;
  // Counts failed loads too. The first load makes it 1, so 2 means one reload.
  int lists = 0;
  // The message the next lists fail with; empty: they succeed.
  std::string failList;
  // What a save answers: false, as without an organization, stores nothing.
  bool saveStores = true;
  // While true, a save adds a completer at the back of heldSaves and stays pending until the test
  // completes that entry.
  bool holdSaves = false;
  std::deque<base::Completer<std::optional<std::string>>> heldSaves;
  ShowSyncDryRun dryRun;
  // Works like holdSaves, for connection tests; the test then supplies the result itself and
  // dryRun is not used.
  bool holdTests = false;
  std::deque<base::Completer<ShowSyncDryRun>> heldTests;

  base::Future<std::vector<ShowCatalogSource>> listSources() override {
    ++lists;
    // The failure travels in the future instead of being thrown from the call, and is looked up on
    // every call, so a test can switch it on and off between loads.
    if (!failList.empty())
      return base::Future<std::vector<ShowCatalogSource>>::failed(
          std::make_exception_ptr(std::runtime_error(failList)));
    return base::Future<std::vector<ShowCatalogSource>>::ready(sources);
  }
  base::Future<std::optional<std::string>> saveSource(ShowCatalogSourceDraft draft) override {
    saved.push_back(draft);
    // Comes before the saveStores check: a held save changes no source, not even once it is
    // completed.
    if (holdSaves) {
      heldSaves.emplace_back();
      return heldSaves.back().future();
    }
    if (!saveStores) return base::Future<std::optional<std::string>>::ready(std::nullopt);
    // Just the id and the name are taken from the draft, so after a save a card can be checked for
    // its name but not for its provider or schedule. A new source gets the id "new", and a second
    // one would get the same.
    ShowCatalogSource s{.id = draft.id.value_or("new"), .name = draft.name};
    if (draft.id) {
      // An edit renames the stored source in place and leaves its other fields as the test set
      // them.
      for (auto& old : sources)
        if (old.id == *draft.id) old.name = draft.name;
    } else {
      sources.push_back(s);
    }
    return base::Future<std::optional<std::string>>::ready(s.id);
  }
  base::Future<void> deleteSource(std::string id) override {
    deleted.push_back(id);
    // An unknown id removes nothing but is still recorded in deleted.
    std::erase_if(sources, [&](const ShowCatalogSource& s) { return s.id == id; });
    return base::readyFuture();
  }
  base::Future<void> setEnabled(std::string id, bool on) override {
    enabled.emplace_back(id, on);
    // The stored flag changes as well, so a reload shows the switch in its new position.
    for (auto& s : sources)
      if (s.id == id) s.syncEnabled = on;
    return base::readyFuture();
  }
  base::Future<ShowSyncDryRun> testConnection(std::string id) override {
    tested.push_back(id);
    if (holdTests) {
      heldTests.emplace_back();
      return heldTests.back().future();
    }
    return base::Future<ShowSyncDryRun>::ready(dryRun);
  }
  base::Future<std::string> syncNow(std::string id, std::string mode) override {
    // The fixed text is what the screen should pass on to the user; the sources stay unchanged.
    synced.emplace_back(id, mode);
    return base::Future<std::string>::ready("3 added, 1 hidden");
  }
};

class ShowCatalogSourcesScreenTest : public ::testing::Test {
 protected:
  // Fill service_ before calling this, since the first load runs in here and has finished when it
  // returns.
  void show() {
    t_.setWindowSize({900, 1600});
    t_.pumpWidget(App({.home = make<ShowCatalogSourcesScreen>(&service_)}));
    t_.pumpAndSettle();
  }
  // Scrolls to the widget first, because cards and editor fields can lie outside the window.
  // Settling afterwards lets dialogs, sheets and answers that are ready come through.
  void tapKey(const std::string& key) {
    t_.ensureVisible(find::byKey(ValueKey(key)));
    t_.tap(find::byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }
  // Opens the dropdown and picks the last match, because the label can be on screen twice:
  // choosing "Epicor Kinetic" while it is already the choice finds it on the field and again in
  // the menu.
  void choose(const std::string& key, const char* label) {
    tapKey(key);
    t_.tap(find::text(label).last());
    t_.pumpAndSettle();
  }
  bool has(const std::string& key) { return t_.exists(find::byKey(ValueKey(key))); }
  // Looks below the keyed widget alone, so the same text on another card doesn't count.
  bool shows(const std::string& key, const std::string& text) {
    return t_.exists(find::descendant(find::byKey(ValueKey(key)), find::text(text)));
  }
  // Returns an empty string when the field has no hint. The field must be on screen.
  std::string hint(const std::string& key) {
    return t_
        .props<EditableTextProps>(
            find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
        .decoration.hintText;
  }
  // Doesn't pump; the tapKey or choose that follows does.
  void enter(const std::string& key, const std::string& text) {
    t_.ensureVisible(find::byKey(ValueKey(key)));
    t_.enterText(find::byKey(ValueKey(key)), text);
  }
  std::string fieldText(const std::string& key) {
    return t_
        .props<EditableTextProps>(
            find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
        .text;
  }
  // Counts back from the real clock, so by the time a card is built the age is slightly larger.
  // Keep values away from the next unit: 90 seconds has 30 to spare before it reads "2m ago".
  static DateTime ago(std::int64_t seconds) {
    return DateTime::nowUtc().subtract(std::chrono::seconds(seconds));
  }

  WidgetTester t_;
  StubSources service_;
};

TEST(ShowSyncAge, TruncatesToTheLargestWholeUnit) {
  // A fixed time keeps the boundaries exact, which the real clock could not.
  const DateTime now = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000, true);
  // The cases sit on both sides of each boundary: 59 seconds is still "just now", 3540 give "59m
  // ago" and 3600 give "1h ago". 36 hours are one and a half days and truncate to "1d ago".
  // Subtracting -3600 puts the sync an hour ahead of now, which must not give a negative age.
  const std::pair<std::int64_t, const char*> cases[] = {{0, "just now"},
                                                        {59, "just now"},
                                                        {-3600, "just now"},
                                                        {90, "1m ago"},
                                                        {59 * 60, "59m ago"},
                                                        {60 * 60, "1h ago"},
                                                        {(23 * 60 + 59) * 60, "23h ago"},
                                                        {24 * 3600, "1d ago"},
                                                        {36 * 3600, "1d ago"},
                                                        {3 * 86400 + 5, "3d ago"}};
  // The seconds are added to the message so that a failure names its case.
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(showSyncAge(now.subtract(std::chrono::seconds(seconds)), now), text) << seconds;
}

TEST_F(ShowCatalogSourcesScreenTest, AnEmptyListExplainsWhenYouNeedThis) {
  show();
  EXPECT_TRUE(t_.exists(find::text("Outside catalogs")));
  EXPECT_TRUE(t_.exists(find::text("When you need this")));
  // These two match a part of a longer text, while find::text needs the whole of it.
  EXPECT_TRUE(t_.exists(find::textContaining("and writes the sale when they buy one.")));
  EXPECT_TRUE(t_.exists(find::textContaining("\u201cAdd inventory to the store\u201d instead")));
  EXPECT_TRUE(t_.exists(find::text("No outside catalogs connected.")));
  EXPECT_TRUE(t_.exists(find::text("Connect a catalog")));
}

TEST_F(ShowCatalogSourcesScreenTest, CardsShowScheduleLastSyncAndFailures) {
  // One source per case: a has no sync, b a recent one, c a failure with its text, d an old text
  // after a good sync, e a failure without text and a sync time two hours ahead. Fields not named
  // here keep their defaults, which some checks below rely on.
  service_.sources = {
      {.id = "a", .name = "Never", .provider = "csv_url"},
      {.id = "b", .name = "Recent", .lastFullSyncAt = ago(90), .lastItemCount = 120},
      {.id = "c",
       .fullSyncFrequency = "weekly",
       .changesSyncFrequency = "every_15m",
       .lastFullSyncAt = ago(36 * 3600),
       .lastStatus = "failed",
       .lastError = "HTTP 500"},
      {.id = "d",
       .lastFullSyncAt = ago((23 * 60 + 59) * 60),
       .lastStatus = "ok",
       .lastError = "old"},
      {.id = "e",
       .lastFullSyncAt = DateTime::nowUtc().add(std::chrono::hours(2)),
       .lastStatus = "failed"}};
  show();
  EXPECT_TRUE(shows("source-card-a", "Never synced"));
  EXPECT_TRUE(shows("source-card-a", "CSV file"));
  // Source a sets no frequencies, so this is the text for the default schedule.
  EXPECT_TRUE(shows("source-card-a", "Full sync daily \u00b7 quantities every hour"));
  EXPECT_TRUE(shows("source-card-b", "Last full sync 1m ago \u00b7 120 items"));
  // Source b names no provider, so the default one is shown.
  EXPECT_TRUE(shows("source-card-b", "REST endpoint"));
  EXPECT_TRUE(shows("source-card-c", "Full sync weekly \u00b7 quantities every 15 minutes"));
  // 36 hours truncate to one day, and the item count that was not set shows as 0.
  EXPECT_TRUE(shows("source-card-c", "Last full sync 1d ago \u00b7 0 items"));
  EXPECT_TRUE(shows("source-card-d", "Last full sync 23h ago \u00b7 0 items"));
  EXPECT_TRUE(shows("source-card-e", "Last full sync just now \u00b7 0 items"));
  // Only a failing source with an error shows one.
  EXPECT_TRUE(has("source-error-c"));
  // Status and text are both needed: d has a text but its status is ok, e has failed but has no
  // text.
  EXPECT_FALSE(has("source-error-d"));
  EXPECT_FALSE(has("source-error-e"));
  EXPECT_EQ(t_.props<RawTextProps>(
                  find::descendant(find::byKey(ValueKey("source-error-c")), find::byKind("Text")))
                .text,
            "HTTP 500");
}

TEST_F(ShowCatalogSourcesScreenTest, ABusyCardRefusesItsActionsOnly) {
  service_.sources = {{.id = "a", .name = "A"}, {.id = "b", .name = "B"}};
  service_.holdTests = true;
  show();
  tapKey("source-test-a");
  // Stops the test here if nothing is held, because heldTests[0] is completed further down.
  ASSERT_EQ(service_.heldTests.size(), 1u);
  // The full sync button carries the busy label even though it was the test button that was
  // tapped.
  EXPECT_TRUE(shows("source-sync-full-a", "Working\u2026"));
  EXPECT_TRUE(shows("source-sync-full-b", "Full sync"));
  // Taps the card's actions while its test is pending. The counts below must stay as the first tap
  // left them, and neither the dialog nor the editor may open.
  for (const char* key : {"source-sync-full-a", "source-sync-changes-a", "source-test-a",
                          "source-enabled-a", "source-delete-a", "source-edit-a"})
    tapKey(key);
  EXPECT_EQ(service_.tested.size(), 1u);
  EXPECT_TRUE(service_.synced.empty());
  EXPECT_TRUE(service_.enabled.empty());
  EXPECT_FALSE(t_.exists(find::text("Disconnect A?")));
  EXPECT_FALSE(t_.exists(find::text("Edit A")));

  // Being busy belongs to one card: b syncs while the test of a is still pending.
  tapKey("source-sync-changes-b");
  EXPECT_EQ(service_.synced, (std::vector<std::pair<std::string, std::string>>{{"b", "changes"}}));
  EXPECT_EQ(t_.snackBarText(), "3 added, 1 hidden");
  // Rows that arrive but can't be used count as a failed read: 40 fetched and 0 mapped give the
  // failure title along with the counts.
  service_.heldTests[0].complete(ShowSyncDryRun{.fetched = 40, .mapped = 0});
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("Could not read the feed")));
  EXPECT_TRUE(t_.exists(find::text("40 rows returned, 0 usable.")));
}

TEST_F(ShowCatalogSourcesScreenTest, ATestListsTheSampleItems) {
  service_.sources = {{.id = "a", .name = "A"}};
  // The first item covers the full line: 1250 cents become $12.50, followed by the quantity. The
  // second has just an external_id, which takes the place of the name; it shows "no price" and no
  // quantity.
  service_.dryRun = {.fetched = 3,
                     .mapped = 3,
                     .sample = {Json{{"name", "Valve"}, {"price_cents", 1250}, {"quantity", 4}},
                                Json{{"external_id", "X-9"}}},
                     .unmappedWarning = "1 field was not recognised."};
  show();
  tapKey("source-test-a");
  EXPECT_TRUE(t_.exists(find::text("Connection works")));
  EXPECT_TRUE(t_.exists(find::text("3 rows returned, 3 usable.")));
  EXPECT_TRUE(t_.exists(find::text("1 field was not recognised.")));
  EXPECT_TRUE(t_.exists(find::text("First few items:")));
  EXPECT_TRUE(t_.exists(find::text("\u2022 Valve \u2014 $12.50, qty 4")));
  EXPECT_TRUE(t_.exists(find::text("\u2022 X-9 \u2014 no price")));
  // The first dialog has to go before the card can be tapped again.
  t_.tap(find::text("Close"));
  t_.pumpAndSettle();

  // A failed run shows its message without the row counts, which would say nothing here.
  service_.dryRun = ShowSyncDryRun::failed("Could not reach the feed.");
  tapKey("source-test-a");
  EXPECT_TRUE(t_.exists(find::text("Could not read the feed")));
  EXPECT_TRUE(t_.exists(find::text("Could not reach the feed.")));
  EXPECT_FALSE(t_.exists(find::textContaining("rows returned")));
}

TEST_F(ShowCatalogSourcesScreenTest, TheSwitchAndDisconnectReload) {
  service_.sources = {{.id = "a", .name = "Feed", .syncEnabled = true}};
  show();
  // The source starts switched on, so the tap must send false.
  tapKey("source-enabled-a");
  EXPECT_EQ(service_.enabled, (std::vector<std::pair<std::string, bool>>{{"a", false}}));
  // One load from show() and one after the switch.
  EXPECT_EQ(service_.lists, 2);
  tapKey("source-delete-a");
  EXPECT_TRUE(t_.exists(find::text("Disconnect Feed?")));
  EXPECT_TRUE(t_.exists(
      find::text("Listings that came from this feed stay in the store but stop updating.")));
  // Backing out of the dialog must not reach the service.
  t_.tap(find::text("Cancel"));
  t_.pumpAndSettle();
  EXPECT_TRUE(service_.deleted.empty());
  tapKey("source-delete-a");
  tapKey("source-delete-confirm");
  EXPECT_EQ(service_.deleted, std::vector<std::string>{"a"});
  // The stub has dropped its one source, so the screen is back to the empty text.
  EXPECT_TRUE(t_.exists(find::text("No outside catalogs connected.")));
}

TEST_F(ShowCatalogSourcesScreenTest, TheEditorShowsTheFieldsOfEachProviderAndSignIn) {
  show();
  tapKey("sources-add");
  EXPECT_TRUE(shows("source-provider", "Epicor Kinetic"));
  EXPECT_TRUE(shows("source-auth", "API key"));
  // The default markup is a number written out with its decimal.
  EXPECT_EQ(fieldText("source-markup"), "0.0");
  // One row per provider: the label its address field takes and which other fields are present.
  // readWrite stands for the read path and the write URL, which come and go together.
  struct Case {
    const char* provider;
    const char* addressLabel;
    bool readWrite, company, resource, websiteFields;
  };
  // Starts with the provider a new source already has, so the first round also covers choosing the
  // current value.
  for (const Case& c : {Case{"Epicor Kinetic", "Base URL", true, true, true, false},
                        Case{"Website database", "Read URL", true, false, true, true},
                        Case{"REST endpoint", "Base URL", true, false, true, false},
                        Case{"CSV file", "CSV file URL", false, false, false, false},
                        Case{"Manual only", "Base URL", false, false, true, false}}) {
    choose("source-provider", c.provider);
    EXPECT_TRUE(shows("source-base-url", c.addressLabel)) << c.provider;
    EXPECT_EQ(has("source-read-path"), c.readWrite) << c.provider;
    EXPECT_EQ(has("source-write-url"), c.readWrite) << c.provider;
    EXPECT_EQ(has("source-company"), c.company) << c.provider;
    EXPECT_EQ(has("source-resource"), c.resource) << c.provider;
    // The text belongs to one entry of the field names and is expected for the website database
    // alone.
    EXPECT_EQ(t_.exists(find::text("lead_time_days \u2014 Days when none are on the shelf.")),
              c.websiteFields)
        << c.provider;
  }
  struct Auth {
    const char* label;
    std::vector<const char*> fields;
  };
  // API key comes last so that its field is on screen for the hint check after the loop.
  for (const Auth& a :
       {Auth{"Nothing", {}}, Auth{"Username and password", {"source-username", "source-password"}},
        Auth{"Bearer token", {"source-token"}}, Auth{"API key", {"source-api-key"}}}) {
    choose("source-auth", a.label);
    // Looks for the four fields under each kind, so one left over from the previous choice fails
    // as well.
    for (const char* key :
         {"source-api-key", "source-username", "source-password", "source-token"}) {
      const bool wanted =
          std::find(a.fields.begin(), a.fields.end(), std::string_view(key)) != a.fields.end();
      EXPECT_EQ(has(key), wanted) << a.label << " " << key;
    }
  }
  // A new source has nothing stored, so no hint.
  EXPECT_EQ(hint("source-api-key"), "");
  // The hour follows the full sync choice.
  EXPECT_TRUE(has("source-hour"));
  // The default hour, 7, is shown as a full time.
  EXPECT_TRUE(shows("source-hour", "07:00"));
  choose("source-full", "Every hour");
  EXPECT_FALSE(has("source-hour"));
  choose("source-full", "Weekly");
  EXPECT_TRUE(t_.exists(find::text("At (UTC)")));
}

TEST_F(ShowCatalogSourcesScreenTest, EditingAStoredSourceKeepsItsSecretsAndOpensFieldNames) {
  // The values differ from the defaults where it matters: hour 3 instead of 7 shows whether the
  // stored hour survives, and the manual full sync hides the hour field.
  service_.sources = {{.id = "a",
                       .name = "ERP",
                       .provider = "epicor",
                       .baseUrl = "https://erp.example.com",
                       .authType = "api_key",
                       .hasApiKey = true,
                       .fieldMap = {{"sku", "PartNum"}},
                       .markupPercent = 12.5,
                       .fullSyncFrequency = "manual",
                       .syncHourUtc = 3}};
  show();
  tapKey("source-edit-a");
  EXPECT_TRUE(t_.exists(find::text("Edit ERP")));
  EXPECT_EQ(fieldText("source-api-key"), "");
  EXPECT_EQ(hint("source-api-key"), "Saved \u2014 leave blank to keep it");
  EXPECT_EQ(fieldText("source-markup"), "12.5");
  // "Field names" opens by itself for a source with a field map.
  EXPECT_EQ(fieldText("source-field-sku"), "PartNum");
  // The map holds sku alone, yet the section offers the other fields too.
  EXPECT_TRUE(has("source-field-image_url"));
  EXPECT_FALSE(has("source-hour"));
  choose("source-auth", "Username and password");
  EXPECT_EQ(hint("source-password"), "") << "only the key is stored";
  choose("source-auth", "API key");
  // A field name of spaces counts as empty, so the sku entry drops out and the saved map is empty.
  enter("source-field-sku", "  ");
  // A decimal comma is no number: it stays in the field with the reason and nothing is saved.
  enter("source-markup", "12,5");
  tapKey("source-save");
  EXPECT_TRUE(t_.exists(find::text("Enter a number.")));
  EXPECT_EQ(fieldText("source-markup"), "12,5");
  EXPECT_TRUE(service_.saved.empty());
  enter("source-markup", "0");
  tapKey("source-save");
  ASSERT_EQ(service_.saved.size(), 1u);
  const ShowCatalogSourceDraft& d = service_.saved[0];
  // The id goes along with the draft; without it the stub would add a second source.
  EXPECT_EQ(d.id, std::optional<std::string>("a"));
  // The key goes out as an empty string, as the editor doesn't have the stored one to send.
  EXPECT_EQ(d.apiKey, "");
  EXPECT_TRUE(d.fieldMap.empty());
  EXPECT_EQ(d.markupPercent, 0);
  EXPECT_EQ(d.syncHourUtc, 3) << "a hidden hour is saved all the same";
  EXPECT_EQ(d.fullSyncFrequency, "manual");
  EXPECT_FALSE(t_.exists(find::text("Edit ERP")));
}

TEST_F(ShowCatalogSourcesScreenTest, AFreshEditorKeepsFieldNamesClosed) {
  // This source has no field map, so the section needs a tap to open.
  service_.sources = {{.id = "a", .name = "Plain"}};
  show();
  tapKey("source-edit-a");
  EXPECT_TRUE(t_.exists(find::text("Field names")));
  EXPECT_FALSE(has("source-field-sku"));
  tapKey("source-field-names");
  EXPECT_TRUE(has("source-field-sku"));
}

TEST_F(ShowCatalogSourcesScreenTest, SavingChecksNameAndAddressAndSendsWhatWasTyped) {
  show();
  tapKey("sources-add");
  // Name and address are both empty at this point, and the name is the one reported.
  tapKey("source-save");
  EXPECT_EQ(t_.snackBarText(), "Give this catalog a name.");
  // Moves time on so that the first message has gone before the next one is read.
  t_.pump(std::chrono::seconds(5));
  t_.pumpAndSettle();
  enter("source-name", "Feed");
  choose("source-provider", "CSV file");
  tapKey("source-save");
  EXPECT_EQ(t_.snackBarText(), "A URL is needed to read the catalog.");
  EXPECT_TRUE(service_.saved.empty());
  t_.pump(std::chrono::seconds(5));
  t_.pumpAndSettle();
  // Text in a field that is later hidden is saved with the rest.
  choose("source-provider", "Epicor Kinetic");
  // The company field exists for Epicor but not for the website database chosen below, yet its
  // text must reach the draft.
  enter("source-company", "EPIC06");
  // The spaces around the number are dropped before it is read, giving 7.5.
  enter("source-markup", " 7.5 ");
  choose("source-provider", "Website database");
  // The label is for the user; the draft carries the value "keep".
  choose("source-missing", "Leave them listed");
  tapKey("source-save");
  ASSERT_EQ(service_.saved.size(), 1u);
  const ShowCatalogSourceDraft& d = service_.saved[0];
  EXPECT_EQ(d.id, std::nullopt);
  EXPECT_EQ(d.name, "Feed");
  EXPECT_EQ(d.provider, "website_db");
  EXPECT_EQ(d.companyCode, "EPIC06");
  EXPECT_EQ(d.markupPercent, 7.5);
  EXPECT_EQ(d.missingItemPolicy, "keep");
  // This and the next two were not touched, so they show what a new source starts with.
  EXPECT_EQ(d.authType, "api_key");
  EXPECT_EQ(d.syncHourUtc, 7);
  EXPECT_TRUE(d.syncEnabled);
  EXPECT_FALSE(has("source-save"));
  // The card's key comes from the id "new" that the stub gives to a draft without one.
  EXPECT_TRUE(shows("source-card-new", "Feed"));
}

TEST_F(ShowCatalogSourcesScreenTest, WithoutAnOrganizationTheSheetStaysOpen) {
  service_.saveStores = false;
  show();
  tapKey("sources-add");
  enter("source-name", "Feed");
  enter("source-base-url", "https://erp.example.com");
  tapKey("source-save");
  // The draft did reach the service, which answered without an id. That answer is what keeps the
  // sheet open.
  EXPECT_EQ(service_.saved.size(), 1u);
  EXPECT_EQ(t_.snackBarText(), "Sign in with an organization to connect a catalog.");
  // The typed text is still there and the button reads "Save" again, so the user can try once
  // more.
  EXPECT_EQ(fieldText("source-name"), "Feed");
  EXPECT_TRUE(shows("source-save", "Save"));
  // Nothing was stored, so the list is not loaded again.
  EXPECT_EQ(service_.lists, 1);
}

TEST_F(ShowCatalogSourcesScreenTest, CancelClosesARunningSaveWithoutAReload) {
  service_.holdSaves = true;
  show();
  tapKey("sources-add");
  enter("source-name", "Feed");
  enter("source-base-url", "https://erp.example.com");
  tapKey("source-save");
  // Stops here if the save never arrived, since heldSaves[0] is completed below.
  ASSERT_EQ(service_.heldSaves.size(), 1u);
  EXPECT_TRUE(shows("source-save", "Saving\u2026"));
  // Cancel keeps working while the save is pending.
  tapKey("source-cancel");
  EXPECT_FALSE(has("source-save"));
  // The answer after the sheet has gone is dropped.
  service_.heldSaves[0].complete(std::optional<std::string>("x"));
  t_.pumpAndSettle();
  // Still the first load alone, even though the save was answered with an id after the sheet
  // closed.
  EXPECT_EQ(service_.lists, 1);
  EXPECT_TRUE(t_.exists(find::text("No outside catalogs connected.")));
}

TEST_F(ShowCatalogSourcesScreenTest, AFailedFirstLoadOffersRetry) {
  service_.failList = "backend away";
  show();
  EXPECT_TRUE(t_.exists(find::text("Could not load the outside catalogs.\nbackend away")));
  // Cleared before the tap, so that the retry succeeds and brings the card.
  service_.failList.clear();
  service_.sources = {{.id = "a", .name = "Feed"}};
  tapKey("sources-retry");
  EXPECT_TRUE(shows("source-card-a", "Feed"));
  // A later failure keeps the list.
  service_.failList = "away again";
  // The switch is used here to cause a reload, which now fails. The loaded card has to stay,
  // without the load error on screen.
  tapKey("source-enabled-a");
  EXPECT_TRUE(shows("source-card-a", "Feed"));
  EXPECT_FALSE(t_.exists(find::textContaining("away again")));
}

TEST_F(ShowCatalogSourcesScreenTest, Shots) {
  // Five minutes read "5m ago" for another whole minute, so the pictures don't change with the
  // time a run takes.
  service_.sources = {{.id = "a",
                       .name = "ERP",
                       .provider = "epicor",
                       .hasApiKey = true,
                       .lastFullSyncAt = ago(300),
                       .lastStatus = "failed",
                       .lastError = "HTTP 500 from the feed",
                       .lastItemCount = 120}};
  // Renders list and editor once per brightness, over the same source.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    AppProps app = testing::themedApp(b);
    app.home = make<ShowCatalogSourcesScreen>(&service_);
    t_.setWindowSize({900, 760});
    t_.pumpWidget(App(std::move(app)));
    t_.pumpAndSettle();
    // Taken before the editor opens, as the sheet would be in the picture otherwise.
    testing::writeShot(t_, "show-catalog-sources", b);
    tapKey("source-edit-a");
    testing::writeShot(t_, "show-catalog-source-editor", b);
  }
}

}  // namespace
}  // namespace app
