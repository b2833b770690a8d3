// The qssim helper's system calls on Windows: CreateProcess in a job that
// ends with this process, the console's break event as the stop request,
// the session's object directory for the names of file mappings.
#include "tests/support/fixture_host.h"

#include <windows.h>
#include <winternl.h>
#include <stdlib.h>
#include <string.h>

namespace {

// A command line that CommandLineToArgvW and the C runtime split back into
// args: each word quoted, backslashes before a quote doubled.
std::string fixtureCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) {
    if (!line.empty()) line += ' ';
    line += '"';
    size_t slashes = 0;
    for (char c : a) {
      if (c == '\\') {
        ++slashes;
      } else {
        if (c == '"') line.append(slashes + 1, '\\');
        slashes = 0;
      }
      line += c;
    }
    line.append(slashes, '\\');
    line += '"';
  }
  return line;
}

// Every child goes into one job that the system closes with this process,
// ending the children of a test that died without its clean-up.
HANDLE fixtureJob() {
  static HANDLE job = [] {
    HANDLE j = CreateJobObjectA(nullptr, nullptr);
    if (j != nullptr) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return j;
  }();
  return job;
}

bool fixtureCreate(const std::vector<std::string>& args, HANDLE out, DWORD flags, PROCESS_INFORMATION& pi) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = out;
  std::string line = fixtureCommandLine(args);
  // Under a loaded wine a start can fail now and then; a test should not
  // fail for that, so a few more tries before giving up.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(static_cast<DWORD>(100 * attempt));
    started = CreateProcessA(args[0].c_str(), &line[0], nullptr, nullptr, TRUE, flags | CREATE_SUSPENDED, nullptr,
                             nullptr, &si, &pi) != FALSE;
  }
  if (!started) return false;
  if (HANDLE job = fixtureJob()) AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  return true;
}

// What ntdll offers to list an object directory, declared here because the
// SDK's headers leave these calls out.
struct FixtureDirectoryEntry {
  UNICODE_STRING name;
  UNICODE_STRING type;
};
using FixtureOpenDirectory = NTSTATUS(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*);
using FixtureQueryDirectory = NTSTATUS(NTAPI*)(HANDLE, void*, ULONG, BOOLEAN, BOOLEAN, ULONG*, ULONG*);
constexpr ACCESS_MASK kDirectoryQuery = 1;

std::string fixtureNarrow(const UNICODE_STRING& s) {
  std::string out;
  for (USHORT i = 0; i < s.Length / sizeof(WCHAR); ++i) out += static_cast<char>(s.Buffer[i] < 128 ? s.Buffer[i] : '?');
  return out;
}

}  // namespace

long fixtureProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool fixtureProcessAlive(long pid) {
  if (pid <= 0) return false;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return alive;
}

void fixtureSetEnv(const char* name, const char* value) {
  // An empty value removes the name from the C runtime's environment; the
  // system's, which children inherit, is set alongside.
  _putenv_s(name, value != nullptr ? value : "");
  SetEnvironmentVariableA(name, value);
}

std::string fixtureTempRoot() {
  char path[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof path, path);
  if (n == 0 || n > MAX_PATH) return ".";
  while (n > 3 && (path[n - 1] == '\\' || path[n - 1] == '/')) --n;
  return std::string(path, n);
}

bool fixtureSpawn(const std::vector<std::string>& args, const std::string& logPath, FixtureChild& child) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE log = CreateFileA(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  PROCESS_INFORMATION pi{};
  // A group of its own, so that the break event reaches the server alone.
  bool ok = fixtureCreate(args, log, CREATE_NEW_PROCESS_GROUP, pi);
  if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
  if (!ok) return false;
  child.pid = static_cast<long>(pi.dwProcessId);
  child.handle = reinterpret_cast<intptr_t>(pi.hProcess);
  return true;
}

bool fixtureChildEnded(FixtureChild& child) {
  if (child.handle == -1) return true;
  HANDLE h = reinterpret_cast<HANDLE>(child.handle);
  if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) return false;
  CloseHandle(h);
  child = FixtureChild{};
  return true;
}

void fixtureSignalChild(const FixtureChild& child, bool force) {
  if (child.handle == -1) return;
  // Without a console to share there is no break event to send.
  if (force || !GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(child.pid)))
    TerminateProcess(reinterpret_cast<HANDLE>(child.handle), 137);
}

