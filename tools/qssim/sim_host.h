/*
** What the simulated server needs of the system it runs on, in one small
** interface with one implementation per system (posix/sim_host.cpp,
** win32/sim_host.cpp): its process identity, directories and the clock,
** clean-up of what a crashed server left, stop requests, the one-server-per-
** prefix lock and the control channel that `qssim ctl` talks to.
*/
#ifndef QS_TOOLS_QSSIM_SIM_HOST_H
#define QS_TOOLS_QSSIM_SIM_HOST_H

#include <stdint.h>
#include <time.h>

#include <string>

/* This process's id, for logs and for the data directory's listener file. */
int simProcessId();
/* The value the server's memory names as its main thread: what the agent
** asks the system about to learn whether the server still runs (this
** process's id, on every system). */
uint32_t simMainThread();
/* Creates a directory; true when it exists afterwards. */
bool simMakeDir(const std::string& path, std::string& error);
/* The name that reaches the registry of the machine a scenario names: on
** Windows "localhost" is no registry's name, the computer's own name is. */
std::string simRegistryMachine(const std::string& host);
/* Universal time of t. */
void simUtcTime(time_t t, struct tm* out);

/* Removes the name of a mapping or of a kernel object that a server which
** died left behind, so the next create makes it afresh. Where names vanish
** with their last handle there is nothing to do. */
void simForgetMapping(const char* name);
void simForgetNamedObject(const char* name);

/* Stop requests (SIGINT and SIGTERM; on Windows the console's break events)
** from now on set a flag that simStopRequested reads. */
void simCatchStopRequests();
bool simStopRequested();
/* Ends the process at once, running no clean-up (`ctl crash`). */
[[noreturn]] void simExitNow(int code);

/* One qssim per IPC prefix (on Windows, whose names take no prefix, per
** session): held for the server's whole life, freed by the system however
** the process ends. False with a message naming the holder (when known)
** while another qssim holds it. */
struct SimPrefixLock {
  intptr_t handle = -1;
};
bool simLockPrefix(SimPrefixLock& lock, std::string& error);
void simUnlockPrefix(SimPrefixLock& lock);

/* The control channel of an installation directory: commands come one a line,
** words separated by tabs, and get one reply line. */
struct SimControlChannel {
  intptr_t handle = -1;
  intptr_t wake = -1;    /* what the channel waits on, where that is a handle of its own */
  std::string path;
  uint64_t identity = 0; /* which file the channel's name was, so a close removes only its own */
};
struct SimControlClient {
  intptr_t handle = -1;
};
/* The channel's name for a directory (a socket path, a pipe name). */
std::string simControlPath(const std::string& dir);
/* False with a message when the directory's channel cannot have a name here
** (a path too long for a socket, say). */
bool simControlNameUsable(const std::string& dir, std::string& error);
/* True when a running qssim answers on the directory's channel. */
bool simControlServed(const std::string& dir);
bool simControlListen(const std::string& dir, SimControlChannel& ch, std::string& error);
/* Waits up to ms milliseconds for one client and reads its line (without
** the newline). False when none came or the client sent nothing (a probe by
** simControlServed). */
bool simControlNext(SimControlChannel& ch, int ms, SimControlClient& client, std::string& line);
/* Sends the reply (a newline is added) and lets the client go. False when
** it could not be sent. */
bool simControlAnswer(SimControlChannel& ch, SimControlClient& client, const std::string& reply);
void simControlClose(SimControlChannel& ch);
/* Sends one line to the directory's qssim and returns its reply in reply.
** False with a message when no qssim answers there. */
bool simControlSend(const std::string& dir, const std::string& line, std::string& reply, std::string& error);

#endif
