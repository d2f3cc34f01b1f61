#include "platform/win32/main_window.h"

#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "platform/win32/dialog_windows.h"
#include "platform/win32/dpi.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/object_window_proc.h"
#include "platform/win32/win32_image.h"
#include "platform/win32/win32_text.h"
#include "platform/win32_rules/main_window_layout.h"

namespace mirvane::win32 {
namespace {

constexpr int kStartStopButtonId = 1001;
constexpr int kStatusLabelId = 1002;
constexpr int kFirstMenuId = 2000;
constexpr UINT kRunQueued = WM_APP + 1;   // drain the queue of actions from other threads
constexpr UINT kPlacement = WM_APP + 2;   // lparam: Placement* to fill
constexpr wchar_t kClassName[] = L"MirvaneMainWindow";

void run_guarded(const std::function<void()>& action) noexcept {
  try {
    if (action) action();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not carry out a window action: ") + e.what());
  } catch (...) {
    log_warning("Could not carry out a window action");
  }
}

}  // namespace

struct Win32MainWindow::Impl {
  HWND window = nullptr;
  HWND button = nullptr;
  HWND label = nullptr;
  DWORD ui_thread = GetCurrentThreadId();
  HFONT font = nullptr;
  HBITMAP source_on = nullptr, source_off = nullptr;  // as read, drawn for 96 DPI
  HBITMAP image_on = nullptr, image_off = nullptr;    // at the window's DPI
  bool showing_on = false;
  std::filesystem::path icon_file;
  HICON icon_big = nullptr, icon_small = nullptr;
  HMENU menubar = nullptr;
  std::function<void()> on_close;
  std::function<void()> start_stop;

  struct MenuItem {
    HMENU menu;
    UINT id;
    MenuEntry entry;
  };
  std::vector<MenuItem> menu_items;

  std::mutex queue_lock;  // guards `queue`
  std::deque<std::function<void()>> queue;

  bool on_ui_thread() const { return GetCurrentThreadId() == ui_thread; }

  // The lock covers taking one action, not running it, so other threads can queue more meanwhile;
  // those run in the same pass. Later kRunQueued messages may then find the queue empty and
  // return.
  void run_queued() {
    while (true) {
      std::function<void()> action;
      {
        std::lock_guard lock(queue_lock);
        if (queue.empty()) return;
        action = std::move(queue.front());
        queue.pop_front();
      }
      run_guarded(action);
    }
  }

  Placement query_placement() const {
    Placement where;
    where.minimized = IsIconic(window) != 0;
    RECT rect{};
    if (where.minimized) {
      // A minimized window's own rectangle is off screen; where it comes back is what counts.
      WINDOWPLACEMENT placement{};
      placement.length = sizeof placement;
      GetWindowPlacement(window, &placement);
      rect = placement.rcNormalPosition;
    } else {
      GetWindowRect(window, &rect);
    }
    where.x = rect.left;
    where.y = rect.top;
    return where;
  }

  void update_checks() {
    for (const MenuItem& item : menu_items) {
      if (item.entry.kind != MenuEntry::Kind::check) continue;
      const bool ticked = shows_tick(item.entry, "menu");
      CheckMenuItem(item.menu, item.id, MF_BYCOMMAND | (ticked ? MF_CHECKED : MF_UNCHECKED));
    }
  }

