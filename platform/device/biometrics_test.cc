// The fprintd client against a stand-in fprintd on a bus of the test's own.
#include "platform/device/biometrics.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/run_loop.h"

namespace device {
namespace {

// The order of the interfaces matters: the constructor registers interfaces[0] at the manager's
// path and interfaces[1] at the device's.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="net.reactivated.Fprint.Manager">
    <method name="GetDefaultDevice"><arg type="o" direction="out"/></method>
  </interface>
  <interface name="net.reactivated.Fprint.Device">
    <method name="ListEnrolledFingers">
      <arg type="s" direction="in"/><arg type="as" direction="out"/>
    </method>
    <method name="Claim"><arg type="s" direction="in"/></method>
    <method name="Release"/>
    <method name="VerifyStart"><arg type="s" direction="in"/></method>
    <method name="VerifyStop"/>
    <signal name="VerifyStatus"><arg type="s"/><arg type="b"/></signal>
  </interface>
</node>)";

// Both the path the device object is registered at and the one GetDefaultDevice answers with, so
// the client's next calls find the object.
constexpr const char* kDevicePath = "/net/reactivated/Fprint/Device/0";

// Answers like fprintd: a method fails with the error named in `errors`, if any.
class FakeFprintd {
 public:
  bool hasDevice = true;
  // An empty list is answered with the NoEnrolledPrints error, not with an empty array.
  std::vector<std::string> fingers = {"right-index-finger"};
  // VerifyStatus results sent after VerifyStart; the last one is marked done.
  std::vector<std::string> results = {"verify-match"};
  // Method name to error name without its prefix: errors["Claim"] = "AlreadyInUse" refuses each
  // Claim with that error.
  std::map<std::string, std::string> errors;
  // Calls in order of arrival, refused ones included. A method with an argument is written with
  // it, as "VerifyStart(any)" or "Claim()" for an empty string; one without is the bare name, as
  // "Release".
  std::vector<std::string> calls;

  // The connection is borrowed and must outlive this object, whose destructor still uses it to
  // unregister.
  explicit FakeFprintd(GDBusConnection* bus) : bus_(bus) {
    GError* error = nullptr;
    info_ = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    EXPECT_NE(info_, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeFprintd::onCall, nullptr, nullptr, {}};
    ids_.push_back(g_dbus_connection_register_object(bus, "/net/reactivated/Fprint/Manager",
                                                     info_->interfaces[0], &vtable, this, nullptr,
                                                     &error));
    ids_.push_back(g_dbus_connection_register_object(bus, kDevicePath, info_->interfaces[1],
                                                     &vtable, this, nullptr, &error));
    EXPECT_EQ(error, nullptr);
  }
  ~FakeFprintd() {
    // The registrations hold a raw pointer to this object, so they go before it does.
    for (guint id : ids_) g_dbus_connection_unregister_object(bus_, id);
    g_dbus_node_info_unref(info_);
  }

 private:
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakeFprintd*>(data);
    std::string call = method;
    // The methods in the introspection data take either nothing or one string, so a single child
    // can be read as "(&s)".
    if (g_variant_n_children(params) == 1) {
      const gchar* arg = nullptr;
      g_variant_get(params, "(&s)", &arg);
      call += std::string("(") + arg + ")";
    }
    self->calls.push_back(call);
    const std::string name = method;
    // Looked up before the normal answers, so a refused VerifyStart returns here and sends no
    // results.
    if (auto it = self->errors.find(name); it != self->errors.end()) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, ("net.reactivated.Fprint.Error." + it->second).c_str(), "refused");
      return;
    }
    if (name == "GetDefaultDevice") {
      if (!self->hasDevice) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "net.reactivated.Fprint.Error.NoSuchDevice", "No devices available");
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kDevicePath));
    } else if (name == "ListEnrolledFingers") {
      if (self->fingers.empty()) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "net.reactivated.Fprint.Error.NoEnrolledPrints", "No prints");
        return;
      }
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
      for (const auto& f : self->fingers) g_variant_builder_add(&list, "s", f.c_str());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
    } else {
      // An empty reply suits the methods that return nothing. For VerifyStart it goes out before
      // the signals, so the client has to be subscribed already when it makes the call.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (name == "VerifyStart") self->sendResults();
    }
  }

  // Only the last result carries the done flag: {"verify-retry-scan", "verify-match"} goes out
  // with false, then true. An empty list would send nothing and leave the client waiting.
  void sendResults() {
    for (size_t i = 0; i < results.size(); ++i) {
      g_dbus_connection_emit_signal(
          bus_, nullptr, kDevicePath, "net.reactivated.Fprint.Device", "VerifyStatus",
          g_variant_new("(sb)", results[i].c_str(), i + 1 == results.size()), nullptr);
    }
  }

  GDBusConnection* bus_;
  GDBusNodeInfo* info_ = nullptr;
  std::vector<guint> ids_;
};

class FprintdBiometricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(dbus_);
    address_ = g_test_dbus_get_bus_address(dbus_);
    GError* error = nullptr;
    // The message-bus flag makes GIO introduce the connection to the daemon, which must happen
    // before it can own a name or exchange messages.
    service_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(service_, nullptr) << (error ? error->message : "");
  }
  void TearDown() override {
    fake_.reset();
    if (service_) {
      g_dbus_connection_close_sync(service_, nullptr, nullptr);
      g_object_unref(service_);
    }
    g_test_dbus_down(dbus_);
    g_object_unref(dbus_);
  }

  // Starts the stand-in and takes fprintd's bus name.
  FakeFprintd& startFprintd() {
    fake_.reset();  // its object paths must be free again
    fake_ = std::make_unique<FakeFprintd>(service_);
    GVariant* reply = g_dbus_connection_call_sync(
        service_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", FprintdBiometrics::kService, 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    EXPECT_NE(reply, nullptr);
    if (reply) g_variant_unref(reply);
    // The reference is good until the next startFprintd() or TearDown(), which destroy the object.
    return *fake_;
  }

  GTestDBus* dbus_ = nullptr;
  GDBusConnection* service_ = nullptr;
  std::string address_;
  std::unique_ptr<FakeFprintd> fake_;
};

TEST_F(FprintdBiometricsTest, WithoutFprintdEveryCallFailsAsUnavailable) {
  FprintdBiometrics biometrics(address_);
  // The unary plus turns each lambda into a plain function pointer, giving the list the one
  // element type it needs.
  for (auto* call : {+[](FprintdBiometrics& b) { return b.isDeviceSupported(); },
                     +[](FprintdBiometrics& b) { return b.canCheckBiometrics(); },
                     +[](FprintdBiometrics& b) { return b.authenticate("r", {}); }}) {
    try {
      base::runUntil(call(biometrics));
      ADD_FAILURE() << "answered without fprintd";
    } catch (const BiometricError& e) {
      // BiometricError derives from std::runtime_error, so its handler has to come first, or the
      // wrong kind of error would pass as the expected one.
      ADD_FAILURE() << "a missing service is not a refusal: " << e.code();
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("ServiceUnknown"), std::string::npos) << e.what();
    }
  }
}

TEST_F(FprintdBiometricsTest, ReaderAndEnrolledPrints) {
  auto& fprintd = startFprintd();
  FprintdBiometrics biometrics(address_);
  EXPECT_TRUE(base::runUntil(biometrics.isDeviceSupported()));
  EXPECT_TRUE(base::runUntil(biometrics.canCheckBiometrics()));
  // The recorded argument is empty because the client names no user.
  EXPECT_EQ(fprintd.calls.back(), "ListEnrolledFingers()");

  fprintd.fingers.clear();
  EXPECT_FALSE(base::runUntil(biometrics.canCheckBiometrics()));

  fprintd.hasDevice = false;
  // The same missing reader is checked through both queries, since each asks for the default
  // device itself.
  EXPECT_FALSE(base::runUntil(biometrics.isDeviceSupported()));
  EXPECT_FALSE(base::runUntil(biometrics.canCheckBiometrics()));
}

TEST_F(FprintdBiometricsTest, VerificationClaimsVerifiesAndAlwaysReleases) {
  struct Case {
    std::vector<std::string> results;
    bool matched;
  };
  // The whole conversation in order. It is the same for a match, a mismatch and a disconnected
  // reader, as the device is released in each case.
  const std::vector<std::string> full = {"GetDefaultDevice", "Claim()", "VerifyStart(any)",
                                         "VerifyStop", "Release"};
  for (const Case& c : {Case{{"verify-retry-scan", "verify-match"}, true},
                        Case{{"verify-no-match"}, false}, Case{{"verify-disconnected"}, false}}) {
    auto& fprintd = startFprintd();
    fprintd.results = c.results;
    FprintdBiometrics biometrics(address_);
    EXPECT_EQ(base::runUntil(biometrics.authenticate("Unlock Baltrune", {})), c.matched)
        << c.results.back();
    EXPECT_EQ(fprintd.calls, full);
  }
}

// The expected calls show where cleanup begins. A refusal of VerifyStart comes after the claim, so
// VerifyStop and Release still follow; a refused Claim or a missing device ends the conversation
// at that call.
TEST_F(FprintdBiometricsTest, RefusalsCarryTheirCode) {
  struct Case {
    std::string method, error, code;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"VerifyStart",
       "NoEnrolledPrints",
       "NotEnrolled",
       {"GetDefaultDevice", "Claim()", "VerifyStart(any)", "VerifyStop", "Release"}},
      {"Claim",
       "AlreadyInUse",
       "net.reactivated.Fprint.Error.AlreadyInUse",
       {"GetDefaultDevice", "Claim()"}},
      {"GetDefaultDevice", "NoSuchDevice", "NotAvailable", {"GetDefaultDevice"}},
  };
  for (const Case& c : cases) {
    auto& fprintd = startFprintd();
    fprintd.errors[c.method] = c.error;
    FprintdBiometrics biometrics(address_);
    try {
      // A refusal must surface as an exception; a plain false would look like a finger that did
      // not match.
      base::runUntil(biometrics.authenticate("Unlock Baltrune", {}));
      ADD_FAILURE() << c.error << " was not reported";
    } catch (const BiometricError& e) {
      EXPECT_EQ(e.code(), c.code);
    }
    // Checked after the handler, once the failed verification has ended, so cleanup calls made
    // after the refusal are in the list too.
    EXPECT_EQ(fprintd.calls, c.calls) << c.error;
  }
}

}  // namespace
}  // namespace device
