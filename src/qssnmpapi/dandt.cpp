// Calendar seconds to DateAndTime octets, for the server's time stamps.
#include "qssnmpapi/dandt.h"

#include <string.h>
#include <time.h>

#include "platform/os/clock.h"
#include "qssnmpapi/qstrace.h"

static BYTE dandtResult[QS_DANDT_LONG];

extern "C" BYTE* qsDAndT2Snmp(DWORD calendarSeconds) {
  qsTrace(LOG_DEBUG, "Enter qsDAndT2Snmp[%d].\n", (int)calendarSeconds);
  time_t t = (time_t)calendarSeconds;
  struct tm local;
  memset(&local, 0, sizeof local);
  // The zone as the refresh tick last read it (qsReadZone): reading it per
  // value would stat the zone file for every converted time.
  long west = qsZoneSecondsWest();
  qsLocalTime(t, &local);
  int year = local.tm_year + 1900;
  dandtResult[0] = (BYTE)((year >> 8) & 0xff);
  dandtResult[1] = (BYTE)(year & 0xff);
  dandtResult[2] = (BYTE)(local.tm_mon + 1);
  dandtResult[3] = (BYTE)local.tm_mday;
  dandtResult[4] = (BYTE)local.tm_hour;
  dandtResult[5] = (BYTE)local.tm_min;
  dandtResult[6] = (BYTE)(local.tm_sec > 60 ? 60 : local.tm_sec);
  dandtResult[7] = 0;
  // The zone's standard offset, east of UTC (daylight saving not counted).
  long east = -west;
  long magnitude = east < 0 ? -east : east;
  dandtResult[8] = (BYTE)(east >= 0 ? '+' : '-');
  dandtResult[9] = (BYTE)(magnitude / 3600);
  dandtResult[10] = (BYTE)((magnitude % 3600) / 60);
  qsTrace(LOG_DEBUG, "Leave qsDAndT2Snmp[%d].\n", (int)calendarSeconds);
  return dandtResult;
}
