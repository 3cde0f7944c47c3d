// Widgets: immutable configuration. Reconciliation keeps an element (and its state) when the new
// widget has the same dynamic type and an equal key.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/change_notifier.h"
#include "base/clock.h"
#include "base/stream.h"
#include "engine/core/forward.h"
#include "engine/core/key.h"
#include "engine/core/pointer.h"
#include "engine/core/text_input.h"
#include "engine/core/ticker.h"

namespace ui {

class Binding;
class Element;
class StatefulElement;
namespace detail {
class TaskScope;
struct OwnedAsync;
}  // namespace detail

class WidgetBase : public std::enable_shared_from_this<WidgetBase> {
 public:
  explicit WidgetBase(Key key = {}) : key_(std::move(key)) {}
  WidgetBase(const WidgetBase&) = delete;
  WidgetBase& operator=(const WidgetBase&) = delete;
  virtual ~WidgetBase() = default;

  const Key& key() const { return key_; }
  virtual std::unique_ptr<Element> createElement() const = 0;
  // The class name, for finders and error texts.
  virtual std::string typeName() const;

 private:
  Key key_;
};

// Builds a user widget class: make<LoginPageWidget>(args...).
template <typename W, typename... A>
Widget make(A&&... args) {
  return std::make_shared<const W>(std::forward<A>(args)...);
}

// Same type and equal key: the old element continues with the new widget.
bool canUpdate(const WidgetBase& oldWidget, const WidgetBase& newWidget);

class StatelessWidget : public WidgetBase {
 public:
  using WidgetBase::WidgetBase;
  virtual Widget build(BuildContext& context) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class StateBase;

class StatefulWidget : public WidgetBase {
 public:
  using WidgetBase::WidgetBase;
  virtual std::shared_ptr<StateBase> createState() const = 0;
  std::unique_ptr<Element> createElement() const override;
};

// Mutable state of a StatefulWidget. Async work it starts goes through what it owns: Task
// coroutines (engine/core/task.h), timers, stream subscriptions, listeners and debounced calls,
// all ended at dispose, so none of it runs on a disposed state.
class StateBase : public std::enable_shared_from_this<StateBase>, public TickerProvider {
 public:
  using TimerId = std::uint64_t;

  StateBase();
  StateBase(const StateBase&) = delete;
  StateBase& operator=(const StateBase&) = delete;
  ~StateBase() override;

  virtual void initState() {}
  virtual void didChangeDependencies() {}
  virtual void deactivate() {}
  virtual void dispose() {}
  virtual Widget build(BuildContext& context) = 0;

  // Runs fn, then schedules a rebuild of this state's element for the next frame. After dispose the
  // call is reported to the unhandled-error handler and fn does not run.
  void setState(const std::function<void()>& fn = {});
  bool mounted() const { return element_ != nullptr; }
  // Throws std::logic_error once unmounted.
  BuildContext& context() const;

  std::unique_ptr<Ticker> createTicker(Ticker::Callback onTick) override;

  // Timers owned by the state; cancelled at dispose, or earlier with cancelTimer.
  TimerId startTimer(base::Duration delay, std::function<void()> fn);
  TimerId startPeriodicTimer(base::Duration period, std::function<void()> fn);
  void cancelTimer(TimerId id);
  // Runs fn once calls with this key have paused for delay (a search box's query, a draft's save).
  void debounce(const std::string& key, base::Duration delay, std::function<void()> fn);
  void cancelDebounce(const std::string& key);
  // A stream subscription held until dispose.
  template <typename T>
  void listen(const base::Stream<T>& stream, std::function<void(const T&)> onData,
              std::function<void(std::exception_ptr)> onError = {},
              std::function<void()> onDone = {}) {
    auto data = [tree = treeHandle(), f = std::move(onData)](const T& v) { runInTree(tree, [&] { f(v); }); };
    own(stream.listen(std::move(data), std::move(onError), std::move(onDone)));
  }
  void own(base::Subscription subscription);
  // A listener on a listenable, removed at dispose; the state keeps the listenable meanwhile.
  void listenTo(std::shared_ptr<base::Listenable> listenable, std::function<void()> fn);

  // The Tasks of this state (used by Task's promise).
  const std::shared_ptr<detail::TaskScope>& taskScope() const;
  // fn, run later with this state's tree's binding as the instance (its timers and debounced
  // calls), so that several trees in one process each reach their own.
  std::function<void()> inOwnTree(std::function<void()> fn) const;
  // The binding of this state's tree while mounted (null otherwise), and fn run with it as the
  // instance when it is still there.
  std::shared_ptr<Binding*> treeHandle() const;
  static void runInTree(const std::shared_ptr<Binding*>& tree, const std::function<void()>& fn);

 protected:
  const StatefulWidget& widgetBase() const { return *widget_; }

 private:
  friend class StatefulElement;
  virtual void didUpdateWidgetBase(const StatefulWidget& oldWidget) = 0;
  detail::OwnedAsync& owned();
  // Ends every Task, timer, subscription and listener the state owns.
  void endOwnedAsync();

