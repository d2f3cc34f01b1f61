/*
 * Runs the end-to-end tests against real processes: it starts them, finds their windows, sends
 * them messages, keystrokes and clipboard data, and reads back what they wrote. A Session builds a
 * folder of its own and an environment block that points APPDATA into it, and its start methods
 * return Process objects that own the handles. Tests then work through those Process objects and
 * the free functions, and nearly all waiting goes through wait_until. Foreground window, keyboard
 * and clipboard belong to the whole desktop, so steps that use them depend on what ran before.
 * Process objects have to go before their Session, whose destructor reports a copy still running
 * from its folder as a failure and then deletes the folder.
 */
#include "e2e_session.h"

#include <tlhelp32.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace mirvane::e2e {
namespace fs = std::filesystem;

// The explicit length keeps a terminating null out of the count and lets the view be unterminated.
// Empty text returns early because WideCharToMultiByte treats a length of 0 as an error.
std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The condition is tested before the clock, so a limit of 0ms still gives one test, which
// Process::close relies on. A slow `done` can overrun the limit, since it is never interrupted.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    Sleep(50);
  }
}

namespace {

// A null module handle means the running driver itself, so the result does not depend on the
// current directory.
fs::path beside_this_executable(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, n)).parent_path() / name;
}

// The command line whose CommandLineToArgvW split gives back exactly these arguments.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  // An empty argument has to go through the quoted branch: it becomes "" there, while unquoted it
  // would vanish from the split.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote, so they are held back until the next
    // character is known. Before an ordinary character they go out unchanged; before a quote, n of
    // them become 2n+1. One backslash and a quote thus come out as three backslashes and the
    // quote, which split back to the original two characters.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Carries the search through the single LPARAM that EnumWindows passes on. The title is only
// pointed to, so the caller's string must outlive the enumeration.
struct FindContext {
  DWORD process_id;
  const std::wstring* title;
  HWND found;
};

// Returning TRUE goes on to the next top-level window and FALSE stops, so the first match wins. A
// window without readable text counts as having an empty title.
BOOL CALLBACK find_window(HWND window, LPARAM lparam) {
  auto* ctx = reinterpret_cast<FindContext*>(lparam);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != ctx->process_id || !IsWindowVisible(window)) return TRUE;
  wchar_t title[256];
  const int n = GetWindowTextW(window, title, 256);
  if (!ctx->title->empty() && std::wstring(title, n > 0 ? n : 0) != *ctx->title) return TRUE;
  ctx->found = window;
  return FALSE;
}

// Only one program can hold the clipboard open at a time, hence the retries for up to 10 s. After
// true the caller must call CloseClipboard, or other programs stay locked out.
bool open_clipboard() {
  return wait_until([] { return OpenClipboard(nullptr) != 0; }, 10s);
}

// A running process whose image name contains "Mirvane.exe", as the single-instance check
// counts them.
struct RunningMirvane {
  DWORD id, parent;
  std::wstring image;  // the full path where it can be read, else the name
};

std::vector<RunningMirvane> running_mirvanes() {
  std::vector<RunningMirvane> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (std::wstring_view(entry.szExeFile).find(L"Mirvane.exe") == std::wstring_view::npos) continue;
    RunningMirvane p{entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile};
    // A process that can't be opened or queried keeps its bare image name. It still counts as
    // running, but mirvanes_from, which compares full paths, won't match it.
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p.id)) {
      wchar_t path[MAX_PATH];
      DWORD n = MAX_PATH;
      if (QueryFullProcessImageNameW(process, 0, path, &n)) p.image.assign(path, n);
      CloseHandle(process);
    }
    found.push_back(std::move(p));
  }
  CloseHandle(snapshot);
  return found;
}

// "pid (parent pid) image" a line each.
std::string describe(const std::vector<RunningMirvane>& processes) {
  std::string list;
  for (const auto& p : processes)
    list += "\n  " + std::to_string(p.id) + " (" + std::to_string(p.parent) + ") " + to_utf8(p.image);
  return list;
}

// The copies started from this folder's Mirvane.exe.
std::vector<RunningMirvane> mirvanes_from(const fs::path& folder) {
  std::vector<RunningMirvane> found = running_mirvanes();
  const std::wstring exe = (folder / "Mirvane.exe").wstring();
  // Paths are compared without regard to case, as Windows file names are.
  std::erase_if(found, [&](const RunningMirvane& p) { return _wcsicmp(p.image.c_str(), exe.c_str()) != 0; });
  return found;
}

}  // namespace

