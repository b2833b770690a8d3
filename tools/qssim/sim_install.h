/*
** The simulated server's files in its installation directory: the
** configuration template and file, the information file, the message
** catalogue and the catalog databases (SQLite files in data/).
*/
#ifndef QS_TOOLS_QSSIM_SIM_INSTALL_H
#define QS_TOOLS_QSSIM_SIM_INSTALL_H

#include <string>

#include "tools/qssim/sim_model.h"

/* "<dir>/etc/<configFile>", "<dir>/etc/.infos.<name>", "<dir>/data". */
std::string simConfigPath(const std::string& dir, const SimModel& model);
std::string simInfoPath(const std::string& dir, const SimModel& model);
std::string simDataDir(const std::string& dir);
/* "<dir>/data/.server.pid": the running server's process id, which the
** client runtime looks for before it connects. */
std::string simListenerPath(const std::string& dir);

/* Writes etc/qsconfig.std, the configuration file and msg/qestra.msg. */
bool simWriteInstallFiles(const std::string& dir, const SimModel& model, std::string& error);

/* Writes the information file and the process-id file (server running)
** and removes both (stopped). */
bool simWriteInfoFile(const std::string& dir, const SimModel& model, std::string& error);
void simRemoveInfoFile(const std::string& dir, const SimModel& model);

/* Writes sysmaster, sysutils and every user database afresh. */
bool simWriteCatalogs(const std::string& dir, const SimModel& model, std::string& error);

#endif