  HMENU build_menu(const Menu& menu) {
    HMENU popup = CreatePopupMenu();
    for (const MenuEntry& entry : menu) {
      if (entry.kind == MenuEntry::Kind::separator) {
        AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      // Numbering runs on across all popups, and WM_COMMAND turns the id back into an index: with
      // three items stored the next gets 2003 and is menu_items[3]. Separators take no id.
      const UINT id = static_cast<UINT>(kFirstMenuId + menu_items.size());
      AppendMenuW(popup, MF_STRING, id, to_wide(entry.label).c_str());
      menu_items.push_back({popup, id, entry});
    }
    return popup;
  }

  // Sizes the window, its font, images and icons for `dpi`: at build, and whenever the window
  // moves to a monitor of another DPI.
  void apply_dpi(UINT dpi) {
    LOGFONTW lf{};
    if (message_font_for_dpi(lf, dpi))
      if (HFONT next = CreateFontIndirectW(&lf)) {
        // The controls get the new font before the old one is deleted, since they do not own it
        // and would be left with a dead handle. If no font can be made, the old one stays.
        for (HWND control : {button, label}) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(next), TRUE);
        if (font) DeleteObject(font);
        font = next;
      }

    // Size for a button without a picture; otherwise the off image sets it, and both images are
    // scaled alike.
    SIZE image{120, 48};
    if (source_off) {
      BITMAP bm{};
      GetObjectW(source_off, sizeof bm, &bm);
      image = {bm.bmWidth, bm.bmHeight};
    }
    const win32_rules::MainWindowLayout layout = win32_rules::main_window_layout(image.cx, image.cy, dpi);
    // Each pair holds a source and the address of the member to replace. A source that is absent
    // or cannot be scaled leaves that member as it was.
    for (auto [source, shown] : {std::pair{source_on, &image_on}, std::pair{source_off, &image_off}}) {
      if (!source) continue;
      HBITMAP next = scale_bitmap(source, layout.image_width, layout.image_height);
      if (!next) continue;
      if (*shown && *shown != source) DeleteObject(*shown);
      *shown = next;
    }
    if (HBITMAP current = showing_on ? image_on : image_off)
      SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(current));

    HICON big = load_icon(icon_file, system_metric_for_dpi(SM_CXICON, dpi));
    HICON small = load_icon(icon_file, system_metric_for_dpi(SM_CXSMICON, dpi));
    if (big) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (small) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    // The old icons may be destroyed only now that the window has the new ones; where loading
    // failed, the old icon stays in use.
    for (auto [next, held] : {std::pair{big, &icon_big}, std::pair{small, &icon_small}}) {
      if (!next) continue;
      if (*held) DestroyIcon(*held);
      *held = next;
    }

    MoveWindow(button, layout.button.x, layout.button.y, layout.button.width, layout.button.height, TRUE);
    MoveWindow(label, layout.label.x, layout.label.y, layout.label.width, layout.label.height, TRUE);

