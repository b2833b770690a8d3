// A process that has already ended, for checks of what a gone process means
// (a server whose main thread is no more). On Linux the child is reaped, so
// its id names no process until the id space wraps; on Windows the ended
// process's handle stays open for the life of this object, so its id cannot
// be given to another process meanwhile.
#ifndef QS_TESTS_SUPPORT_ENDED_PROCESS_H
#define QS_TESTS_SUPPORT_ENDED_PROCESS_H

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

class QsEndedProcess {
 public:
  QsEndedProcess() {
#ifdef _WIN32
    STARTUPINFOA si;
    PROCESS_INFORMATION pi;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    char command[] = "cmd.exe /c exit 0";
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
      return;
    CloseHandle(pi.hThread);
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) {
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, INFINITE);
    }
    handle_ = pi.hProcess;
    id_ = static_cast<long>(pi.dwProcessId);
#else
    pid_t child = fork();
    if (child == 0) _exit(0);
    if (child < 0 || waitpid(child, nullptr, 0) != child) return;
    id_ = static_cast<long>(child);
#endif
  }
  ~QsEndedProcess() {
#ifdef _WIN32
    if (handle_ != nullptr) CloseHandle(handle_);
#endif
  }
  QsEndedProcess(const QsEndedProcess&) = delete;
  QsEndedProcess& operator=(const QsEndedProcess&) = delete;

  // The ended process's id; 0 when none could be started.
  long id() const { return id_; }

 private:
  long id_ = 0;
#ifdef _WIN32
  HANDLE handle_ = nullptr;
#endif
};

#endif
