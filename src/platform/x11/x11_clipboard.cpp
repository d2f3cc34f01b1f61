#include "platform/x11/x11_clipboard.h"

#include <poll.h>
#include <xcb/xfixes.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/platform_error.h"
#include "platform/x11/xcb_connection.h"
#include "platform/x11_rules/incr_transfer.h"
#include "text/utf.h"

namespace mirvane::x11 {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kAnswerTimeout = std::chrono::seconds(1);
constexpr auto kHandOffTimeout = std::chrono::seconds(3);
constexpr std::size_t kMaxRead = 64u << 20;

std::string utf8_to_latin1(std::string_view utf8) {
  std::string out;
  for (const char32_t c : utf8_to_u32(utf8)) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  for (const unsigned char c : bytes) append_utf8(out, c);
  return out;
}

// Waits for an event on `c` matching `want`, until the deadline; the others are dropped (the
// reading connection has nothing else to do).
template <typename Want>
XcbReply<xcb_generic_event_t> wait_for(xcb_connection_t* c, SteadyClock::time_point deadline, Want want) {
  pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
  while (true) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      XcbReply<xcb_generic_event_t> owned(event);
      if (want(*event)) return owned;
    }
    if (xcb_connection_has_error(c)) return nullptr;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return nullptr;
    poll(&fd, 1, static_cast<int>(left));
  }
}

}  // namespace

struct X11Clipboard::Impl {
  // What we own. Guarded by content_lock.
  struct Content {
    std::string utf8;
    std::string png, bmp;
    bool pictures = false;
  };
  std::mutex content_lock;
  Content content;
  bool owned = false;
  xcb_timestamp_t owned_since = 0;

  // The owner thread.
  std::once_flag started;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::unique_ptr<XcbConnection> owner;
  xcb_window_t window = 0;
  std::uint8_t xfixes_event = 0;
  std::atomic<std::uint32_t> changes{1};
  // INCR transfers under way, by requestor window and property.
  struct Outgoing {
    x11_rules::IncrSender sender;
    xcb_atom_t type;
  };
  std::map<std::pair<xcb_window_t, xcb_atom_t>, Outgoing> incr;
  std::size_t chunk = 0;

  // Requests from other threads to the owner thread, and its answers.
  std::mutex request_lock;
  std::condition_variable answered;
  int claims_sent = 0, claims_done = 0;
  bool claim_empty = false;
  bool handed_off = false;

  // Reading.
  std::mutex read_lock;
  std::unique_ptr<XcbConnection> reader;
  xcb_window_t reader_window = 0;

  void start() {
    std::call_once(started, [this] {
      owner = std::make_unique<XcbConnection>();
      xcb_connection_t* c = owner->get();
      window = owner->create_helper_window(XCB_EVENT_MASK_PROPERTY_CHANGE);
      chunk = x11_rules::property_limit(xcb_get_maximum_request_length(c));
      const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
      if (xfixes && xfixes->present) {
        XcbReply<xcb_xfixes_query_version_reply_t> v(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        xfixes_event = xfixes->first_event;
        xcb_xfixes_select_selection_input(c, window, owner->atom("CLIPBOARD"),
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
      }
      for (const char* name : {"CLIPBOARD", "TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8", "INCR",
                               "image/png", "image/bmp", "MIRVANE_TIME", "CLIPBOARD_MANAGER", "SAVE_TARGETS",
                               "MIRVANE_SAVE"})
        owner->atom(name);
      owner->flush();
      thread = std::thread([this] { owner_body(); });
    });
  }

  void shutdown() {
    stop = true;
    if (thread.joinable()) thread.join();
  }

  xcb_atom_t atom(const char* name) { return owner->atom(name); }

  // --- Owner thread ---

  void owner_body() {
    pollfd fd{xcb_get_file_descriptor(owner->get()), POLLIN, 0};
    while (!stop.load()) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(owner->get())) {
        try {
          on_event(*event);
        } catch (const std::exception& e) {
          log_warning(std::string("Clipboard: a request could not be answered: ") + e.what());
        }
        std::free(event);
      }
      if (owner->failed()) {
        log_warning("Clipboard: the X server connection broke");
        return;
      }
      poll(&fd, 1, 50);
    }
  }