    // The window takes the size its two controls need.
    RECT rect{0, 0, layout.client_width, layout.client_height};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    // Turns the client rectangle into the outer one. Its left and top become negative, so the
    // width has to be a difference: with borders of 8, a client width of 200 runs from -8 to 208
    // and makes 216.
    adjust_window_rect_for_dpi(rect, style, true, ex_style, dpi);
    SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar wider than the window wraps; grow the window by what the wrap took.
    RECT client{};
    // Measured after the first resize, when any wrapping has happened: if 100 pixels were wanted
    // and the client area has 80, the window grows by 20.
    GetClientRect(window, &client);
    if (const int missing = layout.client_height - client.bottom; missing > 0)
      SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top + missing,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_DPICHANGED: {
        // Where the system suggests, at the size of the new DPI.
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        try {
          apply_dpi(HIWORD(wparam));
        } catch (...) {
          log_warning("The main window could not follow the new DPI");
        }
        return 0;
      }
      case WM_COMMAND: {
        const int id = LOWORD(wparam);
        if (id == kStartStopButtonId && HIWORD(wparam) == BN_CLICKED) {
          run_guarded(start_stop);
        } else if (id >= kFirstMenuId && static_cast<std::size_t>(id - kFirstMenuId) < menu_items.size()) {
          // Copied: an action may rebuild what it was found in.
          const std::function<void()> action = menu_items[static_cast<std::size_t>(id - kFirstMenuId)].entry.action;
          run_guarded(action);
        }
        return 0;
      }
      // Ticks are worked out as a menu opens, so state changed elsewhere shows without a call to
      // refresh_menus.
      case WM_INITMENUPOPUP:
        update_checks();
        return 0;
      case kRunQueued:
        run_queued();
        return 0;
      case kPlacement:
        *reinterpret_cast<Placement*>(lparam) = query_placement();
        // Non-zero tells placement() that this window filled the struct.
        return 1;
      case WM_CLOSE:
        // With a handler set, closing is only a request: the window stays unless the handler has
        // it destroyed.
        if (on_close) {
          run_guarded(on_close);
        } else {
          DestroyWindow(window);
        }
        return 0;
      case WM_DESTROY:
        // Makes GetMessageW return 0, which ends run_event_loop.
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

};

Win32MainWindow::Win32MainWindow() : impl_(std::make_unique<Impl>()) {}

HWND Win32MainWindow::window() const { return impl_->window; }

// Does nothing once the window exists, so set_attributes and build may both call it. The Impl goes
// along as the creation parameter for object_window_proc. The size given is provisional; apply_dpi
// sets the real one.
void Win32MainWindow::create_window() {
  if (impl_->window) return;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = object_window_proc<Impl>;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // Windows takes a system colour as a class brush only as its index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) throw_last_error("RegisterClassExW");
  // Fixed size: a caption, a close box and a minimize box, no sizing border, no maximize box.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // Untitled until build(): a window titled "Mirvane" is the finished main window to whoever
  // looks for it.
  if (!CreateWindowExW(0, kClassName, L"", style, CW_USEDEFAULT, CW_USEDEFAULT, 200, 120, nullptr, nullptr,
                       instance, impl_.get()))
    throw_last_error("CreateWindowExW");
}

Win32MainWindow::~Win32MainWindow() {
  if (impl_->window && IsWindow(impl_->window)) {
    // Cleared first, so the messages sent during destruction no longer find the Impl through the
    // window.
    SetWindowLongPtrW(impl_->window, GWLP_USERDATA, 0);
    DestroyWindow(impl_->window);
  }
  // These go after the window, whose controls were using them.
  for (HBITMAP b : {impl_->image_on, impl_->image_off, impl_->source_on, impl_->source_off})
    if (b) DeleteObject(b);
  for (HICON i : {impl_->icon_big, impl_->icon_small})
    if (i) DestroyIcon(i);
  if (impl_->font) DeleteObject(impl_->font);
}

void Win32MainWindow::set_attributes(std::function<void()> on_close) {
  create_window();
  impl_->on_close = std::move(on_close);
  set_topmost(true);
}

// Call once, on the UI thread. The order matters: controls and menu bar must exist before
// apply_dpi, which places the controls and allows for the menu's height, and the window is shown
// only when all is in place.
void Win32MainWindow::build(MainWindowContents contents) {
  create_window();
  Impl& w = *impl_;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  SetWindowTextW(w.window, to_wide(contents.title).c_str());

  // The resource icon stays when the file cannot be read.
  w.icon_file = contents.icon;
  w.source_on = load_bitmap(contents.image_on);
  w.source_off = load_bitmap(contents.image_off);
  if (!w.source_on || !w.source_off) log_warning("Cannot read the Start/Stop button's images; it shows its text");

  w.start_stop = std::move(contents.start_stop);
  // The button starts in the off state, so the off image decides between picture and text.
  const DWORD button_style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | (w.source_off ? BS_BITMAP : 0);
  // The text stays the button's name for accessibility and automation tools. apply_dpi places
  // and sizes both controls.
  w.button = CreateWindowExW(0, L"BUTTON", L"Start/Stop", button_style, 0, 0, 0, 0, w.window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStartStopButtonId)), instance, nullptr);
  w.label = CreateWindowExW(0, L"STATIC", to_wide(contents.status_text).c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, 0,
                            0, 0, 0, w.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusLabelId)), instance,
                            nullptr);
  if (!w.button || !w.label) throw_last_error("CreateWindowExW");

  w.menubar = CreateMenu();
  for (const auto& [name, menu] : contents.menus)
    AppendMenuW(w.menubar, MF_POPUP, reinterpret_cast<UINT_PTR>(w.build_menu(menu)), to_wide(name).c_str());
  w.update_checks();
  // From here the menu bar and its popups belong to the window and are destroyed with it.
  SetMenu(w.window, w.menubar);

  w.apply_dpi(window_dpi(w.window));
  ShowWindow(w.window, SW_SHOWNORMAL);
  UpdateWindow(w.window);
}

