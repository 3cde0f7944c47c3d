// Text messages to clients. Every message goes through the backend's "send-sms" function, which
// holds the gateway; this checks only that texts are switched on for the organization.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

  static constexpr const char* kNotEnabled =
      "SMS is not enabled for this organization. Turn it on in SMS settings.";
  static constexpr const char* kSendFailed =
      "SMS send failed. Deploy send-sms edge function with Twilio credentials.";

 private:
  SmsService() = default;
};

}  // namespace app
