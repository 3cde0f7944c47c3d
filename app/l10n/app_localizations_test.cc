/*
 * Checks the app's text table from the outside: that English and Spanish wording are both present
 * and differ, and that members taking arguments build the right sentences. Many tests read the two
 * constant instances side by side and compare exact strings, so a change of wording in the app has
 * to be repeated here. Plain entries are gathered from the table by macro, while messages with
 * arguments are listed by hand. Loading through the delegate also switches the language of the
 * date formatter, which outlives the call, and the last test looks texts up through a pumped
 * widget tree.
 */
#include "app/l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

// The region is left empty because only the language decides which texts are read. Both instances
// are constant, so the tests can share them in any order.
const AppLocalizations kEn{{"en", ""}};
const AppLocalizations kEs{{"es", ""}};

struct Entry {
  // Points at the literal made by #key, which lives as long as the program, so the entry needs no
  // copy.
  const char* key;
  std::function<std::string(const AppLocalizations&)> read;
};

// Every entry of the table, plain and fixed, each read through its member.
std::vector<Entry> allPlainEntries() {
  // Each APP_TEXT row becomes one initializer: #key gives the name and l.key() calls the member of
  // that name. The en and es columns are dropped, so the tests see what the class returns rather
  // than the table's own strings. A new row is covered without touching this function.
  return {
#define APP_TEXT(key, en, es) {#key, [](const AppLocalizations& l) { return l.key(); }},
#include "app/l10n/app_strings.inc"
#undef APP_TEXT
  };
}

bool looksLikePlaceholder(const std::string& s) {
  for (const char* bad : {"TODO", "TBD", "XXX", "FIXME", "[es]", "???", "lorem"})
    if (s.find(bad) != std::string::npos) return true;
  return false;
}

TEST(AppLocalizationsTest, EveryPlainEntryHasEnglishAndRealSpanish) {
  // Words written the same in both languages on purpose.
  const std::set<std::string> sameInBoth = {"minutesShort"};
  for (const auto& e : allPlainEntries()) {
    // All entries share the same expectations below, so a failure could not be told apart without
    // the key in its trace.
    SCOPED_TRACE(e.key);
    auto en = e.read(kEn), es = e.read(kEs);
    EXPECT_FALSE(en.empty());
    EXPECT_FALSE(es.empty());
    EXPECT_FALSE(looksLikePlaceholder(es)) << es;
    EXPECT_FALSE(looksLikePlaceholder(en)) << en;
    // Equal texts normally mean an untranslated row. A word that is rightly the same in both
    // languages has to be named in sameInBoth, or this fails.
    if (!sameInBoth.count(e.key)) {
      EXPECT_NE(en, es) << "Spanish left in English";
    }
  }
}

