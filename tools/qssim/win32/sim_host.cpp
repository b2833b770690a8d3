// The simulated server's system interface on Windows: a named mutex as the
// prefix lock, a named pipe as the control channel, the console's break
// events as stop requests.
#include "tools/qssim/sim_host.h"

#include <windows.h>
#include <direct.h>

#include <cerrno>
#include <cstring>


namespace {

volatile LONG simStopFlag = 0;

BOOL WINAPI simOnConsoleEvent(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT || type == CTRL_CLOSE_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    InterlockedExchange(&simStopFlag, 1);
    return TRUE;
  }
  return FALSE;
}

std::string simWinError(DWORD code) { return "error " + std::to_string(code); }

// Pipe names hold no backslash; the directory's letters are folded, as the
// file system folds them, so two spellings of one directory meet.
std::string simPipeName(const std::string& dir) {
  std::string name = "\\\\.\\pipe\\qssim.";
  for (char c : dir) {
    if (c == '\\' || c == '/') c = '_';
    name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  while (name.size() > 9 && name.back() == '_') name.pop_back();
  return name;
}

constexpr size_t kMaxPipeName = 256;

bool simPipeWait(HANDLE pipe, OVERLAPPED& ov, BOOL started, DWORD ms) {
  if (started) return true;
  DWORD e = GetLastError();
  if (e == ERROR_PIPE_CONNECTED) return true;
  if (e != ERROR_IO_PENDING) return false;
  if (WaitForSingleObject(ov.hEvent, ms) != WAIT_OBJECT_0) return false;
  DWORD n = 0;
  return GetOverlappedResult(pipe, &ov, &n, FALSE) != FALSE;
}

// Starts waiting for the next client on the channel's one pipe instance.
void simPipeArm(SimControlChannel& ch) {
  OVERLAPPED* ov = reinterpret_cast<OVERLAPPED*>(ch.identity);
  ResetEvent(ov->hEvent);
  if (!ConnectNamedPipe(reinterpret_cast<HANDLE>(ch.handle), ov)) {
    DWORD e = GetLastError();
    if (e == ERROR_PIPE_CONNECTED) SetEvent(ov->hEvent);
  }
}

// One overlapped read of up to size bytes, waiting at most ms.
DWORD simPipeRead(HANDLE pipe, HANDLE event, char* buf, DWORD size, DWORD ms) {
  OVERLAPPED ov{};
  ov.hEvent = event;
  ResetEvent(event);
  DWORD n = 0;
  if (ReadFile(pipe, buf, size, &n, &ov)) return n;
  if (GetLastError() != ERROR_IO_PENDING) return 0;
  if (WaitForSingleObject(event, ms) != WAIT_OBJECT_0) {
    CancelIo(pipe);
    GetOverlappedResult(pipe, &ov, &n, TRUE);
    return 0;
  }
  return GetOverlappedResult(pipe, &ov, &n, FALSE) ? n : 0;
}

}  // namespace

int simProcessId() { return static_cast<int>(GetCurrentProcessId()); }

uint32_t simMainThread() { return static_cast<uint32_t>(GetCurrentProcessId()); }

bool simMakeDir(const std::string& path, std::string& error) {
  if (_mkdir(path.c_str()) == 0 || errno == EEXIST) return true;
  error = "cannot create " + path + ": " + std::strerror(errno);
  return false;
}

std::string simRegistryMachine(const std::string& host) {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof name;
  if (_stricmp(host.c_str(), "localhost") != 0 || !GetComputerNameA(name, &size)) return host;
  return name;
}

void simUtcTime(time_t t, struct tm* out) { gmtime_s(out, &t); }

// Windows removes a mapping's and a kernel object's name with its last
// handle, also when the process that held it died.
void simForgetMapping(const char*) {}

void simForgetNamedObject(const char*) {}

void simCatchStopRequests() { SetConsoleCtrlHandler(simOnConsoleEvent, TRUE); }

bool simStopRequested() { return InterlockedCompareExchange(&simStopFlag, 0, 0) != 0; }

void simExitNow(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));  // not reached
}

// A named mutex that the system frees when the holder ends, however it ends.
// The server's mappings and events have fixed names on Windows, whatever the
// IPC prefix says, so one server runs per session.
bool simLockPrefix(SimPrefixLock& lock, std::string& error) {
  HANDLE m = CreateMutexA(nullptr, FALSE, "qssim.QSSIM_SERVER");
  if (m == nullptr) {
    error = "cannot take the server's names (" + simWinError(GetLastError()) + ")";
    return false;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(m);
    error = "a running qssim serves this session (its mappings and events have fixed names): stop it first";
    return false;
  }
  lock.handle = reinterpret_cast<intptr_t>(m);
  return true;
}

