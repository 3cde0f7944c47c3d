// The organization's logged phone calls with what each is worth, the default phone rate, logging
// a call by hand and billing chosen calls on a new draft invoice.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr const char* kPhoneTimeTitle = "Phone time";
inline constexpr const char* kPhoneTimeEmpty =
    "No calls logged yet. Use Log call or tap a client phone number.";
inline constexpr const char* kPhoneRateInvalid = "Enter a valid hourly rate.";
inline constexpr const char* kPhoneRateSaved = "Default phone rate saved.";
inline constexpr const char* kPhoneRateAdminsOnly =
    "Only admins can change the default phone rate.";
inline constexpr const char* kPhoneCallIncomplete = "Enter phone and minutes";
inline constexpr const char* kPhoneTimeBilled = "Phone time added to draft invoice.";
inline constexpr const char* kPhoneLogLoadFailed = "Could not load phone log: ";

// A client the pickers offer.
struct PhoneTimeClient {
  std::int64_t id = 0;
  std::string label;
};

// The name of a call's joined client: its company, else its person's name, else empty.
std::string phoneCallClientLabel(const base::Json& row);

// What the screen reaches outside itself. Empty members use the app's own.
struct PhoneTimeLogServices {
  std::function<base::Future<double>()> defaultRate;
  std::function<base::Future<std::vector<base::Json>>()> listLogs;
  std::function<base::Future<std::vector<PhoneTimeClient>>()> listClients;

  static PhoneTimeLogServices& overrides();
};

// The current organization's clients by company name, descending, those without one last.
base::Future<std::vector<PhoneTimeClient>> phoneTimeClients();

// Writes the organization's default phone rate. False when the backend changed no row: the user
// may not change the organization.
base::Future<bool> saveDefaultPhoneRate(double rate);

class PhoneTimeLogWidget : public ui::StatefulWidget {
 public:
  explicit PhoneTimeLogWidget(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
