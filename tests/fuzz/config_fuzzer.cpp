// Fuzz target: any bytes as a configuration file, through the reader and,
// when the read succeeds, the checker. Neither may crash, overflow a field or
// trip a sanitizer, whatever the file holds.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/registry/registry.h"
#include "qssnmpapi/config_file.h"

// The reader asks the registry only for the network domain; the fuzzer runs
// without a registry store.
extern "C" LONG RegOpenKeyExA(HKEY, LPCSTR, DWORD, REGSAM, PHKEY) { return ERROR_FILE_NOT_FOUND; }
extern "C" LONG RegQueryValueExA(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return ERROR_FILE_NOT_FOUND; }
extern "C" LONG RegCloseKey(HKEY) { return ERROR_SUCCESS; }

namespace {

std::string workDir;
std::string configPath;

void removeWorkDir() {
  unlink(configPath.c_str());
  unlink((workDir + "/etc/qsconfig.std").c_str());
  rmdir((workDir + "/etc").c_str());
  rmdir(workDir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/qs_config_fuzz_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) abort();
  workDir = tmpl;
  mkdir((workDir + "/etc").c_str(), 0700);
  FILE* f = fopen((workDir + "/etc/qsconfig.std").c_str(), "w");
  if (f == nullptr) abort();
  fclose(f);
  configPath = workDir + "/etc/qsconfig";
  setenv("VELTRANODIR", workDir.c_str(), 1);
  setenv("QS_HOSTNAME", "fuzzhost", 1);
  atexit(removeWorkDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fopen(configPath.c_str(), "wb");
  if (f == nullptr) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  ServerConfig* config = static_cast<ServerConfig*>(calloc(1, sizeof(ServerConfig)));
  if (readConfigFile(configPath.c_str(), config) == 0) checkServerConfig(config);
  // Every text field must still end inside its buffer.
  for (size_t i = 0; i < qsConfigParamCount; ++i) {
    const QsConfigParam* p = &qsConfigParams[i];
    if (p->kind == QS_CFG_TEXT || p->kind == QS_CFG_DATASKIP || p->kind == QS_CFG_STAGEBLOB) {
      if (memchr(reinterpret_cast<const char*>(config) + p->offset, '\0', p->size) == nullptr) abort();
    }
  }
  free(config);
  return 0;
}
