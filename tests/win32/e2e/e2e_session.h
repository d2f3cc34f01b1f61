#pragma once
// The end-to-end driver's side of a session: real processes under the real window manager.
// Every wait here is bounded and polls, because a real process takes real time to start, tick
// and end.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mirvane::e2e {

using namespace std::chrono_literals;

std::string to_utf8(std::wstring_view text);
// Polls `done` every 50 ms until it holds or `limit` has passed; says whether it held.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A process started by the driver; it is ended (asked first, then forced) when this goes.
class Process {
 public:
  Process() = default;
  Process(const std::filesystem::path& exe, const std::vector<std::wstring>& args, const std::wstring& environment,
          const std::filesystem::path& directory);
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  DWORD id() const { return info_.dwProcessId; }
  bool running() const;
  // Waits for the process to end; its exit code, or nullopt when it is still running.
  std::optional<DWORD> wait(std::chrono::milliseconds limit) const;
  // Its visible top-level window with this title (any title when empty), waited for.
  HWND window(const std::wstring& title, std::chrono::milliseconds limit = 30s) const;
  // Asks the window to close (answering the exit notice of debug mode) and waits for the
  // process to end; forces it after `limit`.
  // Says whether it ended by itself.
  bool close(HWND window, std::chrono::milliseconds limit = 20s);

 private:
  void _end();
  PROCESS_INFORMATION info_{};
};

// A control's text, read across processes (WM_GETTEXT); bounded should the owner hang.
std::wstring window_text(HWND window);
// Clicks a push button as automation tools do (BM_CLICK); returns once it has been handled.
bool click(HWND button);
// Brings the window to the front, waits until it is there.
bool bring_to_front(HWND window);

// Types text as an on-screen keyboard does: one key every `pause`, characters as
// KEYEVENTF_UNICODE (VK_PACKET) keys, the space bar and Enter ("\n") as their own keys.
void type_slowly(std::wstring_view text, std::chrono::milliseconds pause = 100ms);
// Presses the keys down in order and releases them in reverse, as a combination is typed.
void press_keys(const std::vector<WORD>& keys);
// Presses (or releases) one key and leaves it so, as a user holding a modifier does.
void hold_key(WORD vk, bool down);

// The clipboard as another program sees it; each call opens and closes it, waiting a little
// while another program holds it open.
void copy_text(const std::wstring& text);
std::optional<std::wstring> clipboard_text();
std::vector<UINT> clipboard_formats();
std::vector<unsigned char> clipboard_bytes(UINT format);

// A fresh installation for one scenario: Mirvane.exe and a copy of the data directory in a
// folder of its own, the log directory inside it, the target program beside it. Mirvane and
// the targets it starts are ended and the folder removed when the session goes.
// The configuration of a session whose test follows the watchdog's ticks in the log: their
// lines are debug records.
inline const nlohmann::ordered_json kTicksLogged{{"debug_mode", 1}};

class Session {
 public:
  // `config` members replace those of the copied configuration.json.
  explicit Session(const nlohmann::ordered_json& config = nlohmann::ordered_json::object());
  ~Session();

  const std::filesystem::path& folder() const { return folder_; }
  Process start_mirvane(const std::vector<std::wstring>& args = {}) const;
  // A target program window titled `title`, in front, its text field focused.
  Process start_target(const std::wstring& title = L"Figma - Mirvane e2e") const;

  // The main log so far (ANSI code page; our checks read only its ASCII lines).
  std::string log() const;
  // The last lines of the log, for failure messages.
  std::string log_tail(std::size_t lines = 40) const;
  // Waits for a watchdog tick that read `title` (lower-cased) as the window in front and then
  // logged the layout `layout_id` (a session in debug mode: kTicksLogged), after the log size `offset`: by then the engine's verdict for
  // that window is in force.
  bool wait_for_tick(std::size_t offset, const std::string& title, const std::string& layout_id,
                     std::chrono::milliseconds limit = 20s) const;

 private:
  std::filesystem::path folder_;
  std::wstring environment_;
};

// Mirvane's main window and its two standard controls.
struct MainWindow {
  HWND window = nullptr, button = nullptr, label = nullptr;
  static MainWindow of(const Process& mirvane);
  std::wstring status() const { return window_text(label); }
};

}  // namespace mirvane::e2e
