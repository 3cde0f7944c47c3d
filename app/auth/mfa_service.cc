#include "app/auth/mfa_service.h"

#include <algorithm>
#include <exception>

#include "app/backend/supabase/supa_loom.h"
#include "base/debug_log.h"

namespace app {
namespace {

std::string trimmed(const std::string& text) {
  constexpr char kSpace[] = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool isSixDigits(const std::string& code) {
  return code.size() == 6 &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

MfaService& MfaService::instance() {
  static auto* service = new MfaService();
  return *service;
}

base::Future<std::vector<supabase::Factor>> MfaService::listTotpFactors() {
  try {
    auto listed = co_await SupaLoom::client()->auth().mfa().listFactors();
    std::vector<supabase::Factor> out;
    for (auto& f : listed.all)
      if (f.factorType == "totp" && f.isVerified()) out.push_back(std::move(f));
    co_return out;
  } catch (const std::exception& e) {
    base::debugConsole(std::string("MfaService.listTotpFactors: ") + e.what());
  }
  co_return std::vector<supabase::Factor>{};
}

base::Future<bool> MfaService::hasVerifiedTotp() {
  co_return !(co_await listTotpFactors()).empty();
}

base::Future<bool> MfaService::prepareChallengeFromSignIn() {
  const auto factors = co_await listTotpFactors();
  if (factors.empty()) co_return false;
  pendingFactorId_ = factors.front().id;
  co_return true;
}

base::Future<supabase::Session> MfaService::verifySignInCode(std::string code) {
  if (!pendingFactorId_) throw std::logic_error(kNoChallenge);
  const std::string digits = trimmed(code);
  if (!isSixDigits(digits)) throw std::invalid_argument(kNotSixDigits);
  const std::string factorId = *pendingFactorId_;
  auto mfa = SupaLoom::client()->auth().mfa();
  const auto challenge = co_await mfa.challenge(factorId);
  supabase::Session session = co_await mfa.verify(factorId, challenge.id, digits);
  if (pendingFactorId_ == factorId) pendingFactorId_.reset();
  co_return session;
}

}  // namespace app