TEST(AppLocalizationsTest, EveryMessageHasItsOwnSpanishText) {
  using L = AppLocalizations;
  // The same argument goes to both languages, so any difference comes from the wording. The
  // lambdas capture it by reference, so it must outlive the list. A single X also stays clear of
  // the "XXX" marker that looksLikePlaceholder rejects.
  const std::string a = "X";
  // Messages whose pieces read the same in both languages.
  const std::set<std::string> sameInBoth = {"minutesShort", "estimatedHours"};
  // Members with arguments have differing signatures, so each is wrapped in a lambda that fills
  // them in. A message is covered only once it has a row here. The counts use 3 to get the plural
  // form, since 1 would select the singular.
  std::vector<std::pair<const char*, std::function<std::string(const L&)>>> messages = {
      {"editRequiresAdminPermission", [&](const L& l) { return l.editRequiresAdminPermission(a); }},
      {"couldNotStartTimer", [&](const L& l) { return l.couldNotStartTimer(a); }},
      {"couldNotStartJob", [&](const L& l) { return l.couldNotStartJob(a); }},
      {"textNamed", [&](const L& l) { return l.textNamed(a); }},
      {"updateSubject", [&](const L& l) { return l.updateSubject(a); }},
      {"couldNotCancel", [&](const L& l) { return l.couldNotCancel(a); }},
      {"markJobCancelledForClient", [&](const L& l) { return l.markJobCancelledForClient(a); }},
      {"couldNotReschedule", [&](const L& l) { return l.couldNotReschedule(a); }},
      {"rescheduledTo", [&](const L& l) { return l.rescheduledTo(a); }},
      {"scheduledAt", [&](const L& l) { return l.scheduledAt(a); }},
      {"couldNotUpdateInvoicedFlag", [&](const L& l) { return l.couldNotUpdateInvoicedFlag(a); }},
      {"createClientNamed", [&](const L& l) { return l.createClientNamed(a); }},
      {"totalBalance", [&](const L& l) { return l.totalBalance(a); }},
      {"outstandingInvoiceCount", [&](const L& l) { return l.outstandingInvoiceCount(3); }},
      {"filledFromVin", [&](const L& l) { return l.filledFromVin(a); }},
      {"couldNotOpenHistoryProvider", [&](const L& l) { return l.couldNotOpenHistoryProvider(a); }},
      {"couldNotSaveVehicle", [&](const L& l) { return l.couldNotSaveVehicle(a); }},
      {"ownershipCheckBody", [&](const L& l) { return l.ownershipCheckBody(a, a); }},
      {"checkOwnershipHistory", [&](const L& l) { return l.checkOwnershipHistory(a); }},
      {"totalJobTime", [&](const L& l) { return l.totalJobTime(a); }},
      {"recentEvents", [&](const L& l) { return l.recentEvents(3); }},
      {"minutesShort", [&](const L& l) { return l.minutesShort(a); }},
      {"agreementWithStatus", [&](const L& l) { return l.agreementWithStatus(a); }},
      {"bookingWithStatus", [&](const L& l) { return l.bookingWithStatus(a); }},
      {"jobWithStatus", [&](const L& l) { return l.jobWithStatus(a); }},
      {"quoteWithStatus", [&](const L& l) { return l.quoteWithStatus(a); }},
      {"callWithDirection", [&](const L& l) { return l.callWithDirection(a); }},
      {"couldNotLoadContacts", [&](const L& l) { return l.couldNotLoadContacts(a); }},
      {"removeContactBody", [&](const L& l) { return l.removeContactBody(a); }},
      {"couldNotSaveContact", [&](const L& l) { return l.couldNotSaveContact(a); }},
      {"couldNotLoadWorkHistory", [&](const L& l) { return l.couldNotLoadWorkHistory(a); }},
      {"couldNotLoadVehicles", [&](const L& l) { return l.couldNotLoadVehicles(a); }},
      {"removeVehicleBody", [&](const L& l) { return l.removeVehicleBody(a); }},
      {"materialsTotal", [&](const L& l) { return l.materialsTotal(a); }},
      {"sessionStartedAt", [&](const L& l) { return l.sessionStartedAt(a, a); }},
      {"workSoFar", [&](const L& l) { return l.workSoFar(a); }},
      {"couldNotFixClock", [&](const L& l) { return l.couldNotFixClock(a); }},
      {"portalSubmissions", [&](const L& l) { return l.portalSubmissions(3); }},
      {"ratePerHour", [&](const L& l) { return l.ratePerHour(a); }},
      {"agreementsCount", [&](const L& l) { return l.agreementsCount(3); }},
      {"nextOnDate", [&](const L& l) { return l.nextOnDate(a); }},
      {"couldNotSend", [&](const L& l) { return l.couldNotSend(a); }},
      {"pdfFailed", [&](const L& l) { return l.pdfFailed(a); }},
      {"jobCreated", [&](const L& l) { return l.jobCreated(7); }},
      {"estimatedHours", [&](const L& l) { return l.estimatedHours(a); }},
      {"archiveClientHasRecords", [&](const L& l) { return l.archiveClientHasRecords(a); }},
      {"elapsedDuration", [&](const L& l) { return l.elapsedDuration(a); }},
      {"workDuration", [&](const L& l) { return l.workDuration(a); }},
      {"breakDuration", [&](const L& l) { return l.breakDuration(a); }},
  };
  for (const auto& [key, read] : messages) {
    SCOPED_TRACE(key);
    auto en = read(kEn), es = read(kEs);
    EXPECT_FALSE(looksLikePlaceholder(es)) << es;
    // estimatedHours is exempt because it gives an abbreviation such as "Est. 2.5h", which reads
    // the same in Spanish.
    if (!sameInBoth.count(key)) {
      EXPECT_NE(en, es);
    }
  }
}

