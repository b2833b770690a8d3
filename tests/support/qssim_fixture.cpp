// Test helper: a qssim of one's own.
#include "tests/support/qssim_fixture.h"

#include <dirent.h>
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

}  // namespace

std::string qssimDemoScenario() { return QS_QSSIM_DEMO_SCENARIO; }
std::string qssimProgram() { return QS_QSSIM_PROGRAM; }

std::string qssimWriteScenario(const std::string& json, const std::string& name) {
  char tmpl[] = "/tmp/qssim-scenario-XXXXXX";
  char* dir = mkdtemp(tmpl);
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
  for (const std::string& n : qssimShmNames(sim.prefix)) unlink(("/dev/shm/" + n).c_str());
  char tmpl[] = "/tmp/qssim-XXXXXX";
  char* dir = mkdtemp(tmpl);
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
    // The server must not outlive a test process that dies without its clean-up.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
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

int qssimCtl(const QssimInstance& sim, const std::vector<std::string>& words, std::string* reply) {
  std::vector<std::string> args = {qssimProgram(), "ctl", "--install-dir", sim.installDir};
  args.insert(args.end(), words.begin(), words.end());
  int status = 0;
  std::string out = qssimRunCapture(args, &status);
  if (reply != nullptr) *reply = out;
  return status;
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
}

QssimInstance::~QssimInstance() { qssimStop(*this); }
