// Keeps the SIB's parsed server configuration up to date: the file is read
// again whenever its time stamp has changed since the last read.
#include <errno.h>
#include <stdlib.h>

#include "platform/os/file.h"
#include "qssnmpapi/config_file.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/sib.h"

// The later of the modification and change times of the file as last read;
// one server is monitored, so one value serves the process.
static long long lastConfigTime = 0;

extern "C" void qsReadConfig(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsReadConfig[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) return;
  QsFileInfo info;
  if (qsGetFileInfo(sib->configPath, &info) != 0) {
    qsTrace(LOG_MAJOR, "Error qsReadConfig - Cannot stat config file %s errno %d.\n", sib->configPath, errno);
    return;
  }
  long long stamp = info.changed;
  if (stamp == lastConfigTime) {
    qsTrace(LOG_DEBUG, "Leave qsReadConfig[%d] - No need to refresh.\n", serverNumber);
    return;
  }
  lastConfigTime = stamp;
  if (sib->configParams == nullptr) {
    sib->configParams = static_cast<ServerConfig*>(calloc(1, sizeof(ServerConfig)));
    if (sib->configParams == nullptr) {
      qsTrace(LOG_MAJOR, "Error qsReadConfig[%d] - No Memory.\n", serverNumber);
      return;
    }
  }
  int result = readConfigFile(sib->configPath, sib->configParams);
  if (result == 0) result = checkServerConfig(sib->configParams);
  if (result != 0) {
    qsTrace(LOG_MAJOR, "Error qsReadConfig[%d] - Error %d on reading %s.\n", serverNumber, result, sib->configPath);
    free(sib->configParams);
    sib->configParams = nullptr;
  }
  if (sib->snmpTable != nullptr) sib->snmpTable[QS_TT_RDBMS_SRV_PARAM].refreshes++;
  qsTrace(LOG_DEBUG, "Leave qsReadConfig[%d].\n", serverNumber);
}
