// The keyset window's seams to its face and devices: what the display panel, the
// indicators and the key list show, sounds, LED and vibration. What the panel is
// handed is also reported to the face recorder, when one is installed.
#include <cstring>

#include "platform/audio/play_sound.h"
#include "platform/audio/wave_out.h"
#include "platform/base/codepage.h"
#include "platform/base/format.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/face_recorder.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"

// The lines go to the recorder before the window check, so a session without a panel window still
// reports what would be shown. The name is kept in m_strShownName either way.
void CSoftphoneDlg::ShowLcd(const CString& line1, const CString& line2, const CString& name) {
  keyset::ReportShownLines(line1, line2);
  m_strShownName = name;
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.SetLcdText(line1, line2, name, 0);
}

void CSoftphoneDlg::ShowStatusText(UINT string_id, int flag) {
  CString text;
  LoadStringInto(text, string_id);
  ShowStatusText(text, flag);
}

// Shows the registration state rather than the text alone: the format fills in server address,
// station and retry count, and the text passed in takes the name field.
void CSoftphoneDlg::ShowStatusText(const CString& text, int flag) {
  CString format;
  LoadStringInto(format, 112);
  // Whatever string 112 holds must take these arguments in this order: four integers, one string,
  // one integer. The built-in format is used only when the string loads empty.
  if (format.GetLength() == 0) format = u"Server IP : %d.%d.%d.%d, ID : [%s] Retry : %d";
  const BYTE* ip = m_tagRegisterOption.bytes + register_option::kServerAddress;
  const CString station(platform::AnsiToWide(m_szStation).c_str());
  CString status;
  status.Format(format, ip[0], ip[1], ip[2], ip[3], station.GetString(), m_nRetryCount);
  if (status.GetLength() > 64) status = status.Left(64);
  // The address line and the station line, split at the first comma.
  const int comma = status.Find(u',');
  const CString line1 = comma >= 0 ? status.Left(comma) : status;
  const CString line2 = comma >= 0 ? status.Mid(comma + 1) : CString();
  keyset::ReportShownLines(line1, line2);
  m_strShownName = text;
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) {
    m_ctrlLcd.SetLayout(CLcdCtrl::kLayoutSystem);
    m_ctrlLcd.SetLcdText(line1, line2, text, static_cast<BYTE>(flag));
  }
}

void CSoftphoneDlg::ShowStatusLine(const CString& text) { ShowLcd(text, CString(), CString()); }

void CSoftphoneDlg::SetIcon(int index, BOOL on) {
  keyset::ReportIcon(index, on != FALSE);
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.SetIcon(index, on ? 1 : 0);
}

void CSoftphoneDlg::ShowVolumeOnSlider(int volume) {
  if (volume < 0) volume = 0;
  if (volume > 255) volume = 255;
  Slider(kSpeakerSliderId).SetPos(volume);
}

void CSoftphoneDlg::PlayWave(int volume, BOOL loop, const char* path, BOOL routeAudio) {
  // Four characters are no more than a bare ".wav", so such a path counts as no file. Callers pass
  // nullptr to stop the running sound.
  if (path == nullptr || std::strlen(path) <= 4) {
    m_wavePlayer.Stop();
    return;
  }
  if (volume < 256) {
    // Spreads an 8-bit level over 16 bits and copies it to both channels: 200 (0xC8) becomes
    // 0xC8C8, then 0xC8C8C8C8. A level of 256 or more leaves the device volume and the slider
    // alone.
    const DWORD word = static_cast<DWORD>(volume) * 0x101;
    waveOutSetVolume(nullptr, word | (word << 16));
    ShowVolumeOnSlider(volume);
  }
  DebugLog("PlayWave:Vol[%d]:Loop[%d]:Route[%d]:File[%s]", volume, loop, routeAudio, path);
  if (!m_wavePlayer.Play(volume, path, loop, routeAudio)) DebugLog("PlayWave: not played [%s]", path);
}

void CSoftphoneDlg::PlayWaveFileOneTime(int volume, const char* path) {
  if (path == nullptr) return;
  DebugLog("PlayWaveFileOneTime:Vol[%d]:File[%s]", volume, path);
  if (volume < 256) {
    const DWORD word = static_cast<DWORD>(volume) * 0x101;
    waveOutSetVolume(nullptr, word | (word << 16));
    ShowVolumeOnSlider(volume);
  }
  // The system sound player, without waiting; a missing file plays nothing.
  PlaySound(platform::AnsiToWide(path).c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

void CSoftphoneDlg::PlaySoundFile(const char* fileName) {
  if (fileName == nullptr) return;
  DWORD volume = 0;
  waveOutGetVolume(nullptr, &volume);
  // Takes the high byte of the left channel's 16-bit volume and adds 10: 0x8080 gives 128, so the
  // file plays at 138.
  const int level = static_cast<int>((volume >> 8) & 0xFF) + 10;
  const std::string path = platform::FormatNarrowString("%s\\sound\\%s", g_szInstallDir, fileName);
  PlayWaveFileOneTime(level, path.c_str());
}

void CSoftphoneDlg::ShowProgKeys() {
  if (m_ctrlProgKeyList.GetSafeHwnd() == nullptr) return;
  m_ctrlProgKeyList.RemoveAll();
  // Lamps are set by list index, so the keys must be added first. m_byLamps keeps the states
  // across rebuilds, which lets a new key list or new lamp data both redraw through here.
  for (const ProgKey& key : m_progKeys) m_ctrlProgKeyList.AddKey(key.name.c_str(), key.id);
  m_ctrlProgKeyList.SetShowLamps(TRUE);
  for (int i = 0; i < kProgKeyCount; ++i) m_ctrlProgKeyList.SetLamp(i, m_byLamps[i]);
  m_ctrlProgKeyList.Invalidate();
}


void CSoftphoneDlg::PostNotice(const CString& text) {
  // The text outlives this call on the heap. A successful post hands the copy over with the
  // message, so it must not be touched afterwards; a failed post frees it here.
  auto* copy = new CString(text);
  if (m_hWnd == nullptr || !PostMessage(WM_KEYSET_NOTICE, 0, reinterpret_cast<LPARAM>(copy))) {
    delete copy;
  }
}

// Takes ownership of block in every case: it is freed here when too many wait or the post fails,
// and otherwise travels with the message. Callers must not use it after the call.
void CSoftphoneDlg::PostReceivedMessage(WPARAM kind, BYTE* block) {
  if (received_messages_waiting_ >= kMaxReceivedMessagesWaiting) {
    DebugLog("Message stored, not shown: %d received messages wait", received_messages_waiting_);
    delete[] block;
    return;
  }
  if (m_hWnd == nullptr || !PostMessage(WM_RECV_SMS, kind, reinterpret_cast<LPARAM>(block))) {
    delete[] block;
    return;
  }
  ++received_messages_waiting_;
}
