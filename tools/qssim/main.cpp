// qssim: the simulated database server (run, ctl, generate).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/qssim/sim_generate.h"
#include "tools/qssim/sim_server.h"

// Describes the three subcommands to the parser, parses the command line once and hands over to
// the function behind the chosen one. The parser writes option values straight into the locals
// bound here, so they are declared ahead of the parse and read only after it. The run and ctl
// branches return the status of simRun and simControl, and what is left is generate.
int main(int argc, char** argv) {
  CLI::App app{"qssim: a simulated database server that publishes what the agent reads"};
  app.set_version_flag("--version", std::string("qssim ") + QS_VERSION_TEXT);
  // Exactly one subcommand is required, which is why the code after the run and ctl branches can
  // take generate for granted.
  app.require_subcommand(1);

  std::string scenario, dir;
  bool registerClient = false;
  CLI::App* run = app.add_subcommand("run", "run the server in the foreground until SIGINT or SIGTERM");
  run->add_option("--scenario", scenario, "scenario file (JSON)")->required()->check(CLI::ExistingFile);
  run->add_option("--install-dir", dir, "installation directory to lay out")->required();
  run->add_flag("--register", registerClient, "put the client environment and SQL hosts entry into the registry");
  run->footer(
      "One qssim per IPC prefix (QS_IPC_PREFIX) and per installation directory: a second one is refused while\n"
      "the first runs; what a crashed or killed one left behind is taken over.\n"
      "Exit codes: 0 stopped by SIGINT/SIGTERM, 1 the server's channels or control socket cannot be made,\n"
      "2 bad scenario, 3 died on `ctl crash`, 4 a running qssim holds the prefix or the directory.");

  std::string ctlDir;
  CLI::App* ctl = app.add_subcommand("ctl", "send one command to a running qssim");
  ctl->add_option("--install-dir", ctlDir, "installation directory of the running qssim")->required();
  // Parsing stops at the first word ctl does not know and the rest is kept as it stands, so
  // arguments of the sent command are not taken for options. --install-dir therefore has to come
  // before the command.
  ctl->prefix_command();
  ctl->footer("Usage: qssim ctl --install-dir DIR COMMAND [ARGUMENTS]\n\nCommands:\n" + simCommandList() +
              "\nExit codes: 0 the server answered OK, 1 it answered ERR, 2 no command or no qssim in DIR.");

  // Options that are not given leave their fields alone, so the defaults are the initial values of
  // this struct.
  SimGenerateCounts counts;
  std::string out;
  CLI::App* gen = app.add_subcommand("generate", "write a large scenario from counts");
  gen->add_option("--out", out, "scenario file to write (- for standard output)")->required();
  gen->add_option("--name", counts.name, "server name");
  gen->add_option("--number", counts.number, "server number")->check(CLI::Range(0, 255));
  gen->add_option("--databases", counts.databases)->check(CLI::Range(0, 9999));
  gen->add_option("--tables", counts.tables, "tables per database")->check(CLI::Range(0, 100000));
  gen->add_option("--fragments", counts.fragments, "fragments of every tenth table")->check(CLI::Range(0, 64));
  gen->add_option("--sessions", counts.sessions)->check(CLI::Range(0, 100000));
  gen->add_option("--locks", counts.locks, "locks per session")->check(CLI::Range(0, 1000));
  gen->add_option("--chunks", counts.chunks)->check(CLI::Range(1, 2047));
  gen->add_option("--logs", counts.logs)->check(CLI::Range(1, 10000));
  gen->add_option("--backups", counts.backups)->check(CLI::Range(0, 100000));

  // The macro returns from main on a parse error, and also after printing help or the version, so
  // nothing below runs in those cases.
  CLI11_PARSE(app, argc, argv);
  if (run->parsed()) return simRun(scenario, dir, registerClient);
  if (ctl->parsed()) {
    std::vector<std::string> words = ctl->remaining();
    if (words.empty()) {
      std::fprintf(stderr, "qssim ctl: no command given\n");
      return 2;
    }
    return simControl(ctlDir, words);
  }
  std::string error;
  if (!simGenerate(counts, out, error)) {
    // The reason goes to standard error because standard output may be carrying the scenario
    // itself.
    std::fprintf(stderr, "qssim generate: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
