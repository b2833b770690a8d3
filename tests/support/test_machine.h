// The machine as the agent under test sees it, the same on every platform:
// the process id, a machine registry of the test's own, and the directory
// behind drive C.
#ifndef QS_TESTS_SUPPORT_TEST_MACHINE_H
#define QS_TESTS_SUPPORT_TEST_MACHINE_H

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "test_env.h"

inline unsigned long qsTestProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

// Starts an empty machine registry for what follows. Where the registry is
// our own, that is a new store file at storeFile; where it is the system's,
// the keys of the server and the agent (HKEY_LOCAL_MACHINE\Software\Veltrano)
// are removed.
inline void qsTestFreshRegistry(const std::string& storeFile) {
#ifdef _WIN32
  (void)storeFile;
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Veltrano");
#else
  qsTestSetEnv("QS_REGISTRY", storeFile.c_str());
#endif
}

// The directory that "C:\" names for the agent, ending in a separator.
// Where paths are translated, drive C is mapped to dir first; where they
// are the system's own, it is C:\ itself and dir is not used.
inline std::string qsTestDriveC(const std::string& dir) {
#ifdef _WIN32
  (void)dir;
  return "C:\\";
#else
  qsTestSetEnv("QS_DRIVE_C", dir.c_str());
  return dir + "/";
#endif
}

#endif
