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
    return widget().builder(c, [this](const std::function<void()>& fn) { setState(fn); });
  }
};

std::shared_ptr<StateBase> StatefulBuilderWidget::createState() const {
  return std::make_shared<StatefulBuilderState>();
}

class ListenableBuilderWidget : public StatefulWidget {
 public:
  explicit ListenableBuilderWidget(ListenableBuilderProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  ListenableBuilderProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class ListenableBuilderState : public State<ListenableBuilderWidget> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const ListenableBuilderWidget& old) override {
    if (old.props.listenable == widget().props.listenable) return;
    if (old.props.listenable) old.props.listenable->removeListener(id_);
    listen();
  }
  void dispose() override {
    if (widget().props.listenable) widget().props.listenable->removeListener(id_);
  }
  Widget build(BuildContext& c) override { return widget().props.builder(c, widget().props.child); }

 private:
  void listen() {
    if (auto* l = widget().props.listenable) id_ = l->addListener([this] { setState(); });
  }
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
