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

void qsCopyText(char* out, const char* text);

// Reads value as text into a buffer of AGENT_TEXT_SIZE bytes and returns
// the registry's status: a value that does not fit is ERROR_MORE_DATA and
// counts as missing. *bytes and *type (either may be null) receive the
// stored size and type; the type is not looked at here.
LONG qsQueryRegistryText(HKEY key, const char* value, char* out, DWORD* bytes, DWORD* type) {
  char buf[AGENT_TEXT_SIZE + 1];
  DWORD size = AGENT_TEXT_SIZE;
  DWORD stored = 0;
  LONG rc = RegQueryValueExA(key, value, nullptr, &stored, reinterpret_cast<LPBYTE>(buf), &size);
  if (bytes != nullptr) *bytes = size;
  if (type != nullptr) *type = stored;
  if (rc != ERROR_SUCCESS) return rc;
  buf[size <= AGENT_TEXT_SIZE ? size : AGENT_TEXT_SIZE] = '\0';
  buf[AGENT_TEXT_SIZE - 1] = '\0';
  memcpy(out, buf, AGENT_TEXT_SIZE);
  return ERROR_SUCCESS;
}

bool qsReadRegistryText(HKEY key, const char* value, char* out, DWORD* bytes) {
  return qsQueryRegistryText(key, value, out, bytes, nullptr) == ERROR_SUCCESS;
}

// LOGDIR is used only when it is text that fits; anything else gives the
// default directory, with the reason in why (empty when LOGDIR is fine or
// simply missing). An empty text is kept: the log set-up puts it in /tmp.
void qsReadLogDir(HKEY key, AgentConfig* config, char* why, size_t whySize) {
  why[0] = '\0';
  DWORD bytes = 0, type = 0;
  LONG rc = qsQueryRegistryText(key, "LOGDIR", config->logDir, &bytes, &type);
  const char* problem = nullptr;
  char detail[64];
  if (rc == ERROR_MORE_DATA) {
    snprintf(detail, sizeof detail, "is %lu bytes, longer than %d characters", static_cast<unsigned long>(bytes),
             AGENT_TEXT_SIZE - 1);
    problem = detail;
  } else if (rc == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) {
    snprintf(detail, sizeof detail, "is not text (registry type %lu)", static_cast<unsigned long>(type));
    problem = detail;
  } else if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
    snprintf(detail, sizeof detail, "cannot be read (registry error %ld)", static_cast<long>(rc));
    problem = detail;
  }
  if (rc != ERROR_SUCCESS || problem != nullptr) qsCopyText(config->logDir, AGENT_DEFAULT_LOGDIR);
  if (problem != nullptr) {
    char native[AGENT_TEXT_SIZE];
    if (!qsNativePath(AGENT_DEFAULT_LOGDIR, native, sizeof native)) native[0] = '\0';
    snprintf(why, whySize, "LOGDIR under HKEY_LOCAL_MACHINE\\%s %s; the log goes to %s (%s)", kAgentKey, problem,
             AGENT_DEFAULT_LOGDIR, native);
  } else if (rc == ERROR_SUCCESS && config->logDir[0] == '\0') {
    snprintf(why, whySize, "LOGDIR under HKEY_LOCAL_MACHINE\\%s is empty; the log goes to /tmp", kAgentKey);
  }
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

extern "C" void qsReadAgentLogDir(AgentConfig* config, char* why, size_t whySize) {
  HKEY key = nullptr;
  why[0] = '\0';
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAgentKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    qsCopyText(config->logDir, AGENT_DEFAULT_LOGDIR);
    return;
  }
  qsReadLogDir(key, config, why, whySize);
  RegCloseKey(key);
}

extern "C" int ReadAgentRegistry(void) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAgentKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  char text[AGENT_TEXT_SIZE];
  char why[2 * AGENT_TEXT_SIZE];
  qsReadLogDir(key, &agentConfig, why, sizeof why);
  if (why[0] != '\0') qsTrace(LOG_MAJOR, "Error ReadAgentRegistry - %s.\n", why);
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