TEST(AppLocalizationsTest, LanguageChoiceUsesTheLanguageSubtagOnly) {
  struct Case {
    ui::Locale locale;
    bool spanish;
  };
  // The region never matters, and "ES" shows that the language is compared without regard to case.
  // Another language or an empty one falls back to English instead of failing.
  for (const auto& c : std::vector<Case>{{{"es", "MX"}, true},
                                         {{"es", "ES"}, true},
                                         {{"ES", ""}, true},
                                         {{"pt", "BR"}, false},
                                         {{"en", "GB"}, false},
                                         {{"", ""}, false}}) {
    AppLocalizations l(c.locale);
    SCOPED_TRACE(c.locale.tag());
    EXPECT_EQ(l.isSpanish(), c.spanish);
    // Reads a text as well as the flag, so the two cannot drift apart.
    EXPECT_EQ(l.navSettings(), c.spanish ? "Ajustes" : "Settings");
  }
}

TEST(AppLocalizationsTest, DelegateSupportsEnglishAndSpanishInAnyCase) {
  auto d = AppLocalizations::delegate();
  EXPECT_TRUE(d->isSupported({"en", "US"}));
  EXPECT_TRUE(d->isSupported({"Es", ""}));
  EXPECT_FALSE(d->isSupported({"pt", ""}));
  // loadAny returns a pointer without the concrete type. The static cast is not checked at run
  // time and relies on this delegate producing AppLocalizations.
  auto loaded = std::static_pointer_cast<const AppLocalizations>(d->loadAny({"es", "MX"}));
  EXPECT_TRUE(loaded->isSpanish());
  // Vector equality includes the order, so English has to stay first. LocaleService passes this
  // same list to resolveLocale.
  EXPECT_EQ(AppLocalizations::supportedLocales(),
            (std::vector<ui::Locale>{{"en", ""}, {"es", ""}}));
}

TEST(AppLocalizationsTest, LoadingALanguageMakesItTheOneDatesAndTimesAreWrittenIn) {
  struct Case {
    ui::Locale locale;
    const char* scheduled;  // "M/d/y h:mm a"
    const char* day;        // "EEE, MMM d"
  };
  // The 17th cannot be mistaken for a month, so swapped fields would show, and an hour before noon
  // brings out the morning marker of each language.
  const base::DateTime when = base::DateTime::local(2026, 12, 17, 3, 26);
  // The Spanish marker has a no-break space between "a." and "m."; an ordinary space there would
  // not compare equal. The pattern fixes the order of the fields, so Spanish also puts the month
  // before the day and only the names and the marker change.
  for (const auto& c : std::vector<Case>{
           {{"es", ""}, "12/17/2026 3:26 a.\u00a0m.", "jue, dic 17"},
           {{"en", ""}, "12/17/2026 3:26 AM", "Thu, Dec 17"},
       }) {
    // The loaded object is dropped because the side effect is what counts here: formatDate takes
    // no locale and follows the language loaded last. Each case therefore loads its own before
    // formatting.
    SCOPED_TRACE(c.locale.tag());
    (void)AppLocalizations::delegate()->loadAny(c.locale);
    EXPECT_EQ(intl::formatDate("M/d/y h:mm a", when), c.scheduled);
    EXPECT_EQ(intl::formatDate("EEE, MMM d", when), c.day);
  }
}

TEST(AppLocalizationsTest, FixedTextsReadTheSameInBothLanguages) {
  // std::function accepts a pointer to a member function and calls it on the instance passed as
  // the argument, so no lambdas are needed.
  for (auto read : std::vector<std::function<std::string(const AppLocalizations&)>>{
           &AppLocalizations::betaLabel, &AppLocalizations::quickBooksOnline,
           &AppLocalizations::colorLabel, &AppLocalizations::vinLabel,
           &AppLocalizations::makeHubTitle}) {
    EXPECT_EQ(read(kEn), read(kEs));
    EXPECT_FALSE(read(kEn).empty());
  }
  // The drafts are read by position, so both languages need the same number, and reordering them
  // breaks the two checks that follow.
  EXPECT_EQ(kEn.textQuickDrafts().size(), kEs.textQuickDrafts().size());
  EXPECT_EQ(kEn.textQuickDrafts()[1], "Running about 15 minutes late.");
  EXPECT_EQ(kEs.textQuickDrafts()[3], "Recibí tu mensaje — te llamo en un momento.");
}