void simUnlockPrefix(SimPrefixLock& lock) {
  if (lock.handle == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(lock.handle));
  lock.handle = -1;
}

std::string simControlPath(const std::string& dir) { return simPipeName(dir); }

bool simControlNameUsable(const std::string& dir, std::string& error) {
  if (simPipeName(dir).size() < kMaxPipeName) return true;
  error = "the control pipe name " + simPipeName(dir) + " is too long";
  return false;
}

bool simControlServed(const std::string& dir) {
  std::string name = simPipeName(dir);
  HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);  // the server reads nothing: a probe
    return true;
  }
  return GetLastError() == ERROR_PIPE_BUSY;
}

bool simControlListen(const std::string& dir, SimControlChannel& ch, std::string& error) {
  ch.path = simPipeName(dir);
  // The first instance only: a second server for the directory fails here.
  HANDLE pipe = CreateNamedPipeA(ch.path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    error = "cannot listen on " + ch.path + ": " + simWinError(GetLastError());
    return false;
  }
  OVERLAPPED* ov = new OVERLAPPED{};
  ov->hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE io = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (ov->hEvent == nullptr || io == nullptr) {
    error = "cannot listen on " + ch.path + ": " + simWinError(GetLastError());
    CloseHandle(pipe);
    delete ov;
    return false;
  }
  ch.handle = reinterpret_cast<intptr_t>(pipe);
  ch.wake = reinterpret_cast<intptr_t>(io);
  ch.identity = reinterpret_cast<uint64_t>(ov);
  simPipeArm(ch);
  return true;
}

bool simControlNext(SimControlChannel& ch, int ms, SimControlClient& client, std::string& line) {
  HANDLE pipe = reinterpret_cast<HANDLE>(ch.handle);
  OVERLAPPED* ov = reinterpret_cast<OVERLAPPED*>(ch.identity);
  if (WaitForSingleObject(ov->hEvent, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return false;
  DWORD n = 0;
  GetOverlappedResult(pipe, ov, &n, FALSE);
  line.clear();
  char buf[1024];
  DWORD got;
  while (line.find('\n') == std::string::npos && line.size() < 65536 &&
         (got = simPipeRead(pipe, reinterpret_cast<HANDLE>(ch.wake), buf, sizeof buf, 2000)) > 0)
    line.append(buf, got);
  if (line.empty()) {  // a newcomer checking whether this directory is served
    DisconnectNamedPipe(pipe);
    simPipeArm(ch);
    return false;
  }
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && line.back() == '\r') line.pop_back();
  client.handle = ch.handle;
  return true;
}

bool simControlAnswer(SimControlChannel& ch, SimControlClient& client, const std::string& reply) {
  HANDLE pipe = reinterpret_cast<HANDLE>(ch.handle);
  std::string text = reply + "\n";
  OVERLAPPED ov{};
  ov.hEvent = reinterpret_cast<HANDLE>(ch.wake);
  ResetEvent(ov.hEvent);
  DWORD n = 0;
  BOOL started = WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &n, &ov);
  bool ok = simPipeWait(pipe, ov, started, 2000);
  FlushFileBuffers(pipe);
  DisconnectNamedPipe(pipe);
  client.handle = -1;
  simPipeArm(ch);
  return ok;
}

void simControlClose(SimControlChannel& ch) {
  if (ch.handle == -1) return;
  OVERLAPPED* ov = reinterpret_cast<OVERLAPPED*>(ch.identity);
  CancelIo(reinterpret_cast<HANDLE>(ch.handle));
  CloseHandle(reinterpret_cast<HANDLE>(ch.handle));
  CloseHandle(ov->hEvent);
  CloseHandle(reinterpret_cast<HANDLE>(ch.wake));
  delete ov;
  ch.handle = -1;
  ch.wake = -1;
  ch.identity = 0;
}

bool simControlSend(const std::string& dir, const std::string& line, std::string& reply, std::string& error) {
  std::string name = simPipeName(dir);
  HANDLE h = INVALID_HANDLE_VALUE;
  // The server has one instance: a busy one frees up once its client is answered.
  for (int attempt = 0; attempt < 50; ++attempt) {
    h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY) break;
    WaitNamedPipeA(name.c_str(), 200);
  }
  if (h == INVALID_HANDLE_VALUE) {
    error = "no qssim runs in " + dir + " (" + simWinError(GetLastError()) + ")";
    return false;
  }
  std::string text = line + "\n";
  DWORD n = 0;
  if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr)) {
    error = "cannot send to the qssim in " + dir + " (" + simWinError(GetLastError()) + ")";
    CloseHandle(h);
    return false;
  }
  char buf[1024];
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) reply.append(buf, n);
  CloseHandle(h);
  return true;
}