Process::Process(const fs::path& exe, const std::vector<std::wstring>& args, const std::wstring& environment,
                 const fs::path& directory) {
  // CreateProcessW may write into the command line, so it gets a mutable string of our own. The
  // executable goes in first because the started program expects its own name as argument 0.
  std::wstring line;
  append_quoted(line, exe.wstring());
  for (const auto& arg : args) append_quoted(line, arg);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  const BOOL ok = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                                 environment.empty() ? nullptr : const_cast<wchar_t*>(environment.c_str()),
                                 directory.c_str(), &si, &info_);
  // A failed start is recorded as a test failure but does not throw. The zeroed info_ makes the
  // other methods treat the object as holding no process.
  if (!ok) {
    ADD_FAILURE() << "cannot start " << exe.string() << ": error " << GetLastError();
    info_ = {};
  }
}

// The source is zeroed so that its destructor neither ends the process nor closes handles that now
// belong here.
Process::Process(Process&& other) noexcept : info_(other.info_) { other.info_ = {}; }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // A process already held here is ended before its handles are overwritten; otherwise it would
    // run on with nobody to end it.
    _end();
    info_ = other.info_;
    other.info_ = {};
  }
  return *this;
}

Process::~Process() { _end(); }

// Does nothing without a process and zeroes info_ at the end, so it can be called repeatedly.
// TerminateProcess only starts the ending, so the wait lets the process go before a caller deletes
// its files.
void Process::_end() {
  if (!info_.hProcess) return;
  if (running()) {
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 10000);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
  info_ = {};
}

bool Process::running() const { return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Process::wait(std::chrono::milliseconds limit) const {
  if (!info_.hProcess) return std::nullopt;
  // The exit code is read only after the handle is signalled, so a code that means "still active"
  // is never taken for a result.
  if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

HWND Process::window(const std::wstring& title, std::chrono::milliseconds limit) const {
  FindContext ctx{info_.dwProcessId, &title, nullptr};
  if (!info_.hProcess) return nullptr;
  wait_until(
      [&] {
        // Each poll starts afresh, so a window found is one from the latest enumeration. Polling
        // also stops once the process has ended, rather than using up the whole limit for a window
        // that can't come.
        ctx.found = nullptr;
        EnumWindows(find_window, reinterpret_cast<LPARAM>(&ctx));
        return ctx.found != nullptr || !running();
      },
      limit);
  return ctx.found;
}

bool Process::close(HWND window, std::chrono::milliseconds limit) {
  if (!running()) return true;
  PostMessageW(window, WM_CLOSE, 0, 0);
  // In debug mode the exit first says where the debug log is: the user's OK is given here.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool ended = false;
  // Each pass gives the process 200 ms to end and then looks once, without waiting, for the
  // notice. Ending is checked before the deadline, so an exit during the last wait still counts as
  // its own.
  while (!(ended = wait(200ms).has_value()) && std::chrono::steady_clock::now() < deadline)
    if (HWND notice = this->window(L"Debug Mode \u2014 Mirvane", 0ms)) PostMessageW(notice, WM_COMMAND, IDOK, 0);
  // Forces the process if it is still running and closes the handles either way; `ended` was
  // settled before this, so a forced end returns false.
  _end();
  return ended;
}

std::wstring window_text(HWND window) {
  // WM_GETTEXT rather than GetWindowTextW, which does not read another process's controls.
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &n)) return L"(no answer)";
  // WM_GETTEXT counts the terminating null in the buffer size but not in its result, hence the
  // extra unit here and the resize below. The resize also covers text that got shorter between the
  // two messages.
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           5000, &got))
    return L"(no answer)";
  text.resize(static_cast<std::size_t>(got));
  return text;
}

// False says that no answer came within 5 s, not that the button was left unclicked: a handler
// that runs longer has the same result.
bool click(HWND button) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored) != 0;
}

bool bring_to_front(HWND window) {
  return wait_until(
      [&] {
        // Windows may refuse or delay SetForegroundWindow, so its result is not used. Success is
        // judged by the foreground window at the next poll, and the request is repeated until
        // then.
        if (GetForegroundWindow() == window) return true;
        SetForegroundWindow(window);
        return false;
      },
      20s);
}

void type_slowly(std::wstring_view text, std::chrono::milliseconds pause) {
  for (wchar_t c : text) {
    // Key down and key up go out in one SendInput call, so no other input falls between them. They
    // reach whichever window has the focus.
    INPUT keys[2]{};
    for (int i = 0; i < 2; ++i) {
      keys[i].type = INPUT_KEYBOARD;
      if (c == L' ' || c == L'\n') {
        const WORD vk = c == L' ' ? VK_SPACE : VK_RETURN;
        keys[i].ki.wVk = vk;
        keys[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        keys[i].ki.dwFlags = i ? KEYEVENTF_KEYUP : 0;
      } else {
        // With KEYEVENTF_UNICODE the scan field carries the UTF-16 unit and wVk stays 0. A
        // character outside the basic plane is sent as its two surrogates, one after the other.
        keys[i].ki.wScan = c;
        keys[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
      }
    }
    SendInput(2, keys, sizeof(INPUT));
    Sleep(static_cast<DWORD>(pause.count()));
  }
}

void press_keys(const std::vector<WORD>& keys) {
  std::vector<INPUT> events;
  for (int up = 0; up < 2; ++up) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // The second pass walks the list backwards: for Ctrl and C the events are Ctrl down, C down,
      // C up, Ctrl up. All go out in one call, so the combination isn't split by other input.
      const WORD vk = up ? keys[keys.size() - 1 - i] : keys[i];
      INPUT in{};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = vk;
      in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
      in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      events.push_back(in);
    }
  }
  SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
}

