// Fuzz target: the registry library's record functions (VltrRegEnv,
// VltrRegSqlHostsEx, VltrRegNetrc, EnP) with arbitrary records, modes, key
// codes, machine names and key texts, over a temporary store into which
// the input also plants arbitrary values (any length, any bytes), so that
// reads meet what another program may have stored.
//
// Records are allocated to their exact size, so a read or write past a
// field's record is caught; each record's last byte is 0 (a caller's text
// may run past its field, never past its record). After every successful
// read each text field must end inside its field, the locale texts inside
// the grown record; EnP must scramble to "EP" and 54 digits and back to the
// password (cut to 18 characters).
#include <fuzzer/FuzzedDataProvider.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "reglib/vltrreg.h"
#include "tests/fuzz/fuzz_workdir.h"

namespace {

std::string workDir;

void tearDown() { qsFuzzRemoveWorkDir(workDir); }

std::string hex(const std::string& t) {
  std::string out;
  char b[4];
  for (unsigned char c : t) {
    snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
  fprintf(stderr, "registry_fuzzer: %s %s\n", what, detail.c_str());
  abort();
}

bool endsInside(const char* field, size_t size) { return memchr(field, '\0', size) != nullptr; }

// The text fields of the environment record with their sizes (the one
// character of DBANSIWARN and the callers' own bytes are not texts).
struct Field {
  size_t offset, size;
};
const Field kEnvFields[] = {
    {0, 19},    {19, 129},  {148, 6},   {154, 19},  {173, 81},  {254, 81},  {335, 19},  {355, 257},
    {620, 3},   {623, 3},   {626, 81},  {707, 81},  {788, 81},  {869, 81},  {950, 81},  {1031, 81},
    {1112, 4},  {1116, 4},  {1120, 5},  {1241, 255}, {1496, 6}, {1502, 2},  {1504, 2},  {1506, 129},
    {1635, 129}, {1764, 2}, {1766, 24}, {1790, 2},  {1792, 2},  {1794, 24}, {1818, 2},  {1820, 9},
    {1829, 2},  {1831, 12}, {1843, 4},  {1847, 6},  {1853, 5},  {1858, 5},
};

const char* const kEnvNames[] = {"VELTRANOSERVER", "DBPATH", "DBDATE", "DBMONEY", "DBTIME", "DBTEMP", "DBLANG",
                                 "DBANSIWARN", "VELTRANODIR", "CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "LANG",
                                 "LC_TIME", "CONRETRY", "DELIMIDENT", "VELTRANOSQLHOSTS", "GL_DATE", "DBSS3"};
const char* const kHostNames[] = {"HOST", "SERVICE", "PROTOCOL", "OPTIONS", "USER", "PASS", "AskPassword"};

// A text made by the input: short, at a field's limit or long.
std::string text(FuzzedDataProvider& in, size_t max) {
  std::string t = in.ConsumeRandomLengthString(max);
  return t.substr(0, strlen(t.c_str()));
}

std::string keyName(FuzzedDataProvider& in) {
  static const char* const names[] = {"srv1", "srv2", "g1", "host1", ""};
  return in.ConsumeBool() ? names[in.ConsumeIntegralInRange<size_t>(0, 4)] : text(in, 40);
}

void plant(FuzzedDataProvider& in) {
  HKEY root = in.ConsumeBool() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  std::string path;
  const char* name;
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      path = "Software\\Veltrano\\Qestra\\CurrentVersion\\Environment";
      name = kEnvNames[in.ConsumeIntegralInRange<size_t>(0, sizeof kEnvNames / sizeof kEnvNames[0] - 1)];
      break;
    case 1:
      path = std::string("Software\\Veltrano\\") + (in.ConsumeBool() ? "SQLHOSTS\\" : "OSAHOSTS\\") + keyName(in);
      name = kHostNames[in.ConsumeIntegralInRange<size_t>(0, 3)];
      break;
    default:
      root = HKEY_CURRENT_USER;
      path = "Software\\Veltrano\\netrc\\" + keyName(in);
      name = kHostNames[in.ConsumeIntegralInRange<size_t>(4, 6)];
      break;
  }
  std::string value = text(in, 700);
  HKEY k = nullptr;
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != 0) return;
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

// Fills a record of size bytes from the input: text fields mostly ended
// inside them, sometimes not; the record's last byte is always 0.
void fillRecord(FuzzedDataProvider& in, char* record, size_t size, const Field* fields, size_t count) {
  std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, size));
  memcpy(record, bytes.data(), bytes.size());
  for (size_t i = 0; i < count; ++i) {
    if (in.ConsumeIntegralInRange<int>(0, 7) != 0) {
      size_t at = in.ConsumeIntegralInRange<size_t>(0, fields[i].size - 1);
      record[fields[i].offset + at] = '\0';
    }
  }
  record[size - 1] = '\0';
}

