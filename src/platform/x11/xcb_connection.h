#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mirvane::x11 {

// Frees what xcb hands out with malloc (replies, events).
struct FreeDeleter {
  void operator()(void* p) const noexcept;
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// One connection to the X server ($DISPLAY) and the default screen's root. Each component that
// waits for events has a connection of its own, so that no thread takes another's events.
// Requests may be sent from any thread (xcb locks); atom() caches under its own lock. The
// constructor throws PlatformError when the server cannot be reached.
class XcbConnection {
 public:
  XcbConnection();
  ~XcbConnection();
  XcbConnection(const XcbConnection&) = delete;
  XcbConnection& operator=(const XcbConnection&) = delete;

  xcb_connection_t* get() const { return connection_; }
  xcb_window_t root() const { return screen_->root; }
  xcb_screen_t* screen() const { return screen_; }
  xcb_atom_t atom(std::string_view name);
  void flush() { xcb_flush(connection_); }
  // Returns once the server has carried out every request sent so far. Keys sent on two
  // connections (the hook's and the injector's) keep their order only so: the server serves
  // its clients in no fixed order.
  void sync();
  // Whether the connection broke (the server went away).
  bool failed() const { return xcb_connection_has_error(connection_) != 0; }

  struct Property {
    xcb_atom_t type = XCB_NONE;
    std::uint8_t format = 0;
    std::string bytes;
  };
  // The whole property (any type), or nullopt when the window has none or is gone.
  std::optional<Property> property(xcb_window_t window, xcb_atom_t name, bool remove = false);
  // A 32-bit value of the property (a window, a pid), or nullopt.
  std::optional<std::uint32_t> property_u32(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

  // A fresh, unmapped input-only window, for selections and time stamps.
  xcb_window_t create_helper_window(std::uint32_t event_mask);

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  std::mutex atoms_lock_;
  std::unordered_map<std::string, xcb_atom_t> atoms_;
};

}  // namespace mirvane::x11