  StatefulElement* element_ = nullptr;
  std::shared_ptr<const StatefulWidget> widget_;
  bool disposed_ = false;
  mutable std::shared_ptr<detail::TaskScope> tasks_;
  std::unique_ptr<detail::OwnedAsync> owned_;
};

// Reads the state's current widget whenever it is used, so it can be kept across a co_await
// where a reference into widget() would dangle once the parent rebuilds.
template <typename W>
class WidgetHandle {
 public:
  explicit WidgetHandle(std::weak_ptr<const StateBase> state, const W* (*read)(const StateBase&))
      : state_(std::move(state)), read_(read) {}
  const W& operator*() const { return *get(); }
  const W* operator->() const { return get(); }
  // The widget at this moment; throws once the state is gone.
  const W* get() const {
    auto s = state_.lock();
    if (!s || !s->mounted()) throw std::logic_error("WidgetHandle used after its state was disposed");
    return read_(*s);
  }

 private:
  std::weak_ptr<const StateBase> state_;
  const W* (*read_)(const StateBase&);
};

template <typename W>
class State : public StateBase {
 public:
  const W& widget() const { return static_cast<const W&>(widgetBase()); }
  // Called when the parent rebuilt with a new widget of the same type and key.
  virtual void didUpdateWidget(const W& oldWidget) { (void)oldWidget; }

  // A handle to the current widget that stays valid across suspensions.
  WidgetHandle<W> widgetHandle() const {
    return WidgetHandle<W>(weak_from_this(), [](const StateBase& s) {
      return &static_cast<const State&>(s).widget();
    });
  }

  // A shared pointer to the state with its own type, for callbacks that outlive a frame.
  template <typename S>
  std::shared_ptr<S> selfAs() {
    return std::static_pointer_cast<S>(shared_from_this());
  }

 private:
  void didUpdateWidgetBase(const StatefulWidget& oldWidget) final {
    didUpdateWidget(static_cast<const W&>(oldWidget));
  }
};

// Shares data with a subtree. Descendants that look it up with dependOnInherited<T>() rebuild when
// it is replaced by a widget for which updateShouldNotify says yes.
class InheritedWidget : public WidgetBase {
 public:
  InheritedWidget(Widget child, Key key = {})
      : WidgetBase(std::move(key)), child_(std::move(child)) {}
  const Widget& child() const { return child_; }
  virtual bool updateShouldNotify(const InheritedWidget& oldWidget) const = 0;
  std::unique_ptr<Element> createElement() const override;

 private:
  Widget child_;
};

// An inherited holder of one value; dependents rebuild when the value changes (operator==).
template <typename T>
class InheritedValue : public InheritedWidget {
 public:
  InheritedValue(T value, Widget child, Key key = {})
      : InheritedWidget(std::move(child), std::move(key)), value_(std::move(value)) {}
  const T& value() const { return value_; }
  bool updateShouldNotify(const InheritedWidget& oldWidget) const override {
    return !(static_cast<const InheritedValue&>(oldWidget).value_ == value_);
  }

 private:
  T value_;
};

// A primitive: what a renderer draws. It names its kind and lists its primitive-facing children;
// composites (stateless, stateful, inherited) vanish from the renderer's view of the tree.
class RenderWidget : public WidgetBase {
 public:
  RenderWidget(std::vector<Widget> children, Key key = {});
  virtual const char* kind() const = 0;
  const std::vector<Widget>& children() const { return children_; }
  // Names the role of child i where a primitive has named slots (a scaffold's "appBar", "body").
  virtual std::string slotName(std::size_t index) const;
  // True while the children are built but not shown (finders and traversal skip them).
  virtual bool hidesChildren() const { return false; }
  // The text a primitive shows (for finders and accessibility); empty for most.
  virtual std::string text() const { return {}; }
  // Pointer callbacks when the primitive takes part in gestures.
  virtual const GestureCallbacks* gestures() const { return nullptr; }
  // The editing client of a text input primitive.
  virtual TextInputClient* textInputClient() const { return nullptr; }
  std::unique_ptr<Element> createElement() const override;

 private:
  std::vector<Widget> children_;
};

// A primitive whose properties are one options struct P with `static constexpr const char* kind`.
template <typename P>
class Primitive : public RenderWidget {
 public:
  Primitive(P props, std::vector<Widget> children = {}, Key key = {},
            std::vector<std::string> slots = {})
      : RenderWidget(std::move(children), std::move(key)),
        props_(std::move(props)),
        slots_(std::move(slots)) {}
  const P& props() const { return props_; }
  const char* kind() const override { return P::kind; }
  std::string typeName() const override { return P::kind; }
  std::string slotName(std::size_t index) const override {
    return index < slots_.size() ? slots_[index] : RenderWidget::slotName(index);
  }
  std::string text() const override {
    if constexpr (requires { std::string(props_.text); })
      return props_.text;
    else
      return {};
  }
  const GestureCallbacks* gestures() const override {
    if constexpr (requires { props_.gestures; })
      return &props_.gestures;
    else
      return nullptr;
  }
  TextInputClient* textInputClient() const override {
    if constexpr (requires { props_.client; })
      return props_.client;
    else
      return nullptr;
  }
  bool hidesChildren() const override {
    if constexpr (requires { props_.offstage; })
      return props_.offstage;
    else
      return false;
  }

 private:
  P props_;
  std::vector<std::string> slots_;
};

template <typename P>
Widget makePrimitive(P props, std::vector<Widget> children = {}, Key key = {},
                     std::vector<std::string> slots = {}) {
  return std::make_shared<const Primitive<P>>(std::move(props), std::move(children), std::move(key),
                                              std::move(slots));
}

// Shown in place of a subtree whose build threw.
struct ErrorProps {
  static constexpr const char* kind = "Error";
  std::string message;
};
using ErrorWidget = Primitive<ErrorProps>;

}  // namespace ui