void* reallocate(void* record, size_t size) { return realloc(record, size); }

void fuzzEnv(FuzzedDataProvider& in) {
  HKEY root = in.ConsumeBool() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  int mode = in.ConsumeIntegralInRange<int>(0, 7) != 0 ? in.ConsumeIntegralInRange<int>(1, 2)
                                                      : in.ConsumeIntegral<int>();
  VltrEnvRecord* rec = static_cast<VltrEnvRecord*>(calloc(1, VLTR_ENV_RECORD_SIZE));
  char* bytes = reinterpret_cast<char*>(rec);
  if (mode == VLTRREG_WRITE) {
    // The locale texts lie after the fixed part, where the offsets say.
    std::string client = text(in, 300), db = text(in, 300);
    rec = static_cast<VltrEnvRecord*>(realloc(rec, VLTR_ENV_RECORD_SIZE + client.size() + 1 + db.size() + 1));
    bytes = reinterpret_cast<char*>(rec);
    fillRecord(in, bytes, VLTR_ENV_RECORD_SIZE, kEnvFields, sizeof kEnvFields / sizeof kEnvFields[0]);
    memcpy(bytes + VLTR_ENV_RECORD_SIZE, client.c_str(), client.size() + 1);
    memcpy(bytes + VLTR_ENV_RECORD_SIZE + client.size() + 1, db.c_str(), db.size() + 1);
    rec->clientLocale = in.ConsumeBool() ? VLTR_ENV_RECORD_SIZE : 0;
    rec->dbLocale = in.ConsumeBool() ? static_cast<uint32_t>(VLTR_ENV_RECORD_SIZE + client.size() + 1) : 0;
  } else {
    fillRecord(in, bytes, VLTR_ENV_RECORD_SIZE, kEnvFields, sizeof kEnvFields / sizeof kEnvFields[0]);
    rec->clientLocale = 0;
    rec->dbLocale = 0;
  }
  LONG st = VltrRegEnv(root, mode, &rec, reallocate);
  if (mode == VLTRREG_READ && st == 0) {
    bytes = reinterpret_cast<char*>(rec);
    for (const Field& f : kEnvFields)
      if (!endsInside(bytes + f.offset, f.size)) fail("environment field not ended", std::to_string(f.offset));
    // The locale texts lie in the grown tail, each ended inside the
    // allocation (AddressSanitizer stops a text that runs out of it).
    for (uint32_t off : {rec->clientLocale, rec->dbLocale}) {
      if (off == 0) continue;
      if (off < VLTR_ENV_RECORD_SIZE) fail("locale text inside the fixed part");
      if (strlen(bytes + off) > 700) fail("locale text longer than any stored value");
    }
  }
  free(rec);
}

void fuzzSqlHosts(FuzzedDataProvider& in) {
  static const Field fields[] = {{0, 19}, {19, 19}, {38, 19}, {57, 19}, {76, 256}};
  std::string machine = text(in, 40);
  const char* m = in.ConsumeBool() ? nullptr : machine.c_str();
  int mode = in.ConsumeIntegralInRange<int>(0, 7) != 0 ? (1 << in.ConsumeIntegralInRange<int>(0, 2))
                                                      : in.ConsumeIntegral<int>();
  int keyCode = in.ConsumeIntegralInRange<int>(0, 7) != 0 ? (in.ConsumeBool() ? 40 : 46) : in.ConsumeIntegral<int>();
  DWORD count = in.ConsumeIntegralInRange<DWORD>(0, 4);
  size_t size = (count ? count : 1) * sizeof(VltrSqlHostsRecord);
  char* records = static_cast<char*>(malloc(size));  // exact: an access past the last record is caught
  for (DWORD i = 0; i < (count ? count : 1); ++i)
    fillRecord(in, records + i * sizeof(VltrSqlHostsRecord), sizeof(VltrSqlHostsRecord), fields, 5);
  LONG st = VltrRegSqlHostsEx(m, mode, keyCode, count, in.ConsumeIntegralInRange<int>(0, 15) == 0
                                                           ? nullptr
                                                           : reinterpret_cast<VltrSqlHostsRecord*>(records));
  if (mode == VLTRREG_READ && st == 0) {
    for (DWORD i = 0; i < count; ++i)
      for (const Field& f : fields)
        if (f.offset != 0 &&  // the server name names the entry
            !endsInside(records + i * sizeof(VltrSqlHostsRecord) + f.offset, f.size))
          fail("SQL hosts field not ended", std::to_string(f.offset));
  }
  free(records);
}