void Win32MainWindow::set_button_image(bool on) {
  run_on_ui_thread([w = impl_.get(), on] {
    // Recorded even when there is no image to show, so that a later apply_dpi picks the right one.
    w->showing_on = on;
    if (HBITMAP image = on ? w->image_on : w->image_off)
      SendMessageW(w->button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
  });
}

void Win32MainWindow::set_status_text(std::string_view text) {
  // Converted before queueing: `text` may point at storage the caller frees before the UI thread
  // gets to it.
  run_on_ui_thread([w = impl_.get(), text = to_wide(text)] { SetWindowTextW(w->label, text.c_str()); });
}

MainWindowView::Placement Win32MainWindow::placement() {
  if (impl_->on_ui_thread()) return impl_->query_placement();
  Placement where;
  DWORD_PTR answered = 0;
  // Asked of the UI thread; should it be busy for long, the window manager answers instead.
  if (SendMessageTimeoutW(impl_->window, kPlacement, 0, reinterpret_cast<LPARAM>(&where), SMTO_NORMAL, 2000,
                          &answered) &&
      answered)
    return where;
  return impl_->query_placement();
}

void Win32MainWindow::set_topmost(bool topmost) {
  SetWindowPos(impl_->window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32MainWindow::minimize() { ShowWindow(impl_->window, SW_MINIMIZE); }

void Win32MainWindow::restore() { ShowWindow(impl_->window, SW_RESTORE); }

void Win32MainWindow::move(int x, int y) {
  if (IsIconic(impl_->window)) {
    // Moves where the window comes back to.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(impl_->window, &placement);
    RECT& r = placement.rcNormalPosition;
    // Shifts the rectangle and keeps its size: from left 100 to x 300, both vertical edges move by
    // 200.
    OffsetRect(&r, x - r.left, y - r.top);
    // SetWindowPlacement also applies a show state; this one keeps the window minimized and does
    // not activate it.
    placement.showCmd = SW_SHOWMINNOACTIVE;
    SetWindowPlacement(impl_->window, &placement);
    return;
  }
  SetWindowPos(impl_->window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32MainWindow::refresh_menus() {
  run_on_ui_thread([w = impl_.get()] {
    w->update_checks();
    DrawMenuBar(w->window);
  });
}

// On the UI thread the action runs before this returns, ahead of any still queued; elsewhere it
// runs later, in queue order. Either way its exceptions are logged and do not reach the caller.
// From another thread the window must exist already, as the wake-up is posted to it.
void Win32MainWindow::run_on_ui_thread(std::function<void()> action) {
  if (impl_->on_ui_thread()) {
    run_guarded(action);
    return;
  }
  {
    std::lock_guard lock(impl_->queue_lock);
    impl_->queue.push_back(std::move(action));
  }
  PostMessageW(impl_->window, kRunQueued, 0, 0);
}

// PostQuitMessage ends the loop of the thread that calls it, so it has to run on the UI thread.
void Win32MainWindow::quit() {
  run_on_ui_thread([] { PostQuitMessage(0); });
}

// Only the thread that created a window can destroy it.
void Win32MainWindow::destroy() {
  run_on_ui_thread([w = impl_.get()] { DestroyWindow(w->window); });
}

void Win32MainWindow::run_event_loop() {
  MSG msg;
  // 0 is the quit message and -1 an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (dialog_message(msg)) continue;
    // Gives the controls keyboard navigation such as Tab. When it returns true it has already
    // translated and dispatched the message, so doing that again would deliver it twice.
    if (!IsDialogMessageW(impl_->window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace mirvane::win32
