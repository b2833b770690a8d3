// The agent configuration readers (see agent_config.h).
#include "agent/agent_config.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "agent/agent_state.h"
#include "platform/os/env.h"
#include "platform/os/file.h"
#include "platform/registry/registry.h"
#include "qssnmpapi/config_file.h"
#include "qssnmpapi/qstrace.h"
#include "reglib/vltrreg.h"

AgentConfig agentConfig = {
    "", "", "", "", AGENT_DEFAULT_LOGDIR, AGENT_DEFAULT_VERSION,
    0, AGENT_DEFAULT_SHMBASE, AGENT_DEFAULT_LINGER_TIME, AGENT_DEFAULT_THRESHOLD,
    AGENT_DEFAULT_REFRESH_TIME,
};
int serverNumber = 0;

namespace {

const char* const kAgentKey = "SOFTWARE\\Veltrano\\QsSnmpSubagent\\CurrentVersion\\Environment";
const char* const kSetupKey = "SOFTWARE\\Veltrano\\Qestra\\CurrentVersion\\Setup";

// Longest stored Version value (in bytes) that still makes a version text.
const DWORD kMaxVersionBytes = 228;

struct DebugLevelName {
  const char* text;
  LONG threshold;
};

const DebugLevelName kDebugLevels[] = {
    {"FATAL", LOG_FATAL}, {"MAJOR", LOG_MAJOR}, {"WARN", LOG_WARN},
    {"INFORM", LOG_INFO}, {"DEBUG", LOG_DEBUG}, {"DUMP", LOG_DUMP},
};

// Reads value as text into a buffer of AGENT_TEXT_SIZE bytes. The stored
// type is not looked at; a value that does not fit counts as missing.
// *bytes (may be null) receives the stored size.
bool qsReadRegistryText(HKEY key, const char* value, char* out, DWORD* bytes) {
  char buf[AGENT_TEXT_SIZE + 1];
  DWORD size = AGENT_TEXT_SIZE;
  if (RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size) != ERROR_SUCCESS) {
    return false;
  }
  buf[size <= AGENT_TEXT_SIZE ? size : AGENT_TEXT_SIZE] = '\0';
  buf[AGENT_TEXT_SIZE - 1] = '\0';
  memcpy(out, buf, AGENT_TEXT_SIZE);
  if (bytes != nullptr) *bytes = size;
  return true;
}

// Decimal text to a number: leading blanks and a sign accepted, conversion
// stops at the first non-digit, no digits give 0; out-of-range values are
// held at the 32-bit limits.
LONG qsTextToNumber(const char* text) {
  long long v = strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<LONG>(v);
}

LONG qsThresholdOf(const char* text) {
  for (const DebugLevelName& d : kDebugLevels) {
    if (strcmp(d.text, text) == 0) return d.threshold;
  }
  return AGENT_DEFAULT_THRESHOLD;
}

// Copies text cut to AGENT_TEXT_SIZE - 1 characters.
void qsCopyText(char* out, const char* text) {
  size_t n = strnlen(text, AGENT_TEXT_SIZE - 1);
  memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

extern "C" int ReadAgentRegistry(void) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAgentKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  char text[AGENT_TEXT_SIZE];
  if (!qsReadRegistryText(key, "LOGDIR", agentConfig.logDir, nullptr)) qsCopyText(agentConfig.logDir, AGENT_DEFAULT_LOGDIR);
  agentConfig.lingerTime = qsReadRegistryText(key, "LINGER_TIME", text, nullptr) ? qsTextToNumber(text)
                                                                                  : AGENT_DEFAULT_LINGER_TIME;
  agentConfig.logThreshold = qsReadRegistryText(key, "DEBUG_LEVEL", text, nullptr) ? qsThresholdOf(text)
                                                                                   : AGENT_DEFAULT_THRESHOLD;
  agentConfig.refreshTime = qsReadRegistryText(key, "REFRESH_TIME", text, nullptr) ? qsTextToNumber(text)
                                                                                   : AGENT_KEY_REFRESH_TIME;
  // A refresh time of zero or less would make the watcher's wait spin.
  if (agentConfig.refreshTime < AGENT_MIN_REFRESH_TIME) agentConfig.refreshTime = AGENT_MIN_REFRESH_TIME;
  RegCloseKey(key);
  return 1;
}

extern "C" int ReadServerEnvironment(void) {
  struct {
    const char* name;
    char* field;
  } values[] = {
      {"VELTRANOSERVER", agentConfig.serverName},
      {"VELTRANODIR", agentConfig.installDir},
      {"QSCONFIG", agentConfig.configFileName},
      {"VELTRANOSQLHOSTS", agentConfig.sqlHosts},
  };
  for (const auto& v : values) {
    char buf[AGENT_TEXT_SIZE];
    DWORD size = sizeof buf;
    // The registry library answers a missing value with an empty text, so
    // an empty value is as good as missing here.
    if (VltrRegGetEnv(HKEY_LOCAL_MACHINE, v.name, buf, &size) != 0) return 0;
    buf[sizeof buf - 1] = '\0';
    if (buf[0] == '\0') return 0;
    memcpy(v.field, buf, sizeof buf);
  }
  return 1;
}

