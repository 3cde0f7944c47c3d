/*
 * Reads an organization's texts in one bounded query, groups them into threads and shows them as a
 * list, with a page per thread and a dialog for writing to a new number. The inbox and the thread
 * page share that query, so a thread shows only what falls within the newest kReadLimit rows.
 * Opening a thread also writes read marks; pushThread waits for them before it answers, and the
 * inbox then reads again. Both screens number their reads and drop an answer that is no longer the
 * latest. Sends go through SmsService, and a reload brings the new message into view.
 */
#include "app/communications/sms_inbox_widget.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/communications/sms_threads.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/services/notify/sms_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const IconData kReceived{0xe0b5};        // call_received
const IconData kSent{0xe0b2};            // call_made
const IconData kNewMessageIcon{0xe0c9};  // message

// The organization's newest messages, newest first.
base::Future<base::Json> readNewest(const std::string& org) {
  // The second order, on id, settles rows that share a created_at, so the cut at the limit falls
  // the same way on each read. With a limit of 400, a thread whose last message is the 401st
  // newest is missing from the inbox.
  return supabase::jsonOf(SupaLoom::client()
                              ->from("sms_messages")
                              .select("*")
                              .eq("organization_id", org)
                              .order("created_at", /*ascending=*/false)
                              .order("id", /*ascending=*/false)
                              .limit(SmsInboxWidget::kReadLimit)
                              .list());
}

// The future of showSnackBar is dropped, so a caller such as _newMessage goes straight on to its
// reload while the bar is still up.
void snack(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(
      SnackBar({.key = ValueKey("sms-snack"), .content = Text(text)})));
}

// Takes the style by value: the theme's own style stays as it was and only the returned copy
// carries the color.
TextStyle tinted(TextStyle style, Color color) {
  style.color = color;
  return style;
}

// The page's latest read-mark write, kept by whoever pushed the page: it may still be under way
// when the page closes, and a list read before it lands would show the replies unread.
using PendingMark = std::shared_ptr<std::optional<base::Future<base::Json>>>;

// One thread's page. It is given a thread to look for, not its messages: the state reads those
// itself.
class SmsThreadPage : public StatefulWidget {
 public:
  SmsThreadPage(SmsThread thread, std::string title, std::function<void()> fallback,
                PendingMark mark)
      : thread(std::move(thread)),
        title(std::move(title)),
        fallback(std::move(fallback)),
        mark(std::move(mark)) {}
  // The key picks the rows to show, displayPhone is the number a reply goes to, and clientId
  // travels with each send.
  SmsThread thread;
  std::string title;
  // Empty means that the page has no phone button.
  std::function<void()> fallback;
  // Must not be null, as _load writes through it unchecked. The optional inside stays empty until
  // there are unread replies to mark.
  PendingMark mark;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the messages last read and two flags: loading_ swaps the messages for a spinner, sending_
// blocks a second send. The field's controller lives here as well, so a rebuild during a read or a
// send keeps the text being typed.
class SmsThreadPageState : public State<SmsThreadPage> {
 public:
  void initState() override { (void)_load(); }

  Widget build(BuildContext& context) override {
    const auto& thread = widget().thread;
    // A title of blanks counts as none: "  Ann Lee " shows as "Ann Lee", while "   " gives way to
    // the thread's number.
    const std::string given = trimmedText(widget().title);
    std::vector<Widget> actions;
    if (widget().fallback) {
      BuildContext* ctx = &context;
      actions.push_back(IconButton({.key = ValueKey("sms-thread-fallback"),
                                    .onPressed =
                                        [ctx, fallback = widget().fallback] {
                                          // Pops first, so the fallback starts with the caller's
                                          // page on top. The handler has its own copy of the
                                          // fallback and does not need the widget once the page is
                                          // closed.
                                          Navigator::pop(*ctx);
                                          fallback();
                                        },
                                    .tooltip = AppLocalizations::of(context).callOrEmailInstead(),
                                    .child = Icon(Icons::phone)}));
    }
    Widget content;
    // Tested before the empty case, so that a read still under way is not shown as a thread
    // without messages. A reload hides the messages already held, too.
    if (loading_) {
      content = Center(CircularProgressIndicator({.key = ValueKey("sms-thread-loading")}));
    } else if (messages_.empty()) {
      content = Center(Padding(
          {.padding = EdgeInsets::all(24),
           .child = Text("No messages in this thread yet.\nWrite the first one below.",
                         {.key = ValueKey("sms-thread-empty"), .textAlign = TextAlign::center})}));
    } else {
      content = bubbles(context);
    }
    // The composer stands outside the loading switch: a reply can be written and sent while the
    // first read is still out.
    return Scaffold({
        .key = ValueKey("sms-thread-page"),
        .appBar = BaltruneAppBar(
            {.title = given.empty() ? thread.displayPhone : given, .actions = std::move(actions)}),
        .body = Column({.children = {Expanded({.child = content}), composer(context)}}),
    });
  }