// The key stays down for the whole desktop until a second call with `down` false, so each press
// needs its release, also before later typing.
void hold_key(WORD vk, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof(INPUT));
}

void copy_text(const std::wstring& text) {
  // ASSERT_TRUE returns from this function only, so a caller goes on after the failure unless it
  // checks for one.
  ASSERT_TRUE(open_clipboard()) << "the clipboard stayed open";
  EmptyClipboard();
  // CF_UNICODETEXT has to end in a null, so one extra unit is copied: "ab" takes 3 units, 6 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  // Once SetClipboardData succeeds the system owns the memory and it must not be freed here; only
  // after a failure is it still ours.
  if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  CloseClipboard();
}

// Gives nullopt both when the clipboard can't be opened and when it holds no Unicode text; an
// empty string means that empty text is there.
std::optional<std::wstring> clipboard_text() {
  if (!open_clipboard()) return std::nullopt;
  std::optional<std::wstring> text;
  // The handle belongs to the clipboard: it is not freed, and its content is copied out before the
  // clipboard is closed.
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = std::wstring(units);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

std::vector<UINT> clipboard_formats() {
  std::vector<UINT> formats;
  if (!open_clipboard()) return formats;
  // Passing 0 starts the enumeration and passing the last format continues it; 0 comes back at the
  // end. Formats that Windows converts from the stored ones are listed too.
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
  CloseClipboard();
  return formats;
}

std::vector<unsigned char> clipboard_bytes(UINT format) {
  std::vector<unsigned char> bytes;
  if (!open_clipboard()) return bytes;
  if (HANDLE data = GetClipboardData(format)) {
    if (const auto* p = static_cast<const unsigned char*>(GlobalLock(data))) {
      // GlobalSize gives the size of the allocated block, which can be larger than the size asked
      // for, so extra bytes may follow the data.
      bytes.assign(p, p + GlobalSize(data));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return bytes;
}

Session::Session(const nlohmann::ordered_json& config) {
  // Process id and counter together keep sessions apart, within one driver and between drivers
  // running at once: mirvane-e2e-4120-0, then mirvane-e2e-4120-1. Ids are reused over time, so a
  // leftover folder of the same name is removed first.
  static std::atomic<int> serial{0};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  folder_ = fs::path(temp) /
            (L"mirvane-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(serial++));
  fs::remove_all(folder_);
  fs::create_directories(folder_ / "appdata");
  const fs::path bin = beside_this_executable(L"Mirvane.exe").parent_path();
  for (const auto* dir : {L"config", L"aconfig", L"kconfig"})
    fs::copy(bin / dir, folder_ / dir, fs::copy_options::recursive);
  for (const auto* file : {L"Mirvane.exe", L"mirvane-e2e-target.exe", L"on.jpg", L"off.jpg", L"on.ico", L"off.ico",
                           L"logo.png", L"mirvane-icon.ico"})
    fs::copy_file(bin / file, folder_ / file);

  if (!config.empty()) {
    const fs::path file = folder_ / "config" / "configuration.json";
    nlohmann::ordered_json json;
    std::ifstream(file) >> json;
    // Replaces top-level members whole and leaves the others as they were: {"debug_mode": 1}
    // changes that one member, while a nested object given here takes the place of the old one.
    json.update(config);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << json.dump();
  }

  // A copy still running (an earlier scenario's, ending) would refuse this one's.
  if (!wait_until([] { return running_mirvanes().empty(); }, 30s))
    ADD_FAILURE() << "Mirvane.exe is already running, left from before this scenario:"
                  << describe(running_mirvanes());

  // What an earlier scenario left on the clipboard would be this one's start-up capture.
  if (open_clipboard()) {
    EmptyClipboard();
    CloseClipboard();
  }

  // The log directory is APPDATA's "Mirvane": inside the session's folder, so the driver reads
  // this session's log only.
  const std::wstring appdata = L"APPDATA=" + (folder_ / "appdata").wstring();
  // The block is a run of null-terminated strings closed by an empty one, which ends the loop. The
  // inherited APPDATA entry is left out, in whatever case it is written, so that only the
  // session's own remains.
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1)
    if (_wcsnicmp(p, L"APPDATA=", 8) != 0) environment_.append(p).push_back(L'\0');
  FreeEnvironmentStringsW(block);
  // Adds the null of the last entry only. The second null that closes the block is the terminator
  // of c_str(), which Process passes to CreateProcessW.
  environment_.append(appdata).push_back(L'\0');
}

Session::~Session() {
  // The driver ends the processes it started before the session goes. A copy still running from
  // this folder was started by Mirvane itself (a restart) and outlived the one the scenario
  // ended: a fault of this scenario, and ended here so that it refuses no later scenario's copy.
  if (const auto left = mirvanes_from(folder_); !left.empty()) {
    ADD_FAILURE() << "Mirvane.exe still running after the scenario ended its copy:" << describe(left);
    for (const auto& p : left) {
      // SYNCHRONIZE is needed for the wait below, PROCESS_TERMINATE alone would not allow it.
      if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p.id)) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
      }
    }
    if (!wait_until([&] { return mirvanes_from(folder_).empty(); }, 10s))
      ADD_FAILURE() << "and could not be ended:" << describe(mirvanes_from(folder_));
  }
  // The error_code overloads keep file errors from throwing out of the destructor. Removal is
  // tried up to 20 times, 250 ms apart, about 5 s in all.
  std::error_code ignored;
  for (int i = 0; i < 20 && fs::exists(folder_, ignored); ++i) {
    fs::remove_all(folder_, ignored);
    if (fs::exists(folder_, ignored)) Sleep(250);  // a process that just ended may still hold a file
  }
}

