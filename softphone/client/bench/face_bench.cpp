// face_bench: one full repaint of the keyset face (the skinned dialog with its
// keys, speaker slider, display panel with two lines and indicators, and the
// programmable keys with lamps) into the screen. Google Benchmark; run by hand.
#include <benchmark/benchmark.h>

#define FACE_TEST_DEFINE_MESSAGE_MAP
#include "softphone/client/lcd_ctrl.h"
#include "softphone/client/prog_key_list.h"
#include "softphone/client/tests/face_test_support.h"

namespace {

void BM_FullFaceRepaint(benchmark::State& state) {
  platform::testing::TempDeviceRoot root;
  face_test::TestFaceDlg dialog;
  if (!dialog.CreateIndirect(face_test::FaceTemplate())) {
    state.SkipWithError("the face did not open (is the skin built?)");
    return;
  }
  CLcdCtrl lcd;
  lcd.CreateChild(&dialog, 1001, RECT{10, 12, 218, 85});
  lcd.SetBackground(face_test::SkinFile(u"LcdBg.bmp").c_str());
  lcd.SetIconStrip(face_test::SkinFile(u"Icons.bmp").c_str());
  lcd.SetLcdText(u"2001 OFFICE", u"12:30 THU 17", u"", 0);
  lcd.SetWlanLevel(5);
  lcd.SetBatteryIcon(21);
  CProgKeyList keys;
  keys.CreateChild(&dialog, 1002, RECT{159, 130, 231, 194});
  keys.SetBackground(face_test::SkinFile(u"progkey.bmp").c_str());
  const char labels[4][kProgKeyLabelBytes] = {"LINE1", "LINE2", "PARK", "DND"};
  const BYTE values[4] = {1, 2, 3, 4};
  keys.FillKeys(labels, values);
  keys.SetLamp(0, 1);
  for (auto _ : state) face_test::PaintAll(dialog.m_hWnd);
  dialog.DestroyWindow();
}
BENCHMARK(BM_FullFaceRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
