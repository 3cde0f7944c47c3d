// One team conversation as a live chat: its messages, newest at the bottom, and a send box.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/notify/org_messaging_service.h"
#include "base/future.h"
#include "engine/core/controllers.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr const char* kConversationFallbackTitle = "Conversation";
inline constexpr const char* kConversationEmpty = "No messages yet. Write the first one.";
inline constexpr const char* kConversationHint = "Write a message…";
inline constexpr const char* kConversationSendFailed = "Could not send that message.";
// How close to the newest end a reader counts as following the thread.
inline constexpr double kFollowingThreadSlack = 48;
inline constexpr double kBubbleMaxWidth = 520;

// The label above a message: its author's name, else "You" or "Teammate".
std::string messageAuthorLabel(const std::optional<std::string>& authorName, bool isOwn);

// The creation time as the messenger shows it: abbreviated month and day, then the time of day,
// in local time.
std::string messengerTime(const base::DateTime& when);

using OrgMessages = std::shared_ptr<const std::vector<OrgMessage>>;

// The messages, oldest first, in a list that starts at the bottom: offset 0 is the newest end.
class OrgMessageThread : public ui::StatelessWidget {
 public:
  using RowBuilder = std::function<ui::Widget(ui::BuildContext&, const OrgMessage&)>;
  OrgMessageThread(OrgMessages messages, std::shared_ptr<ui::ScrollController> controller,
                   RowBuilder rowBuilder)
      : messages(std::move(messages)),
        controller(std::move(controller)),
        rowBuilder(std::move(rowBuilder)) {}

  OrgMessages messages;
  std::shared_ptr<ui::ScrollController> controller;
  RowBuilder rowBuilder;

  ui::Widget build(ui::BuildContext& context) const override;
};

// What the screen reaches outside itself. Empty members use the messenger service.
struct OrgConversationServices {
  std::function<base::Future<std::vector<OrgMessage>>(std::string conversationId)> listMessages;
  std::function<base::Future<std::map<std::string, std::string>>(std::vector<std::string>)>
      authorNames;
  std::function<base::Future<void>(std::string conversationId)> markRead;
  // The second callback: the feed joined again after a drop.
  std::function<OrgMessagingService::Channel(const std::string& conversationId,
                                             std::function<void(const OrgMessage&)>,
                                             std::function<void()>)>
      watchConversation;

  static OrgConversationServices& overrides();
};

class OrgConversationScreen : public ui::StatefulWidget {
 public:
  explicit OrgConversationScreen(std::string conversationId,
                                 std::optional<std::string> title = std::nullopt, ui::Key key = {});

  // "/messages/<id>", with "?title=..." when the title is not blank.
  static std::string pathFor(const std::string& conversationId, const std::string& title) {
    return orgConversationPath(conversationId, title);
  }

  std::string conversationId;
  std::optional<std::string> title;

  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
