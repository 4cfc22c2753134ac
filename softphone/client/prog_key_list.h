// CProgKeyList: the column of four programmable keys with their lamps, filled by
// the telephone system; a tap sends the key's value to the keyset window.
#pragma once

#include <vector>

#include "platform/gdi/afx_gdi.h"
#include "softphone/client/skin_wnd.h"
#include "softphone/client/window_thread_queue.h"

inline constexpr int kProgKeyLabelBytes = 16;
inline constexpr int kProgKeyLampCount = 100;
inline constexpr BYTE kLampBlinking = 7;
inline constexpr UINT kLampBlinkMs = 500;
// The list's own timer: the blinking lamps' turn.
inline constexpr UINT_PTR kLampBlinkTimer = 1;

// Window thread. AddKey, RemoveAll, SetLamp and SetShowLamps may be called from
// any thread (the protocol fills the keys on the receive thread): from another
// thread the change is handed to the window's thread.
class CProgKeyList : public CSkinWnd {
  DECLARE_DYNAMIC(CProgKeyList)

 public:
  CProgKeyList();
  ~CProgKeyList() override;

  // Appends a key with the first 16 bytes of label (ANSI; shorter labels end at
  // their terminator).
  void AddKey(const char* label, int value);
  void RemoveAll();
  // index 0 to 99; others are ignored. Stores the state and, when it changed,
  // lamps are shown and the key's row is visible, paints it. State 1 and 2 light
  // the lamp in their colours; 7 blinks it in the colour of state 1 (lit at once,
  // then off and lit in turn every kLampBlinkMs); every other state is off.
  void SetLamp(int index, BYTE state);
  void SetShowLamps(BOOL show);
  // Loads "progkey.bmp" once and sizes the window to it.
  void SetBackground(const WCHAR* path);
  // Replaces the keys by the four of a keys message (labels trimmed), shows lamps.
  void FillKeys(const char labels[4][kProgKeyLabelBytes], const BYTE values[4]);

  // The key under a client point, -1 for none.
  int HitTest(POINT point) const;
  int KeyCount() const { return static_cast<int>(keys_.size()); }
  BYTE LampState(int index) const;
  // A key's label as drawn (at most 16 bytes).
  std::string Label(int index) const;
  int PressedKey() const { return pressed_key_; }

 protected:
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg LRESULT OnRunQueued(WPARAM, LPARAM);
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  struct Key {
    BYTE pressed = 0;
    BYTE value = 0;
    char label[kProgKeyLabelBytes] = {};
  };
  void DrawRows(CDC* dc);
  void DrawRow(CDC* dc, int row);
  void DrawLamp(CDC* dc, int row, BYTE state);
  // Runs the blink timer while a key in sight has a blinking lamp, else stops it.
  void KeepBlinking();
  RECT RowRect(int row) const;
  void Post(std::function<void()> work) { queue_.RunOrPost(m_hWnd, std::move(work)); }

  std::vector<Key> keys_;
  int top_ = 0;
  int pressed_key_ = -1;
  BYTE lamps_[kProgKeyLampCount] = {};
  BOOL show_lamps_ = FALSE;
  bool blink_lit_ = true;   // the blinking lamps' turn: lit or off
  bool blinking_ = false;   // the blink timer runs
  CBitmap background_;
  CFont small_font_;
  WindowThreadQueue queue_;
};
