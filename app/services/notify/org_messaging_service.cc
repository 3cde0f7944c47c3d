#include "app/services/notify/org_messaging_service.h"

#include <algorithm>

#include "app/backend/supabase/supa_loom.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "engine/router/location.h"

namespace app {

namespace {

std::string textOfJson(const base::Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

void logFailure(const char* where) {
  base::debugConsole(std::string("OrgMessagingService.") + where + ": " +
                     base::describeError(std::current_exception()));
}

}  // namespace

OrgMessage OrgMessage::fromJson(const base::Json& json) {
  OrgMessage m;
  m.id = textOfJson(json, "id");
  m.conversationId = textOfJson(json, "conversation_id");
  m.organizationId = textOfJson(json, "organization_id");
  m.authorUserId = textOfJson(json, "author_user_id");
  m.body = textOfJson(json, "body");
  if (auto created = base::DateTime::tryParse(textOfJson(json, "created_at")))
    m.createdAt = *created;
  const std::string name = trimText(textOfJson(json, "author_name"));
  if (!name.empty()) m.authorName = name;
  return m;
}

OrgMessageAlertGate& OrgMessageAlertGate::instance() {
  static OrgMessageAlertGate* gate = new OrgMessageAlertGate();
  return *gate;
}

void OrgMessageAlertGate::beginSend(const std::string& text) {
  pendingBody_ = trimText(text);
  // The prefix counts characters, not bytes: a cut inside a character would match nothing.
  std::string prefix;
  std::size_t n = 0;
  for (const auto& c : codePoints(*pendingBody_)) {
    if (n++ == kPrefixLength) break;
    prefix += c;
  }
  pendingPrefix_ = prefix;
}

void OrgMessageAlertGate::sent(const std::string& messageId) {
  pendingBody_.reset();
  pendingPrefix_.reset();
  if (messageId.empty()) return;
  if (std::find(recentSentIds_.begin(), recentSentIds_.end(), messageId) == recentSentIds_.end())
    recentSentIds_.push_back(messageId);
  while (recentSentIds_.size() > kRecentLimit) recentSentIds_.pop_front();
}

void OrgMessageAlertGate::failed() {
  pendingBody_.reset();
  pendingPrefix_.reset();
}

OrgMessagingService& OrgMessagingService::instance() {
  static OrgMessagingService* service = new OrgMessagingService();
  return *service;
}

base::Future<std::optional<std::string>> OrgMessagingService::ensureJob(std::int64_t jobId) {
  try {
    auto id = co_await SupaLoom::client()->rpc("ensure_job_conversation", {{"p_job_id", jobId}});
    if (id.is_null()) co_return std::nullopt;
    co_return id.is_string() ? id.get<std::string>() : id.dump();
  } catch (...) {
    logFailure("ensureJob");
  }
  co_return std::nullopt;
}

base::Future<std::vector<OrgMessage>> OrgMessagingService::listMessages(
    std::string conversationId) {
  std::vector<OrgMessage> messages;
  if (conversationId.empty()) co_return messages;
  try {
    base::Json rows = co_await SupaLoom::client()
                          ->from("org_messages")
                          .select("*")
                          .eq("conversation_id", conversationId)
                          .order("created_at", /*ascending=*/true)
                          .list();
    for (const auto& row : rows)
      if (row.is_object()) messages.push_back(OrgMessage::fromJson(row));
    std::stable_sort(
        messages.begin(), messages.end(),
        [](const OrgMessage& a, const OrgMessage& b) { return a.createdAt < b.createdAt; });
  } catch (...) {
    logFailure("listMessages");
    messages.clear();
  }
  co_return messages;
}

base::Future<void> OrgMessagingService::markRead(std::string conversationId) {
  if (conversationId.empty()) co_return;
  try {
    co_await SupaLoom::client()->rpc("mark_org_conversation_read",
                                     {{"p_conversation_id", conversationId}});
  } catch (...) {
    logFailure("markRead");
  }
}

base::Future<std::optional<OrgMessage>> OrgMessagingService::post(std::string body,
                                                                  std::string conversationId) {
  auto& gate = OrgMessageAlertGate::instance();
  gate.beginSend(body);
  try {
    auto answer = co_await SupaLoom::client()->rpc(
        "post_org_message", {{"p_conversation_id", conversationId}, {"p_body", body}});
    if (answer.is_object()) {
      OrgMessage message = OrgMessage::fromJson(answer);
      gate.sent(message.id);
      co_return message;
    }
  } catch (...) {
    logFailure("post");
  }
  gate.failed();
  co_return std::nullopt;
}

std::string OrgConversationScreen::pathFor(const std::string& conversationId,
                                           const std::string& title) {
  std::string path = "/messages/" + ui::encodePathComponent(conversationId);
  if (!trimText(title).empty()) path += "?title=" + ui::encodeQueryComponent(title);
  return path;
}

}  // namespace app