 private:
  // Newest at the bottom, where the list starts.
  Widget bubbles(BuildContext& context) {
    // At most 80% of the window's width: 720 in a window 900 wide.
    const double maxWidth = MediaQuery::sizeOf(context).width * 0.8;
    const int count = static_cast<int>(messages_.size());
    return ListViewBuilder({
        .key = ValueKey("sms-thread-messages"),
        .padding = EdgeInsets::all(12),
        .reverse = true,
        .itemCount = count,
        .itemBuilder =
            [this, maxWidth, count](BuildContext& item, int index) {
              const auto& theme = WexloomTheme::of(item);
              // messages_ runs oldest first while index 0 is the bottom item. With 3 messages,
              // index 0 takes messages_[2], the newest, and index 2 takes messages_[0]. As count
              // is captured with the list, messages_ must change only inside setState, which
              // builds a new one.
              const base::Json& row = messages_[static_cast<std::size_t>(count - 1 - index)];
              const bool inbound = sms::isInbound(row);
              // Time and status are each optional: both give "time · status", one stands alone,
              // and with neither the line stays empty and no Text is made for it.
              std::vector<std::string> meta;
              if (auto when = sms::createdAt(row)) meta.push_back(sms::timeLabel(*when));
              if (const auto s = row.find("status"); s != row.end() && s->is_string())
                meta.push_back(s->get<std::string>());
              std::string line;
              for (const auto& part : meta) line += (line.empty() ? "" : " · ") + part;
              const auto body = row.find("body");
              // An id of 42 gives "sms-bubble-42". A row without an id gets a default Key, as two
              // such rows would otherwise share one.
              const std::string key =
                  row.contains("id") ? "sms-bubble-" + row["id"].dump() : std::string();
              return Align({
                  .alignment = inbound ? Alignments::centerLeft : Alignments::centerRight,
                  .child = ConstrainedBox({
                      .constraints = {.maxWidth = maxWidth},
                      .child = Container({
                          .key = key.empty() ? Key() : ValueKey(key),
                          .padding = EdgeInsets::symmetric(12, 8),
                          .decoration =
                              BoxDecoration{.color = inbound ? theme.secondaryBackground()
                                                             : theme.primary().withOpacity(0.12),
                                            .borderRadius = BorderRadius::circular(12)},
                          .margin = EdgeInsets::symmetric(0, 4),
                          .child = Column({
                              .crossAxisAlignment = CrossAxisAlignment::start,
                              .mainAxisSize = MainAxisSize::min,
                              .spacing = 4,
                              .children = {Text(body != row.end() && body->is_string()
                                                    ? body->get<std::string>()
                                                    : std::string(),
                                                {.style = theme.bodyMedium()}),
                                           line.empty() ? Widget()
                                                        : Text(line, {.style = tinted(
                                                                          theme.bodySmall(),
                                                                          theme.secondaryText())})},
                          }),
                      }),
                  }),
              });
            },
    });
  }

  // While a send is out the button has an empty handler and shows a spinner. The field stays open
  // meanwhile, and _send sorts out what was typed after the tap.
  Widget composer(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return Container({
        .padding = EdgeInsets::fromLTRB(12, 8, 12, 12),
        .color = theme.secondaryBackground(),
        .child = Row({
            .spacing = 8,
            .children =
                {Expanded({.child = TextField({.key = ValueKey("sms-thread-field"),
                                               .controller = field_,
                                               .decoration = {.hintText = "Write a message…"},
                                               .maxLines = 4,
                                               .minLines = 1})}),
                 FilledButton({.key = ValueKey("sms-thread-send"),
                               .onPressed = sending_
                                                ? std::function<void()>()
                                                : std::function<void()>([this] { (void)_send(); }),
                               .style = {.padding = EdgeInsets::all(12),
                                         .borderRadius = BorderRadius::circular(24),
                                         .minimumSize = Size{48, 48}},
                               .tooltip = "Send",
                               .child = sending_ ? SizedBox({.width = 20,
                                                             .height = 20,
                                                             .child = CircularProgressIndicator(
                                                                 {.strokeWidth = 2})})
                                                 : Icon(Icons::send, {.size = 20})})},
        }),
    });
  }

