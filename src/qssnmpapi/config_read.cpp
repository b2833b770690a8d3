// readConfigFile: defaults, then the file's "NAME value" lines stored by the
// parameter catalogue, with the grammars of the few parameters whose values
// are more than one number or text.
#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/msgcat/msgcat.h"
#include "platform/os/file.h"
#include "platform/os/host_name.h"
#include "platform/registry/registry.h"
#include "qssnmpapi/config_file.h"
#include "qssnmpapi/qstrace.h"

namespace {

// A number as the C library's 32-bit strtol and strtoul read it: leading
// blanks, a sign, and with base 0 a "0x" (hexadecimal) or "0" (octal)
// prefix; conversion stops at the first character that is not a digit.
// Out-of-range values saturate as those functions do on a 32-bit long.
struct QsNumber {
  int32_t value;          // signed conversion
  uint32_t unsignedValue; // unsigned conversion (a minus sign negates modulo 2^32)
  bool digits;            // false: no digits, value 0 and end at the start
  const char* end;
};

int qsDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

QsNumber qsParseNumber(const char* s, int base) {
  QsNumber n = {0, 0, false, s};
  const char* p = s;
  while (*p != '\0' && isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && qsDigitValue(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (base == 0) {
    base = p[0] == '0' ? 8 : 10;
  }
  uint64_t magnitude = 0;
  const char* digitsStart = p;
  while (qsDigitValue(*p) < base) {
    if (magnitude <= 0xFFFFFFFFull) magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(qsDigitValue(*p));
    ++p;
  }
  if (p == digitsStart) return n;
  n.digits = true;
  n.end = p;
  if (negative) {
    n.value = magnitude > 0x80000000ull ? INT32_MIN : static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  } else {
    n.value = magnitude > 0x7FFFFFFFull ? INT32_MAX : static_cast<int32_t>(magnitude);
  }
  if (magnitude > 0xFFFFFFFFull) {
    n.unsignedValue = 0xFFFFFFFFu;
  } else {
    n.unsignedValue = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude)) : static_cast<uint32_t>(magnitude);
  }
  return n;
}

// Catalogue numbers of the reader's messages.
const int kMsgNoTemplate = 1502;
const int kMsgBadNetType = 1531;
const int kMsgBadConfigFile = 1783;

// Longest installation path the reader accepts, with "/etc/qsconfig.std".
const size_t kMaxConfigPath = 128;
const char* const kTemplateName = "/etc/qsconfig.std";

// Copies at most len characters of src, cut to fit a field of size bytes.
void qsCopyField(char* field, size_t size, const char* src, size_t len) {
  if (len > size - 1) len = size - 1;
  memcpy(field, src, len);
  field[len] = '\0';
}

void qsStoreText(ServerConfig* config, const QsConfigParam* p, const char* text) {
  qsCopyField(reinterpret_cast<char*>(config) + p->offset, p->size, text, strlen(text));
}

template <typename T>
void qsStoreNumber(ServerConfig* config, const QsConfigParam* p, T value) {
  memcpy(reinterpret_cast<char*>(config) + p->offset, &value, sizeof value);
}

void qsStoreInteger(ServerConfig* config, const QsConfigParam* p, int32_t s, uint32_t u) {
  switch (p->kind) {
    case QS_CFG_INT: qsStoreNumber<int32_t>(config, p, s); break;
    case QS_CFG_UINT: qsStoreNumber<uint32_t>(config, p, u); break;
    case QS_CFG_UINT_BITS: qsStoreNumber<uint32_t>(config, p, static_cast<uint32_t>(s)); break;
    case QS_CFG_INT8: qsStoreNumber<int8_t>(config, p, static_cast<int8_t>(static_cast<uint8_t>(s))); break;
    case QS_CFG_INT16: qsStoreNumber<int16_t>(config, p, static_cast<int16_t>(static_cast<uint16_t>(s))); break;
    default: break;
  }
}

// The domain the network layer is configured with, from the Tcpip
// parameters; empty when there is none.
std::string qsTcpipDomain() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return std::string();
  }
  char domain[256];
  DWORD size = sizeof domain - 1;
  LONG rc = RegQueryValueExA(key, "Domain", nullptr, nullptr, reinterpret_cast<LPBYTE>(domain), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return std::string();
  domain[size < sizeof domain ? size : sizeof domain - 1] = '\0';
  return domain;
}

