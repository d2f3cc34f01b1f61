#include "platform/win32/win32_clipboard_formats.h"

#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "base/platform_error.h"
#include "platform/win32/win32_error.h"
#include "platform/win32_rules/clipboard_rules.h"

namespace mirvane::win32 {
namespace {

constexpr int kOpenTries = 10;
constexpr Clock::Millis kOpenRetryDelay{10};
// 64 MiB (67,108,864 bytes), counted over all formats of one snapshot together.
constexpr std::size_t kSnapshotLimit = 64u << 20;

constexpr wchar_t kExcludeFromMonitors[] = L"ExcludeClipboardContentFromMonitorProcessing";
constexpr wchar_t kCanIncludeInHistory[] = L"CanIncludeInClipboardHistory";
constexpr wchar_t kCanUploadToCloud[] = L"CanUploadToCloudClipboard";

bool is_mark(UINT format) {
  // Registering a known name returns its existing id, so these also match marks set by other
  // programs. They are looked up once; an id of 0 means the registration failed and is skipped
  // below.
  static const UINT marks[] = {RegisterClipboardFormatW(kExcludeFromMonitors),
                               RegisterClipboardFormatW(kCanIncludeInHistory), RegisterClipboardFormatW(kCanUploadToCloud)};
  for (const UINT mark : marks)
    if (mark != 0 && mark == format) return true;
  return false;
}

// Whether a format holds data of its own: not one the system makes up from another one offered,
// nor a handle only its owner can use, nor one of Mirvane's marks.
bool is_data(UINT format) {
  switch (format) {
    case CF_TEXT: case CF_OEMTEXT: case CF_BITMAP: case CF_METAFILEPICT: case CF_PALETTE: case CF_OWNERDISPLAY:
    case CF_DSPTEXT: case CF_DSPBITMAP: case CF_DSPMETAFILEPICT: case CF_DSPENHMETAFILE:
      return false;
    default:
      break;
  }
  if (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) return false;
  if (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST) return false;
  return !is_mark(format);
}

std::wstring format_name(UINT format) {
  wchar_t name[256];
  const int n = format >= 0xC000 ? GetClipboardFormatNameW(format, name, 256) : 0;
  return std::wstring(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Copies the block because the handle belongs to the clipboard. Empty means either a zero size or
// a failed lock. GlobalSize may exceed what was first requested, so trailing bytes can come along.
std::vector<std::uint8_t> memory_bytes(HANDLE data) {
  const std::size_t size = GlobalSize(data);
  const void* p = size ? GlobalLock(data) : nullptr;
  if (!p) return {};
  std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + size);
  GlobalUnlock(data);
  return bytes;
}

LRESULT CALLBACK clipboard_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

HWND clipboard_window() {
  // The static runs this once even when threads race for it, and a null result is kept as well:
  // creation is not tried again.
  static const HWND window = [] {
    std::promise<HWND> created;
    auto result = created.get_future();
    try {
      // A window's messages go to the thread that created it, so the window is created on the same
      // thread that runs the loop.
      std::thread([&created] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = clipboard_window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"MirvaneClipboardWindow";
        RegisterClassExW(&wc);
        const HWND w = CreateWindowExW(0, wc.lpszClassName, L"Mirvane clipboard", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, wc.hInstance, nullptr);
        created.set_value(w);
        if (!w) return;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      }).detach();
    } catch (...) {
      return HWND{nullptr};
    }
    // Waits until the thread has reported its window, or null.
    return result.get();
  }();
  return window;
}

OpenClipboardScope::OpenClipboardScope(Clock& clock) {
  const HWND owner = clipboard_window();
  if (!owner) throw PlatformError("Mirvane's clipboard window could not be created");
  for (int attempt = 1;; ++attempt) {
    if (OpenClipboard(owner)) return;
    // Throws before sleeping, so ten failed tries wait nine times, about 90 ms.
    if (attempt == kOpenTries) throw_last_error("OpenClipboard");
    clock.sleep_for(kOpenRetryDelay);
  }
}

// Runs only when the constructor finished, so a clipboard that was never opened is not closed.
OpenClipboardScope::~OpenClipboardScope() { CloseClipboard(); }

// SetClipboardData requires moveable memory. For example, two UTF-16 units with 2 extra zero bytes
// make a request of 4 + 2 = 6 bytes.
ClipboardItem ClipboardItem::memory(UINT format, const void* bytes, std::size_t size, std::size_t extra_zero_bytes) {
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, size + extra_zero_bytes);
  if (!handle) throw_last_error("GlobalAlloc");
  void* p = GlobalLock(handle);
  if (!p) {
    GlobalFree(handle);
    throw_last_error("GlobalLock");
  }
  // With a size of 0, `bytes` may be null, which memcpy does not allow.
  if (size) std::memcpy(p, bytes, size);
  std::memset(static_cast<char*>(p) + size, 0, extra_zero_bytes);
  GlobalUnlock(handle);
  return ClipboardItem(format, handle);
}

ClipboardItem ClipboardItem::metafile(const std::vector<std::uint8_t>& bits) {
  HENHMETAFILE handle = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
  if (!handle) throw_last_error("SetEnhMetaFileBits");
  return ClipboardItem(CF_ENHMETAFILE, handle);
}

// The source loses its handle, so a vector that grows does not free the data twice.
ClipboardItem::ClipboardItem(ClipboardItem&& other) noexcept : format_(other.format_), handle_(other.handle_) {
  other.handle_ = nullptr;
}

ClipboardItem::~ClipboardItem() {
  if (!handle_) return;
  // A metafile handle is a GDI object and not global memory, so it has its own delete call.
  if (format_ == CF_ENHMETAFILE)
    DeleteEnhMetaFile(static_cast<HENHMETAFILE>(handle_));
  else
    GlobalFree(handle_);
}

bool ClipboardItem::set() {
  if (!SetClipboardData(format_, handle_)) return false;
  // The system frees the data from here on; the destructor must not. After a failure the item
  // still owns it.
  handle_ = nullptr;
  return true;
}

std::u16string text_of_block(const char16_t* units, std::size_t count) {
  std::size_t n = 0;
  while (n < count && units[n] != u'\0') ++n;
  return std::u16string(units, n);
}

// The marks go at the end, so data already in the list keeps first place, which replace_clipboard
// treats as required.
void add_exclusion_marks(std::vector<ClipboardItem>& items) {
  const DWORD zero = 0;
  if (const UINT f = RegisterClipboardFormatW(kExcludeFromMonitors)) items.push_back(ClipboardItem::memory(f, &zero, sizeof zero));
  if (const UINT f = RegisterClipboardFormatW(kCanIncludeInHistory)) items.push_back(ClipboardItem::memory(f, &zero, sizeof zero));
  if (const UINT f = RegisterClipboardFormatW(kCanUploadToCloud)) items.push_back(ClipboardItem::memory(f, &zero, sizeof zero));
}

void replace_clipboard(std::vector<ClipboardItem>& items) {
  // After this the old contents are gone; a later throw leaves only the items set so far.
  if (!EmptyClipboard()) throw_last_error("EmptyClipboard");
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!items[i].set() && (i == 0 || items[i].format() == CF_UNICODETEXT)) throw_last_error("SetClipboardData");
}

