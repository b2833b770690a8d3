// Temporary directories of the fuzz targets: <base>/<tag><pid>_XXXXXX
// (base /tmp, or /dev/shm where a target's files are written often: no disk
// writes there), made at start and removed at exit. A run that finds a fault dies without its
// clean-up, so every run first removes the directories of runs whose
// process no longer exists.
#ifndef QS_TESTS_FUZZ_FUZZ_WORKDIR_H
#define QS_TESTS_FUZZ_FUZZ_WORKDIR_H

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

inline std::string qsFuzzMakeWorkDir(const char* base, const char* tag) {
  std::string tmpl = std::string(base) + "/" + tag + std::to_string(getpid()) + "_XXXXXX";
  return mkdtemp(&tmpl[0]) != nullptr ? tmpl : std::string();
}

inline void qsFuzzRemoveWorkDir(const std::string& dir) {
  if (dir.empty() || dir.find("/qs_") == std::string::npos || dir.find('\'') != std::string::npos) return;
  std::string cmd = "rm -rf '" + dir + "'";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", dir.c_str());
}

inline void qsFuzzSweepWorkDirs(const char* base, const char* tag) {
  DIR* d = opendir(base);
  if (d == nullptr) return;
  size_t n = strlen(tag);
  while (dirent* e = readdir(d)) {
    if (strncmp(e->d_name, tag, n) != 0) continue;
    long pid = strtol(e->d_name + n, nullptr, 10);
    if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0)
      qsFuzzRemoveWorkDir(std::string(base) + "/" + e->d_name);
  }
  closedir(d);
}

#endif
