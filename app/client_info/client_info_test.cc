// The archive button, the archived clients screen, the contacts section and the add-contact
// screen headless, over a client service held in memory.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/client_info/add_client_contact_widget.h"
#include "app/client_info/archived_clients_screen.h"
#include "app/client_info/client_archive_actions.h"
#include "app/client_info/client_contacts_section.h"
#include "app/l10n/app_localizations.h"
#include "app/services/clients/client_service.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Clients and contacts in memory; every call is recorded.
class FakeClients : public ClientService {
 public:
  // Gives back whatever the test put in `blockers`, so a test can change the answer between two
  // taps on the same button.
  base::Future<ClientArchiveBlockers> checkArchiveBlockers(std::int64_t id) override {
    calls.push_back("check " + std::to_string(id));
    co_return blockers;
  }
  // A missing key is logged as "-" and " force" is added only when set, giving "archive 5 cli_x"
  // or "archive 5 cli_x force". The log can therefore tell a plain archive from one made despite
  // existing records.
  base::Future<std::optional<std::string>> archiveClient(std::int64_t id,
                                                         std::optional<std::string> key,
                                                         bool force) override {
    calls.push_back("archive " + std::to_string(id) + " " + key.value_or("-") +
                    (force ? " force" : ""));
    co_return archiveAnswer;
  }
  base::Future<std::vector<ClientsRow>> listArchivedClients() override {
    calls.push_back("list");
    // The call is logged before this throw, so failed loads count in `calls` too. As this is a
    // coroutine, the exception goes to its promise and not straight to the caller.
    if (failLoads) throw std::runtime_error("network down");
    std::vector<ClientsRow> out;
    for (const auto& r : archived) out.emplace_back(r);
    co_return out;
  }
  base::Future<void> restoreClient(std::int64_t id, std::string key) override {
    calls.push_back("restore " + std::to_string(id) + " " + key);
    // Drops the row, so a list call made after the restore no longer returns this client. An id
    // that matches nothing leaves the rows as they are.
    std::erase_if(archived, [id](const Json& r) { return r["id"] == id; });
    co_return;
  }
  base::Future<std::vector<ClientContactsRow>> getContactsForClient(std::int64_t id) override {
    calls.push_back("contacts " + std::to_string(id));
    if (failLoads) throw std::runtime_error("network down");
    std::vector<ClientContactsRow> out;
    // Archived contacts stay in `contacts` and are left out only here. The tests give each row a
    // "deleted_at", null while the contact is live.
    for (const auto& r : contacts)
      if (r["deleted_at"].is_null()) out.emplace_back(r);
    co_return out;
  }
  base::Future<ClientContactsRow> saveContact(std::int64_t clientId, std::string name,
                                              std::optional<std::string> email,
                                              std::optional<std::string> phone,
                                              std::optional<std::string> notes,
                                              std::optional<std::string> role) override {
    // Quotes a present value and writes none for an absent one, so an empty string, logged as '',
    // can be told from no value. The add dialog and the add-contact screen differ in just this.
    auto text = [](const std::optional<std::string>& v) { return v ? "'" + *v + "'" : "none"; };
    calls.push_back("save " + std::to_string(clientId) + " '" + name + "' email " + text(email) +
                    " phone " + text(phone) + " notes " + text(notes) + " role " + text(role));
    // With a gate set, the save stops here, already logged but with no row added and no error
    // thrown, which lets a test look at the busy screen. The error check comes after it, so a held
    // save can still fail once released.
    if (saveGate) co_await saveGate->future();
    if (saveError) throw std::runtime_error(*saveError);
    // The id is 900 plus the number of rows held, archived ones included, so the first save beside
    // two contacts gets 902. Archiving never shrinks the list, so it does not make an id come up
    // twice.
    Json row{{"id", 900 + static_cast<int>(contacts.size())}, {"name", name},
             {"organization_id", "org"}, {"deleted_at", nullptr}};
    // Name and role are all that the stored row takes from the input. Email, phone and notes can
    // be checked in the log alone.
    if (role) row["role"] = *role;
    contacts.push_back(row);
    co_return ClientContactsRow(row);
  }
  base::Future<void> archiveContact(std::int64_t id) override {
    // Marks the row instead of erasing it. The next getContactsForClient then skips it, which is
    // how the contact leaves the list on a reload.
    calls.push_back("archive contact " + std::to_string(id));
    for (auto& r : contacts)
      if (r["id"] == id) r["deleted_at"] = "2026-12-16T08:00:00Z";
    co_return;
  }

