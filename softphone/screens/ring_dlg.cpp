// The ring-tone dialog: the ring folder's list, the preview and the chosen path.
#include "softphone/screens/ring_dlg.h"

#include <cstring>
#include <string>

#include "platform/base/files.h"
#include "platform/gdi/afx_gdi.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/option_records.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/dialogs_common.h"

using namespace havrin;

namespace {
// Lets the user pick one of the wave files in the install folder's ring subfolder, hear it, and
// keep its path in m_szRingPath. RunRingDialog copies the opener's path and the ring volume in,
// runs the dialog, and copies the path back only after IDOK. Choosing a row changes m_szRingPath
// at once, while Play takes its path from the list selection, not from that field. m_bPlaying
// records that a preview was started and still has to be stopped, either when the window is
// destroyed or, at the latest, by the destructor.
constexpr const char* kDefaultRingFile = "ring_Normal.wav";

// The program's folder (ANSI), read within its buffer.
std::string InstallDir() {
  // The length is bounded by the buffer, so a folder text that fills it without a terminator is
  // not read past its end.
  return std::string(g_szInstallDir, strnlen(g_szInstallDir, sizeof(g_szInstallDir)));
}
}  // namespace

BEGIN_MESSAGE_MAP(CRingDlg, CSecondaryDlg)
ON_WM_CTLCOLOR()
ON_WM_INITMENUPOPUP()
ON_WM_DESTROY()
ON_LBN_SELCHANGE(IDC_RING_LIST, &CRingDlg::OnSelChange)
ON_COMMAND(ID_RING_PLAY, &CRingDlg::OnPlay)
ON_COMMAND(ID_RING_STOP, &CRingDlg::OnStop)
ON_COMMAND(ID_RING_RESET, &CRingDlg::OnReset)
ON_COMMAND(ID_BAR_OK, &CRingDlg::OnBarOk)
ON_COMMAND(ID_BAR_CANCEL, &CRingDlg::OnBarCancel)
END_MESSAGE_MAP()

CRingDlg::CRingDlg(CWnd* parent) : CSecondaryDlg(IDD_RING, parent) {}

CRingDlg::~CRingDlg() {
  // OnDestroy clears the flag, so this stops the player only if that handler did not run while a
  // preview was on.
  if (m_bPlaying) m_player.Stop();
}

BOOL CRingDlg::OnInitDialog() {
  CSecondaryDlg::OnInitDialog();
  // The list must be attached to its control before FillList adds strings through it.
  m_ctrlList.SubclassDlgItem(IDC_RING_LIST, this);
  CCeCommandBar* bar = GetCommandBar();
  if (bar != nullptr) {
    bar->InsertMenuBar(IDR_RING_MENU);
    bar->LoadToolBar(IDR_OK_CANCEL_BAR);
    bar->SetSizes(SIZE{65, 22}, SIZE{58, 16});
    bar->ShowWindow(SW_SHOW);
  }
  FillList();
  // A preset path is shown only as text; no row is selected for it, so Play asks for a selection
  // until the user picks one.
  if (m_szRingPath[0] != '\0') ShowFileName();
  return TRUE;
}

void CRingDlg::FillList() {
  const std::string pattern = InstallDir() + "\\ring\\*.wav";
  WCHAR wide[MAX_PATH] = {};
  if (AnsiToWide(pattern.c_str(), wide, MAX_PATH) == 0) return;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(wide, &found);
  if (find == INVALID_HANDLE_VALUE) return;  // a missing folder lists nothing
  int count = 0;
  do {
    // In a do-while, continue jumps to the loop condition, so the search still moves on and a
    // folder does not use up one of the kMaxNames places.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const std::u16string name(found.cFileName);
    const size_t extension = name.find(u".wav");
    // A name without the lower-case extension ends the listing.
    if (extension == std::u16string::npos) break;
    // "ring_Normal.wav" is listed as "ring_Normal"; SelectedPath puts the folder and the extension
    // back.
    m_ctrlList.AddString(CString(name.substr(0, extension)));
    ++count;
  } while (count < kMaxNames && FindNextFileW(find, &found));
  FindClose(find);
}