  void on_event(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7f;
    if (xfixes_event && type == xfixes_event + XCB_XFIXES_SELECTION_NOTIFY) {
      changes.fetch_add(1);
      return;
    }
    switch (type) {
      case XCB_PROPERTY_NOTIFY: on_property(reinterpret_cast<const xcb_property_notify_event_t&>(event)); break;
      case XCB_SELECTION_REQUEST: answer(reinterpret_cast<const xcb_selection_request_event_t&>(event)); break;
      case XCB_SELECTION_CLEAR: {
        std::lock_guard guard(content_lock);
        owned = false;
        break;
      }
      case XCB_SELECTION_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
        if (e.selection == atom("CLIPBOARD_MANAGER")) {
          std::lock_guard guard(request_lock);
          handed_off = true;
          answered.notify_all();
        }
        break;
      }
      default: break;
    }
  }

  void on_property(const xcb_property_notify_event_t& e) {
    xcb_connection_t* c = owner->get();
    if (e.window == window && e.atom == atom("MIRVANE_TIME") && e.state == XCB_PROPERTY_NEW_VALUE) {
      // The time stamp a claim of the selection needs (ICCCM: not CurrentTime).
      bool empty;
      {
        std::lock_guard guard(request_lock);
        empty = claim_empty;
      }
      xcb_set_selection_owner(c, empty ? XCB_NONE : window, atom("CLIPBOARD"), e.time);
      XcbReply<xcb_get_selection_owner_reply_t> now(
          xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom("CLIPBOARD")), nullptr));
      {
        std::lock_guard guard(content_lock);
        owned = !empty && now && now->owner == window;
        owned_since = e.time;
      }
      std::lock_guard guard(request_lock);
      ++claims_done;
      answered.notify_all();
      return;
    }
    if (e.state != XCB_PROPERTY_DELETE) return;
    auto it = incr.find({e.window, e.atom});
    if (it == incr.end()) return;
    const std::string_view piece = it->second.sender.next_chunk();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, e.window, e.atom, it->second.type, 8,
                        static_cast<std::uint32_t>(piece.size()), piece.data());
    if (it->second.sender.done()) {
      incr.erase(it);
      const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
      xcb_change_window_attributes(c, e.window, XCB_CW_EVENT_MASK, &none);
    }
    owner->flush();
  }

  // The type and bytes a target asks for; false when we do not give it.
  bool converted(xcb_atom_t target, xcb_atom_t& type, std::string& bytes, std::vector<xcb_atom_t>& targets) {
    std::lock_guard guard(content_lock);
    if (!owned) return false;
    if (target == atom("TARGETS")) {
      targets = {atom("TARGETS"), atom("TIMESTAMP")};
      if (content.pictures) {
        targets.push_back(atom("image/png"));
        targets.push_back(atom("image/bmp"));
      } else {
        targets.insert(targets.end(), {atom("UTF8_STRING"), atom("text/plain;charset=utf-8"), XCB_ATOM_STRING});
      }
      return true;
    }
    if (target == atom("TIMESTAMP")) {
      type = XCB_ATOM_INTEGER;
      bytes.assign(reinterpret_cast<const char*>(&owned_since), sizeof owned_since);
      return true;
    }
    if (content.pictures) {
      if (target == atom("image/png")) bytes = content.png;
      else if (target == atom("image/bmp")) bytes = content.bmp;
      else return false;
      type = target;
      return true;
    }
    if (target == atom("UTF8_STRING") || target == atom("text/plain;charset=utf-8")) {
      bytes = content.utf8;
      type = target;
      return true;
    }
    if (target == XCB_ATOM_STRING) {
      bytes = utf8_to_latin1(content.utf8);
      type = XCB_ATOM_STRING;
      return true;
    }
    return false;
  }

  void answer(const xcb_selection_request_event_t& e) {
    xcb_connection_t* c = owner->get();
    // Obsolete clients name no property: the target is used.
    const xcb_atom_t property = e.property == XCB_NONE ? e.target : e.property;
    xcb_atom_t type = XCB_NONE;
    std::string bytes;
    std::vector<xcb_atom_t> targets;
    bool ok = e.selection == atom("CLIPBOARD") && converted(e.target, type, bytes, targets);
    if (ok && !targets.empty()) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, e.requestor, property, XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(targets.size()), targets.data());
    } else if (ok && type == XCB_ATOM_INTEGER) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, e.requestor, property, XCB_ATOM_INTEGER, 32, 1, bytes.data());
    } else if (ok && bytes.size() > chunk) {
      // INCR: the size as a hint, then the chunks as the requestor deletes each.
      const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(c, e.requestor, XCB_CW_EVENT_MASK, &mask);
      const auto size = static_cast<std::uint32_t>(bytes.size());
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, e.requestor, property, atom("INCR"), 32, 1, &size);
      incr.insert_or_assign({e.requestor, property}, Outgoing{x11_rules::IncrSender(std::move(bytes), chunk), type});
    } else if (ok) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, e.requestor, property, type, 8,
                          static_cast<std::uint32_t>(bytes.size()), bytes.data());
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = e.time;
    notify.requestor = e.requestor;
    notify.selection = e.selection;
    notify.target = e.target;
    notify.property = ok ? property : XCB_NONE;
    xcb_send_event(c, 0, e.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    owner->flush();
  }

  // --- Other threads ---

  // Makes us the owner (or, `empty`, leaves the clipboard without one) and waits for the owner
  // thread to have done it.
  void claim(bool empty) {
    int ticket;
    {
      std::lock_guard guard(request_lock);
      claim_empty = empty;
      ticket = ++claims_sent;
    }
    xcb_change_property(owner->get(), XCB_PROP_MODE_APPEND, window, atom("MIRVANE_TIME"), XCB_ATOM_STRING, 8, 0, "");
    owner->flush();
    std::unique_lock lock(request_lock);
    if (!answered.wait_for(lock, kAnswerTimeout, [&] { return claims_done >= ticket; }))
      throw PlatformError("Clipboard: the X server gave no time stamp");
    std::lock_guard guard(content_lock);
    if (!empty && !owned) throw PlatformError("Clipboard: another program kept the clipboard");
  }

  std::string read_utf8() {
    std::lock_guard guard(read_lock);
    {
      std::lock_guard content_guard(content_lock);
      if (owned && !content.pictures) return content.utf8;
      if (owned) return {};
    }
    if (!reader || reader->failed()) {
      reader = std::make_unique<XcbConnection>();
      reader_window = reader->create_helper_window(XCB_EVENT_MASK_PROPERTY_CHANGE);
    }
    xcb_connection_t* c = reader->get();
    const xcb_atom_t clipboard = reader->atom("CLIPBOARD"), utf8 = reader->atom("UTF8_STRING"),
                     incr_atom = reader->atom("INCR"), property = reader->atom("MIRVANE_CLIPBOARD");
    XcbReply<xcb_get_selection_owner_reply_t> holder(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
    if (!holder || holder->owner == XCB_NONE) return {};
    xcb_convert_selection(c, reader_window, clipboard, utf8, property, XCB_CURRENT_TIME);
    reader->flush();
    const auto deadline = SteadyClock::now() + kAnswerTimeout;
    auto notified = wait_for(c, deadline, [&](const xcb_generic_event_t& e) {
      return (e.response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
             reinterpret_cast<const xcb_selection_notify_event_t&>(e).selection == clipboard;
    });
    if (!notified) throw PlatformError("Clipboard: its owner did not answer");
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property == XCB_NONE) return {};
    auto value = reader->property(reader_window, property, true);
    if (!value) return {};
    if (value->type != incr_atom) return value->type == XCB_ATOM_STRING ? latin1_to_utf8(value->bytes) : value->bytes;
    std::uint32_t hint = 0;
    if (value->bytes.size() >= 4) std::memcpy(&hint, value->bytes.data(), 4);
    x11_rules::IncrReceiver receiver(hint, kMaxRead);
    while (true) {
      auto next = wait_for(c, SteadyClock::now() + kAnswerTimeout, [&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        return p.window == reader_window && p.atom == property && p.state == XCB_PROPERTY_NEW_VALUE;
      });
      if (!next) throw PlatformError("Clipboard: a large text stopped arriving");
      auto piece = reader->property(reader_window, property, true);
      switch (receiver.append(piece ? std::string_view(piece->bytes) : std::string_view())) {
        case x11_rules::IncrReceiver::Step::more: break;
        case x11_rules::IncrReceiver::Step::done: return receiver.take();
        case x11_rules::IncrReceiver::Step::too_large: throw PlatformError("Clipboard: the text is too large");
      }
    }
  }
};