TEST(AppLocalizationsTest, CountedMessagesUseSingularForOneOnly) {
  struct Case {
    std::int64_t n;
    std::string en, es;
  };
  // Only exactly 1 takes the singular. Zero is plural, and so is -1, which shows that the sign is
  // not dropped before the comparison.
  for (const auto& c :
       std::vector<Case>{{1, "1 outstanding invoice", "1 factura pendiente"},
                         {0, "0 outstanding invoices", "0 facturas pendientes"},
                         {-1, "-1 outstanding invoices", "-1 facturas pendientes"},
                         {12, "12 outstanding invoices", "12 facturas pendientes"}}) {
    EXPECT_EQ(kEn.outstandingInvoiceCount(c.n), c.en);
    EXPECT_EQ(kEs.outstandingInvoiceCount(c.n), c.es);
  }
  EXPECT_EQ(kEn.recentEvents(1), "1 recent event");
  EXPECT_EQ(kEs.recentEvents(0), "0 eventos recientes");
  EXPECT_EQ(kEn.portalSubmissions(2), "2 submissions");
  EXPECT_EQ(kEs.portalSubmissions(1), "1 envío");
  EXPECT_EQ(kEn.agreementsCount(0), "0 agreements");
  EXPECT_EQ(kEs.agreementsCount(1), "1 acuerdo");
}

TEST(AppLocalizationsTest, MessagesWithArguments) {
  // An empty argument brings in a general phrase, "this record" or "este registro", so the
  // sentence has no gap. A given one such as "notas" takes the place of the whole phrase.
  EXPECT_EQ(kEn.editRequiresAdminPermission(""),
            "Editing this record requires permission from an admin for your group.");
  EXPECT_EQ(kEs.editRequiresAdminPermission(""),
            "Editar este registro requiere permiso de un administrador para tu grupo.");
  EXPECT_EQ(kEs.editRequiresAdminPermission("notas"),
            "Editar notas requiere permiso de un administrador para tu grupo.");
  EXPECT_EQ(kEn.createClientNamed("Ann Lee"), "Create \"Ann Lee\"");
  EXPECT_EQ(kEs.createClientNamed("Ann Lee"), "Crear \"Ann Lee\"");
  // The provider comes first and the VIN second. Both are strings, so swapped arguments would
  // compile and only the text would show it.
  EXPECT_EQ(kEn.ownershipCheckBody("CarFacts", "1HGCM"),
            "Open CarFacts for VIN 1HGCM? Your shop pays the provider for this report.");
  EXPECT_EQ(kEs.sessionStartedAt("Sesión 2", "9:05"), "Sesión 2 · Inicio 9:05");
  // The dollar sign belongs to the message in both languages, so callers pass the bare amount;
  // only the unit changes, from "hr" to "h".
  EXPECT_EQ(kEn.ratePerHour("85"), "Rate: $85/hr");
  EXPECT_EQ(kEs.ratePerHour("85"), "Tarifa: $85/h");
  EXPECT_EQ(kEs.jobCreated(42), "Trabajo #42 creado.");
  EXPECT_EQ(kEn.estimatedHours("2.5"), "Est. 2.5h");
}

TEST(AppLocalizationsTest, ErrorArgumentsShowTheirTextWhateverTheirType) {
  // An exception is shown by its what() text alone, without its type, so "offline" follows the
  // prefix directly.
  EXPECT_EQ(kEn.couldNotSend(std::runtime_error("offline")), "Could not send: offline");
  EXPECT_EQ(kEs.couldNotSend(std::string("sin red")), "No se pudo enviar: sin red");
  EXPECT_EQ(kEn.pdfFailed(404), "PDF failed: 404");
  // An exception_ptr has no text of its own, so the message has to come from the exception it
  // holds.
  EXPECT_EQ(kEs.couldNotFixClock(std::make_exception_ptr(std::logic_error("late"))),
            "No se pudo actualizar el reloj: late");
  EXPECT_EQ(kEn.couldNotStartJob("busy"), "Could not start job: busy");
}

