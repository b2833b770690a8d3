/*
** The agent's configuration, collected once at start-up by InitSubagent from
** the agent's registry key, the client environment kept in the registry, the
** server's Setup key and the server's configuration file. Nothing is re-read
** later. The monitoring interface receives its part through
** GetAgentParameters; the watcher thread reads refreshTime, the log set-up
** logThreshold.
**
** Registry keys (HKEY_LOCAL_MACHINE, read only):
**   agent key  SOFTWARE\Veltrano\QsSnmpSubagent\CurrentVersion\Environment
**              LOGDIR, LINGER_TIME, DEBUG_LEVEL, REFRESH_TIME
**   Setup key  SOFTWARE\Veltrano\Qestra\CurrentVersion\Setup
**              Version
** Every value is read as text of at most 255 characters; a longer value
** counts as missing.
*/
#ifndef QS_AGENT_AGENT_CONFIG_H
#define QS_AGENT_AGENT_CONFIG_H

#include <stddef.h>

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AGENT_TEXT_SIZE 256 /* every text: at most 255 characters and the NUL */

#define AGENT_DEFAULT_LOGDIR "C:\\TMP"
#define AGENT_DEFAULT_VERSION "VELTRANO-Qestra Version 7.23.TC1"
#define AGENT_VERSION_PREFIX "VELTRANO-Qestra Version "
#define AGENT_DEFAULT_SHMBASE 0xC000000u
#define AGENT_DEFAULT_LINGER_TIME 15
#define AGENT_DEFAULT_THRESHOLD 0x20        /* LOG_INFO */
#define AGENT_DEFAULT_REFRESH_TIME 10       /* seconds, without an agent key */
#define AGENT_KEY_REFRESH_TIME 500          /* seconds, agent key without the value */
#define AGENT_MIN_REFRESH_TIME 1            /* seconds; lower values are raised to it */
#define AGENT_CONFIG_TEMPLATE "qsconfig.std" /* in etc/ of every installation */

typedef struct AgentConfig {
  char serverName[AGENT_TEXT_SIZE];     /* VELTRANOSERVER */
  char installDir[AGENT_TEXT_SIZE];     /* VELTRANODIR */
  char configFileName[AGENT_TEXT_SIZE]; /* QSCONFIG */
  char sqlHosts[AGENT_TEXT_SIZE];       /* VELTRANOSQLHOSTS */
  char logDir[AGENT_TEXT_SIZE];         /* LOGDIR */
  char version[AGENT_TEXT_SIZE];        /* from the Setup key's Version */
  LONG serverNum;                       /* SERVERNUM of the configuration file */
  DWORD shmBase;                        /* SHMBASE of the configuration file */
  LONG lingerTime;                      /* LINGER_TIME, minutes */
  LONG logThreshold;                    /* DEBUG_LEVEL as a log level */
  LONG refreshTime;                     /* REFRESH_TIME, seconds, at least 1 */
} AgentConfig;

/* The process-wide configuration (defaults until InitSubagent has run). */
extern AgentConfig agentConfig;
/* Copy of SERVERNUM that the monitoring interface uses to find the server's
** shared memory. */
extern int serverNumber;

/* Reads the agent key: 1, or 0 when the key cannot be opened (nothing is
** changed then). A LOGDIR that is not text or does not fit gives the
** default directory with one LOG_MAJOR line saying which directory the log
** uses and why; an empty one gives that line too (the log is then in
** /tmp). */
int ReadAgentRegistry(void);

/* Reads VELTRANOSERVER, VELTRANODIR, QSCONFIG and VELTRANOSQLHOSTS from the
** client environment (HKEY_LOCAL_MACHINE), in this order: 1, or 0 at the
** first value that is missing, empty, unreadable or longer than 255
** characters (the rest are not read), and when QSCONFIG is not a plain file
** name (a path would lead the reader out of etc/). A 0 writes one LOG_MAJOR
** line naming the key, the value and what is wrong with it. */
int ReadServerEnvironment(void);

/* The readers behind ReadServerEnvironment and the LOGDIR part of
** ReadAgentRegistry, into a record of the caller's and without a log line,
** for the start-up checks: the reason of a refusal or a fallback goes to
** why (one line, no newline; empty when LOGDIR is fine or missing). */
int qsReadClientEnvironment(AgentConfig* config, char* why, size_t whySize);
void qsReadAgentLogDir(AgentConfig* config, char* why, size_t whySize);

/* Whether installDir is an installation of the server: its etc/ directory
** and the configuration template etc/qsconfig.std exist. 1 with a short
** description in why, or 0 with the reason (one line, no newline). */
int qsCheckInstallation(const char* installDir, char* why, size_t whySize);

/* Builds the configuration file path "<VELTRANODIR>\etc\<QSCONFIG>" into out
** (AGENT_TEXT_SIZE bytes). 1, or 0 when it would be longer than 255
** characters (out is then empty). */
int qsBuildConfigPath(char* out);

/* Reads and checks the configuration file at configPath and keeps its
** SERVERNUM and SHMBASE: 1, or 0 after one LOG_MAJOR line (fields unchanged). */
int ReadServerConfigValues(const char* configPath);

/* Sets the version text from the Setup key: 1 when the registry value was
** used, 0 when the default was. */
int ReadServerVersion(void);

/* Puts VELTRANODIR, VELTRANOSERVER, QSCONFIG and VELTRANOSQLHOSTS into the
** process environment. */
void PutServerEnvironment(void);

/* The configuration part of InitSubagent: sets the watcher's first wait,
** reads the agent key, the client environment, the configuration file and
** the version, and puts the client environment into the process. 0 when a
** client environment value is missing (nothing logged), else 1. */
int qsLoadAgentConfig(void);

/* Copies the configuration into the monitoring interface's buffers (text
** buffers of AGENT_TEXT_SIZE bytes each; the configuration path is empty
** when it does not fit). Always 1. */
int GetAgentParameters(char* serverName, int* serverNum, DWORD* shmBase, char* installDir,
                       char* configPath, char* sqlHosts, char* version, int* lingerTime,
                       char* logDir);

#ifdef __cplusplus
}
#endif

#endif
