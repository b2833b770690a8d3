// Reading the service's agent list, loading and starting an agent.
#include "tools/qsexthost/ext_agents.h"

namespace {

constexpr const char* kAgentList = "SYSTEM\\CurrentControlSet\\Services\\SNMP\\Parameters\\ExtensionAgents";

std::string extWinError(const char* what, DWORD code) {
  return std::string(what) + " (error " + std::to_string(code) + ")";
}

}  // namespace

// Key paths are appended without clearing keys first, so the emptiness test at the end counts
// entries the caller already had. main passes a fresh vector.
bool extReadAgentList(std::vector<std::string>& keys, std::string& error) {
  HKEY list = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAgentList, 0, KEY_READ, &list);
  if (rc != ERROR_SUCCESS) {
    error = extWinError((std::string("cannot open HKEY_LOCAL_MACHINE\\") + kAgentList).c_str(), rc);
    return false;
  }
  // The service takes the values in their order; each holds a key path.
  for (DWORD i = 0;; ++i) {
    char name[256];
    // RegEnumValueA overwrites both lengths with the sizes it returned, so they are set anew for
    // each value. A name or data too big for its buffer gives ERROR_MORE_DATA, which ends the read
    // as an error.
    DWORD nameLen = sizeof name;
    BYTE data[1024];
    DWORD dataLen = sizeof data - 1;
    DWORD type = 0;
    rc = RegEnumValueA(list, i, name, &nameLen, nullptr, &type, data, &dataLen);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) {
      error = extWinError("cannot read the agent list", rc);
      RegCloseKey(list);
      return false;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    // Registry strings may be stored without a terminator. One byte of data was held back above,
    // so dataLen is at most 1023 and this index stays inside the buffer.
    data[dataLen] = 0;
    std::string key(reinterpret_cast<char*>(data));
    while (!key.empty() && key.back() == '\0') key.pop_back();
    if (!key.empty()) keys.push_back(key);
  }
  RegCloseKey(list);
  if (keys.empty()) {
    error = std::string("no agent is listed under HKEY_LOCAL_MACHINE\\") + kAgentList;
    return false;
  }
  return true;
}

bool extLoadAgent(ExtAgent& agent, std::string& error) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, agent.key.c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) {
    error = extWinError(("cannot open the agent's key HKEY_LOCAL_MACHINE\\" + agent.key).c_str(), rc);
    return false;
  }
  char raw[MAX_PATH + 1];
  DWORD len = MAX_PATH;
  DWORD type = 0;
  rc = RegQueryValueExA(key, "Pathname", nullptr, &type, reinterpret_cast<BYTE*>(raw), &len);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    error = extWinError(("no Pathname in HKEY_LOCAL_MACHINE\\" + agent.key).c_str(), rc);
    return false;
  }
  // len now holds the bytes returned, at most MAX_PATH, so the terminator fits in the extra byte
  // of raw.
  raw[len < sizeof raw ? len : MAX_PATH] = 0;
  char expanded[MAX_PATH + 1];
  DWORD n = ExpandEnvironmentStringsA(raw, expanded, sizeof expanded);
  // The result counts the terminator. 0 means failure, and a number above the buffer size is the
  // size that would have been needed; in both cases the path is used unexpanded.
  agent.pathname = n > 0 && n <= sizeof expanded ? expanded : raw;
  agent.module = LoadLibraryA(agent.pathname.c_str());
  if (agent.module == nullptr) {
    error = extWinError(("cannot load " + agent.pathname).c_str(), GetLastError());
    return false;
  }
  agent.init = reinterpret_cast<PFNSNMPEXTENSIONINIT>(
      reinterpret_cast<void*>(GetProcAddress(agent.module, "SnmpExtensionInit")));
  agent.initEx = reinterpret_cast<PFNSNMPEXTENSIONINITEX>(
      reinterpret_cast<void*>(GetProcAddress(agent.module, "SnmpExtensionInitEx")));
  agent.query = reinterpret_cast<PFNSNMPEXTENSIONQUERY>(
      reinterpret_cast<void*>(GetProcAddress(agent.module, "SnmpExtensionQuery")));
  agent.trap = reinterpret_cast<PFNSNMPEXTENSIONTRAP>(
      reinterpret_cast<void*>(GetProcAddress(agent.module, "SnmpExtensionTrap")));
  // initEx and trap may stay null: extStartAgent and main test them before use.
  if (agent.init == nullptr || agent.query == nullptr) {
    error = agent.pathname + " does not export SnmpExtensionInit and SnmpExtensionQuery";
    return false;
  }
  return true;
}

bool extStartAgent(ExtAgent& agent, DWORD timeZero, std::string& error) {
  AsnObjectIdentifier view{0, nullptr};
  if (!agent.init(timeZero, &agent.trapEvent, &view)) {
    error = agent.pathname + ": SnmpExtensionInit returned FALSE";
    return false;
  }
  agent.views.push_back(view);
  // The service asks for further views until the agent says there are none.
  // A bound on the calls keeps a faulty agent from holding the host forever.
  for (int i = 0; agent.initEx != nullptr && i < 64; ++i) {
    AsnObjectIdentifier next{0, nullptr};
    // Together with the view from SnmpExtensionInit an agent ends up with at most 65 views.
    if (!agent.initEx(&next)) break;
    agent.views.push_back(next);
  }
  return true;
}

bool extAgentServes(const ExtAgent& agent, const AsnObjectIdentifier& name) {
  for (const AsnObjectIdentifier& v : agent.views) {
    AsnObjectIdentifier copy = v;
    // A prefix test: the view .1.3.6.1.2.1 has 6 arcs and covers itself and .1.3.6.1.2.1.1.3.0,
    // while .1.3.6.1.2 fails on length before any arc is compared. The copy and the cast are there
    // because SnmpUtilOidNCmp takes non-const pointers.
    if (name.idLength >= v.idLength && SnmpUtilOidNCmp(const_cast<AsnObjectIdentifier*>(&name), &copy, v.idLength) == 0)
      return true;
  }
  return false;
}
