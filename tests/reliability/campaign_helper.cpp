// campaign_helper: the processes that the fault campaign kills.
//
//   campaign_helper hold-mutex NAME MILLISECONDS
//       opens the named mutex (under QS_IPC_PREFIX, as the agent names it),
//       takes it, prints "held" and holds it for the time given, then
//       releases it and prints "released". Killed while holding it, it leaves
//       the mutex abandoned for the next waiter.
//   campaign_helper squat-mutex NAME MILLISECONDS
//   campaign_helper squat-event NAME MILLISECONDS
//       as another account (uid and gid 65534, no supplementary groups: run
//       it as root), makes the named mutex, taking it, or the named event,
//       prints "squatting", keeps it for the time given (or until SIGTERM),
//       then removes the name and prints "gone". Exit code 3 when it cannot
//       become that account.
//   campaign_helper write-registry KEY COUNT
//       writes the values v0, v1, ... under HKEY_LOCAL_MACHINE\KEY of the
//       store QS_REGISTRY names, each in a transaction of its own, and prints
//       "committed N" after each write returned; killed in the middle, every
//       value it printed must still be in the store.
//   campaign_helper check-registry KEY COUNT
//       opens the store and checks that v0 ... v(COUNT-1) hold what
//       write-registry wrote; prints "ok COUNT" or what is missing.
//
// Exit codes: 0 done, 1 the operation failed, 2 bad usage.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/kobj/kobj.h"
#include "platform/registry/registry.h"

namespace {

int usage() {
  fprintf(stderr,
          "usage: campaign_helper hold-mutex NAME MILLISECONDS | squat-mutex|squat-event NAME MILLISECONDS | "
          "write-registry KEY COUNT | check-registry KEY COUNT\n");
  return 2;
}

int holdMutex(const char* name, long ms) {
  HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, name);
  if (m == nullptr) m = CreateMutexA(nullptr, FALSE, name);
  if (m == nullptr) {
    fprintf(stderr, "campaign_helper: cannot open the mutex %s (%lu)\n", name, (unsigned long)GetLastError());
    return 1;
  }
  DWORD w = WaitForSingleObject(m, INFINITE);
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
    fprintf(stderr, "campaign_helper: wait on %s failed (%lu)\n", name, (unsigned long)w);
    return 1;
  }
  printf("held%s\n", w == WAIT_ABANDONED ? " (abandoned)" : "");
  fflush(stdout);
  usleep(static_cast<useconds_t>(ms) * 1000);
  ReleaseMutex(m);
  printf("released\n");
  fflush(stdout);
  CloseHandle(m);
  return 0;
}

volatile sig_atomic_t squatEnds = 0;
void onSquatEnd(int) { squatEnds = 1; }

// What any local account can do: make an agent's name first, under the
// prefix every account shares, and keep it.
int squat(bool mutex, const char* name, long ms) {
  const uid_t nobody = 65534;
  if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
    fprintf(stderr, "campaign_helper: cannot become uid %u (run as root)\n", static_cast<unsigned>(nobody));
    return 3;
  }
  signal(SIGTERM, onSquatEnd);
  signal(SIGINT, onSquatEnd);
  HANDLE h = mutex ? CreateMutexA(nullptr, TRUE, name) : CreateEventA(nullptr, TRUE, FALSE, name);
  if (h == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    fprintf(stderr, "campaign_helper: cannot make %s first (%lu)\n", name, (unsigned long)GetLastError());
    return 1;
  }
  printf("squatting\n");
  fflush(stdout);
  for (long waited = 0; waited < ms && !squatEnds; waited += 10) usleep(10 * 1000);
  qsRemoveNamedObject(name);
  printf("gone\n");
  fflush(stdout);
  return 0;
}

std::string valueData(long i) { return "value " + std::to_string(i) + std::string(static_cast<size_t>(i % 200), 'x'); }

int writeRegistry(const char* path, long count) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) {
    fprintf(stderr, "campaign_helper: cannot create %s (%ld)\n", path, static_cast<long>(rc));
    return 1;
  }
  for (long i = 0; i < count; ++i) {
    std::string name = "v" + std::to_string(i);
    std::string data = valueData(i);
    rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>(data.size() + 1));
    if (rc != ERROR_SUCCESS) {
      fprintf(stderr, "campaign_helper: writing %s failed (%ld)\n", name.c_str(), static_cast<long>(rc));
      return 1;
    }
    printf("committed %ld\n", i);
    fflush(stdout);
  }
  RegCloseKey(key);
  return 0;
}

int checkRegistry(const char* path, long count) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) {
    if (count == 0 && rc == ERROR_FILE_NOT_FOUND) {
      printf("ok 0\n");
      return 0;
    }
    printf("cannot open %s (%ld)\n", path, static_cast<long>(rc));
    return 1;
  }
  for (long i = 0; i < count; ++i) {
    std::string name = "v" + std::to_string(i);
    char buffer[512];
    DWORD size = sizeof buffer;
    rc = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size);
    if (rc != ERROR_SUCCESS || valueData(i) != buffer) {
      printf("lost %s (%ld)\n", name.c_str(), static_cast<long>(rc));
      RegCloseKey(key);
      return 1;
    }
  }
  RegCloseKey(key);
  printf("ok %ld\n", count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  char* end = nullptr;
  long n = strtol(argv[3], &end, 10);
  if (end == argv[3] || *end != '\0' || n < 0) return usage();
  if (strcmp(argv[1], "hold-mutex") == 0) return holdMutex(argv[2], n);
  if (strcmp(argv[1], "squat-mutex") == 0) return squat(true, argv[2], n);
  if (strcmp(argv[1], "squat-event") == 0) return squat(false, argv[2], n);
  if (strcmp(argv[1], "write-registry") == 0) return writeRegistry(argv[2], n);
  if (strcmp(argv[1], "check-registry") == 0) return checkRegistry(argv[2], n);
  return usage();
}
