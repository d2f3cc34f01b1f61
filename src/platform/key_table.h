#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/key_input.h"

namespace mirvane {

// What a keyboard hook keeps for KeyInput: the key-down handlers, the hotkeys, and the
// interceptions and swaps by the platform's key code (a virtual key, a keysym), each under a
// handle. `Hotkey` is the platform's parsed combination. The first remapping of a key is the one
// that acts. Handlers are copied out and run with the table's lock released.
//
// Threads: any; one lock guards it all, and remapped() is read without it.
template <typename Hotkey>
class KeyTable {
 public:
  using Handle = KeyInput::Handle;
  using KeyDownHandler = KeyInput::KeyDownHandler;
  using Handler = KeyInput::Handler;
  struct Remap {
    Handle handle = 0;        // 0: the key is not remapped
    std::uint32_t target = 0;  // a swap's target; 0: an interception
  };

  void subscribe_key_down(KeyDownHandler handler) {
    std::lock_guard lock(mutex_);
    key_down_handlers_.push_back(std::move(handler));
  }
  void bind_hotkey(const Hotkey& hotkey, Handler handler) {
    std::lock_guard lock(mutex_);
    hotkeys_.push_back({hotkey, std::move(handler)});
  }
  // `target` 0 intercepts `source` (its handler gets the key-down); else swaps it for `target`.
  Handle add_remap(std::uint32_t source, std::uint32_t target, KeyDownHandler handler) {
    std::lock_guard lock(mutex_);
    const Handle handle = next_handle_++;
    remaps_.push_back({handle, source, target, std::move(handler)});
    remap_count_ = remaps_.size();
    return handle;
  }
  void release_hook(Handle handle) {
    std::lock_guard lock(mutex_);
    std::erase_if(remaps_, [&](const Entry& r) { return r.handle == handle; });
    remap_count_ = remaps_.size();
  }
  // Whether any key is remapped.
  bool remapped() const { return remap_count_.load() > 0; }

  Remap remap_of(std::uint32_t source) const {
    std::lock_guard lock(mutex_);
    for (const Entry& r : remaps_)
      if (r.source == source) return {r.handle, r.target};
    return {};
  }
  // The handler of an interception; empty once it is released (its key is dropped then).
  KeyDownHandler interception(Handle handle) const {
    std::lock_guard lock(mutex_);
    for (const Entry& r : remaps_)
      if (r.handle == handle) return r.handler;
    return {};
  }
  // A key-down's handlers: every key-down handler, then the handlers of the hotkeys for which
  // `completes(hotkey)` is true.
  template <typename Completes>
  void key_down_work(Completes&& completes, std::vector<KeyDownHandler>& handlers,
                     std::vector<Handler>& completed) const {
    std::lock_guard lock(mutex_);
    handlers = key_down_handlers_;
    completed.clear();
    for (const Hotkeyed& h : hotkeys_)
      if (completes(h.hotkey)) completed.push_back(h.handler);
  }

 private:
  struct Entry {
    Handle handle;
    std::uint32_t source;
    std::uint32_t target;
    KeyDownHandler handler;
  };
  struct Hotkeyed {
    Hotkey hotkey;
    Handler handler;
  };

  mutable std::mutex mutex_;
  std::vector<KeyDownHandler> key_down_handlers_;
  std::vector<Hotkeyed> hotkeys_;
  std::vector<Entry> remaps_;
  Handle next_handle_ = 1;
  std::atomic<std::size_t> remap_count_{0};
};

}  // namespace mirvane
