// Process start on posix_spawn. One watcher thread per process (started with the
// first child, joined when the library's statics go) waits on the children's pidfds,
// reaps each child when it ends and signals its process and thread objects.
#include "platform/shell/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "platform/base/waitable.h"

extern char** environ;

namespace platform {
namespace {

// The C library's own declarations of these lack C linkage; the system calls are used
// directly.
int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int SignalPidfd(int pidfd, int signal_number) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0));
}

class ProcessThreadObject;

// The process handle's object: signaled once the program has ended.
class ProcessObject : public Waitable {
 public:
  ProcessObject(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~ProcessObject() override { close(pidfd_); }

  bool IsSignaledLocked(DWORD /*thread_id*/) const override { return finished_; }

  pid_t pid() const { return pid_; }
  // Names this child only, also after it has been reaped and its id reused.
  int pidfd() const { return pidfd_; }

  // Records the end of the program once and signals the process and its thread.
  void Finish(DWORD exit_code);

  DWORD ExitCode() const {
    std::lock_guard<std::mutex> guard(WaitLock());
    return finished_ ? exit_code_ : STILL_ACTIVE;
  }

  // The exit code to report when the program dies of the coming SIGKILL.
  void SetTerminateCode(DWORD exit_code) {
    std::lock_guard<std::mutex> guard(WaitLock());
    if (!finished_) {
      terminated_ = true;
      terminate_code_ = exit_code;
    }
  }

  void SetThread(const std::shared_ptr<ProcessThreadObject>& thread) { thread_ = thread; }

 private:
  const pid_t pid_;
  const int pidfd_;
  std::shared_ptr<ProcessThreadObject> thread_;  // set before the object is shared
  bool finished_ = false;                        // guarded by WaitLock()
  DWORD exit_code_ = 0;                          // guarded by WaitLock()
  bool terminated_ = false;                      // guarded by WaitLock()
  DWORD terminate_code_ = 0;                     // guarded by WaitLock()

  friend class ProcessThreadObject;
};

// The primary thread handle's object: follows the process it belongs to.
class ProcessThreadObject : public Waitable {
 public:
  bool IsSignaledLocked(DWORD /*thread_id*/) const override { return finished_; }

  void FinishLocked() {
    finished_ = true;
    SignalChangedLocked();
  }

  // The process it belongs to (weak: the process object owns this one).
  std::weak_ptr<ProcessObject> process;

 private:
  bool finished_ = false;  // guarded by WaitLock()
};

void ProcessObject::Finish(DWORD exit_code) {
  std::lock_guard<std::mutex> guard(WaitLock());
  if (finished_) return;
  exit_code_ = terminated_ ? terminate_code_ : exit_code;
  finished_ = true;
  SignalChangedLocked();
  if (thread_ != nullptr) thread_->FinishLocked();
}

DWORD ExitCodeFromStatus(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
  return 0;
}

// Waits on the pidfds of the running children. Its lock is taken alone: Finish runs
// after it is released.
class ChildWatcher {
 public:
  static ChildWatcher& Instance() {
    static ChildWatcher watcher;
    return watcher;
  }

  ChildWatcher() {
    WaitLock();  // constructed first, so it outlives this object
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }

  ~ChildWatcher() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    if (wake_fd_ >= 0) close(wake_fd_);
  }

  ChildWatcher(const ChildWatcher&) = delete;
  ChildWatcher& operator=(const ChildWatcher&) = delete;

  // Watches the child until it ends. False when the watcher has no wake-up descriptor.
  bool Watch(const std::shared_ptr<ProcessObject>& process) {
    if (wake_fd_ < 0) return false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      children_[process->pidfd()] = process;
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    Wake();
    return true;
  }

 private:
  void Wake() {
    if (wake_fd_ < 0) return;
    const uint64_t one = 1;
    ssize_t written = write(wake_fd_, &one, sizeof(one));
    (void)written;  // a full counter already wakes the thread
  }

