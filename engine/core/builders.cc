/*
 * Wraps caller-supplied callbacks in widgets, so that small pieces of UI need no class of their
 * own. The stateful one hands its callback a setter bound to its state; the listenable one
 * subscribes when its state starts, moves the subscription when the listenable changes, and
 * rebuilds on each notification.
 */
#include "engine/core/builders.h"

#include "engine/core/build_owner.h"

namespace ui {

namespace {

class BuilderWidget : public StatelessWidget {
 public:
  explicit BuilderWidget(BuilderProps p) : StatelessWidget(p.key), builder(std::move(p.builder)) {}
  Widget build(BuildContext& c) const override { return builder(c); }
  WidgetBuilder builder;
};

class StatefulBuilderWidget : public StatefulWidget {
 public:
  explicit StatefulBuilderWidget(StatefulBuilderProps p)
      : StatefulWidget(p.key), builder(std::move(p.builder)) {}
  std::function<Widget(BuildContext&, const StateSetter&)> builder;
  std::shared_ptr<StateBase> createState() const override;
};

class StatefulBuilderState : public State<StatefulBuilderWidget> {
 public:
  Widget build(BuildContext& c) override {
    // The setter captures this state by bare pointer, so a callback that stores it must not call
    // it after the state is destroyed.
    return widget().builder(c, [this](const std::function<void()>& fn) { setState(fn); });
  }
};

std::shared_ptr<StateBase> StatefulBuilderWidget::createState() const {
  return std::make_shared<StatefulBuilderState>();
}

class ListenableBuilderWidget : public StatefulWidget {
 public:
  // The base copies the key before p is moved into props, as bases are initialized before members.
  explicit ListenableBuilderWidget(ListenableBuilderProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  ListenableBuilderProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class ListenableBuilderState : public State<ListenableBuilderWidget> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const ListenableBuilderWidget&) override {
    if (widget().props.listenable == listening_) return;
    // The widget already holds the new listenable here, so the old one is reached through
    // listening_.
    unlisten();
    listen();
  }
  void dispose() override { unlisten(); }
  Widget build(BuildContext& c) override { return widget().props.builder(c, widget().props.child); }

 private:
  void listen() {
    listening_ = widget().props.listenable;
    if (listening_) id_ = listening_->addListener([this] { setState(); });
  }
  // Does nothing when no listenable was given, and resetting makes a second call harmless.
  void unlisten() {
    if (listening_) listening_->removeListener(id_);
    listening_.reset();
  }
  // Kept here too, so that what the state listens to lives until it stops listening.
  std::shared_ptr<Listenable> listening_;
  Listenable::ListenerId id_ = 0;
};

std::shared_ptr<StateBase> ListenableBuilderWidget::createState() const {
  return std::make_shared<ListenableBuilderState>();
}

}  // namespace

Widget Builder(BuilderProps props) {
  return make<BuilderWidget>(std::move(props));
}
Widget StatefulBuilder(StatefulBuilderProps props) {
  return make<StatefulBuilderWidget>(std::move(props));
}
Widget ListenableBuilder(ListenableBuilderProps props) {
  return make<ListenableBuilderWidget>(std::move(props));
}

}  // namespace ui