  // Keeps the rows of this thread out of the organization's newest, marks the unread replies in
  // one update and then shows them all. It runs on opening and after each send that went out, so
  // two runs can overlap.
  Task<> _load() {
    // A send's reload can overtake the opening read; only the latest read is shown.
    const int run = ++loads_;
    // Without an organization the spinner goes and the held messages stay. The run number has
    // already moved on, so an earlier read cannot put its rows on the page afterwards. The id is
    // taken once, before the first await, so that the read and the update go to the same
    // organization.
    const auto org = AuthService::instance().currentOrganizationId();
    if (!org) {
      setState([&] { loading_ = false; });
      co_return;
    }
    setState([&] { loading_ = true; });
    try {
      const base::Json rows = co_await readNewest(*org);
      // Another run may have started during the await. If the opening read is run 1 and a send's
      // reload is run 2, loads_ is 2 when run 1 answers, and its older rows are dropped.
      if (run != loads_) co_return;
      // The thread's key is worked out from each row, so the match is made here and not in the
      // query: "15551234567" and "+1 (555) 123-4567" are stored differently but belong to one
      // thread.
      std::vector<base::Json> kept;
      for (const base::Json& row : rows)
        if (sms::threadKey(row) == widget().thread.key) kept.push_back(row);
      std::reverse(kept.begin(), kept.end());  // oldest first
      // Only rows with an integer id can be named in the update; an unread row without one is
      // still shown.
      std::vector<base::Json> unread;
      for (const auto& row : kept)
        if (sms::isUnreadInbound(row) && row.contains("id") && row["id"].is_number_integer())
          unread.push_back(row["id"]);
      if (!unread.empty()) {
        // One moment for the whole batch, used both in the update and in the copies held here.
        const std::string now = base::DateTime::nowUtc().toIso8601String();
        // The running update is stored in mark before it is awaited, so that pushThread can wait
        // for it even when the page closes in between.
        auto marked = SupaLoom::client()
                          ->from("sms_messages")
                          .update({{"read_at", now}})
                          .eq("organization_id", *org)
                          .in("id", unread)
                          .execute();
        *widget().mark = marked;
        // If the update fails, the catch below runs and messages_ stays as it was.
        co_await marked;
        if (run != loads_) co_return;
        // These rows were read before the update, so their copies are brought up to date by hand
        // instead of by a second read.
        for (auto& row : kept)
          if (sms::isUnreadInbound(row)) row["read_at"] = now;
      }
      setState([&] {
        messages_ = std::move(kept);
        loading_ = false;
      });
    } catch (...) {
      // The page keeps what it showed; the inbox's next read shows what was missed.
      base::debugConsole("SmsInbox thread: " + base::describeError(std::current_exception()));
      // A run that has been overtaken leaves loading_ alone, since the newer run clears it.
      if (run == loads_) setState([&] { loading_ = false; });
    }
  }

  // An error returned by sendSms and an exception end the same way, as a text in the snack bar
  // with the field left as it is. Only a send without either one empties the field and reloads.
  Task<> _send() {
    // The untrimmed text is kept too, because the field is compared with it when the send is done.
    const std::string typed = field_->text();
    const std::string text = trimmedText(typed);
    // sending_ is tested here besides in the button, so a second tap handled before the rebuild
    // sends nothing.
    if (text.empty() || sending_) co_return;
    setState([&] { sending_ = true; });
    std::optional<std::string> error;
    try {
      error = co_await SmsService::instance().sendSms(text, widget().thread.displayPhone,
                                                      {.clientId = widget().thread.clientId});
    } catch (...) {
      // The enabling check could not be read: the send never left, and the page stays usable.
      AppLogger::error("SmsInbox", "Send failed", std::current_exception());
      error = base::describeError(std::current_exception());
    }
    setState([&] { sending_ = false; });
    if (error) {
      snack(context(), *error);
      co_return;
    }
    // The field stays editable while the reply goes out: keep what was typed after it.
    const std::string now = field_->text();
    // Say "Hi" was sent. A field that still holds "Hi" is cleared; "Hi there" leaves "there",
    // without the blank between; "Hello" does not start with what was sent and stays whole. If
    // only blanks follow, find_first_not_of gives npos, min turns that into the end of the text,
    // and the field becomes empty.
    if (now == typed)
      field_->clear();
    else if (now.starts_with(typed))
      field_->setText(
          now.substr(std::min(now.find_first_not_of(" \t\n", typed.size()), now.size())));
    // The reply is not added by hand: it appears when this read brings back its row.
    co_await _load();
  }

