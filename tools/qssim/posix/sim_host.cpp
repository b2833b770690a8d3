// The simulated server's system interface on POSIX: abstract-socket prefix
// lock, a Unix socket in the installation directory as control channel.
#include "tools/qssim/sim_host.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/base/ipc_name.h"
#include "platform/fmap/fmap.h"
#include "platform/kobj/kobj.h"

namespace {

// Gives the simulated server its system services on POSIX: stop signals, directories, the lock on
// an IPC prefix and the control channel. One abstract socket holds the prefix, and a second
// socket, at a path in the installation directory, takes commands. A command is one line:
// simControlSend connects and writes it, simControlNext accepts and reads it, and simControlAnswer
// replies and closes, which ends the sender's read. Released locks and closed channels get the
// handle -1, so releasing them again does nothing.
volatile sig_atomic_t simStopFlag = 0;

// Setting a sig_atomic_t flag is about all a signal handler may portably do; the server finds out
// by asking simStopRequested.
void simOnSignal(int) { simStopFlag = 1; }

bool simSocketAddress(const std::string& dir, sockaddr_un& addr) {
  std::string sock = simControlPath(dir);
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  // The comparison keeps room for the terminator: with the 108 bytes of Linux the path may have at
  // most 107 characters.
  if (sock.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  return true;
}

uint64_t simFileIdentity(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  // Device and inode are folded into one number, so that simControlClose can tell whether the path
  // still names the same file. Zero is kept for a file that cannot be examined.
  return (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
}

}  // namespace

int simProcessId() { return static_cast<int>(getpid()); }

// On Linux the main thread's id equals the process id.
uint32_t simMainThread() { return static_cast<uint32_t>(getpid()); }

bool simMakeDir(const std::string& path, std::string& error) {
  // An existing name counts as success, so an installation directory can be used again. Only the
  // last component is made; its parent must exist.
  if (mkdir(path.c_str(), 0775) == 0 || errno == EEXIST) return true;
  error = "cannot create " + path + ": " + std::strerror(errno);
  return false;
}

std::string simRegistryMachine(const std::string& host) { return host; }

void simUtcTime(time_t t, struct tm* out) { gmtime_r(&t, out); }

void simForgetMapping(const char* name) { RemoveFileMappingA(name); }

void simForgetNamedObject(const char* name) { qsRemoveNamedObject(name); }

void simCatchStopRequests() {
  struct sigaction sa {};
  // The flags stay zero, without SA_RESTART. A signal also makes the poll in simControlNext fail,
  // which returns control to the caller and lets it check for a stop.
  sa.sa_handler = simOnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Writing to a client that has hung up would otherwise kill the process; now the write fails and
  // simControlAnswer returns false.
  signal(SIGPIPE, SIG_IGN);
}

bool simStopRequested() { return simStopFlag != 0; }

// Unlike exit, _exit skips atexit handlers, static destructors and the flushing of stdio buffers.
void simExitNow(int code) { _exit(code); }

// The server binds a listening socket in the abstract namespace named after
// the prefix ("qssim" + "/<prefix>.QSSIM_SERVER") for its whole life. The
// kernel frees the name when the process dies however it dies and it leaves
// nothing in any directory, so a second qssim is refused while the first
// runs, and what a crashed or killed one left behind is taken over by the
// next. A refused newcomer learns the holder's pid from the socket's peer
// credentials.
bool simLockPrefix(SimPrefixLock& lock, std::string& error) {
  char name[128];
  if (!qsIpcName("QSSIM_SERVER", name, sizeof name)) {
    error = "the IPC prefix is too long";
    return false;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string abstractName = std::string("qssim") + name;  // sun_path[0] stays '\0'
  std::memcpy(addr.sun_path + 1, abstractName.data(), abstractName.size());
  // An abstract name is delimited by this length and not by a zero byte. Passing sizeof addr would
  // make the padding part of the name, so the length counts the family field, the leading zero
  // byte and the name only.
  socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstractName.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return false;
  }
  // Listening is what lets a newcomer's connect succeed without an accept here. The lock lasts as
  // long as the descriptor stays open.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd, 1) == 0) {
    lock.handle = fd;
    return true;
  }
  // Saved at once, because close may change errno.
  int bindError = errno;
  close(fd);
  if (bindError != EADDRINUSE) {
    error = std::string("cannot take the IPC prefix: ") + std::strerror(bindError);
    return false;
  }
  std::string holder;
  // Non-blocking, so a holder whose backlog is full cannot hang the newcomer; the message then
  // just lacks the pid.
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ucred cred{};
  socklen_t credLen = sizeof cred;
  if (probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0 && cred.pid > 0)
    holder = " (pid " + std::to_string(cred.pid) + ")";
  if (probe >= 0) close(probe);
  error = "a running qssim" + holder + " serves the IPC prefix \"" + qsIpcPrefix() +
          "\": stop it first, or give this one its own QS_IPC_PREFIX";
  return false;
}

void simUnlockPrefix(SimPrefixLock& lock) {
  if (lock.handle < 0) return;
  close(static_cast<int>(lock.handle));
  lock.handle = -1;
}

std::string simControlPath(const std::string& dir) { return dir + "/.qssim.ctl"; }

bool simControlNameUsable(const std::string& dir, std::string& error) {
  sockaddr_un addr;
  if (simSocketAddress(dir, addr)) return true;
  error = "the control socket path " + simControlPath(dir) + " is too long";
  return false;
}

bool simControlServed(const std::string& dir) {
  sockaddr_un addr;
  if (!simSocketAddress(dir, addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A socket file left by a dead server refuses the connection and so counts as not served. A live
  // server sees a connection that closes without sending anything, which simControlNext drops.
  bool served = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return served;
}

bool simControlListen(const std::string& dir, SimControlChannel& ch, std::string& error) {
  sockaddr_un addr;
  ch.path = simControlPath(dir);
  if (!simSocketAddress(dir, addr)) {
    error = "the control socket path " + ch.path + " is too long";
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // bind fails when the name exists, even if its server is dead. The unlink would equally take the
  // name from a live server, so simControlServed has to be asked first.
  unlink(ch.path.c_str());
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    error = "cannot listen on " + ch.path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  ch.handle = fd;
  // The file exists only once bind has succeeded, so its identity is taken here and not earlier.
  ch.identity = simFileIdentity(ch.path);
  return true;
}

bool simControlNext(SimControlChannel& ch, int ms, SimControlClient& client, std::string& line) {
  pollfd p{static_cast<int>(ch.handle), POLLIN, 0};
  // Zero is a timeout and a negative result an error or a signal; either way there is no command
  // this time.
  if (poll(&p, 1, ms) <= 0) return false;
  int fd = accept4(static_cast<int>(ch.handle), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  // Each read waits two seconds at most, so a silent client cannot block the server for good.
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  line.clear();
  char buf[1024];
  ssize_t got;
  // The size is tested before each read, so a line without a newline can grow to 65535 + 1024
  // bytes before the loop gives up.
  while (line.find('\n') == std::string::npos && line.size() < 65536 && (got = read(fd, buf, sizeof buf)) > 0)
    line.append(buf, static_cast<size_t>(got));
  if (line.empty()) {  // a newcomer checking whether this directory is served
    close(fd);
    return false;
  }
  // Text after the first newline is dropped; without a newline the whole text is kept. The
  // descriptor stays open in client until simControlAnswer closes it, so each true result needs an
  // answer.
  line = line.substr(0, line.find('\n'));
  client.handle = fd;
  return true;
}

bool simControlAnswer(SimControlChannel&, SimControlClient& client, const std::string& reply) {
  std::string text = reply + "\n";
  bool ok = write(static_cast<int>(client.handle), text.data(), text.size()) >= 0;
  // The sender reads until end of file, so this close is what marks the reply as complete.
  close(static_cast<int>(client.handle));
  client.handle = -1;
  return ok;
}

void simControlClose(SimControlChannel& ch) {
  if (ch.handle < 0) return;
  close(static_cast<int>(ch.handle));
  ch.handle = -1;
  // Only the socket this server made: a newer one may have taken the name.
  if (ch.identity != 0 && simFileIdentity(ch.path) == ch.identity) unlink(ch.path.c_str());
}

bool simControlSend(const std::string& dir, const std::string& line, std::string& reply, std::string& error) {
  sockaddr_un addr;
  if (!simSocketAddress(dir, addr)) {
    error = "the control socket path " + simControlPath(dir) + " is too long";
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error = "no qssim runs in " + dir + " (" + std::strerror(errno) + ")";
    if (fd >= 0) close(fd);
    return false;
  }
  // The newline tells simControlNext that the command is complete; without it the server would go
  // on reading until its timeout.
  std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) {
    error = "cannot send to the qssim in " + dir + " (" + std::strerror(errno) + ")";
    close(fd);
    return false;
  }
  // The reply is appended to what the caller passed in and keeps the newline that simControlAnswer
  // added.
  char buf[1024];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0) reply.append(buf, static_cast<size_t>(got));
  close(fd);
  return true;
}