// The local host name, qualified with the Tcpip domain when it holds no ".".
std::string qsDefaultServerName() {
  char host[256];
  if (qsGetHostName(host, sizeof host) != 0) host[0] = '\0';
  std::string name = host;
  if (name.find('.') == std::string::npos) {
    std::string domain = qsTcpipDomain();
    if (!domain.empty()) name += "." + domain;
  }
  return name;
}

void qsSetDefaults(ServerConfig* config, const char* installDir) {
  memset(config, 0, sizeof *config);
  for (size_t i = 0; i < qsConfigParamCount; ++i) {
    const QsConfigParam* p = &qsConfigParams[i];
    switch (p->kind) {
      case QS_CFG_INT: case QS_CFG_UINT: case QS_CFG_UINT_BITS: case QS_CFG_INT8: case QS_CFG_INT16:
      case QS_CFG_HETERO_COMMIT:
        qsStoreInteger(config, p, static_cast<int32_t>(p->defaultValue), static_cast<uint32_t>(p->defaultValue));
        break;
      case QS_CFG_TEXT: case QS_CFG_DATASKIP: case QS_CFG_STAGEBLOB:
        if (p->defaultText != nullptr) qsStoreText(config, p, p->defaultText);
        break;
      default: break;
    }
  }
  config->stageBlobCount = 1;
  config->cdrEvalThreads[0] = 1;
  config->cdrEvalThreads[1] = 1;
  std::string name = qsDefaultServerName();
  qsCopyField(config->dbServerName, sizeof config->dbServerName, name.c_str(), name.size());
  std::string lostFound = std::string(installDir) + "/etc/dr.lostfound";
  qsCopyField(config->drLostFound, sizeof config->drLostFound, lostFound.c_str(), lostFound.size());
}

// One number field of a NETTYPE value at *p: empty gives -1; a number must be
// followed by the end or ',' and be at least -1. Moves *p past the field and
// its comma; *more tells whether a comma followed.
bool qsNetTypeNumber(const char** p, int32_t* out, bool* more) {
  const char* s = *p;
  if (*s == ',' || *s == '\0') {
    *out = -1;
  } else {
    QsNumber n = qsParseNumber(s, 0);
    if (!n.digits || (*n.end != ',' && *n.end != '\0') || n.value < -1) return false;
    *out = n.value;
    s = n.end;
  }
  *more = *s == ',';
  *p = *more ? s + 1 : s;
  return true;
}

bool qsParseNetType(const char* value, NetTypeEntry* e) {
  const char* comma = strchr(value, ',');
  size_t len = comma != nullptr ? static_cast<size_t>(comma - value) : strlen(value);
  if (len < QS_CFG_PROTOCOL_LEN) return false;
  memset(e, 0, sizeof *e);
  memcpy(e->protocol, value + len - QS_CFG_PROTOCOL_LEN, QS_CFG_PROTOCOL_LEN);
  e->pollThreads = e->connections = e->vpClass = -1;
  if (comma == nullptr) return true;
  const char* p = comma + 1;
  bool more = false;
  if (!qsNetTypeNumber(&p, &e->pollThreads, &more)) return false;
  if (!more) return true;
  if (!qsNetTypeNumber(&p, &e->connections, &more)) return false;
  if (!more) return true;
  if (strcmp(p, "CPU") == 0) e->vpClass = QS_NETTYPE_CLASS_CPU;
  else if (strcmp(p, "NET") == 0) e->vpClass = QS_NETTYPE_CLASS_NET;
  else if (strcmp(p, "") == 0 || strcmp(p, "-1") == 0) e->vpClass = -1;
  else return false;
  return true;
}

