/*
 * Matches typed words against a table of settings destinations and returns the entries the user
 * may see. A caller builds the table with settingsSearchEntries and passes it to searchSettings
 * with the query and a permission check. The query and the entry texts go through the same
 * lower-casing, which is what makes the comparison ignore case. Nothing is kept between calls, so
 * a changed language or permission takes effect with the next table and search.
 */
#include "app/admin/settings/settings_search.h"

#include <algorithm>

#include "app/admin/settings/settings_icons.h"
#include "app/l10n/app_localizations.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace Icons = ui::Icons;

namespace {

// Splits the lowered query at ASCII blanks: "theme   dark" gives "theme" and "dark". Going byte by
// byte does not harm accented letters, because in UTF-8 their bytes are all 0x80 or above and
// cannot equal a blank.
std::vector<std::string> queryWords(std::string_view query) {
  const std::string lowered = toLowerText(trimText(query));
  std::vector<std::string> words;
  std::string word;
  for (char c : lowered) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      // A run of blanks must not yield empty words, since an empty word is found in every text.
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no specified content, so it is cleared before the next word is
      // collected.
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  // After trimming, the last word has no blank behind it to end it, so it is added here.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

// The row order is the order of the results. An entry without an area is offered to everyone; one
// with an area is subject to the permission check. Keywords mix English and Spanish whatever the
// current language, so "vacaciones" finds the accrual rules in the English table too. The tests
// count the rows and address some by index, so adding or moving one means updating them.
std::vector<SettingsSearchEntry> settingsSearchEntries(const AppLocalizations& s) {
  using A = AppArea;
  const bool es = s.isSpanish();
  // For texts written here as a pair rather than taken from AppLocalizations. The Spanish one
  // comes first, and swapping the arguments would compile without complaint.
  auto pick = [es](const char* spanish, const char* english) {
    return std::string(es ? spanish : english);
  };
  // Rows are filled by position: title, subtitle, keywords, icon, route, area, inlineKind. In most
  // rows the last two values are area and inlineKind, so a bare nullopt in the wrong place changes
  // who sees an entry. The theme and language rows have neither route nor area and set inlineKind
  // instead.
  return {
      {s.myProfile(), pick("Nombre y cuenta", "Name and account"),
       {"profile", "account", "email", "perfil", "cuenta"}, Icons::person, "/profileEdit",
       std::nullopt, std::nullopt},
      {s.appTheme(), pick("Claro, oscuro o el sistema", "Light, dark, or system"),
       {"theme", "dark", "light", "appearance", "tema", "oscuro"}, SettingsIcons::palette,
       std::nullopt, std::nullopt, "theme"},
      {s.language(), s.languageSubtitle(),
       {"language", "spanish", "english", "idioma", "español"}, SettingsIcons::language,
       std::nullopt, std::nullopt, "language"},
      {s.notificationPreferences(), s.notificationPreferencesSubtitle(),
       {"notification", "push", "email", "notificación"}, Icons::notifications_none,
       "/notification-settings", A::notificationsPersonal, std::nullopt},
      {s.notificationInbox(), s.notificationInboxSubtitle(), {"inbox", "alerts", "bandeja"},
       SettingsIcons::inbox, "/notifications-inbox", A::notificationsPersonal, std::nullopt},
      {s.security(), s.securitySubtitle(), {"security", "password", "biometric", "seguridad"},
       Icons::shield, "/security-settings", A::notificationsPersonal, std::nullopt},
      {s.companyBrandingPayments(), s.companyBrandingPaymentsSubtitle(),
       {"branding", "logo", "payments", "markup", "marca"}, SettingsIcons::business,
       "/company-branding", A::companyBranding, std::nullopt},
      {s.workflowApprovalLimits(), s.workflowApprovalLimitsSubtitle(),
       {"workflow", "approval", "reimbursement", "flujo"}, SettingsIcons::rule,
       "/workflow-settings", A::workflowSettings, std::nullopt},
      {s.accrualRules(), s.accrualRulesSubtitle(),
       {"accrual", "accrue", "vacation", "pto", "sick", "time off", "weeks", "years", "service",
        "hire", "vacaciones", "acumulación", "enfermedad"},
       SettingsIcons::beach, "/schedule/rules", A::timeAdjustments, std::nullopt},
      {pick("Tiempo libre por persona", "Time off by person"),
       pick("Fecha de ingreso y la regla de cada persona", "Hire date and each person's own rule"),
       {"hire", "employee", "vacation", "pto", "ingreso", "persona"}, Icons::event,
       "/schedule/people", A::timeAdjustments, std::nullopt},
      {s.jobQuickPicksAndIds(), s.jobQuickPicksAndIdsSubtitle(),
       {"quick pick", "job id", "trade", "oficio"}, Icons::handyman, "/trade-settings",
       std::nullopt, std::nullopt},
      {s.shopLocations(), s.shopLocationsSubtitle(),
       {"shop", "location", "yard", "taller", "ubicación"}, Icons::storefront, "/shop-locations",
       A::workflowSettings, std::nullopt},
      {"VIN history & ownership", "CARFAX, AutoCheck, NMVTIS",
       {"vin", "carfax", "autocheck", "nmvtis", "vehicle"}, SettingsIcons::car,
       "/vin-history-config", A::companyBranding, std::nullopt},
      {s.clientPortalIntake(), s.clientPortalIntakeSubtitle(),
       {"portal", "intake", "customer form", "formulario"}, SettingsIcons::assignment,
       "/portal-intake-settings", A::companyBranding, std::nullopt},
      {"Job forms", "Readings, checklists and sign-offs",
       {"form", "checklist", "sign-off", "formulario"}, SettingsIcons::factCheck, "/job-forms",
       A::companyBranding, std::nullopt},
      {"Online booking & hours", "Open hours, closures, and customer booking",
       {"booking", "hours", "calendar", "reservas", "horario"}, Icons::calendar_month,
       "/booking-availability", A::companyBranding, std::nullopt},
      {s.adminPanel(), s.adminPanelSubtitle(), {"admin", "team", "members", "equipo"},
       SettingsIcons::adminPanel, "/Admin", A::teamAdmin, std::nullopt},
      {s.permissionGroups(), s.permissionGroupsSubtitle(),
       {"permission", "role", "access", "permiso"}, Icons::lock, "/permission-groups",
       A::permissionGroups, std::nullopt},
      {s.archivedClients(), s.archivedClientsSubtitle(),
       {"archive", "clients", "archivado", "clientes"}, SettingsIcons::archive,
       "/archived-clients", A::teamAdmin, std::nullopt},
      {s.teamLocations(), s.teamLocationsSubtitle(),
       {"map", "location", "gps", "mapa", "ubicación"}, SettingsIcons::map, "/team-locations",
       A::teamAdmin, std::nullopt},
      {s.googleDrivePhotos(), s.googleDrivePhotosSubtitle(),
       {"google", "drive", "photos", "fotos"}, SettingsIcons::drive, "/google-drive-connect",
       A::integrationsEnterprise, std::nullopt},
      {s.googlePhotos(), s.googlePhotosSubtitle(), {"google photos", "album", "fotos"},
       SettingsIcons::photoLibrary, "/google-photos-connect", A::integrationsEnterprise,
       std::nullopt},
      {s.oneDrivePhotos(), s.oneDrivePhotosSubtitle(), {"onedrive", "microsoft", "photos"},
       SettingsIcons::cloud, "/onedrive-connect", A::integrationsEnterprise, std::nullopt},
      {s.immichSelfHosted(), s.immichSelfHostedSubtitle(), {"immich", "photos", "self-hosted"},
       Icons::dns, "/immich-connect", A::integrationsEnterprise, std::nullopt},
      {s.selfHostedSupabase(), s.selfHostedSupabaseSubtitle(),
       {"supabase", "database", "self-hosted"}, SettingsIcons::storage, "/supabase-config",
       A::integrationsEnterprise, std::nullopt},
      {"Move your data across", "Jobber, Housecall Pro, ServiceTitan, QuickBooks",
       {"import", "migrate", "jobber", "quickbooks", "importar"}, Icons::swap_horiz,
       "/data-migration", A::imports, std::nullopt},
      {s.csvImport(), s.csvImportSubtitle(), {"csv", "spreadsheet", "import", "importar"},
       SettingsIcons::uploadFile, "/import-csv", A::imports, std::nullopt},
      {"Help and guides", "How things work", {"help", "guide", "support", "ayuda"},
       Icons::help_outline, "/help", std::nullopt, std::nullopt},
      {"Activity log", "Who created, edited, or deleted records",
       {"audit", "activity", "log", "historial"}, SettingsIcons::history, "/audit-log",
       A::navSettings, std::nullopt},
  };
}

// Filters by permission first and then by words. canSee is asked only about entries that have an
// area, and the results are copies, so they stay valid after the table is gone.
std::vector<SettingsSearchEntry> searchSettings(std::string_view query,
                                                const std::vector<SettingsSearchEntry>& entries,
                                                const std::function<bool(AppArea)>& canSee) {
  const auto words = queryWords(query);
  std::vector<SettingsSearchEntry> out;
  // Needed because all_of is true for an empty list: a blank query would otherwise return every
  // visible entry.
  if (words.empty()) return out;
  for (const auto& entry : entries) {
    // A hidden entry is dropped before its texts are looked at, so no choice of words can bring it
    // up.
    if (entry.area && !canSee(*entry.area)) continue;
    // The blanks between the pieces stop a match from running across two of them. Query words
    // contain no blanks, so "tosi" does not match the neighbouring keywords "pto" and "sick".
    std::string haystack = entry.title + " " + entry.subtitle + " ";
    for (std::size_t i = 0; i < entry.keywords.size(); ++i) {
      if (i) haystack += " ";
      haystack += entry.keywords[i];
    }
    // Lowered as a whole because titles and some subtitles contain capitals. Accents survive, so
    // "acumulacion" does not find "acumulación".
    haystack = toLowerText(haystack);
    // Each word may occur anywhere, even inside a longer word, and in any order. "dark theme"
    // finds the theme entry although its title holds only "theme", because "dark" is in its
    // subtitle and keywords. "vacation zzz" finds nothing, since one missing word is enough to
    // refuse an entry.
    const bool all = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
      return haystack.find(w) != std::string::npos;
    });
    if (all) out.push_back(entry);
  }
  return out;
}

}  // namespace app
