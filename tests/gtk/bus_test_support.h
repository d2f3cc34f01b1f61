#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace mirvane::gtk::testing {

// Runs the test thread's main context until `done` holds, for at most `seconds`.
bool wait_until(const std::function<bool()>& done, int seconds = 10);

// A connection of the test's own to the session bus (the code under test has the shared one).
GDBusConnection* own_session_connection();

// A StatusNotifierWatcher as a panel runs one: takes the well-known name and records the items
// that register.
class WatcherStandIn {
 public:
  explicit WatcherStandIn(GDBusConnection* bus);
  ~WatcherStandIn();
  bool owns_name() const { return owned_; }
  const std::vector<std::string>& registered() const { return registered_; }

 private:
  GDBusConnection* bus_;
  GDBusNodeInfo* node_ = nullptr;
  guint object_ = 0, name_ = 0;
  bool owned_ = false;
  std::vector<std::string> registered_;
};

// The signals of one sender as they arrive, by member name.
class SignalLog {
 public:
  SignalLog(GDBusConnection* bus, const std::string& sender);
  ~SignalLog();
  int count(const std::string& member) const;
  GVariant* last(const std::string& member) const;  // owned by the log

 private:
  GDBusConnection* bus_;
  guint subscription_ = 0;
  std::vector<std::pair<std::string, GVariant*>> seen_;
};

}  // namespace mirvane::gtk::testing
