// The application object, thread objects and the framework's global accessors.
#include "platform/window/win_app.h"

#include <atomic>
#include <string>

#include "platform/base/modules.h"
#include "platform/base/utf.h"
#include "platform/resource/resource.h"
#include "platform/window/cdialog.h"
#include "platform/window/window_internal.h"

namespace {

// Keeps the process's application pointer, its resource module and a per-thread thread object,
// from which the global accessors work out their answers. AfxWinMain takes the registered
// application through its two initialization steps and into Run, so the object must be constructed
// first. Lookups fall back in stages: a thread without its own object may get the application, and
// an unset resource module gives way to the program's module.
std::atomic<CWinApp*> g_app{nullptr};
std::atomic<DWORD> g_app_thread{0};
std::atomic<HINSTANCE> g_resource_module{nullptr};
std::atomic<bool> g_resource_module_set{false};
thread_local CWinThread* t_thread = nullptr;
// Owns the characters that m_lpCmdLine points to, so it has to outlive AfxWinMain's locals.
std::u16string g_command_line;

bool LoadFromResources(HINSTANCE module, UINT id, std::u16string* text) {
  std::optional<std::u16string> found =
      platform::LoadResourceString(module != nullptr ? module : AfxGetResourceHandle(), id);
  if (!found) return false;
  *text = *found;
  return true;
}

// CString::LoadString reads the framework's resource module.
struct InstallStringLoader {
  // Runs during static initialization, so the loader is installed without an explicit call from
  // the program.
  InstallStringLoader() { platform::SetStringResourceLoader(LoadFromResources); }
} g_install_string_loader;

}  // namespace

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinThread::CWinThread() = default;
CWinThread::~CWinThread() {
  // The slot is thread-local, so only the destroying thread's registration can be cleared here.
  if (t_thread == this) t_thread = nullptr;
}

// FALSE makes AfxWinMain skip Run, so an application that wants the message loop has to override
// this.
BOOL CWinThread::InitInstance() { return FALSE; }
int CWinThread::ExitInstance() { return m_nExitCode; }
BOOL CWinThread::OnIdle(LONG) { return FALSE; }

BOOL CWinThread::PreTranslateMessage(MSG* message) {
  if (CWnd::WalkPreTranslateTree(nullptr, message)) return TRUE;
  return FALSE;
}

int CWinThread::Run() {
  MSG message;
  for (;;) {
    BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    // Covers both 0 for WM_QUIT and -1 for an error; testing for 0 alone would keep looping on
    // errors.
    if (got <= 0) break;
    if (!PreTranslateMessage(&message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  // Stored before ExitInstance, whose default returns it: PostQuitMessage(3) makes Run return 3.
  m_nExitCode = static_cast<int>(message.wParam);
  return ExitInstance();
}

CWinApp::CWinApp(LPCWSTR app_name) {
  if (app_name != nullptr) {
    // The member copy keeps m_pszAppName valid after the caller's string is gone.
    app_name_ = app_name;
    m_pszAppName = app_name_.GetString();
  }
  m_hInstance = GetModuleHandleW(nullptr);
  g_app.store(this);
  // Lets AfxGetThread find the application on the constructing thread before AfxWinMain runs.
  g_app_thread.store(platform::window::CurrentThreadId());
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  // Clears the pointer only if it still names this object, so an application constructed later
  // stays registered. The exchange overwrites its first argument on failure, hence the local copy.
  g_app.compare_exchange_strong(self, nullptr);
}

BOOL CWinApp::InitApplication() { return TRUE; }
int CWinApp::ExitInstance() { return m_nExitCode; }

void CWinApp::BeginWaitCursor() { ++wait_cursor_count_; }
void CWinApp::EndWaitCursor() {
  // A surplus EndWaitCursor is ignored; a negative count would swallow the next BeginWaitCursor.
  if (wait_cursor_count_ > 0) --wait_cursor_count_;
}

HICON CWinApp::LoadIcon(UINT id) const {
  HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
  // An icon absent from the resource library is looked up in the program's own module.
  return icon != nullptr ? icon : ::LoadIconW(m_hInstance, MAKEINTRESOURCE(id));
}

HCURSOR CWinApp::LoadCursor(UINT id) const {
  HCURSOR cursor = ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
  return cursor != nullptr ? cursor : ::LoadCursorW(m_hInstance, MAKEINTRESOURCE(id));
}

CWinApp* AfxGetApp() { return g_app.load(); }

CWinThread* AfxGetThread() {
  // An object registered with AfxSetThread wins, even on the application's thread.
  if (t_thread != nullptr) return t_thread;
  CWinApp* app = g_app.load();
  if (app != nullptr && g_app_thread.load() == platform::window::CurrentThreadId()) return app;
  return nullptr;
}

void AfxSetThread(CWinThread* thread) {
  t_thread = thread;
  if (thread != nullptr) thread->m_nThreadID = platform::window::CurrentThreadId();
}

CWnd* AfxGetMainWnd() {
  CWinThread* thread = AfxGetThread();
  if (thread != nullptr && thread->m_pMainWnd != nullptr) return thread->m_pMainWnd;
  CWinApp* app = g_app.load();
  return app != nullptr ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
  CWinApp* app = g_app.load();
  return app != nullptr && app->m_hInstance != nullptr ? app->m_hInstance : GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle() {
  if (g_resource_module_set.load()) return g_resource_module.load();
  return AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE module) {
  g_resource_module.store(module);
  // Set after the module, so a reader that sees the first change of this flag also finds the new
  // handle. Passing null returns lookups to the program's module.
  g_resource_module_set.store(module != nullptr);
}

LPCWSTR AfxGetAppName() {
  CWinApp* app = g_app.load();
  return app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : u"";
}

void AfxPostQuitMessage(int exit_code) { ::PostQuitMessage(exit_code); }

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
  // Owned as a dialog without a parent is: the dialog it opens over is disabled too.
  return ::MessageBoxW(platform::window::DefaultBoxOwner(), text, AfxGetAppName(), type);
}

int AfxMessageBox(UINT prompt_id, UINT type, UINT) {
  CString text;
  // The result is not checked: with an unknown id the box opens with empty text.
  LoadStringInto(text, prompt_id);
  return AfxMessageBox(text.GetString(), type, 0);
}

BOOL LoadStringInto(CString& text, UINT id) {
  std::optional<std::u16string> found = platform::LoadResourceString(AfxGetResourceHandle(), id);
  if (!found) return FALSE;
  text = CString(std::u16string_view(*found));
  return TRUE;
}

int AfxWinMain(int argc, char** argv) {
  CWinApp* app = g_app.load();
  if (app == nullptr) return -1;
  // Replaces the thread recorded by the constructor, which may have run elsewhere.
  g_app_thread.store(platform::window::CurrentThreadId());
  std::string line;
  // Starts at 1 to leave out the program name. Arguments are joined by single spaces without
  // quoting, so "-a" and "b c" become "-a b c".
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  g_command_line = platform::FromUtf8(line);
  app->m_lpCmdLine = g_command_line.c_str();
  if (!app->InitApplication()) return app->ExitInstance();
  // A failed start still goes through ExitInstance, so its result becomes the exit code. Run calls
  // ExitInstance itself, which is why the success path does not.
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