  void Run() {
    pthread_setname_np(pthread_self(), "child watcher");
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      fds.push_back(pollfd{wake_fd_, POLLIN, 0});
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) return;
        for (const auto& [fd, child] : children_) fds.push_back(pollfd{fd, POLLIN, 0});
      }
      const int ready = poll(fds.data(), fds.size(), -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if ((fds[0].revents & POLLIN) != 0) {
        uint64_t count = 0;
        ssize_t got = read(wake_fd_, &count, sizeof(count));
        (void)got;
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        std::shared_ptr<ProcessObject> process;
        {
          std::lock_guard<std::mutex> guard(lock_);
          auto found = children_.find(fds[i].fd);
          if (found == children_.end()) continue;
          process = found->second;
        }
        int status = 0;
        const pid_t reaped = waitpid(process->pid(), &status, WNOHANG);
        if (reaped == 0) continue;  // not ended yet
        // ECHILD: someone else reaped it (or children are not kept); it has ended.
        const DWORD exit_code = reaped > 0 ? ExitCodeFromStatus(status) : 0;
        {
          std::lock_guard<std::mutex> guard(lock_);
          children_.erase(fds[i].fd);
        }
        process->Finish(exit_code);
      }
    }
  }

  std::mutex lock_;
  std::map<int, std::shared_ptr<ProcessObject>> children_;  // by pidfd; guarded by lock_
  bool stopping_ = false;                                   // guarded by lock_
  std::thread thread_;                                      // guarded by lock_
  int wake_fd_ = -1;
};

bool EndsWithExe(const std::u16string& name) {
  if (name.size() < 4) return false;
  const std::u16string tail = name.substr(name.size() - 4);
  static const char16_t kLower[] = u".exe";
  for (size_t i = 0; i < 4; ++i) {
    char16_t c = tail[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kLower[i]) return false;
  }
  return true;
}

// Splits a command line into arguments: blanks and tabs separate, double quotes group,
// \" is a literal quote.
std::vector<std::u16string> SplitArguments(const std::u16string& line) {
  std::vector<std::u16string> arguments;
  std::u16string current;
  bool in_argument = false;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char16_t c = line[i];
    if (c == u'\\' && i + 1 < line.size() && line[i + 1] == u'"') {
      current.push_back(u'"');
      in_argument = true;
      ++i;
    } else if (c == u'"') {
      quoted = !quoted;
      in_argument = true;
    } else if ((c == u' ' || c == u'\t') && !quoted) {
      if (in_argument) arguments.push_back(current);
      current.clear();
      in_argument = false;
    } else {
      current.push_back(c);
      in_argument = true;
    }
  }
  if (in_argument) arguments.push_back(current);
  return arguments;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The host program for a handset program name (the rule in process.h); empty when
// there is none.
std::string ResolveProgram(std::u16string name) {
  if (name.find(u'\\') == std::u16string::npos && name.find(u'/') == std::u16string::npos) {
    name = u"\\Windows\\" + name;
  }
  if (EndsWithExe(name)) name.resize(name.size() - 4);
  const std::string host = HostPath(name.c_str());
  if (IsRegularFile(host)) return host;
  const size_t slash = host.find_last_of('/');
  const std::string file_name = slash == std::string::npos ? host : host.substr(slash + 1);
  if (file_name.empty()) return {};
  const std::string folder = ProgramFolder();
  const std::string entry = FindEntryIgnoringCase(folder, file_name);
  if (entry.empty()) return {};
  const std::string beside = folder + "/" + entry;
  return IsRegularFile(beside) ? beside : std::string();
}

DWORD ErrorFromSpawn(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
    case ELIBBAD:
      return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_BAD_EXE_FORMAT;
  }
}

