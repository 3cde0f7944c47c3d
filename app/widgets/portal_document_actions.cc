/*
 * Draws the portal's document buttons and runs the action behind a tap. A tap goes through start,
 * which marks the row busy and launches run without waiting for it; run awaits the service
 * function, shows any sentence it gives back, and frees the row again. The functions are looked up
 * through current() at each tap, so an override set for a test applies to rows already on screen.
 */
#include "app/widgets/portal_document_actions.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/services/portal/portal_document_service.h"
#include "engine/widgets/material.h"

namespace app {

using namespace ui;

namespace {

// Empty means no override, in which case current() falls back to app(). The function-local static
// is built on first use, so it does not depend on initialization order between source files.
std::optional<PortalDocumentActionServices>& overridden() {
  static std::optional<PortalDocumentActionServices> services;
  return services;
}

class PortalDocumentActionsWidget : public StatefulWidget {
 public:
  explicit PortalDocumentActionsWidget(PortalDocumentActionsProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  PortalDocumentActionsProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class PortalDocumentActionsState : public State<PortalDocumentActionsWidget> {
 public:
  Widget build(BuildContext&) override {
    const auto& p = widget().props;
    // A null handler is what disables a button. It is chosen at build time, so it takes effect
    // only once the row has been rebuilt.
    auto on = [this](std::function<void()> f) -> std::function<void()> {
      if (busy_) return nullptr;
      return f;
    };
    // The member pointer names which service function to run, and mainDocument() is read at the
    // tap, so the current props count rather than those of this build.
    auto download = on([this] { start(&PortalDocumentActionServices::download, mainDocument()); });
    auto print = on([this] { start(&PortalDocumentActionServices::print, mainDocument()); });
    if (p.compact) {
      // The spinner takes the download icon's place for a print run too, since busy_ does not
      // record which button was tapped.
      Widget downloadIcon = busy_
                                ? SizedBox({.width = 18,
                                            .height = 18,
                                            .child = CircularProgressIndicator({.strokeWidth = 2})})
                                : Icon(Icons::download);
      // Returning here means a compact row has no receipt button, whatever showReceipt says.
      return Row({.mainAxisSize = MainAxisSize::min,
                  .children = {IconButton({.key = ValueKey("portal-document-download"),
                                           .onPressed = download,
                                           .tooltip = "Download PDF",
                                           .child = downloadIcon}),
                               IconButton({.key = ValueKey("portal-document-print"),
                                           .onPressed = print,
                                           .tooltip = "Print PDF",
                                           .child = Icon(Icons::print)})}});
    }
    std::vector<Widget> buttons = {
        OutlinedButton({.key = ValueKey("portal-document-download"),
                        .onPressed = download,
                        .child = Text("Download")}),
        OutlinedButton(
            {.key = ValueKey("portal-document-print"), .onPressed = print, .child = Text("Print")}),
    };
    // Both are needed: the flag alone leaves no id to dereference on the next line.
    if (p.showReceipt && p.receiptInvoiceId) {
      const Document receipt{*p.receiptInvoiceId, PortalDocumentType::receipt};
      buttons.push_back(OutlinedButton({.key = ValueKey("portal-document-receipt"),
                                        .onPressed = on([this, receipt] {
                                          start(&PortalDocumentActionServices::download, receipt);
                                        }),
                                        .child = Text("Receipt")}));
    }
    return Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  }

 private:
  struct Document {
    std::int64_t id;
    PortalDocumentType type;
  };
  using Action = PortalDocumentActionServices::Action PortalDocumentActionServices::*;

  Document mainDocument() const { return {widget().props.documentId, widget().props.documentType}; }

  void start(Action action, Document document) {
    if (busy_) return;
    // Taken before the first await, so a second tap in the same frame finds the row busy.
    setState([&] { busy_ = true; });
    // The chosen function is handed over by value, so run owns it after the temporary services
    // object is gone.
    base::unawaited(run(PortalDocumentActionServices::current().*action, document));
  }

  base::Future<void> run(PortalDocumentActionServices::Action action, Document document) {
    // Nobody awaits this coroutine, so it keeps the state alive itself until the action has
    // returned.
    auto keep = shared_from_this();
    std::optional<std::string> message;
    std::exception_ptr failure;
    try {
      message = co_await action(widget().props.accessToken, document.id, document.type);
    } catch (...) {
      // Held back so that the row is freed before the error is reported.
      failure = std::current_exception();
    }
    // The row may have left the tree during the wait; then there is no snack bar and no setState.
    if (mounted()) {
      if (message && !failure) {
        if (auto* messenger = context().findAncestorState<ScaffoldMessengerState>())
          base::unawaited(messenger->showSnackBar(SnackBar({.content = Text(*message)})));
      }
      setState([&] { busy_ = false; });
    }
    // Outside the mounted check, so a failure is reported even when the row has gone.
    if (failure) base::reportUnhandledError(failure);
  }

  bool busy_ = false;
};

std::shared_ptr<StateBase> PortalDocumentActionsWidget::createState() const {
  return std::make_shared<PortalDocumentActionsState>();
}

}  // namespace

PortalDocumentActionServices PortalDocumentActionServices::app() {
  return {.download =
              [](std::string token, std::int64_t id, PortalDocumentType type) {
                return PortalDocumentService::instance().download(std::move(token), id, type);
              },
          .print =
              [](std::string token, std::int64_t id, PortalDocumentType type) {
                return PortalDocumentService::instance().printDocument(std::move(token), id, type);
              }};
}

PortalDocumentActionServices PortalDocumentActionServices::current() {
  return overridden() ? *overridden() : app();
}

void PortalDocumentActionServices::setForTesting(
    std::optional<PortalDocumentActionServices> services) {
  overridden() = std::move(services);
}

Widget PortalDocumentActions(PortalDocumentActionsProps props) {
  return make<PortalDocumentActionsWidget>(std::move(props));
}

}  // namespace app
