/*
 * Connects widgets to their element kinds and runs the asynchronous work that a state owns.
 * Timers, debounced calls, subscriptions and listeners sit in one lazily made OwnedAsync, while
 * Tasks hang on a separate scope. Callbacks passed to the timer, debounce and listener methods are
 * wrapped by inOwnTree(), so they run with the binding of the state's own tree as the instance.
 * endOwnedAsync() closes and releases all of it, and once disposed_ is set the methods that start
 * such work refuse more.
 */
#include "engine/core/widget.h"

#include <cxxabi.h>

#include <cstdlib>
#include <stdexcept>
#include <unordered_map>

#include "base/debouncer.h"
#include "base/future.h"
#include "engine/core/binding.h"
#include "engine/core/element.h"
#include "engine/core/task.h"

namespace ui {

// Falls back to the mangled name when demangling fails. The demangler allocates its result with
// malloc, hence the free after copying. A leading namespace is cut, so "ui::Theme" gives "Theme".
std::string WidgetBase::typeName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  if (name.rfind("ui::", 0) == 0) name = name.substr(4);
  return name;
}

bool canUpdate(const WidgetBase& oldWidget, const WidgetBase& newWidget) {
  return typeid(oldWidget) == typeid(newWidget) && oldWidget.key() == newWidget.key();
}

std::unique_ptr<Element> StatelessWidget::createElement() const {
  return std::make_unique<StatelessElement>(shared_from_this());
}

std::unique_ptr<Element> StatefulWidget::createElement() const {
  return std::make_unique<StatefulElement>(shared_from_this());
}

std::unique_ptr<Element> InheritedWidget::createElement() const {
  return std::make_unique<InheritedElement>(shared_from_this());
}

RenderWidget::RenderWidget(std::vector<Widget> children, Key key) : WidgetBase(std::move(key)) {
  // Null children are dropped and later ones move up: {a, null, b} stores b at index 1. Code that
  // walks children_ needs no null check.
  children_.reserve(children.size());
  for (auto& c : children)
    if (c) children_.push_back(std::move(c));
}

std::string RenderWidget::slotName(std::size_t index) const {
  return std::to_string(index);
}

std::unique_ptr<Element> RenderWidget::createElement() const {
  return std::make_unique<RenderElement>(shared_from_this());
}

namespace detail {
struct OwnedAsync {
  std::unordered_map<StateBase::TimerId, base::Timer> timers;
  StateBase::TimerId nextTimer = 1;
  base::Debouncer debouncer;
  std::vector<base::Subscription> subscriptions;
  std::vector<std::pair<std::shared_ptr<base::Listenable>, base::Listenable::ListenerId>> listeners;
};
}  // namespace detail

StateBase::StateBase() = default;

// Covers a state destroyed without its owned work having been ended. After an earlier
// endOwnedAsync() there is nothing left to release.
StateBase::~StateBase() {
  endOwnedAsync();
}

// The scope is made on first request. One requested after dispose is closed at once, and the
// binding is recorded only if the state is mounted at that moment.
const std::shared_ptr<detail::TaskScope>& StateBase::taskScope() const {
  if (!tasks_) {
    tasks_ = std::make_shared<detail::TaskScope>();
    if (disposed_) tasks_->close();
    if (element_) tasks_->binding = Binding::of(context()).handle();
  }
  return tasks_;
}

std::shared_ptr<Binding*> StateBase::treeHandle() const {
  return element_ ? Binding::of(context()).handle() : nullptr;
}

// fn runs in either case. Without a live binding it runs under whatever instance is current.
void StateBase::runInTree(const std::shared_ptr<Binding*>& tree, const std::function<void()>& fn) {
  if (Binding* b = tree ? *tree : nullptr) {
    Binding::Scope in(*b);
    fn();
  } else {
    fn();
  }
}