extern "C" int qsBuildConfigPath(char* out) {
  int n = snprintf(out, AGENT_TEXT_SIZE, "%s\\etc\\%s", agentConfig.installDir, agentConfig.configFileName);
  if (n < 0 || n >= AGENT_TEXT_SIZE) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

extern "C" int ReadServerConfigValues(const char* configPath) {
  QsFileInfo info;
  if (configPath == nullptr || qsGetFileInfo(configPath, &info) != 0) {
    qsTrace(LOG_MAJOR, "Error ReadQsConfig - Cannot stat QsConfig file %s.\n", configPath != nullptr ? configPath : "");
    return 0;
  }
  ServerConfig* config = static_cast<ServerConfig*>(calloc(1, sizeof(ServerConfig)));
  if (config == nullptr) {
    qsTrace(LOG_MAJOR, "Error ReadQsConfig - No Memory.\n");
    return 0;
  }
  int rc = readConfigFile(configPath, config);
  if (rc == 0) rc = checkServerConfig(config);
  if (rc != 0) {
    qsTrace(LOG_MAJOR, "Error ReadQsConfig - Error %d reading Config file %s.\n", rc, configPath);
    free(config);
    return 0;
  }
  agentConfig.serverNum = config->serverNum;
  agentConfig.shmBase = config->shmBase;
  free(config);
  return 1;
}

extern "C" int ReadServerVersion(void) {
  qsCopyText(agentConfig.version, AGENT_DEFAULT_VERSION);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSetupKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  char value[AGENT_TEXT_SIZE];
  DWORD bytes = 0;
  int used = 0;
  if (qsReadRegistryText(key, "Version", value, &bytes) && bytes <= kMaxVersionBytes) {
    char text[2 * AGENT_TEXT_SIZE];
    snprintf(text, sizeof text, "%s%s", AGENT_VERSION_PREFIX, value);
    qsCopyText(agentConfig.version, text);
    used = 1;
  }
  RegCloseKey(key);
  return used;
}

extern "C" void PutServerEnvironment(void) {
  struct {
    const char* name;
    const char* value;
  } values[] = {
      {"VELTRANODIR", agentConfig.installDir},
      {"VELTRANOSERVER", agentConfig.serverName},
      {"QSCONFIG", agentConfig.configFileName},
      {"VELTRANOSQLHOSTS", agentConfig.sqlHosts},
  };
  for (const auto& v : values) {
    char buf[2 * AGENT_TEXT_SIZE];
    snprintf(buf, sizeof buf, "%s=%s", v.name, v.value);
    qsPutEnv(buf);
  }
}

extern "C" int GetAgentParameters(char* serverName, int* serverNum, DWORD* shmBase, char* installDir,
                                  char* configPath, char* sqlHosts, char* version, int* lingerTime,
                                  char* logDir) {
  if (serverName != nullptr) qsCopyText(serverName, agentConfig.serverName);
  if (serverNum != nullptr) *serverNum = agentConfig.serverNum;
  if (shmBase != nullptr) *shmBase = agentConfig.shmBase;
  if (installDir != nullptr) qsCopyText(installDir, agentConfig.installDir);
  if (configPath != nullptr) qsBuildConfigPath(configPath);
  if (sqlHosts != nullptr) qsCopyText(sqlHosts, agentConfig.sqlHosts);
  if (version != nullptr) qsCopyText(version, agentConfig.version);
  if (lingerTime != nullptr) *lingerTime = agentConfig.lingerTime;
  if (logDir != nullptr) qsCopyText(logDir, agentConfig.logDir);
  return 1;
}

// Only a missing client environment value fails; everything else falls back
// to its default.
extern "C" int qsLoadAgentConfig(void) {
  timerValue = 10;
  timerFlag = 0;

  if (!ReadAgentRegistry()) {
    strcpy(agentConfig.logDir, AGENT_DEFAULT_LOGDIR);
    agentConfig.lingerTime = AGENT_DEFAULT_LINGER_TIME;
  }

  if (!ReadServerEnvironment()) return 0;

  // A path that does not fit is treated as an unreadable configuration file.
  char configPath[AGENT_TEXT_SIZE];
  int configRead = 0;
  if (qsBuildConfigPath(configPath)) {
    configRead = ReadServerConfigValues(configPath);
  } else {
    qsTrace(LOG_MAJOR, "Error ReadQsConfig - QsConfig file path longer than %d characters.\n", AGENT_TEXT_SIZE - 1);
  }
  if (!configRead) {
    agentConfig.serverNum = 0;
    agentConfig.shmBase = AGENT_DEFAULT_SHMBASE;
  }

  serverNumber = agentConfig.serverNum;

  ReadServerVersion();

  PutServerEnvironment();

  return 1;
}
