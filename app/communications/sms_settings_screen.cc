#include "app/communications/sms_settings_screen.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/communications/sms_threads.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/services/notify/sms_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kTestIcon{0xe0c9};            // message
const IconData kCheckCircleOutline{0xe92d};  // check_circle_outline

TextStyle muted(TextStyle style, Color color) {
  style.color = color;
  return style;
}

class SmsSettingsScreenState : public State<SmsSettingsScreen> {
 public:
  void initState() override { (void)_load(); }

  Widget build(BuildContext& context) override {
    Widget body;
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("sms-settings-loading")}));
    } else if (!AuthService::instance().canManageOrganization()) {
      body = Center(Padding({.padding = EdgeInsets::all(24),
                             .child = Text("Only admins can configure SMS.",
                                           {.key = ValueKey("sms-settings-admins-only"),
                                            .textAlign = TextAlign::center})}));
    } else if (loadError_) {
      // A form filled from values never read would save over the real ones.
      body = BaltruneLoadFailure(
          "Could not load SMS settings.", *loadError_, [this] { (void)_load(); },
          "sms-settings-retry");
    } else {
      body = form(context);
    }
    return Scaffold({.appBar = BaltruneAppBar({.title = "Client SMS"}), .body = body});
  }

 private:
  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    auto heading = [&](const char* text) { return Text(text, {.style = theme.titleMedium()}); };
    auto spinner = [] {
      return SizedBox(
          {.width = 16, .height = 16, .child = CircularProgressIndicator({.strokeWidth = 2})});
    };
    std::vector<Widget> children = {
        heading("Automated client SMS"),
        Text("Send invoice reminders and estimate notifications via Twilio. Deploy send-sms with "
             "TWILIO_ACCOUNT_SID, TWILIO_AUTH_TOKEN, and TWILIO_FROM_NUMBER. For two-way inbox, "
             "set the Twilio number webhook \"A MESSAGE COMES IN\" to " +
                 SmsSettingsScreen::inboundWebhookUrl() + " (matches this From number).",
             {.key = ValueKey("sms-settings-help"),
              .style = muted(theme.bodyMedium(), theme.secondaryText())}),
        SwitchListTile({.key = ValueKey("sms-settings-enabled"),
                        .value = enabled_,
                        .onChanged = [this](bool on) { setState([&] { enabled_ = on; }); },
                        .title = Text("Enable SMS"),
                        .subtitle = Text("Invoice reminders and estimate sent texts")}),
        TextField({.key = ValueKey("sms-settings-from"),
                   .controller = from_,
                   .decoration = {.labelText = "From number (E.164)", .hintText = "+15551234567"}}),
        SizedBox({.width = kUnbounded,
                  .child = FilledButton(
                      {.key = ValueKey("sms-settings-save"),
                       .onPressed = saving_ ? std::function<void()>()
                                            : std::function<void()>([this] { (void)_save(); }),
                       .child = Text(saving_ ? "Saving…" : "Save")})}),
        SizedBox({.height = 8}),
        heading("Send test"),
        TextField({.key = ValueKey("sms-settings-test-phone"),
                   .controller = testPhone_,
                   .decoration = {.labelText = "Test phone (E.164)", .hintText = "+15551234567"}}),
        Align({.alignment = Alignments::centerLeft,
               .child = OutlinedButton(
                   {.key = ValueKey("sms-settings-send-test"),
                    .onPressed = sendingTest_ ? std::function<void()>()
                                              : std::function<void()>([this] { (void)_test(); }),
                    .child =
                        Row({.mainAxisSize = MainAxisSize::min,
                             .spacing = 8,
                             .children = {sendingTest_ ? spinner() : Icon(kTestIcon),
                                          Text(sendingTest_ ? "Sending…" : "Send test SMS")}})})}),
        SizedBox({.height = 8}),
        Row({.spacing = 8,
             .children = {Expanded({.child = heading("Recent messages")}),
                          Chip({.key = ValueKey("sms-settings-failed-only"),
                                .label = Text("Failed only"),
                                .selected = failedOnly_,
                                .onSelected =
                                    [this](bool on) { setState([&] { failedOnly_ = on; }); }}),
                          IconButton({.key = ValueKey("sms-settings-refresh"),
                                      .onPressed = [this] { (void)_refresh(); },
                                      .tooltip = "Refresh log",
                                      .child = Icon(Icons::refresh)})}}),
    };
    std::vector<Widget> rows;
    for (const auto& m : log_)
      if (!failedOnly_ || m.status() == "failed") rows.push_back(logRow(theme, m));
    if (rows.empty()) {
      children.push_back(Text("No SMS logged yet.", {.key = ValueKey("sms-settings-log-empty")}));
    } else {
      for (auto& r : rows) children.push_back(std::move(r));
    }
    return SingleChildScrollView({
        .key = ValueKey("sms-settings-list"),
        .padding = EdgeInsets::all(16),
        .child = BaltruneMaxWidth(720, Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .spacing = 12,
                                               .children = std::move(children)})),
    });
  }

  Widget logRow(const WexloomTheme& theme, const SmsMessagesRow& m) {
    const bool failed = m.status() == "failed";
    std::vector<std::string> parts;
    if (const auto when = m.createdAt()) parts.push_back(sms::timeLabel(*when));
    if (const auto type = m.messageType()) parts.push_back(*type);
    if (const auto why = m.errorMessage(); why && !why->empty()) parts.push_back(*why);
    parts.push_back(m.body());
    std::string subtitle;
    for (std::size_t i = 0; i < parts.size(); ++i) subtitle += (i ? " · " : "") + parts[i];
    return ListTile({
        .key = ValueKey("sms-log-" + std::to_string(m.id())),
        .leading = failed ? Icon(Icons::error_outline, {.color = theme.error()})
                          : Icon(kCheckCircleOutline, {.color = theme.success()}),
        .title = Text(m.toPhone() + " · " + m.status().value_or("unknown")),
        .subtitle = Text(subtitle, {.maxLines = 3, .overflow = TextOverflow::ellipsis}),
    });
  }

  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("sms-snack"), .content = Text(text)})));
  }

  Task<> _load() {
    const auto org = AuthService::instance().currentOrganizationId();
    if (!org) {
      setState([&] { loading_ = false; });
      co_return;
    }
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    try {
      const base::Json rows = co_await supabase::jsonOf(SupaLoom::client()
                                                            ->from("organizations")
                                                            .select("sms_enabled,sms_from_number")
                                                            .eq("id", *org)
                                                            .limit(1)
                                                            .list());
      bool enabled = false;
      std::string from;
      if (!rows.empty()) {
        const auto& row = rows[0];
        enabled =
            row.value("sms_enabled", base::Json()).is_boolean() && row["sms_enabled"].get<bool>();
        if (row.contains("sms_from_number") && row["sms_from_number"].is_string())
          from = row["sms_from_number"].get<std::string>();
      }
      auto log = co_await SmsService::instance().recentMessages();
      setState([&] {
        enabled_ = enabled;
        from_->setText(from);
        log_ = std::move(log);
        loading_ = false;
      });
    } catch (...) {
      AppLogger::error("SmsSettingsScreen", "Load failed", std::current_exception());
      setState([&] {
        loadError_ = base::describeError(std::current_exception());
        loading_ = false;
      });
    }
  }

  Task<> _save() {
    const auto org = AuthService::instance().currentOrganizationId();
    if (!org || saving_) co_return;
    setState([&] { saving_ = true; });
    const std::string from = trimmedText(from_->text());
    std::string message = "SMS settings saved.";
    try {
      const base::Json saved =
          co_await SupaLoom::client()
              ->from("organizations")
              .update({{"sms_enabled", enabled_},
                       {"sms_from_number", from.empty() ? base::Json() : base::Json(from)},
                       {"updated_at", base::DateTime::nowUtc().toIso8601String()}})
              .eq("id", *org)
              .select("id")
              .execute();
      // The organization's row is its owners' and admins': a refused write changes no row.
      if (!saved.is_array() || saved.empty()) message = "Only admins can configure SMS.";
    } catch (...) {
      AppLogger::error("SmsSettingsScreen", "Save failed", std::current_exception());
      message = base::describeError(std::current_exception());
    }
    setState([&] { saving_ = false; });
    snack(message);
  }

  Task<> _test() {
    const std::string phone = trimmedText(testPhone_->text());
    if (phone.empty()) {
      snack("Enter a test phone number (E.164).");
      co_return;
    }
    if (sendingTest_) co_return;
    setState([&] { sendingTest_ = true; });
    std::string message;
    std::optional<std::vector<SmsMessagesRow>> log;
    try {
      const auto error = co_await SmsService::instance().sendSms(
          "Baltrune SMS test — " + intl::formatDate("h:mm a", base::DateTime::now()), phone,
          {.messageType = "test"});
      message = error.value_or("Test SMS queued/sent.");
    } catch (...) {
      AppLogger::error("SmsSettingsScreen", "Test message failed", std::current_exception());
      message = base::describeError(std::current_exception());
    }
    // A log that cannot be read back must not make a test that went out look failed.
    try {
      log = co_await SmsService::instance().recentMessages();
    } catch (...) {
      AppLogger::error("SmsSettingsScreen", "Log read failed", std::current_exception());
    }
    setState([&] {
      sendingTest_ = false;
      if (log) log_ = std::move(*log);
    });
    snack(message);
  }

  Task<> _refresh() {
    try {
      auto log = co_await SmsService::instance().recentMessages();
      setState([&] { log_ = std::move(log); });
    } catch (...) {
      AppLogger::error("SmsSettingsScreen", "Log read failed", std::current_exception());
      snack(base::describeError(std::current_exception()));
    }
  }

  std::shared_ptr<TextEditingController> from_ = TextEditingController::create(),
                                         testPhone_ = TextEditingController::create();
  bool enabled_ = false, loading_ = true, saving_ = false, sendingTest_ = false,
       failedOnly_ = false;
  std::optional<std::string> loadError_;
  std::vector<SmsMessagesRow> log_;
};

}  // namespace

SmsSettingsScreen::SmsSettingsScreen(ui::Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<ui::StateBase> SmsSettingsScreen::createState() const {
  return std::make_shared<SmsSettingsScreenState>();
}

std::string SmsSettingsScreen::inboundWebhookUrl() {
  std::string origin = SupabaseConfigService::defaultUrl();
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin + "/functions/v1/sms-inbound";
}

}  // namespace app
