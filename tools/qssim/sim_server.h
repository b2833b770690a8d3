/*
** The simulated server process: starts and stops the server's channels,
** serves control commands on a socket in the installation directory, and
** keeps the server clock going.
*/
#ifndef QS_TOOLS_QSSIM_SIM_SERVER_H
#define QS_TOOLS_QSSIM_SIM_SERVER_H

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "tools/qssim/sim_memory.h"
#include "tools/qssim/sim_model.h"

struct SimServerState {
  SimModel model;
  std::string dir;
  bool running = false;
  bool registerClient = false;
  SimImage image;
  HANDLE event = nullptr;
};

/* The control commands, one per line with its arguments and what it does,
** for `qssim ctl --help` and for the reply to an unknown command. */
std::string simCommandList();

/* Exit codes of `qssim run`, also listed by its --help. */
enum SimRunExit {
  SIM_EXIT_OK = 0,
  SIM_EXIT_START = 1,     /* the channels or the control socket cannot be made */
  SIM_EXIT_SCENARIO = 2,  /* bad scenario, or a control socket path that is too long */
  SIM_EXIT_CRASHED = 3,   /* `ctl crash`: died on purpose, leaving its memory behind */
  SIM_EXIT_IN_USE = 4,    /* a running qssim holds the IPC prefix or the installation directory */
};

/* Path of the control socket of an installation directory. */
std::string simControlPath(const std::string& dir);

/* Lays out every channel of a server that starts. */
bool simStartServer(SimServerState& st, std::string& error);
/* Removes what a stopped server removes: memory, event, information file. */
void simStopServer(SimServerState& st);

/* Runs one control command; the reply starts with "OK" or "ERR". Sets
** crash when the process must die at once after replying. */
std::string simExecute(SimServerState& st, const std::vector<std::string>& words, bool& crash);

/* `qssim run`: until SIGINT or SIGTERM. Returns the exit code. */
int simRun(const std::string& scenario, const std::string& dir, bool registerClient);

/* `qssim ctl`: sends one command and prints the reply. Returns the exit code. */
int simControl(const std::string& dir, const std::vector<std::string>& words);

/* Puts the client environment, the Setup version and the SQL hosts entry of
** the server into the registry store. */
bool simRegister(const SimServerState& st, std::string& error);

#endif
