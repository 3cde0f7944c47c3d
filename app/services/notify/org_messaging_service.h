// The organization's team messenger: its team channel, the crew threads of jobs and one-to-one
// conversations, their messages, read marks and realtime feeds. Everything lives on the backend;
// the app keeps only the author names it has looked up.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/change_notifier.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace supabase {
class RealtimeChannel;
}

namespace app {

struct OrgConversation {
  std::string id;
  std::string kind = "org";
  std::optional<std::string> title;
  std::optional<base::DateTime> lastMessageAt;
  std::optional<std::string> lastMessagePreview;
  int unreadCount = 0;

  // Throws std::invalid_argument when title or preview is not text, or job_id or unread_count is
  // not a number: such a row fails the whole listing.
  static OrgConversation fromJson(const base::Json& json);
  bool isDirect() const { return kind == "direct"; }
  bool isJob() const { return kind == "job"; }
  // The title trimmed, else the kind's fallback ("Team", "Job", "Direct message").
  std::string displayTitle() const;
};

struct OrgMessage {
  std::string id;
  std::string conversationId;
  std::string organizationId;
  std::string authorUserId;
  std::string body;
  base::DateTime createdAt = base::DateTime::fromMicrosecondsSinceEpoch(0);  // when unreadable
  std::optional<std::string> authorName;

  static OrgMessage fromJson(const base::Json& json);
  // This message under the trimmed name; unchanged when that is empty or already the name.
  OrgMessage named(const std::string& name) const;
};

// One person a direct message can go to.
struct OrgMember {
  std::string userId;
  std::string displayName;  // never empty: "Teammate" without a profile name
  std::string role;         // "member" when unset
};

// The messages of both lists by id, the first copy of each kept unless only a later one carries an
// author name; oldest first. Messages without an id are dropped.
std::vector<OrgMessage> mergeOrgMessages(std::vector<OrgMessage> existing,
                                         std::vector<OrgMessage> incoming);

// Keeps the user's own just-sent messages from raising a desktop pop-up.
class OrgMessageAlertGate {
 public:
  static OrgMessageAlertGate& instance();
  void beginSend(const std::string& text);
  void sent(const std::string& messageId);
  void failed();

  // Whether a notification is about a message this instance posted or is posting.
  bool shouldSkip(const std::string& body, bool isOwn, const std::string& messageId,
                  const std::string& dataBody) const;
  // The same for a row of the notification feed, for the signed-in user (none when signed out).
  bool shouldSkipRecord(const base::Json& row, const std::optional<std::string>& userId) const;
  // The value when it is a JSON object, else none.
  static std::optional<base::Json> _asMap(const base::Json& value);

  const std::deque<std::string>& recentSentIds() const { return recentSentIds_; }
  const std::optional<std::string>& pendingBody() const { return pendingBody_; }
  const std::optional<std::string>& pendingPrefix() const { return pendingPrefix_; }

  static constexpr std::size_t kRecentLimit = 30;
  static constexpr std::size_t kPrefixLength = 140;

 private:
  bool recentlySent(const std::string& messageId) const;

  std::deque<std::string> recentSentIds_;
  std::optional<std::string> pendingBody_;
  std::optional<std::string> pendingPrefix_;
};

class OrgMessagingService {
 public:
  using Channel = std::shared_ptr<supabase::RealtimeChannel>;

  static OrgMessagingService& instance();

  // The team channel is made when missing before each listing; empty on a failure.
  base::Future<std::vector<OrgConversation>> listConversations();
  // Conversation ids, made when missing; none when the backend answers null or fails.
  base::Future<std::optional<std::string>> ensureTeam();
  base::Future<std::optional<std::string>> ensureDirect(std::string otherUserId);
  base::Future<std::optional<std::string>> ensureJob(std::int64_t jobId);
  // Oldest first; empty on an empty id or a failure.
  base::Future<std::vector<OrgMessage>> listMessages(std::string conversationId);
  base::Future<void> markRead(std::string conversationId);
  // The new message, or none when the post failed.
  base::Future<std::optional<OrgMessage>> post(std::string body, std::string conversationId);

  // Each new message of the conversation, live. The caller owns the channel and hands it to
  // stopWatching when done; null on an empty id or a failure. The feed carries nothing from
  // while its socket was down, so `onRejoined` is called each time it joins again after a drop.
  Channel watchConversation(const std::string& conversationId,
                            std::function<void(const OrgMessage&)> onMessage,
                            std::function<void()> onRejoined = {});
  // Any change to the current organization's conversations; null without an organization.
  Channel watchInbox(std::function<void()> onChange);
  void stopWatching(const Channel& channel);

  // The organization's other members, for a direct message.
  base::Future<std::vector<OrgMember>> listMembers();
  // Display names of the ids that have one. Looked up once per user until the signed-in user or
  // the organization changes.
  base::Future<std::map<std::string, std::string>> authorNames(std::vector<std::string> userIds);
  // The signed-in user's name from their account, else their e-mail's local part.
  std::optional<std::string> _selfDisplayName() const;
  bool isMine(const OrgMessage& message) const;

 private:
  OrgMessagingService();
  void forgetNamesOnAccountChange();

  // User id → display name; an empty name: looked up, has none.
  std::map<std::string, std::string> names_;
  std::string namesOwner_;  // the user and organization the names were looked up for
  std::uint64_t nextChannel_ = 0;
};

// The address of a conversation's screen: "/messages/" and the encoded id, with "?title=" and the
// encoded title when it is not blank.
std::string orgConversationPath(const std::string& conversationId, const std::string& title);

}  // namespace app
