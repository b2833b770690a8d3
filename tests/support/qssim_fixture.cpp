// Test helper: a qssim of one's own.
#include "tests/support/qssim_fixture.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>

#include "tests/support/fixture_host.h"

namespace fs = std::filesystem;

namespace {

fs::path qssimTempRoot() { return fixtureTempRoot(); }

// A fresh directory named stem-<pid>-<random> in the temporary directory.
std::string qssimMakeTempDir(const std::string& stem) {
  // Seeded once per process; the pid is mixed in so that two test processes differ even where
  // random_device repeats itself.
  static std::mt19937_64 random{std::random_device{}() ^ static_cast<uint64_t>(fixtureProcessId())};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem + "-" + std::to_string(fixtureProcessId()) + "-" + std::to_string(random() % 1000000000);
    fs::path dir = qssimTempRoot() / name;
    std::error_code ec;
    // create_directory gives false without an error when the name exists, so a directory already
    // there is never taken over; another number is tried instead.
    if (!fs::create_directory(dir, ec) || ec) continue;
    fs::permissions(dir, fs::perms::owner_all, ec);
    return dir.string();
  }
  return "";
}

void qssimRemoveTree(const std::string& path) {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing, which matters because the
  // destructor comes through here.
  if (!path.empty()) fs::remove_all(path, ec);
}

// The pid a leftover name carries after its last '_' (prefixes) or after
// "qssim-" / "qssim-scenario-" (temporary files), 0 when it carries none.
long qssimOwnerPid(const std::string& digits) {
  // At most nine digits are accepted, so the value fits a 32-bit long; anything else, such as 12a,
  // gives 0 and the name is left alone.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return 0;
  return std::strtol(digits.c_str(), nullptr, 10);
}

// Removes what the helper of a test process that died without its clean-up
// left behind (it was killed, say): shared-memory names under "qst..._<pid>"
// and temporary directories named after the pid. Names of live processes stay.
void qssimSweepDeadOwners() {
  for (const std::string& name : fixtureSharedNames("")) {
    // For qstMyTest_4711.T1 the dot is at 14 and the last '_' before it at 9, so the four
    // characters from 10 on are the pid, 4711. Searching backwards from the dot skips any '_'
    // within the tag.
    size_t dot = name.find('.'), sep = name.rfind('_', dot);
    if (name.compare(0, 3, "qst") != 0 || dot == std::string::npos || sep == std::string::npos) continue;
    long pid = qssimOwnerPid(name.substr(sep + 1, dot - sep - 1));
    // This process is alive, so its own names stay here; qssimStart removes those under its prefix
    // separately.
    if (pid != 0 && !fixtureProcessAlive(pid)) fixtureRemoveShared(name);
  }
  std::error_code ec;
  for (fs::directory_iterator it(qssimTempRoot(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The longer stem is tested first because qssim- also matches it, and would leave
    // scenario-4711-5, which does not begin with a pid.
    std::string rest = name.compare(0, 15, "qssim-scenario-") == 0 ? name.substr(15)
                       : name.compare(0, 6, "qssim-") == 0         ? name.substr(6)
                                                                    : "";
    long pid = qssimOwnerPid(rest.substr(0, rest.find('-')));
    if (pid == 0 || rest.find('-') == std::string::npos || fixtureProcessAlive(pid)) continue;
    // A separate error code, because ec decides whether the directory loop goes on: one entry that
    // cannot be examined or removed must not end the sweep.
    std::error_code e2;
    if (it->is_directory(e2) && !it->is_symlink(e2)) qssimRemoveTree(it->path().string());
    else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) fs::remove(it->path(), e2);
  }
}

// A scenario written by qssimWriteScenario lives in a directory of its own.
bool qssimWrittenScenario(const std::string& path) {
  fs::path p(path), dir = p.parent_path();
  // Guards the removal in qssimStop: /tmp/qssim-scenario-4711-5/x.json qualifies, while a scenario
  // kept elsewhere, such as the bundled one, is never deleted. The paths are compared as text.
  return dir.parent_path() == qssimTempRoot() && dir.filename().string().compare(0, 15, "qssim-scenario-") == 0;
}

}  // namespace

std::string qssimTempDir(const std::string& stem) { return qssimMakeTempDir(stem); }
void qssimRemoveDir(const std::string& path) { qssimRemoveTree(path); }
std::string qssimTempFile(const std::string& name) { return (qssimTempRoot() / name).string(); }

std::string qssimDemoScenario() { return QS_QSSIM_DEMO_SCENARIO; }
std::string qssimProgram() { return QS_QSSIM_PROGRAM; }

std::string qssimWriteScenario(const std::string& json, const std::string& name) {
  std::string dir = qssimMakeTempDir("qssim-scenario");
  if (dir.empty()) return "";
  std::string path = (fs::path(dir) / (name + ".json")).string();
  // The temporary stream is destroyed at the end of the statement, so the text is written out and
  // the file closed before the path is returned.
  std::ofstream(path) << json;
  return path;
}

