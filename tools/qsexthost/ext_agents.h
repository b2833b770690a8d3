/*
** The extension agents of the SNMP service's registry list, loaded and
** started the way the service starts them: the list under
** SYSTEM\CurrentControlSet\Services\SNMP\Parameters\ExtensionAgents names, in
** each value, a key under HKEY_LOCAL_MACHINE whose "Pathname" is the DLL.
*/
#ifndef QS_TOOLS_QSEXTHOST_EXT_AGENTS_H
#define QS_TOOLS_QSEXTHOST_EXT_AGENTS_H

#include <windows.h>
#include <snmp.h>

#include <string>
#include <vector>

struct ExtAgent {
  std::string key;       /* the agent's key under HKEY_LOCAL_MACHINE */
  std::string pathname;  /* its DLL, environment variables expanded */
  HMODULE module = nullptr;
  PFNSNMPEXTENSIONINIT init = nullptr;
  PFNSNMPEXTENSIONINITEX initEx = nullptr;
  PFNSNMPEXTENSIONQUERY query = nullptr;
  PFNSNMPEXTENSIONTRAP trap = nullptr;
  HANDLE trapEvent = nullptr;
  std::vector<AsnObjectIdentifier> views; /* shallow copies, as handed out */
};

/* The agents' keys, in the order of the list's values. False with a message
** when the list cannot be read or is empty. */
bool extReadAgentList(std::vector<std::string>& keys, std::string& error);

/* Reads the agent's Pathname, loads the DLL and resolves its entry points.
** SnmpExtensionInit and SnmpExtensionQuery are required, the other two are
** taken when present. */
bool extLoadAgent(ExtAgent& agent, std::string& error);

/* SnmpExtensionInit, then SnmpExtensionInitEx until it returns FALSE,
** keeping every view and the trap event. */
bool extStartAgent(ExtAgent& agent, DWORD timeZero, std::string& error);

/* True when name lies in one of the agent's views. */
bool extAgentServes(const ExtAgent& agent, const AsnObjectIdentifier& name);

#endif
