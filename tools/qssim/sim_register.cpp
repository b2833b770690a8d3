// `qssim run --register`: the client environment, the Setup version and the
// server's SQL hosts entry in the registry store.
#include <cstring>
#include <string>

#include "platform/registry/registry.h"
#include "reglib/vltrreg.h"
#include "tools/qssim/sim_host.h"
#include "tools/qssim/sim_install.h"
#include "tools/qssim/sim_server.h"

bool simRegister(const SimServerState& st, std::string& error) {
  const SimServer& s = st.model.server;
  // "name=value" texts laid one after another, each NUL-ended.
  std::string entries;
  auto add = [&](const char* name, const std::string& value) {
    entries += std::string(name) + "=" + value;
    entries.push_back('\0');
  };
  add("VELTRANOSERVER", s.name);
  add("VELTRANODIR", st.dir);
  add("QSCONFIG", s.configFile);
  // The machine whose registry holds the SQL hosts directory; an installation
  // without a separate one keeps it on the server's own host.
  add("VELTRANOSQLHOSTS", simRegistryMachine(s.sqlhosts.empty() ? s.host : s.sqlhosts));
  std::string buffer = entries;
  buffer.push_back('\0');
  LONG rc = VltrRegSetEnv(HKEY_LOCAL_MACHINE, &buffer[0], 4);
  if (rc != 0) {
    error = "cannot write the client environment to the registry (status " + std::to_string(rc) + ")";
    return false;
  }
  HKEY key = nullptr;
  rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Veltrano\\Qestra\\CurrentVersion\\Setup", 0, nullptr, 0,
                       KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc == 0) {
    rc = RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(s.version.c_str()),
                        static_cast<DWORD>(s.version.size() + 1));
    RegCloseKey(key);
  }
  if (rc != 0) {
    error = "cannot write the Setup version to the registry (status " + std::to_string(rc) + ")";
    return false;
  }
  VltrSqlHostsRecord rec;
  std::memset(&rec, 0, sizeof rec);
  std::snprintf(rec.serverName, sizeof rec.serverName, "%s", s.name.c_str());
  std::snprintf(rec.host, sizeof rec.host, "%s", s.host.c_str());
  std::snprintf(rec.service, sizeof rec.service, "%s", s.service.c_str());
  std::snprintf(rec.protocol, sizeof rec.protocol, "%s", s.protocol.c_str());
  // The client runtime finds the catalog databases through this option.
  std::snprintf(rec.options, sizeof rec.options, "datadir=%s", simDataDir(st.dir).c_str());
  if (std::strlen(rec.options) != 8 + simDataDir(st.dir).size()) {
    error = "the data directory path is too long for the SQL hosts options";
    return false;
  }
  rc = VltrRegSqlHostsEx(nullptr, VLTRREG_WRITE, VLTRREG_KEY_SQLHOSTS, 1, &rec);
  if (rc != 0) {
    error = "cannot write the SQL hosts entry to the registry (status " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}
