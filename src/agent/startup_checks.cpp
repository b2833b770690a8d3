// The agent's start-up checks (see startup_checks.h).
#include "agent/startup_checks.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "agent/agent_config.h"
#include "oslib/nt_shm.h"
#include "platform/fmap/fmap.h"
#include "platform/os/file.h"
#include "platform/security/object_owner.h"
#include "platform/security/security.h"
#include "qssnmpapi/config_file.h"

namespace {

// The shape of every check in kChecks: one line of text goes into the buffer, and the result is 1
// for passed or 0 for failed.
typedef int (*CheckFn)(char* text, size_t size);

// The client environment as the start-up would read it; 0 with the cause.
int qsCheckedEnvironment(AgentConfig* config, char* text, size_t size) {
  *config = agentConfig;
  // The reader fills the caller's copy, so agentConfig keeps its values and a check can be
  // repeated.
  return qsReadClientEnvironment(config, text, size);
}

// The verdict is taken from the text the reader leaves: an empty why means the directory was
// accepted, anything else is the cause and is passed on.
int qsCheckAgentKey(char* text, size_t size) {
  AgentConfig config = agentConfig;
  char why[3 * AGENT_TEXT_SIZE];
  qsReadAgentLogDir(&config, why, sizeof why);
  if (why[0] != '\0') {
    snprintf(text, size, "%s", why);
    return 0;
  }
  snprintf(text, size, "LOGDIR %s", config.logDir);
  return 1;
}

int qsCheckEnvironment(char* text, size_t size) {
  AgentConfig config;
  if (!qsCheckedEnvironment(&config, text, size)) return 0;
  snprintf(text, size, "VELTRANOSERVER %s, VELTRANODIR %s, QSCONFIG %s, VELTRANOSQLHOSTS %s", config.serverName,
           config.installDir, config.configFileName, config.sqlHosts);
  return 1;
}

// When the environment cannot be read, its cause is already in text, so this check fails with that
// line instead of one about the directory.
int qsCheckInstallDir(char* text, size_t size) {
  AgentConfig config;
  if (!qsCheckedEnvironment(&config, text, size)) return 0;
  return qsCheckInstallation(config.installDir, text, size);
}

// The configuration file the start-up reads, and the server number it
// gives (0 when it cannot be read, as the start-up takes it).
int qsCheckConfig(char* text, size_t size, ServerConfig* out) {
  AgentConfig config;
  if (!qsCheckedEnvironment(&config, text, size)) return 0;
  char path[2 * AGENT_TEXT_SIZE];
  int n = snprintf(path, sizeof path, "%s\\etc\\%s", config.installDir, config.configFileName);
  // The limit is AGENT_TEXT_SIZE - 1 characters although the buffer is twice that size; a path
  // somewhat over the limit is built whole and then refused.
  if (n < 0 || n >= AGENT_TEXT_SIZE) {
    snprintf(text, size, "the configuration file path is longer than %d characters", AGENT_TEXT_SIZE - 1);
    return 0;
  }
  QsFileInfo info;
  if (qsGetFileInfo(path, &info) != 0 || info.isDirectory) {
    snprintf(text, size, "%s %s: the agent would run with SERVERNUM 0", path,
             qsGetFileInfo(path, &info) != 0 ? "cannot be read" : "is a directory");
    return 0;
  }
  ServerConfig* parsed = static_cast<ServerConfig*>(calloc(1, sizeof(ServerConfig)));
  if (parsed == nullptr) {
    snprintf(text, size, "no memory");
    return 0;
  }
  int rc = readConfigFile(path, parsed);
  // The values are checked only after the file has been read, so rc holds the code of the first
  // step that failed.
  if (rc == 0) rc = checkServerConfig(parsed);
  if (rc != 0) {
    snprintf(text, size, "%s is refused by the reader (code %d; its reasons are in the log): the agent would run "
             "with SERVERNUM 0", path, rc);
  } else {
    snprintf(text, size, "%s: SERVERNUM %d, SHMBASE 0x%lx", path, static_cast<int>(parsed->serverNum),
             static_cast<unsigned long>(parsed->shmBase));
    // out is filled only on success, so a caller must look at the result before using it.
    if (out != nullptr) *out = *parsed;
  }
  free(parsed);
  return rc == 0 ? 1 : 0;
}

// Gives qsCheckConfig the signature kChecks needs; the parsed configuration is dropped.
int qsCheckConfigFile(char* text, size_t size) { return qsCheckConfig(text, size, nullptr); }

int qsCheckSharedMemory(char* text, size_t size) {
  ServerConfig* config = static_cast<ServerConfig*>(calloc(1, sizeof(ServerConfig)));
  if (config == nullptr) {
    snprintf(text, size, "no memory");
    return 0;
  }
  // A refused configuration does not end this check. It goes on with server 0, and each outcome
  // below overwrites the text qsCheckConfig left.
  int serverNum = qsCheckConfig(text, size, config) ? static_cast<int>(config->serverNum) : 0;
  free(config);
  char piece[16];
  ntShmPieceName(ntShmFirstKey(serverNum), piece, sizeof piece);
  // Cleared first, so that a refusal read after the open does not stem from an earlier call.
  qsClearObjectRefusal();
  // A server administrator is tested for write access, any other account for read access. The call
  // opens an existing mapping and creates none.
  HANDLE mapping = OpenFileMappingA(qsIsServerAdministrator() ? FILE_MAP_WRITE : FILE_MAP_READ, FALSE, piece);
  if (mapping != nullptr) {
    CloseFileMapping(mapping);
    snprintf(text, size, "server %d: %s can be opened", serverNum, piece);
    return 1;
  }
  // The causes are told apart in order: a missing piece, then a recorded refusal with its advice,
  // then the bare error number.
  DWORD error = FileMappingLastError();
  const char* why = qsObjectRefusal();
  if (error == ERROR_FILE_NOT_FOUND) {
    snprintf(text, size, "server %d: %s does not exist (the server is not running, or another QS_IPC_PREFIX)",
             serverNum, piece);
  } else if (why[0] != '\0') {
    const QsSecurityInfo* me = qsSecurityInfo();
    snprintf(text, size, "server %d: %s; add the account %s to the server's group", serverNum, why,
             me->accountName[0] != '\0' ? me->accountName : "of the agent");
  } else {
    snprintf(text, size, "server %d: %s cannot be opened (error %lu)", serverNum, piece,
             static_cast<unsigned long>(error));
  }
  return 0;
}

// The position in this array is the check number callers pass, so reordering entries changes the
// numbering. The bound in qsStartupCheck comes from the array's size, so an added entry is reached
// without further change.
const struct {
  const char* name;
  CheckFn run;
} kChecks[] = {
    {"agent key", qsCheckAgentKey},
    {"client environment", qsCheckEnvironment},
    {"installation", qsCheckInstallDir},
    {"configuration file", qsCheckConfigFile},
    {"shared memory", qsCheckSharedMemory},
};

}  // namespace

extern "C" int qsStartupCheck(int index, char* name, size_t nameSize, char* text, size_t textSize) {
  if (index < 0 || static_cast<size_t>(index) >= sizeof kChecks / sizeof kChecks[0]) return -1;
  if (name != nullptr && nameSize > 0) snprintf(name, nameSize, "%s", kChecks[index].name);
  // The check writes to a local buffer, so it runs and returns its verdict even when the caller
  // passes no text; the line is cut to the caller's size afterwards.
  char buf[1024];
  buf[0] = '\0';
  int ok = kChecks[index].run(buf, sizeof buf);
  if (text != nullptr && textSize > 0) snprintf(text, textSize, "%s", buf);
  return ok;
}