namespace {

const char* const kClientKeyText = "HKEY_LOCAL_MACHINE\\Software\\Veltrano\\Qestra\\CurrentVersion\\Environment";

// The configuration file's name is a name inside etc/, nothing else: no
// separator, no drive, not "." or "..", no control character.
bool qsIsPlainFileName(const char* name) {
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int qsReadClientEnvironment(AgentConfig* config, char* why, size_t whySize) {
  struct {
    const char* name;
    char* field;
  } values[] = {
      {"VELTRANOSERVER", config->serverName},
      {"VELTRANODIR", config->installDir},
      {"QSCONFIG", config->configFileName},
      {"VELTRANOSQLHOSTS", config->sqlHosts},
  };
  for (const auto& v : values) {
    char buf[AGENT_TEXT_SIZE];
    DWORD size = sizeof buf;
    LONG rc = VltrRegGetEnv(HKEY_LOCAL_MACHINE, v.name, buf, &size);
    buf[sizeof buf - 1] = '\0';
    // The registry library answers a missing value with an empty text, so
    // an empty value is as good as missing here.
    if (rc == ERROR_SUCCESS && buf[0] == '\0') {
      snprintf(why, whySize, "%s has no value %s (or it is empty)", kClientKeyText, v.name);
      return 0;
    }
    if (rc == ERROR_MORE_DATA) {
      snprintf(why, whySize, "the value %s under %s is longer than %d characters", v.name, kClientKeyText,
               AGENT_TEXT_SIZE - 1);
      return 0;
    }
    if (rc == -2) {
      // The registry library's answer when the key cannot be opened: an
      // empty registry, or one written for another account.
      snprintf(why, whySize, "the key %s cannot be opened, so it has no value %s (is the registry empty?)",
               kClientKeyText, v.name);
      return 0;
    }
    if (rc != ERROR_SUCCESS) {
      snprintf(why, whySize, "the value %s under %s cannot be read (registry error %ld)", v.name, kClientKeyText,
               static_cast<long>(rc));
      return 0;
    }
    memcpy(v.field, buf, sizeof buf);
  }
  if (!qsIsPlainFileName(config->configFileName)) {
    snprintf(why, whySize,
             "the value QSCONFIG under %s is '%.80s': it must be the name of a file inside etc/, without '/', "
             "'\\', ':' or a name of \".\" or \"..\"",
             kClientKeyText, config->configFileName);
    return 0;
  }
  return 1;
}

extern "C" int ReadServerEnvironment(void) {
  char why[3 * AGENT_TEXT_SIZE];
  if (qsReadClientEnvironment(&agentConfig, why, sizeof why)) return 1;
  qsTrace(LOG_MAJOR, "Error ReadServerEnvironment - %s.\n", why);
  return 0;
}

extern "C" int qsCheckInstallation(const char* installDir, char* why, size_t whySize) {
  if (why == nullptr || whySize == 0) return 0;
  why[0] = '\0';
  if (installDir == nullptr || installDir[0] == '\0') {
    snprintf(why, whySize, "VELTRANODIR is empty");
    return 0;
  }
  char path[2 * AGENT_TEXT_SIZE];
  QsFileInfo info;
  snprintf(path, sizeof path, "%s\\etc", installDir);
  if (qsGetFileInfo(path, &info) != 0 || !info.isDirectory) {
    snprintf(why, whySize, "VELTRANODIR %s is no installation of the server: %s is %s", installDir, path,
             qsGetFileInfo(path, &info) != 0 ? "missing" : "not a directory");
    return 0;
  }
  snprintf(path, sizeof path, "%s\\etc\\%s", installDir, AGENT_CONFIG_TEMPLATE);
  if (qsGetFileInfo(path, &info) != 0 || info.isDirectory) {
    snprintf(why, whySize, "VELTRANODIR %s is no installation of the server: etc\\%s is missing (%s)", installDir,
             AGENT_CONFIG_TEMPLATE, path);
    return 0;
  }
  snprintf(why, whySize, "installation %s", installDir);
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

  // A directory that is no installation would run on defaults with the
  // wrong configuration path: refuse it at once.
  char why[3 * AGENT_TEXT_SIZE];
  if (!qsCheckInstallation(agentConfig.installDir, why, sizeof why)) {
    qsTrace(LOG_MAJOR, "Error ReadServerEnvironment - %s.\n", why);
    return 0;
  }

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
