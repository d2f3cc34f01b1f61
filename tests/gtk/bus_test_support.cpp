/*
 * Gives the tests a way to wait on the GLib main loop and to act as a second party on the session
 * bus. Name, method and signal callbacks arrive through the main context, so a test has to iterate
 * it, as wait_until does, before a watcher or a log shows anything new. Both classes borrow the
 * connection and hand their own address to GIO as user data. They therefore have to stay where
 * they were built and be destroyed before the connection is released.
 */
#include "gtk/bus_test_support.h"

#include <stdexcept>

namespace mirvane::gtk::testing {

// The condition is checked once before anything is dispatched, then after each iteration. With
// `seconds` 0 that first check is the only one. A timeout gives false and does not throw.
bool wait_until(const std::function<bool()>& done, int seconds) {
  // Widened before multiplying: from 2148 seconds on, the microseconds no longer fit in a 32-bit
  // int.
  const gint64 deadline = g_get_monotonic_time() + gint64{seconds} * G_USEC_PER_SEC;
  // Wakes the blocking iteration so that the deadline is looked at.
  const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = done();
  while (!ok && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    ok = done();
  }
  // The tick returns G_SOURCE_CONTINUE, so it would go on firing in later waits if it stayed.
  g_source_remove(tick);
  return ok;
}

// The caller owns the returned reference and gives it back with g_object_unref. Failure throws
// with GLib's message.
GDBusConnection* own_session_connection() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) throw std::runtime_error(error->message);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // Freed before the result is checked, so that the throwing path frees it too.
  g_free(address);
  if (!bus) throw std::runtime_error(error->message);
  return bus;
}

namespace {

// GIO checks incoming calls against this description, which is why the handlers below can rely on
// one string argument and on these three properties.
constexpr char kWatcherXml[] = R"(<node><interface name='org.kde.StatusNotifierWatcher'>
  <method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>
  <method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>
  <property name='RegisteredStatusNotifierItems' type='as' access='read'/>
  <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>
  <property name='ProtocolVersion' type='i' access='read'/>
</interface></node>)";

}  // namespace

// The object is exported before the name is requested, so that a client that sees the name appear
// finds the object answering.
WatcherStandIn::WatcherStandIn(GDBusConnection* bus) : bus_(bus) {
  node_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable{
      [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
         GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<WatcherStandIn*>(data);
        const char* service = nullptr;
        // `&s` borrows the string from the message; push_back below makes the copy that outlives
        // the call.
        g_variant_get(parameters, "(&s)", &service);
        if (std::string(method) == "RegisterStatusNotifierItem") self->registered_.push_back(service);
        // RegisterStatusNotifierHost gets this empty reply as well; without one its caller would
        // wait until it timed out.
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      [](GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
         gpointer data) -> GVariant* {
        auto* self = static_cast<WatcherStandIn*>(data);
        const std::string p = name;
        if (p == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
        if (p == "ProtocolVersion") return g_variant_new_int32(0);
        GVariantBuilder items;
        g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
        for (const std::string& item : self->registered_) g_variant_builder_add(&items, "s", item.c_str());
        return g_variant_builder_end(&items);
      },
      nullptr,
      {}};
  object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node_->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
  // Owning a name completes later, from the main loop. While another process holds the name the
  // request stays queued and owned_ stays false.
  name_ = g_bus_own_name_on_connection(
      bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer data) { static_cast<WatcherStandIn*>(data)->owned_ = true; },
      nullptr, this, nullptr);
}

WatcherStandIn::~WatcherStandIn() {
  g_bus_unown_name(name_);
  g_dbus_connection_unregister_object(bus_, object_);
  g_dbus_node_info_unref(node_);
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

SignalLog::SignalLog(GDBusConnection* bus, const std::string& sender) : bus_(bus) {
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, sender.c_str(), nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char* member, GVariant* parameters,
         gpointer data) {
        // GIO's reference ends with the callback, so the log takes its own and the destructor
        // drops it.
        static_cast<SignalLog*>(data)->seen_.emplace_back(member, g_variant_ref(parameters));
      },
      this, nullptr);
}

SignalLog::~SignalLog() {
  g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  for (auto& [member, parameters] : seen_) g_variant_unref(parameters);
}

int SignalLog::count(const std::string& member) const {
  int n = 0;
  for (const auto& [name, parameters] : seen_) n += name == member;
  return n;
}

// Searches from the newest: after A, B, A it gives the third signal's parameters for A. Null means
// that none has arrived; a result is valid as long as the log.
GVariant* SignalLog::last(const std::string& member) const {
  for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
    if (it->first == member) return it->second;
  return nullptr;
}

}  // namespace mirvane::gtk::testing