std::vector<std::string> qssimShmNames(const std::string& prefix) { return fixtureSharedNames(prefix); }

int qssimMappedViews(const std::string& prefix) { return fixtureMappedViews(prefix); }

bool qssimStart(QssimInstance& sim, const std::string& scenario, const std::string& tag,
                const std::vector<std::string>& extraArgs) {
  std::string clean;
  // The prefix becomes part of a file name, and the sweep reads the pid between the last '_' and
  // the first dot, so a tag such as Suite/a.b turns into Suite_a_b.
  for (char c : tag) clean += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  sim.prefix = "qst" + clean.substr(0, 40) + "_" + std::to_string(fixtureProcessId());
  // Set before the spawn, because the server inherits its environment from this process.
  fixtureSetEnv("QS_IPC_PREFIX", sim.prefix.c_str());
  qssimSweepDeadOwners();
  // An earlier instance with the same tag in this process has the same prefix; its leftovers must
  // go before the new server makes its own.
  for (const std::string& n : qssimShmNames(sim.prefix)) fixtureRemoveShared(n);
  sim.installDir = qssimMakeTempDir("qssim");
  if (sim.installDir.empty()) {
    sim.error = "cannot make a temporary directory";
    return false;
  }
  sim.scenario = scenario;
  std::vector<std::string> args = {qssimProgram(), "run", "--scenario", scenario, "--install-dir", sim.installDir};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  // The log stands beside the installation directory and shares its name, so it carries the pid
  // and the sweep can find it by its .log ending.
  std::string logPath = sim.installDir + ".log";
  if (!fixtureSpawn(args, logPath, sim.process)) {
    sim.error = "cannot start " + qssimProgram();
    return false;
  }
  sim.pid = sim.process.pid;
  // Up to 200 tries with 50 ms between them, so about ten seconds plus the time the status
  // commands take.
  for (int i = 0; i < 200; ++i) {
    std::string reply;
    if (qssimCtl(sim, {"status"}, &reply) == 0 && reply.rfind("OK running", 0) == 0) return true;
    // A server that ended on its own stops the wait early. Its pid is cleared so that qssimStop
    // does not signal it.
    if (fixtureChildEnded(sim.process)) {
      sim.pid = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string text;
  {
    // Closed before the clean-up: Windows removes no file that is open.
    std::ifstream log(logPath);
    text.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  }
  // The log has to be read before qssimStop, which deletes it.
  sim.error = "qssim did not come up: " + text;
  qssimStop(sim);
  return false;
}

int qssimCommand(const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> all = {qssimProgram()};
  all.insert(all.end(), args.begin(), args.end());
  std::string out;
  int status = fixtureRun(all, out);
  if (output != nullptr) *output = out;
  return status;
}

int qssimCtl(const QssimInstance& sim, const std::vector<std::string>& words, std::string* reply) {
  std::vector<std::string> args = {"ctl", "--install-dir", sim.installDir};
  args.insert(args.end(), words.begin(), words.end());
  return qssimCommand(args, reply);
}

bool qssimWaitExit(QssimInstance& sim, int timeoutMs) {
  // Only the sleeps are counted, and a timeout of 0 still checks once. An instance without a
  // running server returns true at once.
  for (int waited = 0; sim.pid > 0 && waited <= timeoutMs; waited += 10) {
    if (fixtureChildEnded(sim.process)) {
      sim.pid = -1;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return sim.pid <= 0;
}

void qssimKill(QssimInstance& sim) {
  fixtureSignalChild(sim.process, true);
  qssimWaitExit(sim, 5000);
}

void qssimStop(QssimInstance& sim) {
  if (sim.pid > 0) {
    fixtureSignalChild(sim.process, false);
    // The clean stop gets five seconds before force is used.
    if (!qssimWaitExit(sim, 5000)) qssimKill(sim);
    sim.pid = -1;
  }
  // An empty prefix would list every shared-memory name on the machine, so an instance that was
  // never started must not get this far.
  if (!sim.prefix.empty())
    for (const std::string& n : qssimShmNames(sim.prefix)) fixtureRemoveShared(n);
  std::error_code ec;
  if (!sim.installDir.empty()) {
    qssimRemoveTree(sim.installDir);
    fs::remove(sim.installDir + ".log", ec);
    // Clearing the path makes a second call skip this part; the prefix stays set, and that call
    // normally finds no names left under it.
    sim.installDir.clear();
  }
  if (qssimWrittenScenario(sim.scenario)) {
    qssimRemoveTree(fs::path(sim.scenario).parent_path().string());
    sim.scenario.clear();
  }
}

// Also covers a test that returns early on a failed assertion, and a qssimStart that failed after
// making its directory.
QssimInstance::~QssimInstance() { qssimStop(*this); }
