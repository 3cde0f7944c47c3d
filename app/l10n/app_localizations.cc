/*
 * Supplies the app's user-visible text in English or Spanish and plugs it into the UI engine's
 * localisation scopes. A delegate says which locales it accepts and builds one immutable table per
 * load, setting the date locale on the way. Widgets then fetch that table through the context, and
 * its methods hand both wordings to t, which picks one by a flag fixed at construction. Label
 * methods work the other way round: they match stored keys or English messages and pass an unknown
 * value through, so new values show up untranslated instead of vanishing.
 */
#include "app/l10n/app_localizations.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "base/future.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

// Works byte by byte. The cast to unsigned char is required because tolower is undefined for
// negative values, which the bytes of accented UTF-8 letters can be where char is signed.
std::string lowerAscii(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips blanks at both ends and keeps inner ones. For "  paid " first is 2 and last is 5, so
// substr(2, 4) gives "paid".
std::string trimmed(const std::string& s) {
  const char* blanks = " \t\n\r\f\v";
  auto first = s.find_first_not_of(blanks);
  // Input that is empty or all blanks ends here, so the second search is certain to find a
  // character.
  if (first == std::string::npos) return "";
  auto last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

// Stateless, which is why one shared instance can serve every scope. Accepting a further language
// takes more than this class: supportedLocales lists the languages separately, and the table
// itself knows just Spanish or not Spanish.
class AppLocalizationsDelegate : public ui::LocalizationsDelegate<AppLocalizations> {
 public:
  bool isSupported(const ui::Locale& locale) const override {
    // Compares the language alone and ignores case, so "ES" with any country is accepted.
    auto code = lowerAscii(locale.languageCode);
    return code == "en" || code == "es";
  }
  std::shared_ptr<const AppLocalizations> load(const ui::Locale& locale) const override {
    // Dates and times formatted without a locale of their own follow the app's language, so
    // that no screen mixes English dates into Spanish ones.
    std::string tag = locale.tag();
    // The tag is rewritten with hyphens before it reaches intl, for example "es_MX" becomes
    // "es-MX".
    std::replace(tag.begin(), tag.end(), '_', '-');
    // This is a side effect outside the returned table: the most recent load decides the date
    // locale, even if an earlier table is still in use.
    intl::setDateLocale(std::move(tag));
    return std::make_shared<const AppLocalizations>(locale);
  }
};

}  // namespace

// The flag is computed from locale_, not from the parameter, which has already been moved from at
// that point. Any language other than "es" leaves the flag false and so reads as English.
AppLocalizations::AppLocalizations(ui::Locale locale)
    : locale_(std::move(locale)), spanish_(lowerAscii(locale_.languageCode) == "es") {}

// Turns the engine's nullable lookup into a reference, so callers need no null check; a widget
// used outside a scope fails at once with a clear message.
const AppLocalizations& AppLocalizations::of(ui::BuildContext& context) {
  auto* table = ui::Localizations::of<AppLocalizations>(context);
  if (!table) throw std::logic_error("AppLocalizations.of: no app localisation scope above");
  return *table;
}

// The function-local static is built on the first call, and C++ guarantees that happens once even
// with several threads. Later calls share the same object.
std::shared_ptr<const ui::LocalizationsDelegateBase> AppLocalizations::delegate() {
  static const auto instance = std::make_shared<const AppLocalizationsDelegate>();
  return instance;
}

std::vector<std::shared_ptr<const ui::LocalizationsDelegateBase>> AppLocalizations::delegates() {
  return {delegate(), ui::EngineLocalizations::delegate()};
}

const std::vector<ui::Locale>& AppLocalizations::supportedLocales() {
  static const std::vector<ui::Locale> locales{{"en", ""}, {"es", ""}};
  return locales;
}

// A null exception_ptr gives an empty text, so the calling message ends after its prefix. Being
// defined here keeps base/future.h out of the header.
std::string AppLocalizations::errorText(const std::exception_ptr& e) {
  return e ? base::describeError(e) : "";
}

// Second expansion of the string list: the header turns each entry into a declaration, this one
// into the matching definition. An entry added to the list therefore needs no other edit. The list
// has to stay free of an include guard, because this source file pulls it in twice.
#define APP_TEXT(key, en, es)                 \
  std::string AppLocalizations::key() const { \
    return t(en, es);                         \
  }
#include "app/l10n/app_strings.inc"
#undef APP_TEXT

std::vector<std::string> AppLocalizations::textQuickDrafts() const {
  return {
      t("On my way — be there shortly.", "Voy en camino — llego en un momento."),
      t("Running about 15 minutes late.", "Voy a llegar unos 15 minutos tarde."),
      t("Finished the work. Invoice is on the way.",
        "Terminé el trabajo. La factura va en camino."),
      t("Got your message — I will call you back shortly.",
        "Recibí tu mensaje — te llamo en un momento."),
  };
}

// An empty label would leave a gap in the middle of the sentence, so that case has a wording of
// its own.
std::string AppLocalizations::editRequiresAdminPermission(const std::string& label) const {
  if (label.empty())
    return t("Editing this record requires permission from an admin for your group.",
             "Editar este registro requiere permiso de un administrador para tu grupo.");
  return t("Editing " + label + " requires permission from an admin for your group.",
           "Editar " + label + " requiere permiso de un administrador para tu grupo.");
}

// Where the argument comes last in both languages, only the prefix goes through t and the value is
// appended once.
std::string AppLocalizations::textNamed(const std::string& name) const {
  return t("Text ", "Mensaje a ") + name;
}
std::string AppLocalizations::updateSubject(const std::string& job) const {
  return t("Update: ", "Actualización: ") + job;
}
// The name sits inside the sentence, so both full sentences are put together before t picks one.
// The same pattern serves every text whose argument is not at the end.
std::string AppLocalizations::markJobCancelledForClient(const std::string& client) const {
  return t("Mark the job for " + client + " as cancelled?",
           "¿Marcar el trabajo de " + client + " como cancelado?");
}
std::string AppLocalizations::rescheduledTo(const std::string& date) const {
  return t("Rescheduled to ", "Reprogramado para ") + date;
}
std::string AppLocalizations::serverInUse(const std::string& url) const {
  return t("Server: ", "Servidor: ") + url;
}
std::string AppLocalizations::scheduledAt(const std::string& date) const {
  return t("Scheduled ", "Programado ") + date;
}
std::string AppLocalizations::createClientNamed(const std::string& name) const {
  return t("Create ", "Crear ") + "\"" + name + "\"";
}
// The amount is appended as given, with no currency sign added; ratePerHour differs by writing the
// dollar sign itself.
std::string AppLocalizations::totalBalance(const std::string& amount) const {
  return t("Total balance: ", "Saldo total: ") + amount;
}

// The singular wording contains its own "1", while the plural wording starts with a space because
// the number is put in front. With n = 3 the result is "3 outstanding invoices", with n = 0 it is
// "0 outstanding invoices". The macro evaluates n more than once, so pass a plain variable.
#define COUNTED(n, oneEn, oneEs, manyEn, manyEs) \
  ((n) == 1 ? t(oneEn, oneEs) : std::to_string(n) + t(manyEn, manyEs))

std::string AppLocalizations::outstandingInvoiceCount(std::int64_t n) const {
  return COUNTED(n, "1 outstanding invoice", "1 factura pendiente", " outstanding invoices",
                 " facturas pendientes");
}
std::string AppLocalizations::recentEvents(std::int64_t n) const {
  return COUNTED(n, "1 recent event", "1 evento reciente", " recent events", " eventos recientes");
}
std::string AppLocalizations::portalSubmissions(std::int64_t n) const {
  return COUNTED(n, "1 submission", "1 envío", " submissions", " envíos");
}
std::string AppLocalizations::agreementsCount(std::int64_t n) const {
  return COUNTED(n, "1 agreement", "1 acuerdo", " agreements", " acuerdos");
}
#undef COUNTED

std::string AppLocalizations::filledFromVin(const std::string& summary) const {
  return t("Filled from VIN (" + summary + "). Color is not in the VIN — enter it if needed.",
           "Completado desde el VIN (" + summary +
               "). El color no viene en el VIN — ingrésalo si hace falta.");
}
// The hint spells out a menu path in each language, so it has to be kept in step with the names
// shown on the settings screen.
std::string AppLocalizations::couldNotOpenHistoryProvider(const std::string& provider) const {
  return t("Could not open " + provider +
               ". Check the report URL in Settings → VIN history & ownership.",
           "No se pudo abrir " + provider +
               ". Revisa la URL del informe en Ajustes → Historial y titularidad del VIN.");
}
std::string AppLocalizations::ownershipCheckBody(const std::string& provider,
                                                 const std::string& vin) const {
  return t(
      "Open " + provider + " for VIN " + vin + "? Your shop pays the provider for this report.",
      "¿Abrir " + provider + " para el VIN " + vin + "? Tu taller paga este informe al proveedor.");
}
std::string AppLocalizations::checkOwnershipHistory(const std::string& provider) const {
  return t("Check ownership / history (", "Consultar titularidad / historial (") + provider + ")";
}
std::string AppLocalizations::totalJobTime(const std::string& duration) const {
  return t("Total Job Time: ", "Tiempo total del trabajo: ") + duration;
}
std::string AppLocalizations::minutesShort(const std::string& minutes) const {
  return minutes + " min";
}

namespace {
// Puts the status after the word, and a blank status leaves the word alone: "Job" with " Paid "
// gives "Job Paid", with "  " just "Job". The status is not translated here; jobStatusLabel does
// that, so a caller wanting one language throughout passes its result.
std::string withStatus(const std::string& status, const std::string& word) {
  auto s = trimmed(status);
  return s.empty() ? word : word + " " + s;
}
}  // namespace

std::string AppLocalizations::agreementWithStatus(const std::string& status) const {
  return withStatus(status, t("Agreement", "Acuerdo"));
}
std::string AppLocalizations::bookingWithStatus(const std::string& status) const {
  return withStatus(status, t("Booking", "Reserva"));
}
std::string AppLocalizations::jobWithStatus(const std::string& status) const {
  return withStatus(status, t("Job", "Trabajo"));
}
std::string AppLocalizations::quoteWithStatus(const std::string& status) const {
  return withStatus(status, t("Quote", "Cotización"));
}
// The direction is trimmed but not translated, as that is the work of directionLabel. In English "
// in " gives "Call (in)".
std::string AppLocalizations::callWithDirection(const std::string& direction) const {
  auto d = trimmed(direction);
  // Without a direction the word is the verb; with one, the noun.
  if (d.empty()) return t("Call", "Llamar");
  return t("Call (", "Llamada (") + d + ")";
}
std::string AppLocalizations::removeContactBody(const std::string& name) const {
  return t("Remove " + name + " from this client?", "¿Quitar a " + name + " de este cliente?");
}
std::string AppLocalizations::removeVehicleBody(const std::string& vehicle) const {
  return t(
      "Remove " + vehicle + " from this customer? Past jobs stay linked in history.",
      "¿Quitar " + vehicle + " de este cliente? Los trabajos anteriores siguen en el historial.");
}
std::string AppLocalizations::materialsTotal(const std::string& amount) const {
  return t("Materials total: ", "Total de materiales: ") + amount;
}
// The label leads in both languages, so only the middle part is translated.
std::string AppLocalizations::sessionStartedAt(const std::string& label,
                                               const std::string& time) const {
  return label + t(" · Started ", " · Inicio ") + time;
}
std::string AppLocalizations::workSoFar(const std::string& duration) const {
  return t("Work so far: ", "Trabajo hasta ahora: ") + duration;
}
// The dollar sign is part of the text, so the rate comes without one: "85" gives "Rate: $85/hr".
std::string AppLocalizations::ratePerHour(const std::string& rate) const {
  return t("Rate: $" + rate + "/hr", "Tarifa: $" + rate + "/h");
}
std::string AppLocalizations::nextOnDate(const std::string& date) const {
  return t("Next: ", "Próximo: ") + date;
}
std::string AppLocalizations::jobCreated(std::int64_t number) const {
  auto n = std::to_string(number);
  return t("Job #" + n + " created.", "Trabajo #" + n + " creado.");
}
std::string AppLocalizations::estimatedHours(const std::string& hours) const {
  return "Est. " + hours + "h";
}
// The argument is a phrase already in the table's language, such as "3 agreements" from
// agreementsCount, since it is dropped into the sentence unchanged.
std::string AppLocalizations::archiveClientHasRecords(const std::string& records) const {
  return t(
      "This client has " + records + ". Archive anyway? Historical records will be kept.",
      "Este cliente tiene " + records + ". ¿Archivar de todos modos? Se conservará el historial.");
}
std::string AppLocalizations::elapsedDuration(const std::string& duration) const {
  return t("Elapsed ", "Transcurrido ") + duration;
}
std::string AppLocalizations::workDuration(const std::string& duration) const {
  return t("Work ", "Trabajo ") + duration;
}
std::string AppLocalizations::breakDuration(const std::string& duration) const {
  return t("Break ", "Descanso ") + duration;
}

// Keeps two forms of the status: key is normalised for the lookup, s holds the trimmed original
// for the fallback. "In-Progress" becomes "in_progress" and matches the row for "In progress".
std::string AppLocalizations::jobStatusLabel(const std::string& status) const {
  auto s = trimmed(status);
  if (s.empty()) return "";
  auto key = lowerAscii(s);
  // Blanks and hyphens are replaced one for one, not merged, so "in  progress" with two spaces
  // becomes "in__progress" and misses its row.
  for (auto& c : key)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '-')
      c = '_';
  // A row has room for two spellings of one status; nullptr fills the second place when there is
  // one spelling. Keys must be written in lower case with underscores, or the normalised input
  // can't match them.
  struct Row {
    const char* keys[2];
    const char* en;
    const char* es;
  };
  static const Row rows[] = {
      {{"planned", "plan"}, "Planned", "Planificado"},
      {{"scheduled", nullptr}, "Scheduled", "Programado"},
      {{"estimate", nullptr}, "Estimate", "Cotización"},
      {{"quote", nullptr}, "Quote", "Cotización"},
      {{"pending", nullptr}, "Pending", "Pendiente"},
      {{"accepted", nullptr}, "Accepted", "Aceptado"},
      {{"in_progress", "inprogress"}, "In progress", "En curso"},
      {{"complete", "completed"}, "Completed", "Completado"},
      {{"cancelled", "canceled"}, "Cancelled", "Cancelado"},
      {{"active", nullptr}, "Active", "Activo"},
      {{"draft", nullptr}, "Draft", "Borrador"},
      {{"paid", nullptr}, "Paid", "Pagado"},
      {{"overdue", nullptr}, "Overdue", "Vencido"},
      {{"void", nullptr}, "Void", "Anulado"},
      {{"inactive", nullptr}, "Inactive", "Inactivo"},
  };
  // The null test has to come before the comparison, because comparing a std::string with a null
  // pointer is undefined.
  for (const auto& row : rows)
    for (const char* k : row.keys)
      if (k && key == k) return t(row.en, row.es);
  // An unknown status is shown as stored with its first byte raised, so "on_hold" becomes
  // "On_hold" in both languages. Reading s[0] is fine since the empty case has returned above.
  s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// Matches the key exactly, without trimming or changing case, and returns anything unknown as it
// came.
std::string AppLocalizations::frequencyLabel(const std::string& key) const {
  if (key == "weekly") return t("Weekly", "Semanal");
  if (key == "biweekly") return t("Every two weeks", "Cada dos semanas");
  if (key == "monthly") return t("Monthly", "Mensual");
  if (key == "quarterly") return t("Quarterly", "Trimestral");
  if (key == "annual") return t("Annual", "Anual");
  if (key == "daily") return t("Day", "Día");
  return key;
}

// Case and outer blanks are ignored for the match, but an unknown direction is returned in its
// original form, untrimmed.
std::string AppLocalizations::directionLabel(const std::string& direction) const {
  auto d = lowerAscii(trimmed(direction));
  if (d == "in" || d == "inbound") return t("in", "entrada");
  if (d == "out" || d == "outbound") return t("out", "salida");
  return direction;
}

// Tab keys are identifiers matched exactly, including case. Two of them share the home label, and
// an unknown key is displayed itself. The nav methods come from the string list, so their entries
// can't be removed there without changing this chain.
std::string AppLocalizations::navLabelForTabKey(const std::string& tabKey) const {
  if (tabKey == "Dashboard" || tabKey == "Today") return navHome();
  if (tabKey == "ClientList") return navClients();
  if (tabKey == "Jobs") return navJobs();
  if (tabKey == "Messages") return navMessages();
  if (tabKey == "PartList") return navInventory();
  if (tabKey == "Make") return navMake();
  if (tabKey == "Finance") return navFinance();
  if (tabKey == "Maintenance") return navMaintain();
  if (tabKey == "Support") return navSupport();
  if (tabKey == "Settings") return navSettings();
  return tabKey;
}

// Hours below 12 count as morning, 12 to 16 as afternoon and 17 onwards as evening, so 3 is still
// morning. Without a name the comma is left out too.
std::string AppLocalizations::greetingForHour(int hour,
                                              const std::optional<std::string>& name) const {
  std::string greeting = hour < 12 ? goodMorning() : hour < 17 ? goodAfternoon() : goodEvening();
  return name ? greeting + ", " + *name : greeting;
}

// Recognises the English validation message by its wording, so a change to that wording makes
// Spanish users see the English text. Checks run in order: missing VIN, wrong length, forbidden
// letters.
std::string AppLocalizations::localizeVinValidation(const std::string& message) const {
  if (!spanish_) return message;
  // rfind with position 0 can match at the start only, which makes this a prefix test.
  if (message.rfind("Enter a VIN", 0) == 0) return "Ingresa un VIN.";
  // Looks for a "got " that is followed by digits. One without digits is skipped and the search
  // resumes one character on, so "got none, got 15" still yields 15 and "(tiene 15)".
  for (auto at = message.find("got "); at != std::string::npos; at = message.find("got ", at + 1)) {
    auto digitsStart = at + 4;
    auto end = digitsStart;
    while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end]))) ++end;
    if (end > digitsStart)
      return "El VIN debe tener 17 caracteres (tiene " +
             message.substr(digitsStart, end - digitsStart) + ").";
  }
  if (message.find("I, O, or Q") != std::string::npos) return "El VIN no puede contener I, O ni Q.";
  return message;
}

}  // namespace app