// Appends value to both NETTYPE lists while they have room. 0, or -1 on a
// value that does not parse.
int qsAddNetType(ServerConfig* config, const char* value) {
  NetTypeEntry e;
  if (config->netType.count < QS_CFG_MAX_NETTYPES) {
    if (!qsParseNetType(value, &e)) {
      qsConfigMessage(kMsgBadNetType, "s", value);
      return -1;
    }
    config->netType.entries[config->netType.count++] = e;
  }
  if (config->netTypeWritten.count < QS_CFG_MAX_NETTYPES) {
    if (!qsParseNetType(value, &e)) return -1;
    config->netTypeWritten.entries[config->netTypeWritten.count++] = e;
  }
  return 0;
}

bool qsIsAliasSeparator(char c) { return c == ',' || c == ':'; }

// Each DBSERVERALIASES line replaces the whole list.
void qsSetAliases(ServerConfig* config, const char* value) {
  memset(config->dbServerAliases, 0, sizeof config->dbServerAliases);
  const char* p = value;
  for (int n = 0; n < QS_CFG_MAX_ALIASES; ++n) {
    while (qsIsAliasSeparator(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !qsIsAliasSeparator(*p)) ++p;
    qsCopyField(config->dbServerAliases[n], sizeof config->dbServerAliases[n], start,
                static_cast<size_t>(p - start));
  }
}

void qsSetStageBlob(ServerConfig* config, const char* value) {
  const char* comma = strchr(value, ',');
  size_t len = comma != nullptr ? static_cast<size_t>(comma - value) : strlen(value);
  qsCopyField(config->stageBlobName, sizeof config->stageBlobName, value, len);
  config->stageBlobCount = (comma != nullptr && comma[1] != '\0') ? qsParseNumber(comma + 1, 0).value : 1;
}

// DATASKIP "on"/"ON" keeps the rest of the line (comment cut off), since the
// dbspace names follow the keyword on the same line.
void qsSetDataSkip(ServerConfig* config, const char* value, const char* line) {
  std::string cut = line;
  size_t hash = cut.find('#');
  if (hash != std::string::npos) cut.erase(hash);
  const char* text = value;
  if (strcmp(value, "on") == 0 || strcmp(value, "ON") == 0) {
    const char* from = strchr(cut.c_str(), value[0]);
    if (from != nullptr) text = from;
  }
  qsCopyField(config->dataSkip, sizeof config->dataSkip, text, strlen(text));
}

// "n" stores n and 0; "n,m" stores both when both are numbers, else nothing.
void qsSetEvalThreads(ServerConfig* config, const char* value) {
  if (strchr(value, ',') == nullptr) {
    config->cdrEvalThreads[0] = qsParseNumber(value, 10).value;
    config->cdrEvalThreads[1] = 0;
    return;
  }
  QsNumber n = qsParseNumber(value, 10);
  if (!n.digits || *n.end != ',') return;
  QsNumber m = qsParseNumber(n.end + 1, 10);
  if (!m.digits) return;
  config->cdrEvalThreads[0] = n.value;
  config->cdrEvalThreads[1] = m.value;
}

// Stores one value. 0, or -1 when the read must end.
int qsApplyParam(ServerConfig* config, const QsConfigParam* p, const char* value, const char* line) {
  QsNumber n = qsParseNumber(value, 0);
  switch (p->kind) {
    case QS_CFG_INT: case QS_CFG_UINT: case QS_CFG_UINT_BITS: case QS_CFG_INT8: case QS_CFG_INT16:
      qsStoreInteger(config, p, n.value, n.unsignedValue);
      return 0;
    case QS_CFG_TEXT: qsStoreText(config, p, value); return 0;
    case QS_CFG_NETTYPE: return qsAddNetType(config, value);
    case QS_CFG_ALIASES: qsSetAliases(config, value); return 0;
    case QS_CFG_STAGEBLOB: qsSetStageBlob(config, value); return 0;
    case QS_CFG_DATASKIP: qsSetDataSkip(config, value, line); return 0;
    case QS_CFG_CDR_EVALTHREADS: qsSetEvalThreads(config, value); return 0;
    case QS_CFG_HETERO_COMMIT: config->heteroCommit = n.value == 1 ? 1 : 0; return 0;
    case QS_CFG_IGNORED: return 0;
  }
  return 0;
}

bool qsIsBlank(char c) { return c != '\0' && isspace(static_cast<unsigned char>(c)); }

// Cuts the next blank-separated token out of *p (in place); null when none.
char* qsNextToken(char** p) {
  char* s = *p;
  while (qsIsBlank(*s)) ++s;
  if (*s == '\0') {
    *p = s;
    return nullptr;
  }
  char* start = s;
  while (*s != '\0' && !qsIsBlank(*s)) ++s;
  if (*s != '\0') *s++ = '\0';
  *p = s;
  return start;
}

// Whether a read of the file holds bytes no text file has: a NUL (fgets
// then stops short of the line end before the end of the file) or a
// control character other than tab, carriage return, form feed and the
// line end.
bool qsIsTextRead(const char* line, FILE* f) {
  size_t n = strlen(line);
  if (n + 1 < QS_CFG_LINE_LEN + 1 && (n == 0 || line[n - 1] != '\n') && !feof(f)) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || c == 0x7f) return false;
  }
  return true;
}