  std::shared_ptr<TextEditingController> field_ = TextEditingController::create();
  // loading_ starts true, so the first build shows the spinner and not an empty thread.
  bool loading_ = true, sending_ = false;
  // The number of the latest read started, which each read compares with its own after an await.
  int loads_ = 0;
  // Oldest first, an order that bubbles relies on.
  std::vector<base::Json> messages_;
};

std::shared_ptr<StateBase> SmsThreadPage::createState() const {
  return std::make_shared<SmsThreadPageState>();
}

// Answers once the page has closed and its read marks have landed (or failed).
base::Future<void> pushThread(BuildContext& context, SmsThread thread, std::string title,
                              std::function<void()> fallback) {
  // Shared with the page, as this coroutine looks into it after the page has closed.
  auto mark = std::make_shared<std::optional<base::Future<base::Json>>>();
  // Answers when the page is popped. The builder copies from its captures and does not move out of
  // them, so it can run more than once.
  co_await Navigator::push(context,
                           PageRoute([thread = std::move(thread), title = std::move(title),
                                      fallback = std::move(fallback), mark](BuildContext&) {
                             return make<SmsThreadPage>(thread, title, fallback, mark);
                           }));
  // Empty when there was nothing unread to mark, or when the page closed before its read came
  // back.
  if (!*mark) co_return;
  try {
    co_await **mark;
  } catch (...) {
    // The page has already given up on it; the list shows what the backend holds.
  }
}

// What the new-message dialog hands back on "Send".
struct NewMessage {
  // Empty by default, which is how the first dialog opens blank.
  std::string phone, message;
};

// Starts from a draft and pops with a NewMessage on "Send" or with no value on "Cancel".
class NewMessageDialog : public StatefulWidget {
 public:
  explicit NewMessageDialog(NewMessage draft) : draft(std::move(draft)) {}
  NewMessage draft;  // what the last one left unsent
  std::shared_ptr<StateBase> createState() const override;
};

class NewMessageDialogState : public State<NewMessageDialog> {
 public:
  // The draft goes into the controllers once. From then on they own the text, and a rebuild does
  // not bring the draft back.
  void initState() override {
    phone_->setText(widget().draft.phone);
    message_->setText(widget().draft.message);
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    return AlertDialog({
        .key = ValueKey("sms-new-dialog"),
        .title = Text("Send SMS"),
        .content = Form({.key = form_,
                         .child = Column({
                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                             .mainAxisSize = MainAxisSize::min,
                             .spacing = 12,
                             .children = {TextFormField({.key = ValueKey("sms-new-phone"),
                                                         .controller = phone_,
                                                         .decoration = {.labelText = "Phone",
                                                                        .hintText = "+1…"},
                                                         .keyboardType = TextInputType::phone,
                                                         .validator = phoneRule,
                                                         .autofillHints = {"telephoneNumber"}}),
                                          TextFormField({.key = ValueKey("sms-new-message"),
                                                         .controller = message_,
                                                         .decoration = {.labelText = "Message"},
                                                         .maxLines = 4,
                                                         .minLines = 1,
                                                         .validator = messageRule})},
                         })}),
        .actions = {TextButton({.key = ValueKey("sms-new-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("sms-new-send"),
                                  .onPressed =
                                      [this, ctx] {
                                        // Stays open while a field says what it lacks.
                                        if (form_.currentState() &&
                                            !form_.currentState()->validate())
                                          return;
                                        // Trimmed just as the rules trimmed it, so what is handed
                                        // back is what was checked: " +1 555 010 0142 " leaves as
                                        // "+1 555 010 0142".
                                        Navigator::pop(*ctx,
                                                       NewMessage{trimmedText(phone_->text()),
                                                                  trimmedText(message_->text())});
                                      },
                                  .child = Text("Send")})},
    });
  }

 private:
  // A validator answers with nothing when the text will do, and otherwise with the line to show
  // under the field.
  static std::optional<std::string> phoneRule(const std::string& text) {
    if (smsPhoneLooksValid(trimmedText(text))) return std::nullopt;
    return "Enter a valid phone number first.";
  }
  static std::optional<std::string> messageRule(const std::string& text) {
    if (!trimmedText(text).empty()) return std::nullopt;
    return "Write a message before sending.";
  }

  std::shared_ptr<TextEditingController> phone_ = TextEditingController::create(),
                                         message_ = TextEditingController::create();
  // Lets the "Send" handler reach the form. The key has a state only while the form is mounted,
  // hence the test before validate.
  GlobalKey<FormState> form_;
};

std::shared_ptr<StateBase> NewMessageDialog::createState() const {
  return std::make_shared<NewMessageDialogState>();
}

// The thread list. Build tests loading, error and empty in that order before it shows any rows, so
// threads_ can hold rows from an earlier read while an error covers them.
class SmsInboxState : public State<SmsInboxWidget> {
 public:
  void initState() override { (void)_load(); }

