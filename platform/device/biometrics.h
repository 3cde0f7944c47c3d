// The device's biometric check: whether there is a reader, whether the user has enrolled prints,
// and one verification. On Linux this is fprintd over the system D-Bus.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "base/future.h"

namespace device {

// A refusal from the biometric service itself, with a short code callers can act on:
// "NotAvailable" (no reader), "NotEnrolled" (no prints), or the service's own error name.
// Any other failure (no bus, no service) is a plain std::runtime_error.
class BiometricError : public std::runtime_error {
 public:
  BiometricError(std::string code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// What the caller asks of the prompt. fprintd has no prompt window and checks fingerprints only,
// so its implementation takes these as given and cannot honour biometricOnly = false.
struct BiometricPromptOptions {
  bool useErrorDialogs = true;
  bool stickyAuth = true;
  bool sensitiveTransaction = true;
  bool biometricOnly = false;
};

class Biometrics {
 public:
  virtual ~Biometrics() = default;
  // There is a reader to verify with.
  virtual base::Future<bool> isDeviceSupported() = 0;
  // The current user has prints enrolled on it.
  virtual base::Future<bool> canCheckBiometrics() = 0;
  // One verification; true when it matched.
  virtual base::Future<bool> authenticate(const std::string& reason,
                                          const BiometricPromptOptions& options) = 0;
};

// fprintd's Manager and Device objects. Without an address it uses the system bus; tests pass the
// address of a bus of their own.
class FprintdBiometrics : public Biometrics {
 public:
  static constexpr const char* kService = "net.reactivated.Fprint";

  explicit FprintdBiometrics(std::string busAddress = "");

  base::Future<bool> isDeviceSupported() override;
  base::Future<bool> canCheckBiometrics() override;
  base::Future<bool> authenticate(const std::string& reason,
                                  const BiometricPromptOptions& options) override;

 private:
  std::string busAddress_;
};

}  // namespace device
