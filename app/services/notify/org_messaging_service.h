// The organization's team messenger as far as a job's crew thread needs it: the job's
// conversation, its messages, posting and read marks. Everything lives on the backend.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct OrgMessage {
  std::string id;
  std::string conversationId;
  std::string organizationId;
  std::string authorUserId;
  std::string body;
  base::DateTime createdAt = base::DateTime::fromMicrosecondsSinceEpoch(0);  // when unreadable
  std::optional<std::string> authorName;

  static OrgMessage fromJson(const base::Json& json);
};

// Keeps the user's own just-sent messages from raising a desktop pop-up.
class OrgMessageAlertGate {
 public:
  static OrgMessageAlertGate& instance();
  void beginSend(const std::string& text);
  void sent(const std::string& messageId);
  void failed();

  const std::deque<std::string>& recentSentIds() const { return recentSentIds_; }
  const std::optional<std::string>& pendingBody() const { return pendingBody_; }
  const std::optional<std::string>& pendingPrefix() const { return pendingPrefix_; }

  static constexpr std::size_t kRecentLimit = 30;
  static constexpr std::size_t kPrefixLength = 140;

 private:
  std::deque<std::string> recentSentIds_;
  std::optional<std::string> pendingBody_;
  std::optional<std::string> pendingPrefix_;
};

class OrgMessagingService {
 public:
  static OrgMessagingService& instance();

  // The job's conversation id, made when missing; none when the backend answers null or fails.
  base::Future<std::optional<std::string>> ensureJob(std::int64_t jobId);
  // Oldest first; empty on an empty id or a failure.
  base::Future<std::vector<OrgMessage>> listMessages(std::string conversationId);
  base::Future<void> markRead(std::string conversationId);
  // The new message, or none when the post failed.
  base::Future<std::optional<OrgMessage>> post(std::string body, std::string conversationId);

 private:
  OrgMessagingService() = default;
};

// The messenger's screens come later; the address of a conversation is known now.
struct OrgConversationScreen {
  static std::string pathFor(const std::string& conversationId, const std::string& title);
};

}  // namespace app