X11Clipboard::X11Clipboard() : impl_(std::make_unique<Impl>()) {}

X11Clipboard::~X11Clipboard() { impl_->shutdown(); }

std::u16string X11Clipboard::read_text() { return utf8_to_utf16(impl_->read_utf8()); }

void X11Clipboard::write_text(std::u16string_view text) {
  impl_->start();
  {
    std::lock_guard guard(impl_->content_lock);
    impl_->content = {};
    impl_->content.utf8 = utf16_to_utf8(text);
  }
  impl_->claim(text.empty());
}

std::uint32_t X11Clipboard::change_count() {
  impl_->start();
  return impl_->changes.load();
}

void X11Clipboard::put_pictures(std::span<const std::uint8_t> png, std::span<const std::uint8_t> dib) {
  impl_->start();
  {
    std::lock_guard guard(impl_->content_lock);
    impl_->content = {};
    impl_->content.pictures = true;
    impl_->content.png.assign(png.begin(), png.end());
    // A BMP file is the DIB after a 14-byte file header: "BM", the file size, the pixels' offset.
    const std::uint32_t header_size = dib.size() >= 4 ? dib[0] | dib[1] << 8 | dib[2] << 16 | dib[3] << 24 : 0;
    const std::uint32_t size = static_cast<std::uint32_t>(14 + dib.size());
    const std::uint32_t offset = 14 + header_size;
    std::string& bmp = impl_->content.bmp;
    bmp = "BM";
    for (const std::uint32_t v : {size, 0u, offset})  // the size, two reserved 16-bit zeros, the offset
      for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    bmp.append(reinterpret_cast<const char*>(dib.data()), dib.size());
  }
  impl_->claim(false);
}

void X11Clipboard::hand_off() noexcept {
  try {
    {
      std::lock_guard guard(impl_->content_lock);
      if (!impl_->owned) return;
    }
    xcb_connection_t* c = impl_->owner->get();
    XcbReply<xcb_get_selection_owner_reply_t> manager(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, impl_->atom("CLIPBOARD_MANAGER")), nullptr));
    if (!manager || manager->owner == XCB_NONE) return;
    xcb_convert_selection(c, impl_->window, impl_->atom("CLIPBOARD_MANAGER"), impl_->atom("SAVE_TARGETS"),
                          impl_->atom("MIRVANE_SAVE"), XCB_CURRENT_TIME);
    impl_->owner->flush();
    std::unique_lock lock(impl_->request_lock);
    impl_->answered.wait_for(lock, kHandOffTimeout, [&] { return impl_->handed_off; });
  } catch (...) {
    // Exit goes on: the clipboard then ends with us, as any X clipboard does.
  }
}

}  // namespace mirvane::x11
