// Widgets that build from a callback: plain, with local state, and from listenables, futures and
// streams.
#pragma once

#include <exception>
#include <functional>
#include <optional>

#include "base/future.h"
#include "base/stream.h"
#include "engine/core/element.h"
#include "engine/core/notifier.h"

namespace ui {

using WidgetBuilder = std::function<Widget(BuildContext&)>;

struct BuilderProps {
  Key key;
  WidgetBuilder builder;
};
Widget Builder(BuilderProps props);

using StateSetter = std::function<void(const std::function<void()>&)>;
// The widget stores no values itself. What the setter's function changes must live outside the
// builder's locals, which are made afresh on each build.
struct StatefulBuilderProps {
  Key key;
  std::function<Widget(BuildContext&, const StateSetter&)> builder;
};
Widget StatefulBuilder(StatefulBuilderProps props);

// The builder shares ownership of its listenable, so it stays alive as long as it is listened to.
struct ListenableBuilderProps {
  Key key;
  std::shared_ptr<Listenable> listenable;
  std::function<Widget(BuildContext&, const Widget& child)> builder;
  Widget child;  // built once by the caller, passed through unchanged
};
Widget ListenableBuilder(ListenableBuilderProps props);

template <typename T>
struct ValueListenableBuilderProps {
  Key key;
  std::shared_ptr<ValueNotifier<T>> valueListenable;
  std::function<Widget(BuildContext&, const T&, const Widget& child)> builder;
  Widget child;
};
// Adapts the typed builder to ListenableBuilder by capturing the source and reading its value on
// each build, so a rebuild shows the current value. valueListenable must not be null:
// ListenableBuilder tolerates that, but the captured builder dereferences it.
template <typename T>
Widget ValueListenableBuilder(ValueListenableBuilderProps<T> props) {
  auto source = std::move(props.valueListenable);
  auto builder = std::move(props.builder);
  return ListenableBuilder({.key = std::move(props.key),
                            .listenable = source,
                            .builder =
                                [source, builder](BuildContext& c, const Widget& child) {
                                  return builder(c, source->value(), child);
                                },
                            .child = std::move(props.child)});
}

// A future goes from waiting to done, or is none when invalid. A stream is waiting until its first
// value or error makes it active, and done once it closes.
enum class ConnectionState { none, waiting, active, done };

// Data and error can both be set, because an error leaves the last data in place. A builder that
// shows failures should test hasError() before hasData().
template <typename T>
struct AsyncSnapshot {
  ConnectionState connectionState = ConnectionState::none;
  std::optional<T> data;
  std::exception_ptr error;
  bool hasData() const { return data.has_value(); }
  bool hasError() const { return error != nullptr; }
};

// A new future keeps the last data while it waits; results of a replaced future are dropped.
template <typename T>
struct FutureBuilderProps {
  Key key;
  base::Future<T> future;
  std::optional<T> initialData;
  std::function<Widget(BuildContext&, const AsyncSnapshot<T>&)> builder;
};

template <typename T>
class FutureBuilderWidget : public StatefulWidget {
 public:
  explicit FutureBuilderWidget(FutureBuilderProps<T> p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  FutureBuilderProps<T> props;
  std::shared_ptr<StateBase> createState() const override;
};

template <typename T>
class FutureBuilderState : public State<FutureBuilderWidget<T>> {
 public:
  void initState() override {
    snapshot_.data = this->widget().props.initialData;
    subscribe();
  }
  void didUpdateWidget(const FutureBuilderWidget<T>& old) override {
    // A parent's rebuild with the same future keeps the snapshot and the pending callback.
    if (old.props.future.sameAs(this->widget().props.future)) return;
    // Raised before subscribing, so the old callback no longer matches. If A was subscribed at
    // generation 0 and B replaces it at 1, A's late completion compares 1 with 0 and returns.
    ++generation_;
    subscribe();
  }
  void dispose() override { ++generation_; }
  Widget build(BuildContext& c) override { return this->widget().props.builder(c, snapshot_); }

