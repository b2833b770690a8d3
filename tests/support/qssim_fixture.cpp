// Test helper: a qssim of one's own.
#include "tests/support/qssim_fixture.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

std::string qssimRunCapture(const std::vector<std::string>& args, int* status) {
  std::string cmd;
  for (const std::string& a : args) {
    cmd += " '";
    for (char c : a) cmd += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += "'";
  }
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  std::string out;
  if (p == nullptr) {
    *status = -1;
    return out;
  }
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

void qssimRemoveTree(const std::string& path) {
  if (path.empty()) return;
  DIR* d = opendir(path.c_str());
  if (d != nullptr) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string full = path + "/" + name;
      struct stat st;
      if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) qssimRemoveTree(full);
      else unlink(full.c_str());
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

bool qssimProcessAlive(long pid) { return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// The pid a leftover name carries after its last '_' (prefixes) or after
// "qssim-" / "qssim-scenario-" (temporary files), 0 when it carries none.
long qssimOwnerPid(const std::string& digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return 0;
  return std::strtol(digits.c_str(), nullptr, 10);
}

// Removes what the helper of a test process that died without its clean-up
// left behind (it was killed, say): /dev/shm names under "qst..._<pid>" and
// temporary directories named after the pid. Names of live processes stay.
void qssimSweepDeadOwners() {
  if (DIR* d = opendir("/dev/shm")) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      size_t dot = name.find('.'), sep = name.rfind('_', dot);
      if (name.compare(0, 3, "qst") != 0 || dot == std::string::npos || sep == std::string::npos) continue;
      long pid = qssimOwnerPid(name.substr(sep + 1, dot - sep - 1));
      if (pid != 0 && !qssimProcessAlive(pid)) unlink(("/dev/shm/" + name).c_str());
    }
    closedir(d);
  }
  if (DIR* d = opendir("/tmp")) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      std::string rest = name.compare(0, 15, "qssim-scenario-") == 0 ? name.substr(15)
                         : name.compare(0, 6, "qssim-") == 0         ? name.substr(6)
                                                                      : "";
      long pid = qssimOwnerPid(rest.substr(0, rest.find('-')));
      if (pid == 0 || rest.find('-') == std::string::npos || qssimProcessAlive(pid)) continue;
      struct stat st;
      std::string full = "/tmp/" + name;
      if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) qssimRemoveTree(full);
      else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) unlink(full.c_str());
    }
    closedir(d);
  }
}

// A scenario written by qssimWriteScenario lives in a directory of its own.
bool qssimWrittenScenario(const std::string& path) {
  return path.compare(0, 20, "/tmp/qssim-scenario-") == 0 && path.find('/', 20) != std::string::npos;
}

}  // namespace

std::string qssimDemoScenario() { return QS_QSSIM_DEMO_SCENARIO; }
std::string qssimProgram() { return QS_QSSIM_PROGRAM; }

std::string qssimWriteScenario(const std::string& json, const std::string& name) {
  std::string tmpl = "/tmp/qssim-scenario-" + std::to_string(getpid()) + "-XXXXXX";
  char* dir = mkdtemp(&tmpl[0]);
  if (dir == nullptr) return "";
  std::string path = std::string(dir) + "/" + name + ".json";
  std::ofstream(path) << json;
  return path;
}

std::vector<std::string> qssimShmNames(const std::string& prefix) {
  std::vector<std::string> names;
  DIR* d = opendir("/dev/shm");
  if (d == nullptr) return names;
  std::string lead = prefix + ".";
  while (dirent* e = readdir(d))
    if (std::strncmp(e->d_name, lead.c_str(), lead.size()) == 0) names.push_back(e->d_name);
  closedir(d);
  return names;
}

bool qssimStart(QssimInstance& sim, const std::string& scenario, const std::string& tag,
                const std::vector<std::string>& extraArgs) {
  std::string clean;
  for (char c : tag) clean += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  sim.prefix = "qst" + clean.substr(0, 40) + "_" + std::to_string(getpid());
  setenv("QS_IPC_PREFIX", sim.prefix.c_str(), 1);
  qssimSweepDeadOwners();
  for (const std::string& n : qssimShmNames(sim.prefix)) unlink(("/dev/shm/" + n).c_str());
  std::string tmpl = "/tmp/qssim-" + std::to_string(getpid()) + "-XXXXXX";
  char* dir = mkdtemp(&tmpl[0]);
  if (dir == nullptr) {
    sim.error = "mkdtemp failed";
    return false;
  }
  sim.installDir = dir;
  sim.scenario = scenario;
  std::vector<std::string> args = {qssimProgram(), "run", "--scenario", scenario, "--install-dir", sim.installDir};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::string logPath = sim.installDir + ".log";
  int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_t parent = getpid();
  sim.pid = fork();
  if (sim.pid == 0) {
    // The server must not outlive a test process that dies without its
    // clean-up; SIGTERM lets it remove its memory, event and information file
    // as it goes. (The signal follows the death of the thread that forked.)
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    if (logFd >= 0) {
      dup2(logFd, 1);
      dup2(logFd, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (logFd >= 0) close(logFd);
  if (sim.pid < 0) {
    sim.error = "cannot start " + qssimProgram();
    sim.pid = -1;
    return false;
  }
  for (int i = 0; i < 200; ++i) {
    std::string reply;
    if (qssimCtl(sim, {"status"}, &reply) == 0 && reply.rfind("OK running", 0) == 0) return true;
    int status = 0;
    if (waitpid(sim.pid, &status, WNOHANG) == sim.pid) {
      sim.pid = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream log(logPath);
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  sim.error = "qssim did not come up: " + text;
  qssimStop(sim);
  return false;
}

int qssimCommand(const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> all = {qssimProgram()};
  all.insert(all.end(), args.begin(), args.end());
  int status = 0;
  std::string out = qssimRunCapture(all, &status);
  if (output != nullptr) *output = out;
  return status;
}

int qssimCtl(const QssimInstance& sim, const std::vector<std::string>& words, std::string* reply) {
  std::vector<std::string> args = {"ctl", "--install-dir", sim.installDir};
  args.insert(args.end(), words.begin(), words.end());
  return qssimCommand(args, reply);
}

bool qssimWaitExit(QssimInstance& sim, int timeoutMs) {
  for (int waited = 0; sim.pid > 0 && waited <= timeoutMs; waited += 10) {
    int status = 0;
    if (waitpid(sim.pid, &status, WNOHANG) == sim.pid) {
      sim.pid = -1;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return sim.pid <= 0;
}

void qssimStop(QssimInstance& sim) {
  if (sim.pid > 0) {
    kill(sim.pid, SIGTERM);
    if (!qssimWaitExit(sim, 5000)) {
      kill(sim.pid, SIGKILL);
      qssimWaitExit(sim, 5000);
    }
    sim.pid = -1;
  }
  if (!sim.prefix.empty())
    for (const std::string& n : qssimShmNames(sim.prefix)) unlink(("/dev/shm/" + n).c_str());
  if (!sim.installDir.empty()) {
    qssimRemoveTree(sim.installDir);
    unlink((sim.installDir + ".log").c_str());
    sim.installDir.clear();
  }
  if (qssimWrittenScenario(sim.scenario)) {
    unlink(sim.scenario.c_str());
    rmdir(sim.scenario.substr(0, sim.scenario.rfind('/')).c_str());
    sim.scenario.clear();
  }
}

QssimInstance::~QssimInstance() { qssimStop(*this); }