void CRingDlg::ShowFileName() {
  const char* slash = std::strrchr(m_szRingPath, '\\');
  WCHAR wide[kPathSize] = {};
  // "C:\ring\a.wav" gives "a.wav"; a path without a backslash is shown whole.
  AnsiToWide(slash != nullptr ? slash + 1 : m_szRingPath, wide, kPathSize);
  m_strFileName = wide;
  SetDlgItemText(IDC_RING_SAVED, m_strFileName);
}

bool CRingDlg::SelectedPath(char* path, CString* name) const {
  const int index = m_ctrlList.GetCurSel();
  if (index < 0) return false;
  m_ctrlList.GetText(index, *name);
  char ansi_name[kPathSize] = {};
  WideToAnsi(*name, ansi_name, kPathSize);
  const std::string full = InstallDir() + "\\ring\\" + ansi_name + ".wav";
  // At most 199 bytes plus the terminator fit, so a longer path is cut at a whole character.
  screens::CopyAnsiField(full.c_str(), path, kPathSize);
  DebugLog("PlayRing:Path[%s]", path);
  return true;
}

HBRUSH CRingDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CSecondaryDlg::OnCtlColor(dc, window, kind);
  screens::ColourTitleLine(dc, window);
  return brush;
}

void CRingDlg::OnSelChange() {
  CString name;
  char path[kPathSize] = {};
  // With no row selected, the path held so far stays.
  if (!SelectedPath(path, &name)) return;
  std::memcpy(m_szRingPath, path, kPathSize);
  ShowFileName();
}

void CRingDlg::OnPlay() {
  CString name;
  char path[kPathSize] = {};
  if (!SelectedPath(path, &name)) {
    screens::ShowDialogNotice(nullptr, this, IDS_SELECT_ITEM);
    return;
  }
  m_player.Play(m_nRingVolume, path, TRUE, FALSE);
  m_bPlaying = true;
}

void CRingDlg::OnStop() {
  m_bPlaying = false;
  m_player.Stop();
}

// Only the path and the shown name change: the list selection stays, so Play still previews the
// selected row, and a running preview goes on.
void CRingDlg::OnReset() {
  const std::string folder = InstallDir() + "\\ring";
  const std::string full = folder + "\\" + kDefaultRingFile;
  screens::CopyAnsiField(full.c_str(), m_szRingPath, kPathSize);
  m_strFileName = CString(kDefaultRingFile);
  SetDlgItemText(IDC_RING_SAVED, m_strFileName);
}

void CRingDlg::OnInitMenuPopup(CMenu* popup, UINT, BOOL) {
  // Play is enabled even with no row selected, because OnPlay answers that case with a notice.
  if (popup != nullptr) popup->EnableMenuItem(ID_RING_PLAY, MF_BYCOMMAND | MF_ENABLED);
}

void CRingDlg::OnDestroy() {
  if (m_bPlaying) {
    m_bPlaying = false;
    m_player.Stop();
  }
  CSecondaryDlg::OnDestroy();
}

void CRingDlg::OnBarOk() { EndDialog(IDOK); }

void CRingDlg::OnBarCancel() { EndDialog(IDCANCEL); }

int RunRingDialog(CSoftphoneDlg* window, char* ring_path, int ring_path_size) {
  CRingDlg dialog;
  if (ring_path != nullptr && ring_path_size > 0) {
    std::string preset(ring_path, strnlen(ring_path, static_cast<size_t>(ring_path_size)));
    screens::CopyAnsiField(preset.c_str(), dialog.m_szRingPath, CRingDlg::kPathSize);
  }
  dialog.m_nRingVolume =
      window != nullptr ? window->m_tagLocalOption.bytes[local_option::kRingVolume] : 0;
  // Any result other than IDOK is reported as IDCANCEL and leaves the opener's buffer untouched.
  if (dialog.DoModal() != IDOK) return IDCANCEL;
  if (ring_path != nullptr && ring_path_size > 0) {
    screens::CopyAnsiField(dialog.m_szRingPath, ring_path, ring_path_size);
  }
  return IDOK;
}
