// The qssim helper's system calls on POSIX: fork and exec, signals, /dev/shm.
#include "tests/support/fixture_host.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

long fixtureProcessId() { return static_cast<long>(getpid()); }

// Signal 0 sends nothing and only asks whether the id exists; EPERM means it does, under another
// user. Ids of 0 and below are refused first because kill takes them as process groups. A child
// that has ended but is not yet reaped still counts as alive.
bool fixtureProcessAlive(long pid) { return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

void fixtureSetEnv(const char* name, const char* value) {
  if (value == nullptr) unsetenv(name);
  else setenv(name, value, 1);
}

std::string fixtureTempRoot() { return "/tmp"; }

bool fixtureSpawn(const std::vector<std::string>& args, const std::string& logPath, FixtureChild& child) {
  // execv wants writable char pointers, so argv points into this copy, which must stay unchanged
  // until the exec. Both are built before the fork, so the child allocates nothing.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  // A log that cannot be opened does not stop the start: the child then keeps the output it
  // inherited. O_CLOEXEC closes this descriptor at the exec, while the copies dup2 puts on 1 and 2
  // stay open.
  int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // The server must not outlive a test process that dies without its
    // clean-up; SIGTERM lets it remove its memory, event and information file
    // as it goes. (The signal follows the death of the thread that forked.)
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may die between fork and prctl, and then no signal would ever come; a changed
    // parent id shows that case.
    if (getppid() != parent) _exit(127);
    if (logFd >= 0) {
      dup2(logFd, 1);
      dup2(logFd, 2);
    }
    execv(argv[0], argv.data());
    // Reached only when execv fails. fixtureSpawn has returned true by then, so the caller learns
    // of it through fixtureChildEnded. _exit leaves the parent's buffered output and exit handlers
    // alone.
    _exit(127);
  }
  if (logFd >= 0) close(logFd);
  if (pid < 0) return false;
  child.pid = pid;
  return true;
}

bool fixtureChildEnded(FixtureChild& child) {
  if (child.pid <= 0) return true;
  int status = 0;
  // With WNOHANG a running child gives 0, which is not its pid. Success reaps the child and frees
  // its id, so the pid is reset to keep later signals from a process that reuses it.
  if (waitpid(static_cast<pid_t>(child.pid), &status, WNOHANG) != child.pid) return false;
  child.pid = -1;
  return true;
}

void fixtureSignalChild(const FixtureChild& child, bool force) {
  // The default pid of -1 must not reach kill, where it means every process this user may signal.
  if (child.pid > 0) kill(static_cast<pid_t>(child.pid), force ? SIGKILL : SIGTERM);
}

int fixtureRun(const std::vector<std::string>& args, std::string& output) {
  std::string cmd;
  for (const std::string& a : args) {
    cmd += " '";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (char c : a) cmd += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += "'";
  }
  output.clear();
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  int rc = pclose(p);
  // The status is that of the shell popen starts, so a program that is not found gives the shell's
  // 127; -1 is left for a failed popen or a shell that did not exit normally.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::vector<std::string> fixtureSharedNames(const std::string& prefix) {
  std::vector<std::string> names;
  DIR* d = opendir("/dev/shm");
  if (d == nullptr) return names;
  // The dot keeps prefix qstA_12 from matching qstA_123.T1. With an empty prefix the comparison
  // has length 0 and every name passes, except those that begin with a dot.
  std::string lead = prefix.empty() ? "" : prefix + ".";
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.' && strncmp(e->d_name, lead.c_str(), lead.size()) == 0) names.push_back(e->d_name);
  closedir(d);
  return names;
}

void fixtureRemoveShared(const std::string& name) { unlink(("/dev/shm/" + name).c_str()); }

bool fixtureReadShared(const std::string& prefix, const std::string& name, uint32_t offset, void* out, size_t size) {
  int fd = open(("/dev/shm/" + prefix + "." + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A short read counts as failure, so a range that runs past the end of the object gives false.
  bool ok = pread(fd, out, size, offset) == static_cast<ssize_t>(size);
  close(fd);
  return ok;
}

int fixtureMappedViews(const std::string& prefix) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int n = 0;
  while (std::getline(maps, line))
    if (line.find("/dev/shm/" + prefix + ".T") != std::string::npos) ++n;
  return n;
}

void* fixtureOccupyRange(void* at, size_t size) {
  // MAP_FIXED_NOREPLACE fails on an occupied range, where MAP_FIXED would replace what is mapped
  // there. A kernel that does not know the flag takes the address as a hint, hence the comparison
  // with at.
  void* p = mmap(at, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  return p == MAP_FAILED || p != at ? nullptr : p;
}

void fixtureReleaseRange(void* at, size_t size) { munmap(at, size); }

namespace {
rlimit fixtureSavedFiles{};
bool fixtureFilesSaved = false;
}  // namespace

bool fixtureAllowDescriptors(long needed) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // Only the first call saves the limit, so repeated calls before a restore do not overwrite the
  // old value with a raised one.
  if (!fixtureFilesSaved) fixtureSavedFiles = files;
  fixtureFilesSaved = true;
  if (files.rlim_cur >= static_cast<rlim_t>(needed)) return true;
  if (files.rlim_max < static_cast<rlim_t>(needed)) return false;
  // Only the soft limit moves: with 1024 soft and 4096 hard, a need of 2000 sets 2000, and a need
  // of 5000 has already returned false.
  files.rlim_cur = static_cast<rlim_t>(needed);
  return setrlimit(RLIMIT_NOFILE, &files) == 0;
}

void fixtureRestoreDescriptors() {
  if (fixtureFilesSaved) setrlimit(RLIMIT_NOFILE, &fixtureSavedFiles);
  fixtureFilesSaved = false;
}

std::string fixtureDriveC(const std::string& dir) {
  fixtureSetEnv("QS_DRIVE_C", dir.c_str());
  return dir;
}

std::string fixtureLocalMachine() {
  fixtureSetEnv("QS_HOSTNAME", "testhost");
  return "testhost";
}

void fixtureClearRegistry() {}
