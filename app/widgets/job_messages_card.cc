/*
 * Loads the messenger conversation of one job and shows its newest messages, with a composer and
 * an "Open" button. Mounting starts load(), which turns the local job id into a backend id, gets
 * the conversation for it and then reads its messages; the result lands in a few fields that
 * build() turns into exactly one body: spinner, notice, empty text or messages. send() appends the
 * posted message to the same list, so no reload is needed. Both coroutines check mounted() after
 * waiting, before they touch state.
 */
#include "app/widgets/job_messages_card.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/services/jobs/job_id_resolver.h"
#include "app/services/notify/org_messaging_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/future.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

namespace {

class MessagesCardState : public State<JobMessagesCard> {
 public:
  void initState() override { (void)load(); }
  // Releases the controller. A send() still waiting for its post finds mounted() false and returns
  // before it would use composer_.
  void dispose() override { composer_.reset(); }

  Widget build(BuildContext& context) override {
    const WexloomTheme& wx = WexloomTheme::of(context);
    const TextStyle small{.color = wx.secondaryText(), .fontSize = 12};
    // The button and field callbacks hold the state weakly, so a widget tree that outlives the
    // card does not keep it alive, and a late tap does nothing.
    std::weak_ptr<MessagesCardState> weak = selfAs<MessagesCardState>();

    std::vector<Widget> heading{
        Icon(Icons::forum, {.size = 20}), SizedBox({.width = 8}),
        Expanded({.child = Text(kJobMessagesTitle, {.style = TextStyle{.fontWeight = 700}})})};
    // The id is set only by a load that succeeded, so "Open" is absent while loading and next to a
    // notice.
    if (conversationId_) {
      heading.push_back(TextButton({.key = ValueKey("job-messages-open"),
                                    .onPressed =
                                        [weak] {
                                          if (auto s = weak.lock(); s && s->mounted())
                                            s->openThread();
                                        },
                                    .child = Text("Open")}));
    }

    std::vector<Widget> lines{Row({.children = std::move(heading)}), SizedBox({.height = 4}),
                              Text(kJobThreadAudience, {.style = small}), SizedBox({.height = 8})};
    // The order matters: messages_ is also empty while loading and after a failure, so the
    // "nothing yet" text may be reached only once both are ruled out.
    if (loading_) {
      lines.push_back(Center(CircularProgressIndicator({.key = ValueKey("job-messages-loading")})));
    } else if (notice_) {
      lines.push_back(Text(*notice_));
    } else if (messages_.empty()) {
      lines.push_back(Text(kJobThreadEmpty, {.style = small}));
    } else {
      // Index of the first message to show. With 10 messages and a limit of 4 it is 6, the seventh
      // message; with 3 it is 0. The comparison comes first because the unsigned subtraction would
      // wrap for short lists.
      const std::size_t from =
          messages_.size() > kJobThreadShown ? messages_.size() - kJobThreadShown : 0;
      for (std::size_t i = from; i < messages_.size(); ++i) {
        lines.push_back(
            Padding({.padding = EdgeInsets{.bottom = 6}, .child = Text(messages_[i].body)}));
      }
    }

    if (!widget().props.readOnly && conversationId_) {
      lines.push_back(SizedBox({.height = 8}));
      lines.push_back(Row({.children = {
                               Expanded({.child = TextField({
                                             .key = ValueKey("job-messages-composer"),
                                             .controller = composer_,
                                             .decoration = {.hintText = kJobThreadHint},
                                             .maxLines = 3,
                                             .minLines = 1,
                                             .textInputAction = TextInputAction::send,
                                             .onSubmitted =
                                                 [weak](const std::string&) {
                                                   if (auto s = weak.lock(); s && s->mounted())
                                                     (void)s->send();
                                                 },
                                         })}),
                               IconButton({.key = ValueKey("job-messages-send"),
                                           .onPressed = sending_ ? std::function<void()>()
                                                                 : [weak] {
                                                                     if (auto s = weak.lock();
                                                                         s && s->mounted())
                                                                       (void)s->send();
                                                                   },
                                           .tooltip = "Send",
                                           .child = Icon(Icons::send)}),
                           }}));
    }

    return Card({.child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .children = std::move(lines)})})});
  }

 private:
  base::Future<void> load() {
    // The owning pointer keeps this object alive across every co_await, so mounted() can still be
    // asked after the card has gone.
    auto self = selfAs<MessagesCardState>();
    const auto backendId =
        co_await JobIdResolver::instance().supabaseJobIdFromLocalJobId(widget().props.jobId);
    if (!self->mounted()) co_return;
    // Without a backend id there is nothing to attach a thread to, so the load ends with a notice
    // and never calls the messenger.
    if (!backendId) {
      setState([&] {
        loading_ = false;
        notice_ = kJobThreadOffline;
      });
      co_return;
    }
    auto& messenger = OrgMessagingService::instance();
    const auto conversation = co_await messenger.ensureJob(*backendId);
    if (!self->mounted()) co_return;
    if (!conversation) {
      setState([&] {
        loading_ = false;
        notice_ = kJobThreadUnavailable;
      });
      co_return;
    }
    auto messages = co_await messenger.listMessages(*conversation);
    co_await messenger.markRead(*conversation);
    if (!self->mounted()) co_return;
    // Everything is published in one setState, so the composer, "Open" and the messages appear
    // together.
    setState([&] {
      conversationId_ = *conversation;
      messages_ = std::move(messages);
      loading_ = false;
      notice_.reset();
    });
  }

  base::Future<void> send() {
    auto self = selfAs<MessagesCardState>();
    const std::string text = trimText(composer_->text());
    // Blank text, a post already under way and a read-only card all end here. The field's submit
    // action calls send() even while the button is disabled, so this check is what stops a double
    // post.
    if (!conversationId_ || text.empty() || sending_ || widget().props.readOnly) co_return;
    setState([&] { sending_ = true; });
    auto posted = co_await OrgMessagingService::instance().post(text, *conversationId_);
    if (!self->mounted()) co_return;
    setState([&] {
      sending_ = false;
      // An empty result leaves the composer text in place for another try; sending_ is cleared
      // either way, which enables the button again.
      if (posted) {
        composer_->setText("");
        messages_.push_back(std::move(*posted));
      }
    });
  }

  void openThread() {
    if (!conversationId_) return;
    (void)Router::of(context()).push(
        orgConversationPath(*conversationId_, kJobMessagesTitle));
  }

  std::shared_ptr<TextEditingController> composer_ = TextEditingController::create();
  std::optional<std::string> conversationId_;
  std::vector<OrgMessage> messages_;
  // Starts true so that the first build shows the spinner before load() has answered.
  bool loading_ = true;
  bool sending_ = false;
  std::optional<std::string> notice_;
};

}  // namespace

// The base is initialised before props, so the key is read before p is moved from.
JobMessagesCard::JobMessagesCard(JobMessagesCardProps p)
    : StatefulWidget(p.key), props(std::move(p)) {}

std::shared_ptr<StateBase> JobMessagesCard::createState() const {
  return std::make_shared<MessagesCardState>();
}

Widget jobMessagesCard(JobMessagesCardProps props) {
  return make<JobMessagesCard>(std::move(props));
}

}  // namespace app