 private:
  void subscribe() {
    const auto& f = this->widget().props.future;
    if (!f.valid()) {
      snapshot_.connectionState = ConnectionState::none;
      return;
    }
    // A finished future is applied directly, without setState(), since this runs inside
    // initState() or didUpdateWidget(). The build that follows shows the result with no waiting
    // state in between.
    if (f.isReady()) {
      apply(f);
      return;
    }
    snapshot_.connectionState = ConnectionState::waiting;
    // A weak reference, so a future that is slow or never completes does not keep the state alive.
    // The callback holds its own copy of the future to read the result from.
    std::weak_ptr<StateBase> weak = this->shared_from_this();
    auto gen = generation_;
    f.onComplete([weak, gen, f] {
      auto self = std::static_pointer_cast<FutureBuilderState>(weak.lock());
      if (!self || !self->mounted() || self->generation_ != gen) return;
      self->setState([&] { self->apply(f); });
    });
  }
  // Call this only with a completed future. get() is reached only when there is no error, and a
  // failure leaves data untouched.
  void apply(const base::Future<T>& f) {
    if (auto e = f.error()) {
      snapshot_.error = e;
    } else {
      snapshot_.error = nullptr;
      snapshot_.data = f.get();
    }
    snapshot_.connectionState = ConnectionState::done;
  }
  AsyncSnapshot<T> snapshot_;
  std::uint64_t generation_ = 0;
};

template <typename T>
std::shared_ptr<StateBase> FutureBuilderWidget<T>::createState() const {
  return std::make_shared<FutureBuilderState<T>>();
}

template <typename T>
Widget FutureBuilder(FutureBuilderProps<T> props) {
  return std::make_shared<const FutureBuilderWidget<T>>(std::move(props));
}

template <typename T>
struct StreamBuilderProps {
  Key key;
  base::Stream<T> stream;
  std::optional<T> initialData;
  std::function<Widget(BuildContext&, const AsyncSnapshot<T>&)> builder;
};

template <typename T>
class StreamBuilderWidget : public StatefulWidget {
 public:
  explicit StreamBuilderWidget(StreamBuilderProps<T> p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  StreamBuilderProps<T> props;
  std::shared_ptr<StateBase> createState() const override;
};

template <typename T>
class StreamBuilderState : public State<StreamBuilderWidget<T>> {
 public:
  void initState() override {
    snapshot_.data = this->widget().props.initialData;
    subscribe();
  }
  // A new stream replaces the old one; the last data stays until the new stream says otherwise.
  void didUpdateWidget(const StreamBuilderWidget<T>& old) override {
    if (old.props.stream.sameAs(this->widget().props.stream)) return;
    // Cancelled before listening again, so the old stream cannot write into the snapshot the new
    // one now fills.
    sub_.cancel();
    snapshot_.error = nullptr;
    subscribe();
  }
  // The stream callbacks capture this as a bare pointer, so the subscription must end before the
  // state does.
  void dispose() override { sub_.cancel(); }
  Widget build(BuildContext& c) override { return this->widget().props.builder(c, snapshot_); }

 private:
  void subscribe() {
    // Set before listen(), because a stream that is already closed reports done during that call,
    // and setting it later would overwrite the result.
    snapshot_.connectionState = ConnectionState::waiting;
    // Reset for each subscription: after a stream change it would still be true from the previous
    // one, and a done reported during listen() would call setState() in didUpdateWidget().
    listening_ = false;
    sub_ = this->widget().props.stream.listen(
        [this](const T& v) {
          this->setState([&] {
            snapshot_.data = v;
            snapshot_.error = nullptr;
            snapshot_.connectionState = ConnectionState::active;
          });
        },
        [this](std::exception_ptr e) {
          // Keeps data, so the builder can go on showing the last value beside the error; the next
          // value clears the error.
          this->setState([&] {
            snapshot_.error = e;
            snapshot_.connectionState = ConnectionState::active;
          });
        },
        [this] {
          if (!this->mounted()) return;
          // A stream already closed answers during listen(), inside initState or didUpdateWidget.
          if (listening_)
            this->setState([&] { snapshot_.connectionState = ConnectionState::done; });
          else
            snapshot_.connectionState = ConnectionState::done;
        });
    listening_ = true;
  }
  AsyncSnapshot<T> snapshot_;
  base::Subscription sub_;
  bool listening_ = false;
};

template <typename T>
std::shared_ptr<StateBase> StreamBuilderWidget<T>::createState() const {
  return std::make_shared<StreamBuilderState<T>>();
}

template <typename T>
Widget StreamBuilder(StreamBuilderProps<T> props) {
  return std::make_shared<const StreamBuilderWidget<T>>(std::move(props));
}

}  // namespace ui