Process Session::start_mirvane(const std::vector<std::wstring>& args) const {
  return Process(folder_ / "Mirvane.exe", args, environment_, folder_);
}

Process Session::start_target(const std::wstring& title) const {
  Process target(folder_ / "mirvane-e2e-target.exe", {title}, environment_, folder_);
  HWND window = target.window(title);
  // EXPECT rather than ASSERT, because an ASSERT can't return from a function with a result; the
  // target is handed back even after a failure.
  EXPECT_NE(window, nullptr) << "no target window";
  if (window) {
    EXPECT_TRUE(bring_to_front(window)) << "the target did not come to the front";
  }
  return target;
}

std::string Session::log() const {
  const fs::path file = folder_ / "appdata" / "Mirvane" / "mirvane.log";
  // Full sharing lets the log be opened while Mirvane still writes to it and keeps this read from
  // blocking a write, rename or delete. A log that doesn't exist yet reads as empty.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
  CloseHandle(h);
  return text;
}

std::string Session::log_tail(std::size_t lines) const {
  const std::string text = log();
  // Walks back over lines + 1 line ends, since the log's final one closes the last line. With
  // lines = 1, "a\nb\n" gives "\nb\n"; a shorter log is returned whole.
  std::size_t start = text.size();
  for (std::size_t n = 0; start > 0 && n <= lines; --start)
    if (text[start - 1] == '\n') ++n;
  return "\n--- end of the main log ---\n" + text.substr(start);
}

bool Session::wait_for_tick(std::size_t offset, const std::string& title, const std::string& layout_id,
                            std::chrono::milliseconds limit) const {
  // The text must end the line and follow a space, so "figma" matches "window figma" but not
  // "myfigma". The strict size comparison guarantees that there is a character before it to look
  // at.
  const auto line_ends_with = [](std::string_view line, std::string_view end) {
    return line.size() > end.size() && line.substr(line.size() - end.size()) == end &&
           line[line.size() - end.size() - 1] == ' ';
  };
  return wait_until(
      [&] {
        // The log is read anew on each poll and searched from `offset`, a byte count the caller
        // takes from log() before the action it waits for. The title and the layout must therefore
        // both appear after that point.
        const std::string text = log();
        if (text.size() <= offset) return false;
        std::istringstream lines(text.substr(offset));
        bool title_seen = false;
        for (std::string line; std::getline(lines, line);) {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          if (line_ends_with(line, title)) {
            // The title only arms the search: a layout line before it is ignored, and other lines
            // may stand between the two.
            title_seen = true;
          } else if (title_seen && line_ends_with(line, layout_id)) {
            return true;
          }
        }
        return false;
      },
      limit);
}

MainWindow MainWindow::of(const Process& mirvane) {
  MainWindow main;
  main.window = mirvane.window(L"Mirvane");
  // Without this return the null parent would make FindWindowExW search the desktop's top-level
  // windows and perhaps pick up another program's. The caller sees the failure as a null `window`.
  if (!main.window) return main;
  main.button = FindWindowExW(main.window, nullptr, L"BUTTON", L"Start/Stop");
  // The label is found by class alone because its text is the status that changes; this takes the
  // first STATIC child.
  main.label = FindWindowExW(main.window, nullptr, L"STATIC", nullptr);
  return main;
}

}  // namespace mirvane::e2e