int qsReadLines(FILE* f, ServerConfig* config, const char* path) {
  char line[QS_CFG_LINE_LEN + 1];
  char work[QS_CFG_LINE_LEN + 1];
  // A file that is not text (random bytes, a binary put at its name) is
  // read as the design reads any file, with one line that says so.
  int lineNumber = 1, notText = 0, firstNotText = 0, rc = 0;
  while (rc == 0 && fgets(line, sizeof line, f) != nullptr) {
    if (!qsIsTextRead(line, f) && notText++ == 0) firstNotText = lineNumber;
    if (strchr(line, '\n') != nullptr) ++lineNumber;
    if (line[0] == '#' || line[0] == '\n' || line[0] == '\r') continue;
    memcpy(work, line, sizeof work);
    char* rest = work;
    char* name = qsNextToken(&rest);
    if (name == nullptr || name[0] == '#') continue;
    char* value = qsNextToken(&rest);
    if (value == nullptr || value[0] == '#') continue;
    const QsConfigParam* p = qsFindConfigParam(name);
    if (p == nullptr) continue;
    if (qsApplyParam(config, p, value, line) != 0) rc = -1;
  }
  if (notText > 0)
    qsTrace(LOG_MAJOR,
            "Error ReadQsConfig - Config file %s is not a text file: %d of its lines hold bytes that are no text "
            "(the first is line %d).\n",
            path, notText, firstNotText);
  return rc;
}

}  // namespace

extern "C" void qsConfigMessage(int number, const char* argKinds, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, argKinds);
  qsMsgFormatV(text, sizeof text, number, argKinds, ap);
  va_end(ap);
  qsTraceLine(LOG_MAJOR, text);
}

extern "C" int readConfigFile(const char* path, ServerConfig* config) {
  if (path == nullptr || config == nullptr) return -1;
  const char* env = getenv("VELTRANODIR");
  std::string installDir = env != nullptr ? env : QS_CFG_INSTALL_DEFAULT;
  if (installDir.size() + strlen(kTemplateName) > kMaxConfigPath) {
    qsTrace(LOG_MAJOR, "Illegal config path: more than %d characters.\n", static_cast<int>(kMaxConfigPath));
    return -2;
  }
  std::string templatePath = installDir + kTemplateName;
  QsFileInfo info;
  if (qsGetFileInfo(templatePath.c_str(), &info) != 0) {
    qsConfigMessage(kMsgNoTemplate, "sd", templatePath.c_str(), errno);
    return -2;
  }
  FILE* f = nullptr;
  if (qsGetFileInfo(path, &info) != 0 || info.isDirectory || (f = qsFopen(path, "r")) == nullptr) {
    qsConfigMessage(kMsgBadConfigFile, "s", path);
    return -1;
  }
  qsSetDefaults(config, installDir.c_str());
  int rc = qsReadLines(f, config, path);
  fclose(f);
  return rc;
}
