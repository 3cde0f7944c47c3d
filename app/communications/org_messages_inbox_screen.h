// The messages inbox: the user's team, job and direct conversations with their unread counts, and
// the way to start a one-to-one conversation.
#pragma once

#include <string>

#include "app/services/notify/org_messaging_service.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr const char* kInboxHeading = "Messages";
inline constexpr const char* kInboxIntro =
    "Talk to the crew on a job, in the team channel, or one to one.";
inline constexpr const char* kInboxEmptyTitle = "No conversations yet";
inline constexpr const char* kInboxEmptyText =
    "Open a job and write the first note to the crew, or message someone from the button below.";
inline constexpr const char* kMessageSomeone = "Message someone";
inline constexpr const char* kMessageSomeoneScope = "Only people in this organization";
inline constexpr const char* kNobodyElse = "Nobody else is in this organization yet.";

// The line under a conversation's title: its last message, else what the kind is.
std::string conversationPreview(const OrgConversation& conversation);
// The unread badge's text: none at 0, the count up to 9, "9+" from 10.
std::string unreadBadgeText(int unreadCount);

// Shown only to users who may see the Messages area.
class OrgMessagesInboxScreen : public ui::StatelessWidget {
 public:
  explicit OrgMessagesInboxScreen(ui::Key key = {}) : StatelessWidget(std::move(key)) {}
  ui::Widget build(ui::BuildContext& context) const override;
};

}  // namespace app