TEST(AppLocalizationsTest, StatusMessagesTrimTheirArgument) {
  struct Case {
    std::string status, en, es;
  };
  // The argument is trimmed before it is tested for emptiness. Blanks and tabs therefore give the
  // bare noun with no trailing space, and " done " gives "Job done". The status itself is not
  // translated.
  for (const auto& c : std::vector<Case>{{"", "Job", "Trabajo"},
                                         {"  \t", "Job", "Trabajo"},
                                         {" done ", "Job done", "Trabajo done"}}) {
    EXPECT_EQ(kEn.jobWithStatus(c.status), c.en);
    EXPECT_EQ(kEs.jobWithStatus(c.status), c.es);
  }
  EXPECT_EQ(kEs.quoteWithStatus(" sent"), "Cotización sent");
  EXPECT_EQ(kEn.agreementWithStatus(" "), "Agreement");
  EXPECT_EQ(kEs.bookingWithStatus("ok"), "Reserva ok");
  // Without a direction the Spanish text is the verb "Llamar", and with one it is the noun
  // "Llamada" plus the direction in brackets. English uses "Call" for both, so the difference
  // shows only in Spanish.
  EXPECT_EQ(kEn.callWithDirection(" "), "Call");
  EXPECT_EQ(kEs.callWithDirection(""), "Llamar");
  EXPECT_EQ(kEs.callWithDirection(" in "), "Llamada (in)");
  EXPECT_EQ(kEn.callWithDirection("out"), "Call (out)");
}

TEST(AppLocalizationsTest, JobStatusLabel) {
  struct Case {
    std::string status, en, es;
  };
  // Known statuses are matched after trimming, ignoring case and the space or hyphen between
  // words, so three spellings reach "In progress". "CANCELED" with one L gets the label with two.
  // An unknown status is trimmed and given a capital first letter but stays untranslated: " on
  // hold" becomes "On hold" in both languages. Blank input gives an empty label.
  for (const auto& c : std::vector<Case>{{"In Progress", "In progress", "En curso"},
                                         {"in-progress", "In progress", "En curso"},
                                         {"INPROGRESS", "In progress", "En curso"},
                                         {"CANCELED", "Cancelled", "Cancelado"},
                                         {"  plan ", "Planned", "Planificado"},
                                         {"quote", "Quote", "Cotización"},
                                         {"void", "Void", "Anulado"},
                                         {"   ", "", ""},
                                         {"rework", "Rework", "Rework"},
                                         {" on hold", "On hold", "On hold"}}) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(kEn.jobStatusLabel(c.status), c.en);
    EXPECT_EQ(kEs.jobStatusLabel(c.status), c.es);
  }
}

TEST(AppLocalizationsTest, FrequencyAndDirectionLabels) {
  // A frequency must match exactly, and one that does not comes back unchanged, as "Weekly" and "
  // weekly" do.
  EXPECT_EQ(kEs.frequencyLabel("biweekly"), "Cada dos semanas");
  EXPECT_EQ(kEn.frequencyLabel("daily"), "Day");
  EXPECT_EQ(kEs.frequencyLabel("daily"), "Día");
  EXPECT_EQ(kEs.frequencyLabel("Weekly"), "Weekly") << "the comparison is case-sensitive";
  EXPECT_EQ(kEs.frequencyLabel(" weekly"), " weekly") << "nor trimmed";
  struct Case {
    std::string direction, en, es;
  };
  // Unlike frequencies, directions are trimmed and compared without case. An unknown one is
  // returned exactly as given, with its spaces: " missed " keeps both.
  for (const auto& c : std::vector<Case>{{"Outbound", "out", "salida"},
                                         {"  Outbound ", "out", "salida"},
                                         {"IN", "in", "entrada"},
                                         {"inbound", "in", "entrada"},
                                         {" missed ", " missed ", " missed "}}) {
    EXPECT_EQ(kEn.directionLabel(c.direction), c.en);
    EXPECT_EQ(kEs.directionLabel(c.direction), c.es);
  }
}

