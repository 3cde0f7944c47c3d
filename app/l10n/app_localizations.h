// The app's user-visible texts in English and Spanish.
//
// Every entry is a member computed on each read from its two literals; the table keeps nothing
// but the locale it was loaded for.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/locale.h"
#include "engine/core/localizations.h"

namespace app {

// Immutable once built: the text methods are const and depend on the locale given at construction,
// so a change of language means loading another table. Callers get it through of, while the engine
// creates it through the delegate.
class AppLocalizations {
 public:
  // Accepts any locale without checking it; a language other than Spanish simply gives English
  // texts.
  explicit AppLocalizations(ui::Locale locale);

  // The table of the localisation scope above `context`; throws std::logic_error without one.
  static const AppLocalizations& of(ui::BuildContext& context);

  // The table's delegate, then the engine's own controls' delegate, in registration order.
  static std::shared_ptr<const ui::LocalizationsDelegateBase> delegate();
  static std::vector<std::shared_ptr<const ui::LocalizationsDelegateBase>> delegates();
  // English first: the fallback for any other language.
  static const std::vector<ui::Locale>& supportedLocales();

  // Returns a reference into the table, so copy the locale if it has to outlive it.
  const ui::Locale& locale() const { return locale_; }
  bool isSpanish() const { return spanish_; }

// Declares one method per entry of the string list, named by key. The two wordings go unused here,
// but the macro still takes them because the same list is expanded again, with three arguments, to
// define the methods.
#define APP_TEXT(key, en, es) std::string key() const;
#include "app/l10n/app_strings.inc"
#undef APP_TEXT

  // Fixed texts, the same in both languages.
  std::string betaLabel() const {
    return "BETA";
  }
  std::string quickBooksOnline() const {
    return "QuickBooks Online";
  }
  std::string colorLabel() const {
    return "Color";
  }
  std::string vinLabel() const {
    return "VIN";
  }
  std::string makeHubTitle() const {
    return "Baltrune Make";
  }

  // Builds a new list on each call, in a fixed order, so a caller may edit its copy freely.
  std::vector<std::string> textQuickDrafts() const;

  // Messages with arguments.
  template <typename E>
  std::string couldNotStartTimer(const E& error) const {
    // The error may be an exception, an exception_ptr, a string or anything that can be streamed;
    // str turns it into text. Only the prefix is translated, so the error's own message appears in
    // whatever language it was written. The other failure messages here follow the same pattern.
    return t("Could not start timer: ", "No se pudo iniciar el temporizador: ") + str(error);
  }
  template <typename E>
  std::string couldNotStartJob(const E& error) const {
    return t("Could not start job: ", "No se pudo iniciar el trabajo: ") + str(error);
  }
  template <typename E>
  std::string couldNotCancel(const E& error) const {
    return t("Could not cancel: ", "No se pudo cancelar: ") + str(error);
  }
  template <typename E>
  std::string couldNotReschedule(const E& error) const {
    return t("Could not reschedule: ", "No se pudo reprogramar: ") + str(error);
  }
  template <typename E>
  std::string couldNotUpdateInvoicedFlag(const E& error) const {
    return t("Could not update invoiced flag: ",
             "No se pudo actualizar el estado de facturación: ") +
           str(error);
  }
  template <typename E>
  std::string couldNotSaveVehicle(const E& error) const {
    return t("Could not save vehicle: ", "No se pudo guardar el vehículo: ") + str(error);
  }
  template <typename E>
  std::string couldNotLoadContacts(const E& error) const {
    return t("Could not load contacts: ", "No se pudieron cargar los contactos: ") + str(error);
  }
  template <typename E>
  std::string couldNotSaveContact(const E& error) const {
    return t("Could not save contact: ", "No se pudo guardar el contacto: ") + str(error);
  }
  template <typename E>
  std::string couldNotLoadWorkHistory(const E& error) const {
    return t("Could not load work history: ", "No se pudo cargar el historial: ") + str(error);
  }
  template <typename E>
  std::string couldNotLoadVehicles(const E& error) const {
    return t("Could not load vehicles: ", "No se pudieron cargar los vehículos: ") + str(error);
  }
  template <typename E>
  std::string couldNotFixClock(const E& error) const {
    return t("Could not update the clock: ", "No se pudo actualizar el reloj: ") + str(error);
  }
  template <typename E>
  std::string couldNotSend(const E& error) const {
    return t("Could not send: ", "No se pudo enviar: ") + str(error);
  }
  template <typename E>
  std::string pdfFailed(const E& error) const {
    return t("PDF failed: ", "No se pudo crear el PDF: ") + str(error);
  }

