// Message boxes: scripted in tests, a modal dialog otherwise.
#include "platform/window/message_box.h"

#include <atomic>

#include "platform/base/utf.h"
#include "platform/window/dialog_engine.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace {

std::atomic<MessageBoxScript*> g_script{nullptr};

struct ButtonSet {
  int ids[3];
  const char* texts[3];
  int count;
};

ButtonSet ButtonsFor(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, IDCANCEL, 0}, {"OK", "Cancel", ""}, 2};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}, 3};
    case MB_YESNOCANCEL: return {{IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}, 3};
    case MB_YESNO: return {{IDYES, IDNO, 0}, {"Yes", "No", ""}, 2};
    case MB_RETRYCANCEL: return {{IDRETRY, IDCANCEL, 0}, {"Retry", "Cancel", ""}, 2};
    default: return {{IDOK, 0, 0}, {"OK", "", ""}, 1};
  }
}

INT_PTR CALLBACK_BoxProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
    int id = LOWORD(wparam);
    if (id == IDCANCEL && GetDlgItem(dialog, IDCANCEL) == nullptr) {
      // A box without Cancel cannot be cancelled, except one with only OK.
      if (GetDlgItem(dialog, IDOK) != nullptr && GetDlgItem(dialog, IDNO) == nullptr) EndDialog(dialog, IDOK);
      return TRUE;
    }
    EndDialog(dialog, id);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int DefaultMessageBoxAnswer(UINT flags) {
  ButtonSet buttons = ButtonsFor(flags);
  int index = static_cast<int>((flags & MB_DEFMASK) >> 8);
  if (index >= buttons.count) index = 0;
  return buttons.ids[index];
}

MessageBoxScript::MessageBoxScript() { g_script.store(this); }
MessageBoxScript::~MessageBoxScript() { g_script.store(nullptr); }

void MessageBoxScript::PushAnswer(int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(answer);
}

std::vector<MessageBoxRecord> MessageBoxScript::Asked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return asked_;
}

int MessageBoxScript::Answer(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  int answer = DefaultMessageBoxAnswer(flags);
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  asked_.push_back(MessageBoxRecord{owner, text, caption, flags, answer});
  return answer;
}

}  // namespace platform

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::u16string body = text != nullptr ? text : u"";
  std::u16string title = caption != nullptr ? caption : u"Error";
  if (platform::MessageBoxScript* script = platform::g_script.load()) {
    return script->Answer(owner, body, title, type);
  }
  platform::ButtonSet buttons = platform::ButtonsFor(type);
  std::string text_utf8 = platform::ToUtf8(body);
  std::string caption_utf8 = platform::ToUtf8(title);
  platform::DialogItemTemplate items[4];
  items[0] = {.id = static_cast<WORD>(platform::kMessageBoxTextId), .class_name = platform::kStaticClass,
              .text = text_utf8.c_str(), .x = 4, .y = 4, .cx = 112, .cy = 40};
  int default_index = static_cast<int>((type & MB_DEFMASK) >> 8);
  if (default_index >= buttons.count) default_index = 0;
  for (int i = 0; i < buttons.count; ++i) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    items[i + 1] = {.id = static_cast<WORD>(buttons.ids[i]), .class_name = platform::kButtonClass,
                    .text = buttons.texts[i], .x = static_cast<short>(4 + 38 * i), .y = 50, .cx = 34, .cy = 14,
                    .style = style};
  }
  platform::DialogTemplate box{.caption = caption_utf8.c_str(), .cx = 120, .cy = 70,
                               .style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME,
                               .ex_style = (type & MB_TOPMOST) != 0 ? WS_EX_TOPMOST : 0,
                               .items = platform::ResourceSpan<platform::DialogItemTemplate>(
                                   items, static_cast<size_t>(buttons.count + 1))};
  INT_PTR answer = DialogBoxIndirectParamW(nullptr, &box, owner, platform::CALLBACK_BoxProc, 0);
  return answer < 0 ? 0 : static_cast<int>(answer);
}
