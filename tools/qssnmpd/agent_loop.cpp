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
#include <vector>

#include "host_log.h"

namespace {

// Bytes waiting in a pipe: net-snmp's internal queue writes one per PDU.
int queuedInPipe(int fd) {
  int bytes = 0;
  if (ioctl(fd, FIONREAD, &bytes) != 0) return 0;
  return bytes;
}

// The session descriptors of the last pass and what kind each is. A pass
// asks the kinds again (fstat) only when the set of descriptors changed, and
// every kKindRecheckPasses passes in any case; otherwise every pass would
// cost a system call per descriptor on top of the request it serves.
const unsigned kKindRecheckPasses = 1024;
struct SessionFd {
  int fd;
  mode_t kind;
};
std::vector<SessionFd> sessionFds;
unsigned passesSinceKinds = kKindRecheckPasses;

mode_t kindOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Brings sessionFds up to the session fds in readfds; true when it read
// the kinds again.
bool learnSessionFds(netsnmp_large_fd_set* readfds, int numfds) {
  size_t i = 0;
  bool same = ++passesSinceKinds < kKindRecheckPasses;
  for (int fd = 0; fd < numfds && same; ++fd) {
    if (!NETSNMP_LARGE_FD_ISSET(fd, readfds)) continue;
    same = i < sessionFds.size() && sessionFds[i].fd == fd;
    ++i;
  }
  if (same && i == sessionFds.size()) return false;
  sessionFds.clear();
  for (int fd = 0; fd < numfds; ++fd) {
    if (NETSNMP_LARGE_FD_ISSET(fd, readfds)) sessionFds.push_back({fd, kindOf(fd)});
  }
  passesSinceKinds = 0;
  return true;
}

// The PDUs queued in the pipes among the session fds.
int queuedInPipes() {
  int queued = 0;
  for (const SessionFd& s : sessionFds) {
    if (s.kind == S_IFIFO) queued += queuedInPipe(s.fd);
  }
  return queued;
}

// The queue as last counted, and whether a socket was read since. Only a
// read of a socket adds PDUs to the queue (taking one off a pipe puts at
// most its answer into another), so while no socket was read and the count
// was below the bound it stands, and the pass asks no pipe; it is counted
// afresh every kCountEveryPasses passes in any case.
const unsigned kCountEveryPasses = 16;
int lastQueued = 0;
bool socketReadSinceCount = true;
unsigned passesSinceCount = 0;

// Whether the sockets stay out of this pass's read set.
bool intakeFull(netsnmp_large_fd_set* readfds, int numfds) {
  bool relearned = learnSessionFds(readfds, numfds);
  if (relearned || socketReadSinceCount || lastQueued >= QS_INTAKE_BOUND || ++passesSinceCount >= kCountEveryPasses) {
    lastQueued = queuedInPipes();
    socketReadSinceCount = false;
    passesSinceCount = 0;
  }
  return lastQueued >= QS_INTAKE_BOUND;
}

// After select: notes whether a socket is about to be read.
void noteSocketsRead(netsnmp_large_fd_set* readyfds) {
  for (const SessionFd& s : sessionFds) {
    if (s.kind == S_IFSOCK && NETSNMP_LARGE_FD_ISSET(s.fd, readyfds)) socketReadSinceCount = true;
  }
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
  if (boundIntake && intakeFull(&readfds, numfds)) {
    // Only the queue's pipes (and the events below) are read this pass.
    for (const SessionFd& s : sessionFds) {
      if (s.kind == S_IFSOCK) NETSNMP_LARGE_FD_CLR(s.fd, &readfds);
    }
  }
  netsnmp_external_event_info2(&numfds, &readfds, &writefds, &exceptfds);
  int count = netsnmp_large_fd_set_select(numfds, &readfds, &writefds, &exceptfds, tvp);
  if (count > 0) {
    if (boundIntake) noteSocketsRead(&readfds);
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