  // An empty label is allowed and selects a sentence that speaks of "this record".
  std::string editRequiresAdminPermission(const std::string& label) const;
  std::string textNamed(const std::string& name) const;
  std::string updateSubject(const std::string& job) const;
  std::string markJobCancelledForClient(const std::string& client) const;
  std::string rescheduledTo(const std::string& date) const;
  std::string serverInUse(const std::string& url) const;
  std::string scheduledAt(const std::string& date) const;
  std::string createClientNamed(const std::string& name) const;
  std::string totalBalance(const std::string& amount) const;
  // Handles singular and plural itself, so pass the bare count, zero included.
  std::string outstandingInvoiceCount(std::int64_t n) const;
  std::string filledFromVin(const std::string& summary) const;
  std::string couldNotOpenHistoryProvider(const std::string& provider) const;
  std::string ownershipCheckBody(const std::string& provider, const std::string& vin) const;
  std::string checkOwnershipHistory(const std::string& provider) const;
  std::string totalJobTime(const std::string& duration) const;
  std::string recentEvents(std::int64_t n) const;
  // Reads the same in both languages, as does estimatedHours.
  std::string minutesShort(const std::string& minutes) const;
  std::string agreementWithStatus(const std::string& status) const;
  std::string bookingWithStatus(const std::string& status) const;
  std::string jobWithStatus(const std::string& status) const;
  std::string quoteWithStatus(const std::string& status) const;
  // A blank direction changes the Spanish word as well, from "Llamada" to "Llamar".
  std::string callWithDirection(const std::string& direction) const;
  std::string removeContactBody(const std::string& name) const;
  std::string removeVehicleBody(const std::string& vehicle) const;
  std::string materialsTotal(const std::string& amount) const;
  std::string sessionStartedAt(const std::string& label, const std::string& time) const;
  std::string workSoFar(const std::string& duration) const;
  std::string portalSubmissions(std::int64_t n) const;
  // Pass the rate without a currency sign, since the text supplies it.
  std::string ratePerHour(const std::string& rate) const;
  std::string agreementsCount(std::int64_t n) const;
  std::string nextOnDate(const std::string& date) const;
  std::string jobCreated(std::int64_t number) const;
  std::string estimatedHours(const std::string& hours) const;
  // Expects a ready phrase in the table's language, not a number.
  std::string archiveClientHasRecords(const std::string& records) const;
  std::string elapsedDuration(const std::string& duration) const;
  std::string workDuration(const std::string& duration) const;
  std::string breakDuration(const std::string& duration) const;

  // Label functions: stored values and keys as display text.
  std::string jobStatusLabel(const std::string& status) const;
  // Unlike jobStatusLabel and directionLabel, this one needs the stored key in its exact
  // lower-case form.
  std::string frequencyLabel(const std::string& key) const;
  std::string directionLabel(const std::string& direction) const;
  std::string navLabelForTabKey(const std::string& tabKey) const;
  // The hour is on the 24-hour clock; leaving out the name gives the greeting alone.
  std::string greetingForHour(int hour, const std::optional<std::string>& name = {}) const;
  // In English the message is returned untouched; in Spanish a message it doesn't recognise stays
  // in English.
  std::string localizeVinValidation(const std::string& message) const;

 private:
  // Takes both wordings by value, so each is fully built before one is chosen, and moves the
  // chosen one out instead of copying it. Returning std::string also lets callers append literals
  // with + directly. The order is English first; swapping the arguments compiles without
  // complaint.
  std::string t(std::string english, std::string spanish) const {
    return spanish_ ? std::move(spanish) : std::move(english);
  }
  // Kept out of line so that the templates below can describe an exception_ptr without this header
  // needing the helper that does it.
  static std::string errorText(const std::exception_ptr& e);
  // The text form of any argument; an exception shows its message.
  template <typename E>
  static std::string str(const E& value) {
    // The branches are settled at compile time, and those not taken are not instantiated, so an
    // exception type needs no stream operator. This test covers every class derived from
    // std::exception, and what() is virtual, so a caught base reference still gives the derived
    // message.
    if constexpr (std::is_base_of_v<std::exception, E>) {
      return value.what();
    } else if constexpr (std::is_same_v<E, std::exception_ptr>) {
      // An exception_ptr has no message of its own and can't be streamed as text, so it needs this
      // branch before the general ones.
      return errorText(value);
    } else if constexpr (std::is_convertible_v<const E&, std::string>) {
      // A string literal arrives as a char array and is converted here, as is std::string itself.
      return std::string(value);
    } else {
      // Everything else goes through its stream operator, so the number 404 becomes "404". A type
      // without one fails to compile.
      std::ostringstream out;
      out << value;
      return out.str();
    }
  }

  // Must stay declared before spanish_: members are initialised in declaration order, and the
  // constructor reads this one to compute the flag.
  ui::Locale locale_;
  // Worked out once from the language code, so each text read costs a plain bool test.
  bool spanish_;
};

}  // namespace app