  Widget build(BuildContext&) override {
    Widget body;
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("sms-inbox-loading")}));
    } else if (error_) {
      body = Center(Padding({.padding = EdgeInsets::all(24),
                             .child = Text(*error_, {.key = ValueKey("sms-inbox-error"),
                                                     .textAlign = TextAlign::center})}));
    } else if (threads_.empty()) {
      body = Center(Padding(
          {.padding = EdgeInsets::all(24),
           .child = Text("No SMS yet. Sent and received Twilio messages appear here.",
                         {.key = ValueKey("sms-inbox-empty"), .textAlign = TextAlign::center})}));
    } else {
      body = RefreshIndicator({.onRefresh = [this] { return _load().future(); }, .child = list()});
    }
    // Refresh is off during a read but the new-message button is not, so the reload after a send
    // can start while the first read is still out.
    return Scaffold({
        .appBar = BaltruneAppBar(
            {.title = "SMS inbox",
             .actions = {IconButton(
                 {.key = ValueKey("sms-inbox-refresh"),
                  .onPressed = loading_ ? std::function<void()>()
                                        : std::function<void()>([this] { (void)_load(); }),
                  .tooltip = "Refresh",
                  .child = Icon(Icons::refresh)})}}),
        .body = body,
        .floatingActionButton = FloatingActionButton({.key = ValueKey("sms-inbox-new"),
                                                      .onPressed = [this] { (void)_newMessage(); },
                                                      .tooltip = "Send SMS",
                                                      .child = Icon(kNewMessageIcon)}),
    });
  }

 private:
  // Each row is exactly 72 high, which its title and two-line subtitle must fit. The 88 at the
  // bottom lets the last row scroll clear of the floating button.
  Widget list() {
    return ListViewBuilder({
        .key = ValueKey("sms-inbox-list"),
        .padding = EdgeInsets::fromLTRB(0, 0, 0, 88),
        .itemCount = static_cast<int>(threads_.size()),
        .itemBuilder =
            [this](BuildContext& item, int index) {
              return row(WexloomTheme::of(item), threads_[static_cast<std::size_t>(index)]);
            },
        .separatorBuilder = [](BuildContext&, int) { return Divider({.height = 1}); },
        .itemExtent = 72,
    });
  }

  // The two marks exclude each other: unread replies give a count, a thread without any reply
  // gives the waiting icon, and one whose replies are all read gives neither.
  Widget row(const WexloomTheme& theme, const SmsThread& thread) {
    const bool received = thread.lastDirection == "inbound";
    Widget mark;
    if (thread.unread > 0) {
      mark = Container({.key = ValueKey("sms-unread-" + thread.key),
                        .padding = EdgeInsets::symmetric(7, 1),
                        .decoration = BoxDecoration{.color = theme.success(),
                                                    .borderRadius = BorderRadius::circular(10)},
                        .child = Text(std::to_string(thread.unread),
                                      {.style = tinted(theme.labelSmall(), Colors::white)})});
    } else if (!thread.hasInbound) {
      mark = Icon(Icons::chat_bubble_outline, {.key = ValueKey("sms-waiting-" + thread.key),
                                               .size = 16,
                                               .color = theme.secondaryText(),
                                               .semanticLabel = "Waiting for a reply"});
    }
    // The tap handler holds its own copy of the thread, as a reload may replace threads_ while the
    // row is on screen.
    return ListTile({
        .key = ValueKey("sms-thread-" + thread.key),
        .leading = CircleAvatar(
            {.radius = 20,
             .child = Icon(received ? kReceived : kSent, {.size = 20, .color = theme.primary()})}),
        .title = Row({.spacing = 8,
                      .children = {Flexible({.child = Text(thread.displayPhone,
                                                           {.maxLines = 1,
                                                            .overflow = TextOverflow::ellipsis})}),
                                   mark}}),
        .subtitle = Text((received ? "← " : "→ ") + thread.lastText,
                         {.maxLines = 2, .overflow = TextOverflow::ellipsis}),
        .trailing = thread.lastTime
                        ? Text(sms::timeLabel(*thread.lastTime),
                               {.style = tinted(theme.bodySmall(), theme.secondaryText())})
                        : Widget(),
        .onTap = [this, thread] { (void)_open(thread); },
    });
  }

  Task<> _load() {
    // A reload after a send can overtake an earlier read; only the latest read is shown.
    const int run = ++loads_;
    // As loads_ has already moved on, a read still out from before cannot replace this text with
    // its rows.
    if (!AuthService::instance().currentOrganizationId()) {
      setState([&] {
        loading_ = false;
        error_ = "Sign in to view SMS.";
      });
      co_return;
    }
    // The error must go before the read, as build would show it ahead of the new rows.
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    try {
      const base::Json rows = co_await readNewest(*AuthService::instance().currentOrganizationId());
      if (run != loads_) co_return;
      // Grouped before setState, so an exception here reaches the catch with threads_ untouched.
      auto threads = sms::groupThreads(rows);
      setState([&] {
        threads_ = std::move(threads);
        loading_ = false;
      });
    } catch (...) {
      // The cause is logged even for an overtaken read, but only the latest one may put its error
      // on the screen.
      AppLogger::warn("SmsInbox", "Load failed", base::describeError(std::current_exception()));
      if (run != loads_) co_return;
      setState([&] {
        loading_ = false;
        error_ = "Could not load SMS history.";
      });
    }
  }

  // The empty title makes the page show the thread's number, and nullptr leaves out its phone
  // button. The reload comes after pushThread, and so after the read marks.
  Task<> _open(SmsThread thread) {
    co_await pushThread(context(), std::move(thread), "", nullptr);
    co_await _load();
  }

  Task<> _newMessage() {
    auto typed = co_await showDialog<NewMessage>(
        context(),
        {.builder = [draft = draft_](BuildContext&) { return make<NewMessageDialog>(draft); }});
    // No value means that the dialog was left without sending, and an older draft goes with it.
    if (!typed) {
      draft_ = {};
      co_return;
    }
    // Kept for the next dialog until it goes out.
    draft_ = *typed;
    // Checks again what the dialog's rules check, as "Send" skips them when the form has no state.
    // A refusal here keeps the draft.
    if (!smsPhoneLooksValid(typed->phone)) {
      snack(context(), "Enter a valid phone number first.");
      co_return;
    }
    if (typed->message.empty()) {
      snack(context(), "Write a message before sending.");
      co_return;
    }
    std::optional<std::string> error;
    try {
      error = co_await SmsService::instance().sendSms(typed->message, typed->phone);
    } catch (...) {
      AppLogger::error("SmsInbox", "Send failed", std::current_exception());
      error = base::describeError(std::current_exception());
    }
    // After any error the draft stays, and the next dialog opens with it.
    if (!error) draft_ = {};
    snack(context(), error.value_or("SMS sent"));
    co_await _load();
  }

  bool loading_ = true;
  int loads_ = 0;
  NewMessage draft_;
  std::vector<SmsThread> threads_;
  // While set, it takes the place of the list.
  std::optional<std::string> error_;
};

}  // namespace

SmsInboxWidget::SmsInboxWidget(ui::Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<ui::StateBase> SmsInboxWidget::createState() const {
  return std::make_shared<SmsInboxState>();
}

// The thread is built from the number alone, so this also works for a client without any messages:
// the page then opens on its empty text.
base::Future<void> SmsInboxWidget::openForClient(ui::BuildContext& context,
                                                 std::optional<std::int64_t> clientId,
                                                 std::function<void()> fallback, std::string phone,
                                                 std::string title) {
  return pushThread(context, sms::threadForNumber(phone, clientId), std::move(title),
                    std::move(fallback));
}

}  // namespace app
