// The application object and the framework's global accessors: the current thread
// object and its main window, the instance and resource module handles, the
// application's message loop, and AfxMessageBox.
#pragma once

#include "platform/base/cstring.h"
#include "platform/window/cwnd.h"

// A thread of the framework with its main window. The application object is the
// thread object of the thread that runs AfxWinMain.
class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread();
  ~CWinThread() override;

  CWnd* m_pMainWnd = nullptr;
  DWORD m_nThreadID = 0;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // The message loop: runs until WM_QUIT and returns ExitInstance().
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* message);
  virtual BOOL OnIdle(LONG count);
  CWnd* GetMainWnd() { return m_pMainWnd; }

 protected:
  int m_nExitCode = 0;
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  // Registers the object as the process's application (one at a time).
  explicit CWinApp(LPCWSTR app_name = nullptr);
  ~CWinApp() override;

  HINSTANCE m_hInstance = nullptr;
  LPCWSTR m_pszAppName = nullptr;
  LPCWSTR m_lpCmdLine = nullptr;

  virtual BOOL InitApplication();
  int ExitInstance() override;

  // The wait cursor: counted; the display layer shows it while the count is above 0.
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor() {}
  int WaitCursorCount() const { return wait_cursor_count_; }

  HICON LoadIcon(UINT id) const;
  HCURSOR LoadCursor(UINT id) const;

 private:
  int wait_cursor_count_ = 0;
  CString app_name_;
};

CWinApp* AfxGetApp();
// The calling thread's framework thread object: the application on the thread that
// runs AfxWinMain (or constructed it), else the CWinThread registered for the
// thread, else null.
CWinThread* AfxGetThread();
// Makes `thread` the framework thread object of the calling thread (null removes).
void AfxSetThread(CWinThread* thread);
// The main window of the current thread object; a thread without one (or whose
// object has no main window) gets the application's main window.
CWnd* AfxGetMainWnd();
// The program's own module handle.
HINSTANCE AfxGetInstanceHandle();
// The module every dialog, menu, string and bitmap comes from (the resource
// library chosen at start-up); the program's module until set. Thread-safe.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
LPCWSTR AfxGetAppName();
void AfxPostQuitMessage(int exit_code);
// Message boxes with the application's name as caption.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT help_id = 0);
int AfxMessageBox(UINT prompt_id, UINT type = MB_OK, UINT help_id = UINT(-1));

// String `id` of the resource module (AfxGetResourceHandle) into `text`; FALSE and
// the text unchanged when it does not exist. CString::LoadString reaches the same
// strings.
BOOL LoadStringInto(CString& text, UINT id);

// Runs the application object: InitApplication, InitInstance, then Run when
// InitInstance succeeded, then ExitInstance. A program's main returns its result:
//   int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
// -1 when no application object exists.
int AfxWinMain(int argc, char** argv);