std::function<void()> StateBase::inOwnTree(std::function<void()> fn) const {
  // The tree is captured when the callback is wrapped, not when it runs, so the callback still
  // finds its binding after the state is unmounted. With no element there is no tree to capture
  // and fn is returned as it came.
  if (!element_) return fn;
  return [tree = treeHandle(), fn = std::move(fn)] { runInTree(tree, fn); };
}

detail::OwnedAsync& StateBase::owned() {
  if (!owned_) owned_ = std::make_unique<detail::OwnedAsync>();
  return *owned_;
}

void StateBase::endOwnedAsync() {
  if (tasks_) tasks_->close();
  if (!owned_) return;
  // Moving the set out first leaves owned_ null while its contents are torn down, so a repeated
  // call returns early.
  auto owned = std::move(owned_);
  for (auto& [listenable, id] : owned->listeners) listenable->removeListener(id);
  // Timers, debounced calls and subscriptions end as owned goes.
}

StateBase::TimerId StateBase::startTimer(base::Duration delay, std::function<void()> fn) {
  // Real ids start at 1, so 0 means that no timer was started, and cancelTimer(0) erases nothing.
  if (disposed_) return 0;
  auto& o = owned();
  TimerId id = o.nextTimer++;
  o.timers[id] = base::Timer::oneShot(delay, [this, id, fn = inOwnTree(std::move(fn))] {
    // Erasing the map entry can destroy this lambda and its captures, so fn is copied to the stack
    // first. After the erase neither the captures nor this may be touched, which also lets fn
    // dispose the state.
    auto keep = fn;
    owned_->timers.erase(id);  // the timer may be destroyed from its own callback
    keep();
  });
  return id;
}

StateBase::TimerId StateBase::startPeriodicTimer(base::Duration period, std::function<void()> fn) {
  if (disposed_) return 0;
  auto& o = owned();
  TimerId id = o.nextTimer++;
  // Unlike a one-shot timer, the entry stays in the map until it is cancelled or the state's work
  // ends.
  o.timers[id] = base::Timer::periodic(period, inOwnTree(std::move(fn)));
  return id;
}

void StateBase::cancelTimer(TimerId id) {
  if (owned_) owned_->timers.erase(id);
}

void StateBase::debounce(const std::string& key, base::Duration delay, std::function<void()> fn) {
  if (disposed_) return;
  owned().debouncer.call(key, delay, inOwnTree(std::move(fn)));
}

void StateBase::cancelDebounce(const std::string& key) {
  if (owned_) owned_->debouncer.cancel(key);
}

void StateBase::own(base::Subscription subscription) {
  if (disposed_) return;  // cancelled as it goes out of scope here
  owned().subscriptions.push_back(std::move(subscription));
}

void StateBase::listenTo(std::shared_ptr<base::Listenable> listenable, std::function<void()> fn) {
  if (disposed_ || !listenable) return;
  // The id has to be obtained before the pointer is moved into the list. The stored pointer keeps
  // the listenable alive for removeListener().
  auto id = listenable->addListener(inOwnTree(std::move(fn)));
  owned().listeners.emplace_back(std::move(listenable), id);
}

void StateBase::setState(const std::function<void()>& fn) {
  // The error is reported rather than thrown, so a late callback does not unwind its caller. A
  // state without an element takes this path too.
  if (disposed_ || !element_) {
    base::reportUnhandledError(std::make_exception_ptr(
        std::logic_error("setState() called after dispose() on the state of " +
                         (widget_ ? widget_->typeName() : std::string("a widget")))));
    return;
  }
  if (fn) fn();
  element_->markNeedsBuild();
}

BuildContext& StateBase::context() const {
  if (!element_) throw std::logic_error("State::context used after the state was unmounted");
  return *element_;
}

std::unique_ptr<Ticker> StateBase::createTicker(Ticker::Callback onTick) {
  // A mounted state ties the ticker to its own tree's binding. Otherwise the ticker takes the
  // current instance when made or, if there is none, when started.
  if (mounted()) return std::make_unique<Ticker>(std::move(onTick), Binding::of(context()).handle());
  return std::make_unique<Ticker>(std::move(onTick));
}

}  // namespace ui