BOOL StartProcess(LPCWSTR image_name, LPCWSTR command_line, BOOL inherit_handles,
                  LPPROCESS_INFORMATION process_information) {
  if (process_information == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::u16string> arguments =
      SplitArguments(command_line != nullptr ? std::u16string(command_line) : std::u16string());
  std::u16string program;
  if (image_name != nullptr && image_name[0] != 0) {
    program = image_name;
  } else if (!arguments.empty()) {
    program = arguments.front();
    arguments.erase(arguments.begin());
  }
  if (program.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string host_program = ResolveProgram(program);
  if (host_program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }

  std::vector<std::string> argv_text;
  argv_text.push_back(host_program);
  for (const std::u16string& argument : arguments) argv_text.push_back(ToUtf8(argument));
  std::vector<char*> argv;
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (!inherit_handles) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, host_program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    SetLastError(ErrorFromSpawn(spawned));
    return FALSE;
  }

  const int pidfd = OpenPidfd(pid);
  if (pidfd < 0) {
    // Without a pidfd nobody could tell its end: do not leave it running unseen.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  auto process = std::make_shared<ProcessObject>(pid, pidfd);
  auto thread = std::make_shared<ProcessThreadObject>();
  thread->process = process;
  process->SetThread(thread);
  if (!ChildWatcher::Instance().Watch(process)) {
    SignalPidfd(pidfd, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  HANDLE process_handle = AddHandle(process);
  HANDLE thread_handle = process_handle != nullptr ? AddHandle(thread) : nullptr;
  if (process_handle == nullptr || thread_handle == nullptr) {
    if (process_handle != nullptr) RemoveHandle(process_handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  process_information->hProcess = process_handle;
  process_information->hThread = thread_handle;
  process_information->dwProcessId = static_cast<DWORD>(pid);
  process_information->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The process object of a process or primary-thread handle.
std::shared_ptr<ProcessObject> LookupProcess(HANDLE handle) {
  std::shared_ptr<KernelObject> object = LookupHandle(handle);
  if (auto process = std::dynamic_pointer_cast<ProcessObject>(object)) return process;
  if (auto thread = std::dynamic_pointer_cast<ProcessThreadObject>(object)) {
    if (auto process = thread->process.lock()) return process;
  }
  SetInvalidHandleError();
  return nullptr;
}

bool IsOpenVerb(LPCWSTR verb) {
  if (verb == nullptr || verb[0] == 0) return true;
  static const char16_t kOpen[] = u"open";
  for (size_t i = 0; i < 5; ++i) {
    char16_t c = verb[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kOpen[i]) return false;
    if (c == 0) return true;
  }
  return false;
}

INT_PTR ShellErrorFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
      return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED:
      return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
      return SE_ERR_OOM;
    default:
      return SE_ERR_NOASSOC;
  }
}

}  // namespace
}  // namespace platform

BOOL CreateProcessW(LPCWSTR image_name, LPWSTR command_line,
                    LPSECURITY_ATTRIBUTES /*process_attributes*/,
                    LPSECURITY_ATTRIBUTES /*thread_attributes*/, BOOL inherit_handles,
                    DWORD /*creation_flags*/, LPVOID /*environment*/,
                    LPCWSTR /*current_directory*/, LPSTARTUPINFOW /*startup_info*/,
                    LPPROCESS_INFORMATION process_information) {
  return platform::StartProcess(image_name, command_line, inherit_handles, process_information);
}

BOOL CreateProcess(LPCWSTR image_name, LPWSTR command_line,
                   LPSECURITY_ATTRIBUTES process_attributes,
                   LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles,
                   DWORD creation_flags, LPVOID environment, LPCWSTR current_directory,
                   LPSTARTUPINFOW startup_info, LPPROCESS_INFORMATION process_information) {
  return CreateProcessW(image_name, command_line, process_attributes, thread_attributes,
                        inherit_handles, creation_flags, environment, current_directory,
                        startup_info, process_information);
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code) {
  std::shared_ptr<platform::ProcessObject> object = platform::LookupProcess(process);
  if (object == nullptr) return FALSE;
  if (exit_code == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exit_code = object->ExitCode();
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exit_code) {
  std::shared_ptr<platform::ProcessObject> object = platform::LookupProcess(process);
  if (object == nullptr) return FALSE;
  object->SetTerminateCode(exit_code);
  // Through the pidfd: once reaped the signal goes nowhere (ESRCH), never to a
  // process that took over the id.
  platform::SignalPidfd(object->pidfd(), SIGKILL);
  return TRUE;
}

DWORD GetProcessId(HANDLE process) {
  std::shared_ptr<platform::ProcessObject> object = platform::LookupProcess(process);
  return object == nullptr ? 0 : static_cast<DWORD>(object->pid());
}

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
  if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  if (info->lpFile == nullptr || info->lpFile[0] == 0) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!platform::IsOpenVerb(info->lpVerb)) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
    SetLastError(ERROR_NO_ASSOCIATION);
    return FALSE;
  }
  PROCESS_INFORMATION started{};
  if (!platform::StartProcess(info->lpFile, info->lpParameters, FALSE, &started)) {
    const DWORD error = GetLastError();
    info->hInstApp = reinterpret_cast<HINSTANCE>(platform::ShellErrorFor(error));
    SetLastError(error);
    return FALSE;
  }
  CloseHandle(started.hThread);
  if ((info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0) {
    info->hProcess = started.hProcess;
  } else {
    CloseHandle(started.hProcess);
  }
  info->hInstApp = reinterpret_cast<HINSTANCE>(kShellExecuteSuccess);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ShellExecuteEx(LPSHELLEXECUTEINFOW info) { return ShellExecuteExW(info); }
