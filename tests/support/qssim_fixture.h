/*
** Starts and stops a qssim for a test: a unique IPC prefix (also set in the
** test process, so the segment layer and kernel objects there meet the
** server's), a private installation directory, and a clean-up that kills
** the server and removes every shared-memory name under the prefix,
** whatever state the test left it in. The server gets SIGTERM when the test
** process dies, and stops cleanly (on Windows it is ended with the test
** process, and its names go with it); what a test process that was killed
** still left (names of a crashed server, temporary directories, all
** carrying its pid) is swept by the next qssimStart. The system calls are
** behind fixture_host.h, so the helper is the same on POSIX and on Windows,
** where the server's names take no prefix: one server at a time there.
**
**   QssimInstance sim;
**   ASSERT_TRUE(qssimStart(sim, qssimDemoScenario(), "MyTest")) << sim.error;
**   ... qssimCtl(sim, {"mode", "1"}) ...
**   qssimStop(sim);   // also done by the destructor
*/
#ifndef QS_TESTS_SUPPORT_QSSIM_FIXTURE_H
#define QS_TESTS_SUPPORT_QSSIM_FIXTURE_H

#include <string>
#include <vector>

#include "tests/support/fixture_host.h"

struct QssimInstance {
  std::string prefix;      // QS_IPC_PREFIX of the server and of this process
  std::string installDir;  // VELTRANODIR of the server
  std::string scenario;    // the scenario file it runs
  long pid = -1;            // the server's process id while it runs
  FixtureChild process;
  std::string error;       // why qssimStart failed
  ~QssimInstance();
};

/* The bundled demo scenario. */
std::string qssimDemoScenario();
/* The qssim program. */
std::string qssimProgram();

/* A fresh directory stem-<pid>-<random> in the temporary directory; empty
** when none could be made. The caller removes it (qssimRemoveDir). */
std::string qssimTempDir(const std::string& stem);
void qssimRemoveDir(const std::string& path);
/* A file name of this process in the temporary directory (nothing is made). */
std::string qssimTempFile(const std::string& name);

/* Writes JSON text to a scenario file in a fresh temporary directory;
** qssimStop of the instance that ran it removes both. */
std::string qssimWriteScenario(const std::string& json, const std::string& name);

/* Starts qssim on scenario with a prefix made from tag and the pid, waits
** until it answers, and sets QS_IPC_PREFIX in this process. extraArgs are
** added to `qssim run` (e.g. "--register"). */
bool qssimStart(QssimInstance& sim, const std::string& scenario, const std::string& tag,
                const std::vector<std::string>& extraArgs = {});

/* Runs qssim with args (no program name); returns its exit code and what it
** wrote to standard output and standard error. */
int qssimCommand(const std::vector<std::string>& args, std::string* output = nullptr);

/* Runs `qssim ctl` with words; returns its exit code and the reply. */
int qssimCtl(const QssimInstance& sim, const std::vector<std::string>& words, std::string* reply = nullptr);

/* Waits for the qssim process to end (after `crash`); true when it did. */
bool qssimWaitExit(QssimInstance& sim, int timeoutMs);

/* Ends the server at once (SIGKILL, TerminateProcess) and waits for it,
** leaving what it made in place. */
void qssimKill(QssimInstance& sim);

/* Stops the server (a stop request, then qssimKill), removes the shared-
** memory names under the prefix and the installation directory. Safe to
** call twice. */
void qssimStop(QssimInstance& sim);

/* Names of shared memory that belong to prefix (see fixtureSharedNames). */
std::vector<std::string> qssimShmNames(const std::string& prefix);
/* Views of the server's memory mapped in this process (see
** fixtureMappedViews). */
int qssimMappedViews(const std::string& prefix);

#endif
