// The agent loop's pass with a bounded intake, and the stop watchdog.
#include "agent_loop.h"

#include "netsnmp_includes.h"
#include <net-snmp/library/large_fd_set.h>

#include <semaphore.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <thread>

#include "host_log.h"

namespace {

// Bytes waiting in a pipe: net-snmp's internal queue writes one per PDU.
int queuedInPipe(int fd) {
  int bytes = 0;
  if (ioctl(fd, FIONREAD, &bytes) != 0) return 0;
  return bytes;
}

bool isKind(int fd, mode_t kind) {
  struct stat st;
  return fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// With the session fds in readfds: the PDUs queued in the pipes among them.
int queuedIn(netsnmp_large_fd_set* readfds, int numfds) {
  int queued = 0;
  for (int fd = 0; fd < numfds; ++fd) {
    if (NETSNMP_LARGE_FD_ISSET(fd, readfds) && isKind(fd, S_IFIFO)) queued += queuedInPipe(fd);
  }
  return queued;
}

sem_t stopSemaphore;
bool watchdogStarted = false;

}  // namespace

int qsAgentLoopOnce(bool boundIntake) {
  int numfds = 0;
  int block = 0;
  struct timeval timeout = {LONG_MAX, 0};
  struct timeval* tvp = &timeout;
  netsnmp_large_fd_set readfds, writefds, exceptfds;
  netsnmp_large_fd_set_init(&readfds, FD_SETSIZE);
  netsnmp_large_fd_set_init(&writefds, FD_SETSIZE);
  netsnmp_large_fd_set_init(&exceptfds, FD_SETSIZE);
  snmp_select_info2(&numfds, &readfds, tvp, &block);
  if (block != 0) tvp = nullptr;  // no timer due: wait for a descriptor
  if (boundIntake && queuedIn(&readfds, numfds) >= QS_INTAKE_BOUND) {
    // Only the queue's pipes (and the events below) are read this pass.
    for (int fd = 0; fd < numfds; ++fd) {
      if (NETSNMP_LARGE_FD_ISSET(fd, &readfds) && isKind(fd, S_IFSOCK)) NETSNMP_LARGE_FD_CLR(fd, &readfds);
    }
  }
  netsnmp_external_event_info2(&numfds, &readfds, &writefds, &exceptfds);
  int count = netsnmp_large_fd_set_select(numfds, &readfds, &writefds, &exceptfds, tvp);
  if (count > 0) {
    netsnmp_dispatch_external_events2(&count, &readfds, &writefds, &exceptfds);
    snmp_read2(&readfds);
  } else if (count == 0) {
    snmp_timeout();
  }
  if (count >= 0) {
    run_alarms();
    netsnmp_check_outstanding_agent_requests();
  }
  netsnmp_large_fd_set_cleanup(&readfds);
  netsnmp_large_fd_set_cleanup(&writefds);
  netsnmp_large_fd_set_cleanup(&exceptfds);
  return count;
}

bool qsStartStopWatchdog(int graceMs) {
  if (sem_init(&stopSemaphore, 0, 0) != 0) return false;
  watchdogStarted = true;
  std::thread([graceMs] {
    while (sem_wait(&stopSemaphore) != 0) {
    }
    usleep(static_cast<useconds_t>(graceMs) * 1000);
    qsHostLog(HOST_LOG_WARN, "still not stopped %d ms after the stop signal (a peer that does not read, or the "
                             "library holding a request): leaving now", graceMs);
    std::fflush(stderr);
    _exit(0);
  }).detach();
  return true;
}

void qsStopWatchdogArm(void) {
  if (watchdogStarted) sem_post(&stopSemaphore);
}
