#include "platform/sim/sim_keyboard_hook.h"

#include <algorithm>
#include <stdexcept>

#include "base/logging.h"
#include "base/platform_error.h"
#include "text/utf.h"

namespace mirvane {

namespace {

// Hotkeys compare physical keys: modifiers by their generic names, letters in either case.
std::string hotkey_key(Modifiers& mods, std::string_view key) {
  // A modifier is folded into mods and leaves the key empty, so "ctrl+shift" becomes both
  // modifiers with no key, whichever of the two is pressed last.
  if (set_modifier(mods, key, true)) return {};
  std::string out(key);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

SimKeyboardHook::SimKeyboardHook(SimWindows& windows) : windows_(windows) {}

void SimKeyboardHook::subscribe_key_down(KeyDownHandler handler) {
  std::lock_guard lock(mutex_);
  key_down_handlers_.push_back(std::move(handler));
}

void SimKeyboardHook::bind_hotkey(std::string_view combo, Handler handler) {
  auto [mods, key] = parse_combo(combo);
  Hotkey hotkey;
  // Must come before mods is copied, because it may add the key to mods.
  hotkey.key = hotkey_key(mods, key);
  hotkey.mods = mods;
  hotkey.handler = std::move(handler);
  std::lock_guard lock(mutex_);
  hotkeys_.push_back(std::move(hotkey));
}

KeyInput::Handle SimKeyboardHook::intercept_key(std::string_view name, KeyDownHandler handler) {
  if (install_fault_.next()) throw PlatformError("cannot intercept " + std::string(name));
  std::lock_guard lock(mutex_);
  const Handle handle = next_handle_++;
  interceptions_.push_back({handle, std::string(name), std::move(handler)});
  return handle;
}

KeyInput::Handle SimKeyboardHook::swap_key(std::string_view source, std::string_view target) {
  if (install_fault_.next()) throw PlatformError("cannot swap " + std::string(source));
  std::lock_guard lock(mutex_);
  const Handle handle = next_handle_++;
  swaps_.push_back({handle, std::string(source), std::string(target)});
  return handle;
}

void SimKeyboardHook::release_hook(Handle handle) {
  if (release_fault_.next()) throw PlatformError("cannot release hook " + std::to_string(handle));
  std::lock_guard lock(mutex_);
  // Interceptions and swaps draw handles from one counter, so a handle matches at most one entry
  // across both lists.
  const auto removed = std::erase_if(interceptions_, [&](const Interception& i) { return i.handle == handle; }) +
                       std::erase_if(swaps_, [&](const Swap& s) { return s.handle == handle; });
  if (removed == 0) throw PlatformError("no hook " + std::to_string(handle));
}

void SimKeyboardHook::tap(std::string_view name) {
  if (const auto fault = injection_fault_.next()) {
    // Halfway: the key went down, its release failed.
    if (fault->halfway) windows_.deliver_key(TraceSource::engine, name, {});
    throw PlatformError("SendInput failed for " + std::string(name));
  }
  windows_.deliver_key(TraceSource::engine, name, {});
}

void SimKeyboardHook::type_text(std::u32string_view text) {
  if (const auto fault = injection_fault_.next()) {
    // Half is rounded down: of 5 characters, 2 reach the window before the error.
    if (fault->halfway) windows_.deliver_text(TraceSource::engine, text.substr(0, text.size() / 2));
    throw PlatformError("SendInput typed " + std::to_string(fault->halfway ? text.size() / 2 : 0) + " of " +
                        std::to_string(text.size()) + " characters");
  }
  windows_.deliver_text(TraceSource::engine, text);
}

void SimKeyboardHook::send(std::span<const KeyStep> steps, std::u32string_view text) {
  std::string name;
  const auto key_name = [&](const KeyStep& step) -> std::string_view {
    if (!step.word.empty()) return step.word;
    name = u32_to_utf8(text.substr(step.at, step.size));
    return name;
  };
  try {
    for (const KeyStep& step : steps) {
      switch (step.kind) {
        case KeyStep::Kind::Tap: tap(key_name(step)); break;
        case KeyStep::Kind::Text: type_text(text.substr(step.at, step.size)); break;
        case KeyStep::Kind::Press: macro_press(key_name(step)); break;
        case KeyStep::Kind::Release:
          if (modifier_name(key_name(step))) macro_hold_up(key_name(step));
          break;
        case KeyStep::Kind::HoldDown: macro_hold_down(step.word); break;
        case KeyStep::Kind::HoldUp: macro_hold_up(step.word); break;
        case KeyStep::Kind::Wait: throw PlatformError("a wait is the sender's");
      }
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    macro_held_ = {};
    throw;
  }
}

void SimKeyboardHook::macro_press(std::string_view key) {
  if (modifier_name(key)) {
    macro_hold_down(key);
    return;
  }
  const auto fault = macro_fault_.next();
  if (fault && !fault->halfway) throw PlatformError("SendInput failed for " + std::string(key));
  Modifiers held;
  {
    std::lock_guard lock(mutex_);
    held = macro_held_;
  }
  windows_.deliver_key(TraceSource::macro, key, held);
  if (fault) throw PlatformError("SendInput stopped after " + std::string(key) + " went down");
  if (held.none() && !is_key_word(key)) return;
  report_key_down(key, held);
}

void SimKeyboardHook::macro_hold_down(std::string_view modifier) {
  Modifiers probe;
  if (!set_modifier(probe, modifier, true)) throw PlatformError("not a modifier: " + std::string(modifier));
  if (macro_fault_.next()) throw PlatformError("SendInput failed for " + std::string(modifier));
  Modifiers before;
  {
    std::lock_guard lock(mutex_);
    before = macro_held_;
    set_modifier(macro_held_, modifier, true);
  }
  if (probe.alt) return;
  report_key_down(*modifier_name(modifier), before);
}

void SimKeyboardHook::macro_hold_up(std::string_view modifier) {
  std::lock_guard lock(mutex_);
  set_modifier(macro_held_, modifier, false);
}

void SimKeyboardHook::set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) {
  std::lock_guard lock(mutex_);
  should_hold_ = std::move(should_hold);
  on_held_ = std::move(on_held);
}

bool SimKeyboardHook::hold(std::string_view name, const Modifiers& held) {
  std::function<void()> notify;
  std::deque<HeldKey> flushed;
  bool log_overflow = false;
  {
    std::lock_guard lock(mutex_);
    if (held_keys_.empty() && replaying_ == 0 && !(should_hold_ && should_hold_())) return false;
    held_keys_.push_back({std::string(name), held});
    notify = on_held_;
    if (held_keys_.size() > kMaxHeldKeys) {
      // Full: everything held goes at once, in order, to no handler (the corrections would come
      // out of place).
      flushed.swap(held_keys_);
      log_overflow = !overflow_logged_;
      overflow_logged_ = true;
    }
  }
  if (log_overflow) log_warning("Type-ahead buffer full: the held keys went without corrections");
  for (const HeldKey& key : flushed) windows_.deliver_key(TraceSource::user, key.name, key.held);
  if (flushed.empty() && notify) notify();
  return true;
}

bool SimKeyboardHook::replay_held_key() {
  HeldKey key;
  {
    std::lock_guard lock(mutex_);
    if (held_keys_.empty()) return false;
    key = std::move(held_keys_.front());
    held_keys_.pop_front();
    if (held_keys_.empty()) overflow_logged_ = false;
    ++replaying_;
  }
  struct Done {
    SimKeyboardHook& hook;
    ~Done() {
      std::lock_guard lock(hook.mutex_);
      --hook.replaying_;
    }
  } done{*this};
  pass_user_key(key.name, key.held, KeyOrigin::Replayed);
  return true;
}

void SimKeyboardHook::release_held() {
  // Also drains keys that are added to the buffer while earlier ones are replayed.
  while (replay_held_key()) {
  }
}

void SimKeyboardHook::user_key_down(std::string_view name, const Modifiers& held) {
  if (!hold(name, held)) pass_user_key(name, held, KeyOrigin::Physical);
}

void SimKeyboardHook::pass_user_key(std::string_view name, const Modifiers& held, KeyOrigin origin) {
  std::vector<Job> jobs;
  std::optional<std::string> swapped_to;
  Modifiers previous;
  {
    std::lock_guard lock(mutex_);
    previous = physical_held_;
    physical_held_ = held;
    const auto interception = std::find_if(interceptions_.rbegin(), interceptions_.rend(),
                                           [&](const Interception& i) { return i.name == name; });
    const auto swap =
        std::find_if(swaps_.rbegin(), swaps_.rend(), [&](const Swap& s) { return s.source == name; });
    if (interception != interceptions_.rend()) {
      jobs.push_back({[handler = interception->handler, event = key_event_for(name, modifier_bits(held), origin)] {
        handler(event);
      }});
    } else if (swap != swaps_.rend()) {
      swapped_to = swap->target;
    }
  }
  struct Restore {
    SimKeyboardHook& hook;
    Modifiers previous;
    ~Restore() {
      std::lock_guard lock(hook.mutex_);
      hook.physical_held_ = previous;
    }
  } restore{*this, previous};

  if (!jobs.empty()) {
    dispatch(std::move(jobs));
    return;
  }
  if (swapped_to) {
    windows_.deliver_key(TraceSource::user, *swapped_to, held);
    return;
  }
  windows_.deliver_key(TraceSource::user, name, held);
  jobs.push_back(key_down_job(name, held, origin));
  {
    Modifiers pressed = held;
    const std::string key = hotkey_key(pressed, name);
    std::lock_guard lock(mutex_);
    for (const Hotkey& h : hotkeys_) {
      if (h.mods == pressed && h.key == key) jobs.push_back({h.handler});
    }
  }
  dispatch(std::move(jobs));
}

void SimKeyboardHook::user_combo(std::string_view combo) {
  const auto [mods, key] = parse_combo(combo);
  Modifiers held;
  auto press_modifier = [&](bool on, const char* name) {
    if (!on) return;
    user_key_down(name, held);
    set_modifier(held, name, true);
  };
  // Modifiers go down in this fixed order, however the combination was written.
  press_modifier(mods.ctrl, "ctrl");
  press_modifier(mods.shift, "shift");
  press_modifier(mods.alt, "alt");
  user_key_down(key, held);
}

void SimKeyboardHook::run_as_handler(std::function<void()> body) { dispatch({Job{std::move(body)}}); }

void SimKeyboardHook::report_key_down(std::string_view name, const Modifiers& held) {
  dispatch({key_down_job(name, held, KeyOrigin::Macro)});
}

std::vector<std::string> SimKeyboardHook::installed() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Interception& i : interceptions_) out.push_back(i.name);
  for (const Swap& s : swaps_) out.push_back(s.source + ">" + s.target);
  return out;
}

SimKeyboardHook::Job SimKeyboardHook::key_down_job(std::string_view name, const Modifiers& held, KeyOrigin origin) {
  return {[this, event = key_event_for(name, modifier_bits(held), origin)] {
    std::vector<KeyDownHandler> handlers;
    {
      std::lock_guard lock(mutex_);
      handlers = key_down_handlers_;
    }
    for (const auto& handler : handlers) handler(event);
  }};
}

void SimKeyboardHook::dispatch(std::vector<Job> jobs) {
  std::unique_lock lock(mutex_);
  for (Job& job : jobs) queue_.push_back(std::move(job));
  if (dispatching_) return;
  dispatching_ = true;
  while (!queue_.empty()) {
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      job.run();
    } catch (const std::exception& e) {
      log_warning(std::string("keyboard hook handler error: ") + e.what());
    } catch (...) {
      // ClockShutdown ends the thread; this thread stops dispatching.
      lock.lock();
      dispatching_ = false;
      throw;
    }
    lock.lock();
  }
  dispatching_ = false;
}

}  // namespace mirvane
