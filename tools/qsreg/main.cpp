/*
** qsreg: edits the registry store from the command line.
**
**   qsreg [--machine NAME] [--store FILE] [--user-store FILE] COMMAND ...
**
** --store and --user-store stand in for the QS_REGISTRY and
** QS_USER_REGISTRY settings; --machine works on another machine's
** HKEY_LOCAL_MACHINE. See README.md for the commands and the export format.
*/
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

#include <string>
#include <vector>

#include "platform/os/env.h"
#include "tools/qsreg/qsreg.h"

namespace {

const char* const kUsage =
    "usage: qsreg [--machine NAME] [--store FILE] [--user-store FILE] COMMAND ...\n"
    "       qsreg --help | --version\n"
    "  query  KEY [/v NAME | /ve] [/s]\n"
    "  add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
    "  delete KEY [/v NAME | /ve | /va] [/f]\n"
    "  export KEY FILE [/y]\n"
    "  import FILE\n"
    "KEY is HKLM\\path or HKCU\\path (or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER).\n"
    "TYPE is REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD,\n"
    "REG_DWORD_BIG_ENDIAN, REG_QWORD, REG_BINARY or REG_NONE.\n"
    "Stores: --store or QS_REGISTRY (default /var/lib/qssnmp/machine.db),\n"
    "--user-store or QS_USER_REGISTRY (default ~/.qssnmp/user.db).\n"
    "Exit codes: 0 done, 1 the key or value does not exist, 2 bad command line,\n"
    "3 access denied, 4 any other failure (store unreadable, bad file).\n";

const struct {
  const char* name;
  int (*run)(const std::vector<std::string>&, const std::string&);
} kCommands[] = {
    {"query", qsregQuery}, {"add", qsregAdd},       {"delete", qsregDelete},
    {"export", qsregExport}, {"import", qsregImport},
};

}  // namespace

int main(int argc, char** argv) {
  std::string machine;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    std::string opt = argv[i];
    if (opt == "--help") {
      fputs(kUsage, stdout);
      return QSREG_OK;
    }
    if (opt == "--version") {
      printf("qsreg %s\n", QS_VERSION_TEXT);
      return QSREG_OK;
    }
    if (i + 1 >= argc || (opt != "--machine" && opt != "--store" && opt != "--user-store")) {
      fprintf(stderr, "qsreg: bad option %s\n%s", opt.c_str(), kUsage);
      return QSREG_USAGE;
    }
    if (!QS_REG_STORE_FILES && opt != "--machine") {
      // Writing the system's registry when a file was meant would be worse
      // than stopping.
      fprintf(stderr, "qsreg: %s names a store file, but this registry is the system's and has none\n",
              opt.c_str());
      return QSREG_USAGE;
    }
    const char* value = argv[++i];
    if (opt == "--machine") machine = value;
    if (opt == "--store") qsPutEnv(("QS_REGISTRY=" + std::string(value)).c_str());
    if (opt == "--user-store") qsPutEnv(("QS_USER_REGISTRY=" + std::string(value)).c_str());
  }
  if (i >= argc) {
    fputs(kUsage, stderr);
    return QSREG_USAGE;
  }
  std::vector<std::string> args(argv + i + 1, argv + argc);
  for (const auto& c : kCommands) {
    if (strcasecmp(c.name, argv[i]) == 0) return c.run(args, machine);
  }
  fprintf(stderr, "qsreg: unknown command %s\n%s", argv[i], kUsage);
  return QSREG_USAGE;
}