  ClientArchiveBlockers blockers;
  // Null stands for a finished archive. A text is the summary of records that stopped it, which
  // the page shows while staying open.
  std::optional<std::string> archiveAnswer;
  std::vector<Json> archived, contacts;
  // Makes both list loads throw, archived clients and contacts alike, and leaves saving, restoring
  // and archiving working.
  bool failLoads = false;
  // When set, a save throws this text and adds no row.
  std::optional<std::string> saveError;
  std::shared_ptr<base::Completer<void>> saveGate;  // holds saves until completed
  // Tests compare the whole list, so a call too many or in the wrong order fails them as much as a
  // missing one.
  std::vector<std::string> calls;
};

Finder byKey(const std::string& k) { return find::byKey(ValueKey(k)); }

// Joins the texts of all snack bars in the tree and gives an empty string when there is none, so
// expecting "" checks that no message is shown. Two messages at once would run together and match
// neither, hence clearSnacks between steps.
std::string snackText(WidgetTester& t) {
  std::string text;
  for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
    text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
  return text;
}

// Draws a frame first, so that changes made by typing or by a key have reached the field's props
// before they are read.
std::string fieldText(WidgetTester& t, const std::string& key) {
  t.pump();
  return t.props<EditableTextProps>(byKey(key)).text;
}

// Moves the clock ten seconds on so that a shown message runs out, then lets its closing finish.
// Without this an old message would still be found by snackText.
void clearSnacks(WidgetTester& t) {
  t.pump(std::chrono::seconds(10));
  t.pumpAndSettle();
}

// A home page with a button that opens `page` above it, opened.
void openAbove(WidgetTester& t, std::function<Widget()> page) {
  // The Builder supplies a context from inside the App, which the push needs to find the
  // navigator. `page` is copied into each closure because it is called only after the tap, and
  // again on a rebuild.
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(), .home = Builder({.builder = [page](BuildContext& c) {
                      BuildContext* ctx = &c;
                      return Scaffold({.body = TextButton(
                                           {.onPressed =
                                                [ctx, page] {
                                                  // The button's handler has nothing to do once the
                                                  // page closes, so it does not wait for the push.
                                                  base::unawaited(Navigator::push(
                                                      *ctx, PageRoute([page](BuildContext&) {
                                                        return page();
                                                      })));
                                                },
                                            .child = Text("Home page")})});
                    }})}));
  // Settles after the tap, so the caller gets control with the page fully open. Having the home
  // page below is what lets a test see a page close itself.
  t.tap(find::text("Home page"));
  t.pumpAndSettle();
}

// The test framework builds a new fixture for each test, so the service starts with no rows and no
// calls. As a member it also outlives the testers, whose widgets keep its address. Loops inside
// one test must clear the calls themselves.
class ClientInfoTest : public ::testing::Test {
 protected:
  FakeClients service_;
};