int fixtureRun(const std::vector<std::string>& args, std::string& output) {
  output.clear();
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION pi{};
  bool ok = fixtureCreate(args, writeEnd, 0, pi);
  DWORD why = GetLastError();
  CloseHandle(writeEnd);
  if (!ok) {
    CloseHandle(readEnd);
    output = "cannot start " + args[0] + " (error " + std::to_string(why) + ")";
    return -1;
  }
  char buf[512];
  DWORD n = 0;
  while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0) output.append(buf, n);
  CloseHandle(readEnd);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  bool exited = GetExitCodeProcess(pi.hProcess, &code) != FALSE;
  CloseHandle(pi.hProcess);
  // Text the child wrote in text mode ends its lines with CR LF.
  std::string plain;
  for (size_t i = 0; i < output.size(); ++i)
    if (!(output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n')) plain += output[i];
  output = plain;
  return exited ? static_cast<int>(code) : -1;
}

std::vector<std::string> fixtureSharedNames(const std::string& prefix) {
  std::vector<std::string> names;
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto openDirectory = reinterpret_cast<FixtureOpenDirectory>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtOpenDirectoryObject")));
  auto queryDirectory = reinterpret_cast<FixtureQueryDirectory>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryDirectoryObject")));
  if (openDirectory == nullptr || queryDirectory == nullptr) return names;
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  std::wstring path = L"\\Sessions\\" + std::to_wstring(session) + L"\\BaseNamedObjects";
  UNICODE_STRING name{static_cast<USHORT>(path.size() * sizeof(WCHAR)), static_cast<USHORT>(path.size() * sizeof(WCHAR)),
                      &path[0]};
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, 0, nullptr, nullptr);
  HANDLE dir = nullptr;
  if (openDirectory(&dir, kDirectoryQuery, &attributes) < 0) return names;
  alignas(8) char buf[16384];
  ULONG context = 0, got = 0;
  for (BOOLEAN restart = TRUE; queryDirectory(dir, buf, sizeof buf, TRUE, restart, &context, &got) >= 0; restart = FALSE) {
    const auto* e = reinterpret_cast<const FixtureDirectoryEntry*>(buf);
    std::string n = fixtureNarrow(e->name);
    bool piece = n.size() > 1 && n[0] == 'T' && n.find_first_not_of("0123456789", 1) == std::string::npos;
    if (fixtureNarrow(e->type) == "Section" && (prefix.empty() || piece)) names.push_back(n);
  }
  CloseHandle(dir);
  return names;
}

void fixtureRemoveShared(const std::string&) {}

bool fixtureReadShared(const std::string&, const std::string& name, uint32_t offset, void* out, size_t size) {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  if (mapping == nullptr) return false;
  bool ok = false;
  if (void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(view, &info, sizeof info) == sizeof info && offset + size <= info.RegionSize) {
      memcpy(out, static_cast<const char*>(view) + offset, size);
      ok = true;
    }
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return ok;
}

int fixtureMappedViews(const std::string&) {
  // The server's addresses are 32-bit and its memory starts at 0x0C000000
  // by default: its views lie between 64 MB and 4 GB. The system's own views
  // (the language tables, say) are mapped lower.
  int n = 0;
  MEMORY_BASIC_INFORMATION info;
  for (char* at = reinterpret_cast<char*>(0x4000000); reinterpret_cast<uintptr_t>(at) < 0x100000000ull;
       at = static_cast<char*>(info.BaseAddress) + info.RegionSize) {
    if (VirtualQuery(at, &info, sizeof info) != sizeof info) break;
    if (info.Type == MEM_MAPPED && info.BaseAddress == info.AllocationBase) ++n;
  }
  return n;
}

void* fixtureOccupyRange(void* at, size_t size) {
  void* p = VirtualAlloc(at, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  return p == at ? p : nullptr;
}

void fixtureReleaseRange(void* at, size_t) { VirtualFree(at, 0, MEM_RELEASE); }

bool fixtureAllowDescriptors(long) { return true; }

void fixtureRestoreDescriptors() {}

std::string fixtureDriveC(const std::string&) { return "C:"; }

std::string fixtureLocalMachine() {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) ? std::string(name, size) : "localhost";
}

void fixtureClearRegistry() {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Veltrano");
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Veltrano");
}
