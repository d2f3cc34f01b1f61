#include "platform/win32/dialog_view.h"

#include <windowsx.h>

#include <exception>

#include "base/logging.h"
#include "platform/win32/win32_text.h"

namespace mirvane::win32 {
namespace {

// The text an edit bound to `field` shows.
std::wstring field_text(DialogField field, const DialogWidgets& w) {
  switch (field) {
    case DialogField::special_characters: return u32_to_wide(w.special_characters_entry);
    case DialogField::font: return to_wide(w.font_combobox);
    case DialogField::font_size: return to_wide(w.font_size_spinbox);
    case DialogField::insert_entry: return to_wide(w.insert_entry);
    case DialogField::line_length: return to_wide(w.auto_line_break_spinbox);
  }
  return {};
}

// The item a read-only combo box selects; a stored alignment outside 0 to 2 selects nothing.
WPARAM choice_index(DialogChoice choice, const DialogWidgets& w) {
  switch (choice) {
    case DialogChoice::resolution: return w.resolution_combobox == 0 ? 0 : 1;
    case DialogChoice::background: return w.background_combobox == 0 ? 0 : 1;
    case DialogChoice::alignment: return static_cast<WPARAM>(w.alignment_combobox);
  }
  return static_cast<WPARAM>(-1);
}

}  // namespace

std::wstring u32_to_wide(const std::u32string& text) {
  std::wstring out;
  for (const char32_t c : text) {
    if (c >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

std::wstring text_of(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void set_text(HWND control, const std::wstring& text) {
  if (control && text_of(control) != text) SetWindowTextW(control, text.c_str());
}

DialogView::~DialogView() { destroy(); }

void DialogView::create(HWND owner, const DialogWidgets& widgets) {
  frame_ = std::make_unique<DialogFrame>(owner, look_.title, look_.client, dialog_proc, this);
  updating_ = true;
  try {
    build(widgets);
    show_all(widgets);
  } catch (...) {
    updating_ = false;
    destroy();
    throw;
  }
  updating_ = false;
  if (look_.default_button)
    SendMessageW(frame_->window(), DM_SETDEFID, static_cast<WPARAM>(look_.default_button), 0);
}

void DialogView::present(HWND owner) {
  frame_->show_centred(owner);
  focus_first();
}

void DialogView::refresh(const DialogWidgets& widgets) {
  if (!frame_) return;
  updating_ = true;
  show_all(widgets);
  updating_ = false;
}

void DialogView::destroy() {
  if (!frame_) return;
  SetWindowLongPtrW(frame_->window(), GWLP_USERDATA, 0);
  frame_.reset();
  bound_.clear();
  last_ = nullptr;
  bottom_ = 0;
  closed();
}

bool DialogView::translate_key(MSG&) { return false; }

DialogView* DialogView::of(HWND dialog) {
  return reinterpret_cast<DialogView*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

HWND DialogView::add(const Control& c, const DialogWidgets& widgets) {
  const std::wstring text = c.text ? std::wstring(c.text) : text_for(c, widgets);
  const int y = c.below ? bottom_ + c.at.top : c.at.top;
  const int height = c.at.bottom == kFitsText ? frame_->text_height(text, c.at.right) : c.at.bottom;
  const HWND control =
      frame_->add(c.id, c.window_class, text, c.style, {c.at.left, y, c.at.right, height}, c.page, c.ex_style);
  if (lstrcmpiW(c.window_class, UPDOWN_CLASSW) == 0) {
    SendMessageW(control, UDM_SETBUDDY, reinterpret_cast<WPARAM>(last_), 0);
    SendMessageW(control, UDM_SETRANGE32, static_cast<WPARAM>(c.low), c.high);
  }
  if (!std::holds_alternative<std::monostate>(c.binding))
    bound_.push_back({c.id, c.binding, lstrcmpiW(c.window_class, L"EDIT") == 0});
  last_ = control;
  bottom_ = y + height;
  return control;
}

void DialogView::add(std::span<const Control> controls, const DialogWidgets& widgets) {
  for (const Control& c : controls) add(c, widgets);
}

void DialogView::build(const DialogWidgets& widgets) { add(look_.controls, widgets); }

std::wstring DialogView::text_for(const Control& control, const DialogWidgets& widgets) const {
  if (const auto* field = std::get_if<DialogField>(&control.binding)) return field_text(*field, widgets);
  return {};
}

void DialogView::show_all(const DialogWidgets& w) {
  for (const Bound& b : bound_) {
    const HWND control = item(b.id);
    if (const auto* check = std::get_if<Check>(&b.binding)) {
      if (const auto shown = w.checks.find(check->name); shown != w.checks.end())
        Button_SetCheck(control, shown->second ? BST_CHECKED : BST_UNCHECKED);
    } else if (const auto* radio = std::get_if<DialogRadio>(&b.binding)) {
      Button_SetCheck(control, w.radios[static_cast<std::size_t>(*radio)] ? BST_CHECKED : BST_UNCHECKED);
    } else if (const auto* field = std::get_if<DialogField>(&b.binding); field && b.edit) {
      set_text(control, field_text(*field, w));
    } else if (const auto* choice = std::get_if<DialogChoice>(&b.binding)) {
      SendMessageW(control, CB_SETCURSEL, choice_index(*choice, w), 0);
    }
  }
  show(w);
}

void DialogView::command(int id, int code, HWND control) {
  const Bound* bound = nullptr;
  for (const Bound& b : bound_)
    if (b.id == id) bound = &b;
  if (!bound) return;
  const Binding& binding = bound->binding;
  DialogActions& a = *actions_;
  if (code == BN_CLICKED) {
    if (const auto* check = std::get_if<Check>(&binding))
      return a.set_check(check->name, Button_GetCheck(control) == BST_CHECKED);
    if (const auto* radio = std::get_if<DialogRadio>(&binding)) return a.choose_radio(*radio);
    if (const auto* button = std::get_if<DialogButton>(&binding)) return a.press(*button);
    return;
  }
  const auto* field = std::get_if<DialogField>(&binding);
  if (code == EN_CHANGE) {
    if (field) a.edit(*field, to_utf8(text_of(control)));
    return;
  }
  if (code == CBN_SELCHANGE) {
    const LRESULT index = SendMessageW(control, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return;
    if (field) {
      std::wstring name(static_cast<std::size_t>(SendMessageW(control, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
      name.resize(static_cast<std::size_t>(
          SendMessageW(control, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name.data()))));
      return a.edit(*field, to_utf8(name));
    }
    if (const auto* choice = std::get_if<DialogChoice>(&binding)) a.choose(*choice, static_cast<int>(index));
  }
}

bool DialogView::handle(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR& result) {
  switch (message) {
    case WM_CLOSE: actions_->close_box(kind_); return true;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (id == IDCANCEL) {
        actions_->close_box(kind_);
        return true;
      }
      if (id == IDOK) {
        // Enter, as the dialog manager reports it when it finds no default button.
        const int target = enter_target();
        if (target && !updating_) command(target, BN_CLICKED, item(target));
        return true;
      }
      if (updating_) return true;
      command(id, HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return true;
    }
    case WM_NOTIFY: notify(*reinterpret_cast<const NMHDR*>(lparam)); return true;
    case WM_DRAWITEM:
      draw_item(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      result = TRUE;
      return true;
    case WM_SETCURSOR:
      if (!set_cursor(reinterpret_cast<HWND>(wparam))) return false;
      SetWindowLongPtrW(frame_->window(), DWLP_MSGRESULT, TRUE);
      result = TRUE;
      return true;
    case WM_DPICHANGED:
      frame_->change_dpi(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      dpi_changed();
      return true;
  }
  return false;
}

INT_PTR CALLBACK DialogView::dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(lparam));
    return FALSE;  // the focus is set once the controls exist
  }
  DialogView* view = of(window);
  if (!view || !view->frame_ || !view->actions_) {
    if (message == WM_CLOSE || (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL)) return TRUE;
    return FALSE;
  }
  INT_PTR result = FALSE;
  try {
    // The handler may close this dialog: nothing of it is touched afterwards.
    if (view->handle(message, wparam, lparam, result)) return result ? result : TRUE;
  } catch (const std::exception& e) {
    log_warning(std::string("Could not carry out a dialog action: ") + e.what());
    return TRUE;
  }
  return FALSE;
}

}  // namespace mirvane::win32