void fuzzNetrc(FuzzedDataProvider& in) {
  static const Field fields[] = {{0, 19}, {19, 19}, {38, 19}, {57, 2}};
  static const Field read[] = {{19, 19}, {38, 19}, {57, 2}};  // the host names the entry
  int mode = in.ConsumeIntegralInRange<int>(0, 7) != 0 ? (1 << in.ConsumeIntegralInRange<int>(0, 2))
                                                      : in.ConsumeIntegral<int>();
  VltrNetrcRecord* rec = static_cast<VltrNetrcRecord*>(malloc(sizeof(VltrNetrcRecord)));
  fillRecord(in, reinterpret_cast<char*>(rec), sizeof *rec, fields, 4);
  LONG st = VltrRegNetrc(mode, in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : rec);
  if (mode == VLTRREG_READ && st == 0) {
    for (const Field& f : read)
      if (!endsInside(reinterpret_cast<char*>(rec) + f.offset, f.size))
        fail("netrc field not ended", std::to_string(f.offset));
  }
  free(rec);
}

void fuzzEnP(FuzzedDataProvider& in) {
  std::string key = text(in, 40);
  std::string password = text(in, 40);
  int mode = in.ConsumeIntegralInRange<int>(0, 7) != 0 ? in.ConsumeIntegralInRange<int>(1, 2)
                                                      : in.ConsumeIntegral<int>();
  std::vector<char> scrambled(VLTR_SCRAMBLED_LENGTH + 1);
  std::vector<char> plain(password.c_str(), password.c_str() + password.size() + 1);
  if (mode == 2) {
    // Any text where a scrambled one belongs.
    std::string s = text(in, VLTR_SCRAMBLED_LENGTH);
    memcpy(scrambled.data(), s.c_str(), s.size() + 1);
    plain.assign(19, 'x');
  }
  char* out = EnP(scrambled.data(), plain.data(), key.c_str(), mode);
  if (mode == 2 && out != nullptr && !endsInside(plain.data(), 19)) fail("unscrambled password not ended");
  if (mode != 1 || out == nullptr) return;
  if (strlen(scrambled.data()) != VLTR_SCRAMBLED_LENGTH || strncmp(scrambled.data(), "EP", 2) != 0)
    fail("scrambled text malformed", scrambled.data());
  // Back again: the password, cut to 18 characters.
  std::vector<char> back(19, 'x');
  EnP(scrambled.data(), back.data(), key.c_str(), 2);
  if (std::string(back.data(), strnlen(back.data(), 19)) != password.substr(0, 18))
    fail("unscrambling did not give the password back",
         "key " + hex(key) + " password " + hex(password) + " scrambled " + scrambled.data() + " back " +
             hex(std::string(back.data(), strnlen(back.data(), 19))));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qsFuzzSweepWorkDirs("/dev/shm", "qs_registry_fuzz_");
  workDir = qsFuzzMakeWorkDir("/dev/shm", "qs_registry_fuzz_");
  if (workDir.empty()) abort();
  atexit(tearDown);
  mkdir((workDir + "/machines").c_str(), 0700);
  setenv("QS_REGISTRY", (workDir + "/machine.db").c_str(), 1);
  setenv("QS_USER_REGISTRY", (workDir + "/user.db").c_str(), 1);
  setenv("QS_REGISTRY_MACHINES", (workDir + "/machines").c_str(), 1);
  setenv("QS_HOSTNAME", "fuzzhost", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  int steps = in.ConsumeIntegralInRange<int>(1, 6);
  for (int i = 0; i < steps && in.remaining_bytes() > 0; ++i) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 0: plant(in); break;
      case 1: fuzzEnv(in); break;
      case 2: fuzzSqlHosts(in); break;
      case 3: fuzzNetrc(in); break;
      default: fuzzEnP(in); break;
    }
  }
  return 0;
}