std::vector<ClipboardItem> text_items(std::u16string_view text) {
  std::vector<ClipboardItem> items;
  items.push_back(ClipboardItem::memory(CF_UNICODETEXT, text.data(), text.size() * sizeof(char16_t), sizeof(char16_t)));
  if (const DWORD locale = win32_rules::clipboard_locale(text)) items.push_back(ClipboardItem::memory(CF_LOCALE, &locale, sizeof locale));
  return items;
}

bool copy_is_excluded() {
  const UINT mark = RegisterClipboardFormatW(kExcludeFromMonitors);
  return mark != 0 && IsClipboardFormatAvailable(mark) && GetClipboardOwner() != clipboard_window();
}

ClipboardSnapshot ClipboardSnapshot::take() {
  ClipboardSnapshot snapshot;
  const bool has_owner = GetClipboardOwner() != nullptr;
  std::size_t total = 0;
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    const win32_rules::KeptFormat kept = win32_rules::keep_format(
        format == CF_UNICODETEXT || format == CF_LOCALE, is_data(format), format_name(format), has_owner);
    if (kept != win32_rules::KeptFormat::kept && kept != win32_rules::KeptFormat::text) continue;
    HANDLE data = GetClipboardData(format);
    if (!data) continue;
    std::vector<std::uint8_t> bytes;
    if (format == CF_ENHMETAFILE) {
      const auto metafile = static_cast<HENHMETAFILE>(data);
      const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
      if (size == 0) continue;
      bytes.resize(size);
      if (GetEnhMetaFileBits(metafile, size, bytes.data()) != size) continue;
    } else {
      bytes = memory_bytes(data);
      if (bytes.empty()) continue;
    }
    if (format == CF_UNICODETEXT)
      snapshot.text_ = text_of_block(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / sizeof(char16_t));
    total += bytes.size();
    snapshot.formats_.push_back({format, std::move(bytes)});
  }
  if (total > kSnapshotLimit) {
    std::erase_if(snapshot.formats_,
                  [](const Format& f) { return f.format != CF_UNICODETEXT && f.format != CF_LOCALE; });
    snapshot.formats_dropped_ = true;
  }
  return snapshot;
}

std::vector<ClipboardItem> ClipboardSnapshot::items() const {
  std::vector<ClipboardItem> items;
  // Leaves room for the three marks add_exclusion_marks can append.
  items.reserve(formats_.size() + 3);
  for (const Format& f : formats_)
    items.push_back(f.format == CF_ENHMETAFILE ? ClipboardItem::metafile(f.bytes)
                                               : ClipboardItem::memory(f.format, f.bytes.data(), f.bytes.size()));
  return items;
}

}  // namespace mirvane::win32
