/*
** Large scenarios from counts, for benchmarks and load tests.
*/
#ifndef QS_TOOLS_QSSIM_SIM_GENERATE_H
#define QS_TOOLS_QSSIM_SIM_GENERATE_H

#include <string>

struct SimGenerateCounts {
  std::string name = "qsbench";
  int number = 0;
  int databases = 10, tables = 20, fragments = 0, sessions = 100, locks = 2;
  int chunks = 4, logs = 6, backups = 10;
};

/* Writes the scenario to path ("-": standard output). */
bool simGenerate(const SimGenerateCounts& counts, const std::string& path, std::string& error);

#endif
