// qsexthost: a test host that drives SNMP extension agents as the Windows
// SNMP service does, without the service and without the network. It reads
// the service's agent list from the registry, loads every listed DLL, calls
// SnmpExtensionInit and SnmpExtensionInitEx, collects traps when an agent
// signals its trap event, and walks or gets names through
// SnmpExtensionQuery, printing bindings as snmpwalk -On does. A tool for
// tests, not a part of the product.
#include <windows.h>
#include <snmp.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/qsexthost/binding_text.h"
#include "tools/qsexthost/ext_agents.h"

namespace {

const char kUsage[] =
    "usage: qsexthost COMMAND [ARGUMENTS] [; COMMAND ...]\n"
    "       qsexthost -            (commands from standard input, one a line; each reply ends with \"END\")\n"
    "commands:\n"
    "  walk OID            GET-NEXT from OID while the answers stay under it\n"
    "  get OID [OID ...]   one GET of these names\n"
    "  until OID SECONDS   repeat a GET-NEXT on OID until its answer lies under OID\n"
    "  sleep SECONDS       wait; traps that arrive meanwhile are printed\n"
    "Traps are printed as they are collected: \"TRAP enterprise generic specific time\", then\n"
    "one \"TRAP name = TYPE: value\" line per binding.\n"
    "Exit codes: 0 done, 1 a command failed, 2 bad usage or no agent could be started.\n";

CRITICAL_SECTION outputLock;
std::vector<ExtAgent> agents;

void extPrint(const std::string& text) {
  EnterCriticalSection(&outputLock);
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  LeaveCriticalSection(&outputLock);
}

void extLog(const std::string& text) {
  EnterCriticalSection(&outputLock);
  std::fprintf(stderr, "qsexthost[%lu]: %s\n", GetCurrentProcessId(), text.c_str());
  std::fflush(stderr);
  LeaveCriticalSection(&outputLock);
}

// The service's trap thread: when an agent signals its event, it asks for
// traps until the agent has none left.
DWORD WINAPI extTrapThread(LPVOID param) {
  ExtAgent& agent = *static_cast<ExtAgent*>(param);
  for (;;) {
    if (WaitForSingleObject(agent.trapEvent, INFINITE) != WAIT_OBJECT_0) {
      extLog("the trap event of " + agent.pathname + " failed (error " + std::to_string(GetLastError()) + ")");
      return 1;
    }
    for (;;) {
      AsnObjectIdentifier enterprise{0, nullptr};
      AsnInteger32 generic = 0, specific = 0;
      AsnTimeticks stamp = 0;
      SnmpVarBindList list{nullptr, 0};
      if (!agent.trap(&enterprise, &generic, &specific, &stamp, &list)) break;
      std::string text = "TRAP " + extOidText(enterprise) + " " + std::to_string(generic) + " " +
                         std::to_string(specific) + " " + std::to_string(stamp) + "\n";
      for (UINT i = 0; i < list.len; ++i) text += "TRAP " + extBindingText(list.list[i]) + "\n";
      extPrint(text);
      // What the agent hands out for a trap is the service's to release.
      SnmpUtilOidFree(&enterprise);
      SnmpUtilVarBindListFree(&list);
    }
  }
}

ExtAgent* extAgentFor(const AsnObjectIdentifier& name) {
  for (ExtAgent& a : agents)
    if (extAgentServes(a, name)) return &a;
  // A name above a view (".1.3.6.1" say): the agent of the first view under it.
  for (ExtAgent& a : agents)
    for (const AsnObjectIdentifier& v : a.views) {
      AsnObjectIdentifier copy = v;
      if (v.idLength >= name.idLength &&
          SnmpUtilOidNCmp(&copy, const_cast<AsnObjectIdentifier*>(&name), name.idLength) == 0)
        return &a;
    }
  return nullptr;
}

// One request of one binding. The binding is the caller's, allocated with
// the SNMP allocator, since the agent may replace its name and value.
bool extQuery(ExtAgent& agent, BYTE type, SnmpVarBind& vb, AsnInteger32& status) {
  SnmpVarBindList list{&vb, 1};
  AsnInteger32 index = 0;
  status = 0;
  return agent.query(type, &list, &status, &index) != FALSE;
}

bool extUnder(const AsnObjectIdentifier& name, const AsnObjectIdentifier& root) {
  AsnObjectIdentifier a = name, b = root;
  return name.idLength > root.idLength && SnmpUtilOidNCmp(&a, &b, root.idLength) == 0;
}

// GET-NEXT from root; prints every answer under root. With quiet, prints
// nothing and only says whether the first answer lies under root.
bool extWalk(const AsnObjectIdentifier& root, bool quiet, bool& answered) {
  answered = false;
  ExtAgent* agent = extAgentFor(root);
  if (agent == nullptr) {
    if (!quiet) extPrint(extOidText(root) + " = No Such Object available on this agent at this OID\n");
    return true;
  }
  SnmpVarBind vb{};
  if (!SnmpUtilOidCpy(&vb.name, const_cast<AsnObjectIdentifier*>(&root))) return false;
  vb.value.asnType = ASN_NULL;
  std::string text;
  bool ok = true;
  for (;;) {
    AsnInteger32 status = 0;
    if (!extQuery(*agent, SNMP_PDU_GETNEXT, vb, status)) {
      text += "Error: SnmpExtensionQuery returned FALSE\n";
      ok = false;
      break;
    }
    if (status != SNMP_ERRORSTATUS_NOERROR) {
      text += "Error in packet: status " + std::to_string(status) + "\n";
      ok = false;
      break;
    }
    if (!extUnder(vb.name, root)) break;
    answered = true;
    if (quiet) break;
    text += extBindingText(vb) + "\n";
    // The next request asks after this name; the value goes back as NULL.
    SnmpUtilAsnAnyFree(&vb.value);
    vb.value.asnType = ASN_NULL;
  }
  SnmpUtilVarBindFree(&vb);
  if (!quiet) extPrint(text);
  return ok;
}

bool extGet(const std::vector<std::string>& names) {
  std::string text;
  bool ok = true;
  for (const std::string& n : names) {
    SnmpVarBind vb{};
    if (!extParseOid(n, vb.name)) {
      text += n + ": not a numeric OID\n";
      ok = false;
      continue;
    }
    vb.value.asnType = ASN_NULL;
    ExtAgent* agent = extAgentFor(vb.name);
    AsnInteger32 status = 0;
    if (agent == nullptr) {
      text += extOidText(vb.name) + " = No Such Object available on this agent at this OID\n";
    } else if (!extQuery(*agent, SNMP_PDU_GET, vb, status)) {
      text += "Error: SnmpExtensionQuery returned FALSE\n";
      ok = false;
    } else if (status == SNMP_ERRORSTATUS_NOSUCHNAME) {
      text += extOidText(vb.name) + " = No Such Instance currently exists at this OID\n";
    } else if (status != SNMP_ERRORSTATUS_NOERROR) {
      text += "Error in packet: status " + std::to_string(status) + "\n";
      ok = false;
    } else {
      text += extBindingText(vb) + "\n";
    }
    SnmpUtilVarBindFree(&vb);
  }
  extPrint(text);
  return ok;
}

bool extParseSeconds(const std::string& text, DWORD& ms) {
  char* end = nullptr;
  double s = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || s < 0 || s > 3600) return false;
  ms = static_cast<DWORD>(s * 1000);
  return true;
}

