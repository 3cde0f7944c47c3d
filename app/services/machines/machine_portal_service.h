// The sign-in-free status link of one machine: staff issue or reuse its token, the customer's page
// resolves the token into the machine and the updates the shop marked for the customer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/machines/machine_records.h"
#include "base/future.h"

namespace app {

class MachinePortalStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct MachinePortalSession {
  std::optional<std::string> organizationName;
  MachineRecord machine;
  std::vector<MachineProcessUpdate> updates;
};

class MachinePortalService {
 public:
  static MachinePortalService& instance();

  static constexpr const char* kNotSignedIn = "Must be signed in to generate machine status links.";
  static constexpr const char* kNoOrganization = "No organization context.";
  static constexpr std::int64_t kLinkLifetimeSeconds = 15'552'000;  // 180 days

  using RandomBytes = std::function<void(void*, std::size_t)>;
  // A version 4 UUID's 32 hex digits, then a number below 0xFFFFFF in hex without leading zeros:
  // 33 to 38 characters.
  static std::string _generateToken(const RandomBytes& randomBytes);

  // The machine's newest token in the current organization while it has not expired (or never
  // does), else a new one. Raises MachinePortalStateError signed out or without an organization;
  // backend errors reach the caller.
  base::Future<std::string> createOrRefreshLink(std::string machineId);
  std::string portalPathForToken(std::string_view token) const;
  std::string portalUrlForToken(std::string_view token) const;
  // Never raises: none for a refused token or any failure.
  base::Future<std::optional<MachinePortalSession>> resolveToken(std::string token);

 private:
  MachinePortalService() = default;
};

}  // namespace app