TEST_F(ClientInfoTest, ArchiveAsksAccordingToTheBlockersAndClosesThePage) {
  struct Case {
    std::string name;
    ClientArchiveBlockers blockers;
    bool confirm;
    std::optional<std::string> answer;  // what the archive itself gives back
    std::string dialogText;
    std::string confirmLabel;
    std::vector<std::string> calls;
    std::string snack;
    bool pageClosed;
  };
  // Serves twice: as the dialog's text when the check finds records, and as the archive's own
  // answer when they turn up only afterwards.
  const std::string bothSummary =
      "This client has open invoices, jobs on file. Archive anyway? Historical records will be "
      "kept.";
  const std::string plain =
      "The client will be hidden from lists. Jobs, invoices, and history are kept.";
  // In the last case the check finds nothing, so the plain dialog is shown and the archive goes
  // out without force. The service then answers with a summary, which appears as the message while
  // the page stays open. Force is expected only where the user has agreed to a dialog that named
  // the records.
  const std::vector<Case> cases = {
      {"no records", {}, true, std::nullopt, plain, "Archive",
       {"check 5", "archive 5 cli_x"}, "Client archived.", true},
      {"records, archived anyway", {.openInvoices = true, .jobsOnFile = true}, true, std::nullopt,
       bothSummary, "Archive anyway", {"check 5", "archive 5 cli_x force"}, "Client archived.",
       true},
      {"cancelled", {.jobsOnFile = true}, false, std::nullopt,
       "This client has jobs on file. Archive anyway? Historical records will be kept.",
       "Archive anyway", {"check 5"}, "", false},
      {"a record appeared before the archive", {}, true, bothSummary, plain, "Archive",
       {"check 5", "archive 5 cli_x"}, bothSummary, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own service, so its expected calls start from nothing. It is declared
    // before the tester because the widgets point to it.
    FakeClients service;
    service.blockers = c.blockers;
    service.archiveAnswer = c.answer;
    WidgetTester t;
    // Opened above a home page because a successful archive closes the page it is on, which needs
    // another one to return to.
    openAbove(t, [&service] {
      return Scaffold({.body = Center(make<ClientArchiveActions>(5, "cli_x", &service))});
    });
    EXPECT_TRUE(t.exists(find::text("Archive client")));
    t.tap(byKey("client-archive"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Archive client?")));
    EXPECT_TRUE(t.exists(find::text(c.dialogText)));
    EXPECT_TRUE(t.exists(find::text(c.confirmLabel)));
    t.tap(byKey(c.confirm ? "client-archive-confirm" : "client-archive-cancel"));
    t.pumpAndSettle();
    // For the cancelled case this is the check alone, which shows that declining the dialog sends
    // no archive.
    EXPECT_EQ(service.calls, c.calls);
    EXPECT_EQ(snackText(t), c.snack);
    // The button lives on the opened page, so its absence means that the page has closed.
    EXPECT_EQ(t.exists(byKey("client-archive")), !c.pageClosed);
  }
}

TEST_F(ClientInfoTest, SpanishArchiveDialogsAndContactsSection) {
  // Two flags are set so that the Spanish summary has to join two phrases, active quotes first and
  // then jobs on file.
  service_.blockers = {.activeQuotes = true, .jobsOnFile = true};
  WidgetTester t;
  t.pumpWidget(App({.locale = Locale{"es", ""},
                    .localizationsDelegates = AppLocalizations::delegates(),
                    .home = Scaffold({.body = Column({.children = {
                                          make<ClientArchiveActions>(5, "cli_x", &service_),
                                          make<ClientContactsSection>(5, false, &service_)}})})}));
  t.pumpAndSettle();
  // The fake holds no contacts, so the section shows its empty card along with the heading and the
  // add button.
  for (const char* text : {"Archivar cliente", "Contactos", "Agregar",
                           "Aún no hay contactos. Agrega encargados de sitio, contactos de "
                           "facturación, etc."})
    EXPECT_TRUE(t.exists(find::text(text))) << text;
  t.tap(byKey("client-archive"));
  t.pumpAndSettle();
  for (const char* text : {"¿Archivar cliente?",
                           "Este cliente tiene cotizaciones activas, trabajos registrados. "
                           "¿Archivar de todos modos? Se conservará el historial.",
                           "Cancelar", "Archivar de todos modos"})
    EXPECT_TRUE(t.exists(find::text(text))) << text;
  t.tap(byKey("client-archive-cancel"));
  t.pumpAndSettle();
  // Changed while the same page stays open. The plain dialog after the next tap shows that the
  // blockers are asked for on every tap and not remembered from the first.
  service_.blockers = {};
  t.tap(byKey("client-archive"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text(
      "El cliente se ocultará de las listas. Se conservan trabajos, facturas e historial.")));
  EXPECT_TRUE(t.exists(find::text("Archivar")));
  // Cancelled again so that the page remains and the contacts section below can be used.
  t.tap(byKey("client-archive-cancel"));
  t.pumpAndSettle();
  t.tap(byKey("client-contacts-add"));
  t.pumpAndSettle();
  for (const char* text : {"Agregar contacto", "Nombre *", "Rol", "Teléfono", "Correo electrónico",
                           "Guardar"})
    EXPECT_TRUE(t.exists(find::text(text))) << text;
}

TEST_F(ClientInfoTest, ArchivedClientsListNamesAndRestoresAfterAsking) {
  // Three shapes of client: everything filled in, an email with no name or company, and a first
  // name with an empty phone.
  service_.archived = {
      {{"id", 7}, {"client_id", "cli_7"}, {"organization_id", "o"}, {"company_name", "Acme"},
       {"first_name", "Ann"}, {"last_name", "Lee"}, {"phone", "(555) 010-0000"},
       {"email", "ann@acme.test"}},
      {{"id", 8}, {"client_id", "cli_8"}, {"organization_id", "o"}, {"email", "x@y.test"}},
      {{"id", 9}, {"client_id", "cli_9"}, {"organization_id", "o"}, {"first_name", "Bo"},
       {"phone", ""}},
  };
  WidgetTester t;
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(), .home = make<ArchivedClientsScreen>(&service_)}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Archived clients")));
  struct Row {
    int id;
    std::string name, line;
  };
  // A person and a company give "Ann Lee: Acme", and a client with neither falls back to its id,
  // "Client #8". The second line joins the phone and email that exist, so an empty phone and no
  // email leave it empty, with no stray separator.
  for (const Row& r : std::vector<Row>{{7, "Ann Lee: Acme", "(555) 010-0000 · ann@acme.test"},
                                       {8, "Client #8", "x@y.test"},
                                       {9, "Bo", ""}}) {
    SCOPED_TRACE(r.id);
    // Searching inside the tile keeps a text in another client's row from satisfying the check.
    const Finder tile = byKey("archived-client-" + std::to_string(r.id));
    EXPECT_TRUE(t.exists(find::descendant(tile, find::text(r.name))));
    EXPECT_TRUE(t.exists(find::descendant(tile, find::text(r.line))));
  }

  // The first restore is cancelled. The call list further down has no "restore 7", so opening the
  // question alone changes nothing.
  t.tap(byKey("archived-client-restore-7"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Restore client?")));
  EXPECT_TRUE(t.exists(find::text("Restore Ann Lee: Acme? They will appear in client lists again.")));
  t.tap(byKey("archived-client-restore-cancel"));
  t.pumpAndSettle();
  t.tap(byKey("archived-client-restore-8"));
  t.pumpAndSettle();
  t.tap(byKey("archived-client-restore-confirm"));
  t.pumpAndSettle();
  // The second "list" is the reload after the restore. It is what makes client 8 leave the screen,
  // as the fake has dropped the row by then.
  EXPECT_EQ(service_.calls, (std::vector<std::string>{"list", "restore 8 cli_8", "list"}));
  EXPECT_EQ(snackText(t), "Client restored.");
  EXPECT_FALSE(t.exists(byKey("archived-client-8")));

  // Emptied without the screen knowing, so the empty text can appear only if the refresh button
  // really loads again.
  service_.archived.clear();
  t.tap(byKey("archived-clients-refresh"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No archived clients.")));
}

TEST_F(ClientInfoTest, AFailedArchivedListShowsTheErrorAndRetries) {
  service_.failLoads = true;
  WidgetTester t;
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(), .home = make<ArchivedClientsScreen>(&service_)}));
  t.pumpAndSettle();
  // A failed load must also end the loading state, or the spinner would hide the error and its
  // retry button.
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  EXPECT_TRUE(t.exists(find::text("Could not load archived clients: network down")));
  service_.failLoads = false;
  // The service works again and has a client, so a retry that really loads puts a name where the
  // error was.
  service_.archived = {{{"id", 3}, {"client_id", "c"}, {"organization_id", "o"},
                        {"first_name", "Cy"}}};
  t.tap(byKey("archived-clients-retry"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Cy")));
}

TEST_F(ClientInfoTest, ContactsListAddAndRemoveAndReadOnlyShowsOnlyTheList) {
  // Amy has role, phone and email, while Bob has only an empty phone, which covers both a full
  // detail line and an empty one.
  service_.contacts = {
      {{"id", 1}, {"name", "Amy"}, {"organization_id", "o"}, {"role", "Billing"},
       {"phone", "555"}, {"email", "amy@x.test"}, {"deleted_at", nullptr}},
      {{"id", 2}, {"name", "Bob"}, {"organization_id", "o"}, {"phone", ""},
       {"deleted_at", nullptr}},
  };
  {
    // The read-only section gets its own tester in an inner scope, so it is gone before the
    // editable one is built. Its single load is the first "contacts 44" in the calls checked
    // later.
    WidgetTester t;
    t.pumpWidget(
        App({.localizationsDelegates = AppLocalizations::delegates(), .home = Scaffold({.body = make<ClientContactsSection>(44, /*readOnly=*/true,
                                                                    &service_)})}));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Contacts")));
    EXPECT_TRUE(t.exists(find::descendant(byKey("client-contact-1"),
                                          find::text("Billing · 555 · amy@x.test"))));
    // An empty phone is treated like a missing one, so Bob's line is an empty text.
    EXPECT_TRUE(t.exists(find::descendant(byKey("client-contact-2"), find::text(""))));
    EXPECT_FALSE(t.exists(byKey("client-contacts-add")));
    EXPECT_FALSE(t.exists(byKey("client-contact-remove-1")));
  }
  WidgetTester t;
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(), .home = Scaffold({.body = make<ClientContactsSection>(44, false, &service_)})}));
  t.pumpAndSettle();

  t.tap(byKey("client-contacts-add"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Add contact")));
  // Save stays disabled until the name has something other than spaces, so the dialog cannot send
  // a contact without a name.
  EXPECT_FALSE(t.props<ButtonProps>(byKey("client-contact-save")).enabled);
  t.enterText(byKey("client-contact-name"), "   ");
  t.pumpAndSettle();
  EXPECT_FALSE(t.props<ButtonProps>(byKey("client-contact-save")).enabled);
  // Spaces around the name and role are to be cut off, while the apostrophe inside the name is
  // kept. The phone of spaces only should count as not given.
  t.enterText(byKey("client-contact-name"), "  Cy O'Neil ");
  t.enterText(byKey("client-contact-role"), " Site lead ");
  t.enterText(byKey("client-contact-phone"), "  ");
  t.pumpAndSettle();
  ASSERT_TRUE(t.props<ButtonProps>(byKey("client-contact-save")).enabled);
  t.tap(byKey("client-contact-save"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Cy O'Neil")));

  t.tap(byKey("client-contact-remove-1"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Remove contact?")));
  EXPECT_TRUE(t.exists(find::text("Remove Amy from this client?")));
  t.tap(byKey("client-contact-remove-confirm"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey("client-contact-1")));
  // The first two loads come from the two testers. After that, the save and the removal are each
  // followed by a reload, so the list shows what the service holds and not a local guess. The
  // blank phone and the untouched email arrive as none.
  EXPECT_EQ(service_.calls,
            (std::vector<std::string>{"contacts 44", "contacts 44",
                                      "save 44 'Cy O'Neil' email none phone none notes none role "
                                      "'Site lead'",
                                      "contacts 44", "archive contact 1", "contacts 44"}));

  // Only archived contacts left: the empty card. A failed save says so and keeps the list.
  for (auto& r : service_.contacts) r["deleted_at"] = "2026-01-01T00:00:00Z";
  // The save will throw this text, and the message shown puts "Could not save contact: " in front
  // of it.
  service_.saveError = "Organization not found. Sign out and back in, then try again.";
  t.tap(byKey("client-contacts-add"));
  t.pumpAndSettle();
  t.enterText(byKey("client-contact-name"), "Dee");
  t.pumpAndSettle();
  t.tap(byKey("client-contact-save"));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t),
            "Could not save contact: Organization not found. Sign out and back in, then try "
            "again.");
  // Every contact in the fake is archived by now, so a reload would have emptied the list. Bob
  // still being there shows that a failed save leaves the list alone.
  EXPECT_TRUE(t.exists(find::text("Bob")));  // not reloaded
}

TEST_F(ClientInfoTest, ANewContactsWrongPhoneOrEmailKeepsTheDialogOpenWithTheTyping) {
  struct Case {
    const char* field;
    const char* typed;
    const char* message;
  };
  // One bad value per case, with a good name beside it, so the format of that field is the only
  // thing that can stop the save.
  const std::vector<Case> cases = {
      {"client-contact-phone", "phone", "Enter a valid phone number."},
      {"client-contact-email", "cy@example", "Please enter a valid email address."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The fixture's service is shared by both cases, so the first one's calls are cleared. The
    // contact it saved stays in the list, which does not matter here.
    service_.calls.clear();
    WidgetTester t;
    t.pumpWidget(
        App({.localizationsDelegates = AppLocalizations::delegates(),
             .home = Scaffold({.body = make<ClientContactsSection>(44, false, &service_)})}));
    t.pumpAndSettle();
    t.tap(byKey("client-contacts-add"));
    t.pumpAndSettle();
    t.enterText(byKey("client-contact-name"), "Cy");
    t.enterText(byKey(c.field), c.typed);
    t.pumpAndSettle();
    // A wrong format does not disable the button. The check runs on this tap and puts its message
    // under the field.
    t.tap(byKey("client-contact-save"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Add contact"))) << "the dialog stays";
    // Looked up inside the field, so a message under the wrong field would fail.
    EXPECT_TRUE(t.exists(find::descendant(byKey(c.field), find::text(c.message))));
    EXPECT_TRUE(t.exists(find::descendant(byKey(c.field), find::text(c.typed))));
    EXPECT_EQ(service_.calls, (std::vector<std::string>{"contacts 44"})) << "nothing saved";
    // Phone and email are optional, so clearing the wrong value is enough for the next save to go
    // through.
    t.enterText(byKey(c.field), "");
    t.pumpAndSettle();
    t.tap(byKey("client-contact-save"));
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(find::text("Add contact")));
    // The three calls are the first load, the save and the reload after it.
    EXPECT_EQ(service_.calls.size(), 3u) << "saved and reloaded";
  }
}

TEST_F(ClientInfoTest, AFailedContactsLoadSaysSoAndKeepsTheList) {
  service_.contacts = {{{"id", 1}, {"name", "Amy"}, {"organization_id", "o"},
                        {"deleted_at", nullptr}}};
  WidgetTester t;
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(), .home = Scaffold({.body = make<ClientContactsSection>(44, false, &service_)})}));
  t.pumpAndSettle();
  // Set only after the first load has filled the list, so that there is something to keep when the
  // next one fails.
  service_.failLoads = true;
  t.tap(byKey("client-contact-remove-1"));
  t.pumpAndSettle();
  t.tap(byKey("client-contact-remove-confirm"));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Could not load contacts: network down");
  // The removal itself worked and only the reload after it failed. Amy is archived in the fake but
  // stays on screen, because a failed load does not replace the rows already shown.
  EXPECT_TRUE(t.exists(find::text("Amy")));
  EXPECT_FALSE(t.exists(find::byKind("Progress")));


  // The next load that works shows the empty card once nothing is left.
  clearSnacks(t);
  service_.failLoads = false;
  service_.contacts.clear();
  // The client id changes from 44 to 45, so the section has to load for the new client, and this
  // time the load succeeds.
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(), .home = Scaffold({.body = make<ClientContactsSection>(45, false, &service_)})}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No contacts yet. Add site managers, billing contacts, etc.")));
}

TEST_F(ClientInfoTest, AddContactScreenChecksFormatsRestoresRouteValuesAndCloses) {
  WidgetTester t;
  // Raw route values: a name in small letters and a phone as bare digits. The client id is left
  // out at first and set later, so that the screen can be tried without one.
  AddClientContactArgs args{.clientContactNameTextField = "ann marie",
                            .clientContactPhoneNumberTextField = "5550100999"};
  // Takes the values by copy and copies them again into the page's closure, so changing `args`
  // later does not reach a page already opened.
  auto open = [&](AddClientContactArgs a) {
    openAbove(t, [a, this] { return make<AddClientContactWidget>(a, &service_); });
  };

  // Without a client id there is nobody to attach the contact to, so submit stops with a message
  // before any call, even though a name is given.
  open({});
  EXPECT_TRUE(t.exists(find::text("Client Name")));
  t.enterText(byKey("add-contact-name"), "Ann");
  t.tap(byKey("add-contact-submit"));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Missing client. Open this screen from a client.");
  EXPECT_TRUE(service_.calls.empty());

  args.clientContactID = 31;
  open(args);
  // The client id is present now, so submit gets as far as the name, where spaces alone count as
  // empty.
  t.enterText(byKey("add-contact-name"), "   ");
  t.tap(byKey("add-contact-submit"));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Name is required.");

  // Typing: words capitalized, the rest as typed; the phone laid into its pattern.
  struct Typed {
    const char* field;
    std::string typed, shown;
  };
  // Only the first letter after a space is raised, so the double space, the "n" in "O'neil" and
  // the "D" in "mcDuff" stay. The phone drops everything but digits and keeps the first ten:
  // "555a0100 12345" becomes 5550100123 and shows as "(555) 010-0123". The email keeps its spaces
  // while typing and loses them only on saving.
  for (const Typed& c : std::vector<Typed>{{"add-contact-name", "mary  o'neil mcDuff", "Mary  O'neil McDuff"},
                                           {"add-contact-address", "12 oak rd", "12 Oak Rd"},
                                           {"add-contact-phone", "555a0100 12345", "(555) 010-0123"},
                                           {"add-contact-email", " m@x.test ", " m@x.test "}}) {
    SCOPED_TRACE(c.field);
    t.enterText(byKey(c.field), c.typed);
    EXPECT_EQ(fieldText(t, c.field), c.shown);
  }
  // Enter gives back the route's value where there is one.
  t.showKeyboard(byKey("add-contact-name"));
  t.sendKey(LogicalKey::enter);
  t.showKeyboard(byKey("add-contact-phone"));
  t.sendKey(LogicalKey::enter);
  t.showKeyboard(byKey("add-contact-address"));
  t.sendKey(LogicalKey::enter);
  t.pumpAndSettle();
  // The route's name comes back exactly as passed, without the capitals that typing would give it.
  EXPECT_EQ(fieldText(t, "add-contact-name"), "ann marie");
  // The route's phone, 5550100999, does go through the pattern on its way back.
  EXPECT_EQ(fieldText(t, "add-contact-phone"),
            "(555) 010-0999");
  // The route gave no address, so Enter leaves the typed one in place.
  EXPECT_EQ(fieldText(t, "add-contact-address"),
            "12 Oak Rd");

  clearSnacks(t);
  t.tap(byKey("add-contact-submit"));
  t.pumpAndSettle();
  // The address is sent as the contact's notes, the phone goes out in its displayed pattern and
  // the email is trimmed. This screen sends no role.
  EXPECT_EQ(service_.calls, (std::vector<std::string>{
                                "save 31 'ann marie' email 'm@x.test' phone '(555) 010-0999' "
                                "notes '12 Oak Rd' role none"}));
  EXPECT_FALSE(t.exists(byKey("add-contact-submit")));  // back on the page below
  EXPECT_TRUE(t.exists(find::text("Home page")));
}

// Used to be saved as typed: an e-mail without its domain ending, a phone cut short.
TEST_F(ClientInfoTest, AddContactScreenRefusesAWrongEmailOrPhoneUnderItsFieldAndStays) {
  struct Case {
    const char* field;
    const char* typed;
    const char* shown;  // after the phone's pattern
    const char* message;
  };
  // Three digits fill only the start of the phone pattern, giving "(555" with no closing bracket
  // yet. The refused value has to stay in the field in that form.
  for (const Case& c : std::vector<Case>{
           {"add-contact-email", "lee@example", "lee@example", "Please enter a valid email address."},
           {"add-contact-phone", "555", "(555", "Enter a valid phone number."}}) {
    SCOPED_TRACE(c.field);
    service_.calls.clear();
    WidgetTester t;
    // A client id and a name are supplied, so the two earlier checks pass and only the format can
    // refuse the submit.
    openAbove(t, [this] {
      return make<AddClientContactWidget>(AddClientContactArgs{.clientContactID = 8}, &service_);
    });
    t.enterText(byKey("add-contact-name"), "Lee");
    t.enterText(byKey(c.field), c.typed);
    t.tap(byKey("add-contact-submit"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::descendant(byKey(c.field), find::text(c.message))));
    EXPECT_EQ(fieldText(t, c.field), c.shown);
    // The refusal comes before the service is asked for anything, so the log is empty and not
    // merely without a success.
    EXPECT_TRUE(service_.calls.empty()) << "nothing saved";
    EXPECT_TRUE(t.exists(find::text("Add Client Contact")));
  }
}

TEST_F(ClientInfoTest, AddContactSavesOnceWhileBusyAndAFailureKeepsWhatWasTyped) {
  WidgetTester t;
  openAbove(t, [this] {
    return make<AddClientContactWidget>(AddClientContactArgs{.clientContactID = 8}, &service_);
  });
  t.enterText(byKey("add-contact-name"), "Lee");
  // The gate is in place before the tap, so the save is held while the busy state is examined. The
  // error set with it takes effect only after the release.
  service_.saveGate = std::make_shared<base::Completer<void>>();
  service_.saveError = "network down";
  t.tap(byKey("add-contact-submit"));
  // A single frame and not pumpAndSettle, because the spinner keeps moving for as long as the save
  // is held and the screen would not settle.
  t.pump();
  EXPECT_TRUE(t.exists(find::descendant(byKey("add-contact-submit"), find::byKind("Progress"))));
  // A second tap during the save. It must add no call, which the single entry in the log confirms
  // afterwards.
  t.tap(byKey("add-contact-submit"));
  t.pump();
  // Lets the held save go on, and it then throws "network down".
  service_.saveGate->complete();
  t.pumpAndSettle();
  // Blank fields are sent as empty strings here, unlike in the section's add dialog, which sends
  // none for them.
  EXPECT_EQ(service_.calls, (std::vector<std::string>{
                                "save 8 'Lee' email '' phone '' notes '' role none"}));
  // To the app's error hooks, not on screen.
  const std::vector<std::string> errors = t.takeErrors();
  // Stops the test if no error was reported, since front() on an empty vector is undefined.
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("network down"), std::string::npos) << errors.front();
  EXPECT_EQ(snackText(t), "");
  // The screen stays open with the name still in it, so the user can submit again without
  // retyping.
  EXPECT_EQ(fieldText(t, "add-contact-name"), "Lee");
  EXPECT_TRUE(t.exists(find::text("Add Client Contact")));
}

}  // namespace
}  // namespace app