// Runs one command (or, with run false, only checks its form); false when
// it failed. usage is set for a malformed one.
bool extCommand(const std::vector<std::string>& w, bool run, bool& usage) {
  usage = false;
  DWORD ms = 0;
  AsnObjectIdentifier oid{0, nullptr};
  bool ok = true;
  if (w.size() == 2 && w[0] == "walk" && extParseOid(w[1], oid)) {
    bool answered = false;
    if (run) ok = extWalk(oid, false, answered);
  } else if (w.size() >= 2 && w[0] == "get") {
    if (run) ok = extGet(std::vector<std::string>(w.begin() + 1, w.end()));
  } else if (w.size() == 3 && w[0] == "until" && extParseSeconds(w[2], ms) && extParseOid(w[1], oid)) {
    DWORD start = GetTickCount();
    bool answered = false;
    while (run && extWalk(oid, true, answered) && !answered && GetTickCount() - start < ms) Sleep(200);
    if (run) extPrint(answered ? "served\n" : "not served\n");
    ok = answered || !run;
  } else if (w.size() == 2 && w[0] == "sleep" && extParseSeconds(w[1], ms)) {
    if (run) Sleep(ms);
  } else {
    usage = true;
    ok = false;
  }
  SnmpUtilOidFree(&oid);
  return ok;
}

// The commands of the command line, split at ";".
std::vector<std::vector<std::string>> extArgCommands(int argc, char** argv) {
  std::vector<std::vector<std::string>> commands(1);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], ";") == 0) commands.emplace_back();
    else commands.back().push_back(argv[i]);
  }
  return commands;
}

std::vector<std::string> extWords(const std::string& line) {
  std::vector<std::string> words;
  size_t pos = 0;
  while ((pos = line.find_first_not_of(" \t\r", pos)) != std::string::npos) {
    size_t end = line.find_first_of(" \t\r", pos);
    words.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end;
  }
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  InitializeCriticalSection(&outputLock);
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  // A malformed command line is refused before any agent starts.
  bool fromInput = std::strcmp(argv[1], "-") == 0 && argc == 2;
  std::vector<std::vector<std::string>> commands = fromInput ? std::vector<std::vector<std::string>>{}
                                                             : extArgCommands(argc, argv);
  for (const std::vector<std::string>& w : commands) {
    bool usage = false;
    if (!w.empty()) extCommand(w, false, usage);
    if (usage) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  std::vector<std::string> keys;
  std::string error;
  if (!extReadAgentList(keys, error)) {
    extLog(error);
    return 2;
  }
  DWORD timeZero = GetTickCount();
  for (const std::string& key : keys) {
    ExtAgent agent;
    agent.key = key;
    if (!extLoadAgent(agent, error) || !extStartAgent(agent, timeZero, error)) {
      extLog(error);
      continue;
    }
    std::string views;
    for (const AsnObjectIdentifier& v : agent.views) views += " " + extOidText(v);
    extLog("loaded " + agent.pathname + ", views" + views);
    agents.push_back(agent);
  }
  if (agents.empty()) {
    extLog("no agent could be started");
    return 2;
  }
  // The vector is complete: the threads may keep pointers into it.
  for (ExtAgent& a : agents)
    if (a.trap != nullptr && a.trapEvent != nullptr &&
        CreateThread(nullptr, 0, extTrapThread, &a, 0, nullptr) == nullptr)
      extLog("cannot start the trap thread of " + a.pathname);

  bool failed = false;
  if (fromInput) {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::vector<std::string> w = extWords(line);
      if (w.empty()) continue;
      bool usage = false;
      if (!extCommand(w, true, usage)) failed = true;
      extPrint(usage ? "ERR usage\nEND\n" : "END\n");
    }
  } else {
    for (const std::vector<std::string>& w : commands) {
      bool usage = false;
      if (!w.empty() && !extCommand(w, true, usage)) failed = true;
    }
  }
  // The agents stop nothing when they are unloaded; leave at once, as the
  // service does when it stops.
  std::fflush(stdout);
  ExitProcess(failed ? 1 : 0);
}