TEST(AppLocalizationsTest, NavLabelForTabKey) {
  struct Case {
    std::string key, en, es;
  };
  // Keys are matched by exact case, so "Settings" is translated while "settings" is returned as it
  // is. Two keys may share a label, as Today and Dashboard do, and a key without a label of its
  // own shows in both languages unchanged.
  for (const auto& c : std::vector<Case>{{"Today", "Home", "Inicio"},
                                         {"Dashboard", "Home", "Inicio"},
                                         {"PartList", "Inventory", "Inventario"},
                                         {"Maintenance", "Maintain", "Mantenimiento"},
                                         {"Settings", "Settings", "Ajustes"},
                                         {"settings", "settings", "settings"},
                                         {"Schedule", "Schedule", "Schedule"},
                                         {"Show", "Show", "Show"}}) {
    EXPECT_EQ(kEn.navLabelForTabKey(c.key), c.en);
    EXPECT_EQ(kEs.navLabelForTabKey(c.key), c.es);
  }
}

TEST(AppLocalizationsTest, GreetingForHour) {
  struct Case {
    int hour;
    // No name and an empty name are different: nullopt leaves out the comma, while "" keeps it and
    // gives "Good evening, ".
    std::optional<std::string> name;
    std::string en, es;
  };
  // The hours sit on both sides of each change: 11 is still morning, 12 to 16 is afternoon, and 17
  // starts the evening.
  for (const auto& c : std::vector<Case>{{0, std::nullopt, "Good morning", "Buenos días"},
                                         {11, "Ana", "Good morning, Ana", "Buenos días, Ana"},
                                         {12, std::nullopt, "Good afternoon", "Buenas tardes"},
                                         {16, "Bo", "Good afternoon, Bo", "Buenas tardes, Bo"},
                                         {17, std::nullopt, "Good evening", "Buenas noches"},
                                         {23, "", "Good evening, ", "Buenas noches, "}}) {
    EXPECT_EQ(kEn.greetingForHour(c.hour, c.name), c.en);
    EXPECT_EQ(kEs.greetingForHour(c.hour, c.name), c.es);
  }
}

TEST(AppLocalizationsTest, LocalizeVinValidation) {
  struct Case {
    std::string message, es;
  };
  // The Spanish text is chosen by recognising the English message. For the length message only the
  // number after "got" is carried over: in "got it; got 9 now" the first "got" has no digits after
  // it, so the 9 is used. An unrecognised message passes through in English.
  for (const auto& c : std::vector<Case>{
           {"Enter a VIN.", "Ingresa un VIN."},
           {"VIN should be 17 characters (got 12).", "El VIN debe tener 17 caracteres (tiene 12)."},
           {"got it; got 9 now", "El VIN debe tener 17 caracteres (tiene 9)."},
           {"VIN cannot contain I, O, or Q.", "El VIN no puede contener I, O ni Q."},
           {"Checksum mismatch.", "Checksum mismatch."}}) {
    EXPECT_EQ(kEs.localizeVinValidation(c.message), c.es);
    EXPECT_EQ(kEn.localizeVinValidation(c.message), c.message);
  }
}

// Gives the builders below something to return; the test looks at what they read, not at what they
// build.
struct LeafProps {
  static constexpr const char* kind = "Leaf";
};
ui::Widget leaf() {
  return ui::makePrimitive(LeafProps{});
}

TEST(AppLocalizationsTest, OfReadsTheScopeAndFailsWithoutOne) {
  ui::WidgetTester tester;
  std::string seen;
  // The builder runs while the widget is pumped and writes to seen by reference, so seen has its
  // value only after pumpWidget.
  auto reader = ui::Builder({.builder = [&](ui::BuildContext& c) {
    // Reads one text of the app and one of the engine, which shows that delegates() supplies both
    // sets under the same scope.
    seen =
        AppLocalizations::of(c).navJobs() + "/" + ui::EngineLocalizations::of(c).cancelButtonLabel;
    return leaf();
  }});
  tester.pumpWidget(ui::Localizations(
      {.locale = {"es", "MX"}, .delegates = AppLocalizations::delegates(), .child = reader}));
  EXPECT_EQ(seen, "Trabajos/Cancelar");

  bool threw = false;
  // This tree has no Localizations above the builder, so the lookup throws. It is caught inside
  // the builder and kept as a flag, which leaves the engine's own handling of exceptions out of
  // the result.
  tester.pumpWidget(ui::Builder({.builder = [&](ui::BuildContext& c) {
    try {
      AppLocalizations::of(c);
    } catch (const std::logic_error&) {
      threw = true;
    }
    return leaf();
  }}));
  EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace app
