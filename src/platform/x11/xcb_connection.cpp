/*
 * Opens a connection, picks its screen and wraps the requests that wait for a reply. After
 * construction only the atom cache changes, under its own lock. A missing reply becomes an
 * exception for an atom and an empty result for a property.
 */
#include "platform/x11/xcb_connection.h"

#include <cstdlib>

#include "base/platform_error.h"

namespace mirvane::x11 {

void FreeDeleter::operator()(void* p) const noexcept { std::free(p); }

XcbConnection::XcbConnection() {
  int screen_number = 0;
  connection_ = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(connection_)) {
    // xcb_connect returns an object even on failure, which must be disconnected here: the
    // destructor does not run when the constructor throws.
    xcb_disconnect(connection_);
    throw PlatformError("Cannot connect to the X server (DISPLAY)");
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // Screen number 0 takes no step, 1 takes one.
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  screen_ = it.data;
  if (!screen_) {
    xcb_disconnect(connection_);
    throw PlatformError("The X server has no screen");
  }
}

XcbConnection::~XcbConnection() { xcb_disconnect(connection_); }

xcb_atom_t XcbConnection::atom(std::string_view name) {
  std::string key(name);
  {
    // Not held during the round trip below. Two threads may both ask for a name, but the server
    // gives both the same atom.
    std::lock_guard guard(atoms_lock_);
    if (auto it = atoms_.find(key); it != atoms_.end()) return it->second;
  }
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  if (!reply) throw PlatformError("Cannot intern the X atom " + key);
  std::lock_guard guard(atoms_lock_);
  atoms_[key] = reply->atom;
  return reply->atom;
}

void XcbConnection::sync() {
  // The focus itself is not used. The server handles one client's requests in order, so this reply
  // shows that the earlier ones are done.
  XcbReply<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::optional<XcbConnection::Property> XcbConnection::property(xcb_window_t window, xcb_atom_t name, bool remove) {
  Property result;
  std::uint32_t offset = 0;  // in 4-byte units
  while (true) {
    // Reads up to 65536 units, or 262144 bytes, a round. A property of 300000 bytes takes a second
    // round at offset 65536 for the remaining 37856. With remove set, the server deletes the
    // property only on the read that reaches its end.
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, remove, window, name, XCB_GET_PROPERTY_TYPE_ANY, offset, 1 << 16),
        nullptr));
    // A property that vanishes between rounds also ends here, and the part already read is
    // dropped.
    if (!reply || reply->type == XCB_NONE) return std::nullopt;
    result.type = reply->type;
    result.format = reply->format;
    const int length = xcb_get_property_value_length(reply.get());
    result.bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(length));
    if (reply->bytes_after == 0) return result;
    offset += static_cast<std::uint32_t>(length) / 4;
  }
}

std::optional<std::uint32_t> XcbConnection::property_u32(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, name, type, 0, 1), nullptr));
  // For another type the server sends the actual type without a value, so all these must hold
  // before the value is read.
  if (!reply || reply->type != type || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
    return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

xcb_window_t XcbConnection::create_helper_window(std::uint32_t event_mask) {
  const xcb_window_t window = xcb_generate_id(connection_);
  // Input-only windows need depth 0 and border 0. The request is only queued, so the caller must
  // flush before waiting for events.
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &event_mask);
  return window;
}

}  // namespace mirvane::x11
