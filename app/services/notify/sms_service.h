// Text messages to clients. Every message goes through the backend's "send-sms" function, which
// holds the gateway; this checks only that texts are switched on for the organization. Whom to
// text (opt-outs, preferred contact, a missing number) is the caller's decision.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/sms_messages.h"
#include "app/utils/money.h"
#include "base/future.h"

namespace app {

struct SmsSendOptions {
  std::string messageType = "general";
  std::optional<std::int64_t> clientId;
  std::optional<std::int64_t> invoiceId;
  std::optional<std::int64_t> estimateId;
};

class SmsService {
 public:
  static SmsService& instance();

  // True only when the current organization's row has `sms_enabled` true. A failed read raises.
  base::Future<bool> isEnabled();
  // None when the message was accepted, else the sentence to show. Body and phone go unchanged.
  base::Future<std::optional<std::string>> sendSms(std::string body, std::string phone,
                                                   SmsSendOptions options = {});
  // linkText is what follows the sentence, such as "View: " and the estimate's portal address.
  base::Future<std::optional<std::string>> sendEstimateSent(std::string phone,
                                                            std::int64_t estimateId,
                                                            std::string estimateNumber,
                                                            std::string linkText);
  // payUrl none or empty points the client to their portal link instead.
  base::Future<std::optional<std::string>> sendInvoiceReminder(std::string phone,
                                                               std::int64_t invoiceId,
                                                               std::string invoiceNumber,
                                                               std::optional<std::string> payUrl,
                                                               Money balance);
  // The current organization's 40 newest messages, newest first; none without an organization.
  // A failed read raises.
  base::Future<std::vector<SmsMessagesRow>> recentMessages();

  static std::string estimateSentText(const std::string& estimateNumber,
                                      const std::string& linkText);
  static std::string invoiceReminderText(const std::string& invoiceNumber,
                                         const std::optional<std::string>& payUrl, Money balance);

  static constexpr int kRecentLimit = 40;
  static constexpr const char* kNotEnabled =
      "SMS is not enabled for this organization. Turn it on in SMS settings.";
  static constexpr const char* kSendFailed =
      "SMS send failed. Deploy send-sms edge function with Twilio credentials.";

 private:
  SmsService() = default;
};

}  // namespace app
