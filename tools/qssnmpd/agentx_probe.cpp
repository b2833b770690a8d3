// Probing the AgentX master's socket (see agentx_probe.h).
#include "agentx_probe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Tries a real connection to the master's address and turns a failure into readable text. The
// configured name is first normalised, then its prefix picks the route: "tcp:" and "tcp6:" go
// through name resolution, anything else is a Unix socket path. Both routes share one timed
// connect that yields an errno value, 0 meaning connected, and the failure text joins the system's
// message with a hint.
const char* const kDefaultSocket = "/var/agentx/master";

// Only ECONNREFUSED reads unixSocket: a refused path still exists as a socket file, a refused TCP
// address has no such trace.
std::string hintFor(int err, bool unixSocket) {
  switch (err) {
    case ENOENT:
      return "no socket at that path: is snmpd running with 'master agentx', and does its agentXSocket name this path?";
    case EACCES:
    case EPERM:
      return "this account may not use the socket: snmpd's agentXPerms (socket and directory modes, group) must "
             "let it in";
    case ECONNREFUSED:
      return unixSocket ? "the socket exists but nobody listens: snmpd is not running or not an AgentX master"
                        : "nothing listens on that address: snmpd is not running or not an AgentX master there";
    case ENOTSOCK:
      return "the path is not a socket";
    case ETIMEDOUT:
      return "no answer from that address";
    default:
      return "see snmpd's configuration (master agentx, agentXSocket, agentXPerms)";
  }
}

std::string causeText(int err, bool unixSocket) {
  return std::string(std::strerror(err)) + " (errno " + std::to_string(err) + "): " + hintFor(err, unixSocket);
}

// Connects fd to addr, waiting at most one second.
int connectWithin(int fd, const struct sockaddr* addr, socklen_t length) {
  // Without O_NONBLOCK, connect itself could block past the one-second limit that poll enforces
  // below.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (connect(fd, addr, length) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  struct pollfd p = {fd, POLLOUT, 0};
  if (poll(&p, 1, 1000) <= 0) return ETIMEDOUT;
  int err = 0;
  socklen_t size = sizeof err;
  // POLLOUT also fires when the attempt has failed; SO_ERROR holds the real outcome, 0 on success.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) return errno;
  return err;
}

bool probeTcp(const std::string& hostPort, std::string* cause) {
  // The last colon splits host from port: "[::1]:705" gives "[::1]" and "705", and the brackets
  // then come off because getaddrinfo wants "::1".
  size_t colon = hostPort.rfind(':');
  std::string host = colon == std::string::npos ? hostPort : hostPort.substr(0, colon);
  std::string port = colon == std::string::npos ? "705" : hostPort.substr(colon + 1);
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* list = nullptr;
  int rc = getaddrinfo(host.empty() ? "localhost" : host.c_str(), port.c_str(), &hints, &list);
  if (rc != 0) {
    *cause = std::string("cannot resolve ") + hostPort + ": " + gai_strerror(rc);
    return false;
  }
  // Starts non-zero so that only a completed connect counts as success; when every address fails,
  // the last error is reported. The one-second wait applies to each address separately.
  int err = ECONNREFUSED;
  for (struct addrinfo* a = list; a != nullptr; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    err = connectWithin(fd, a->ai_addr, a->ai_addrlen);
    close(fd);
    if (err == 0) break;
  }
  freeaddrinfo(list);
  if (err == 0) return true;
  *cause = causeText(err, false);
  return false;
}

}  // namespace

// "unix:/a/b" becomes "/a/b", while "tcp:" names pass through unchanged for the probe to
// recognise.
std::string qsAgentxSocketPath(const std::string& socketName) {
  if (socketName.empty()) return kDefaultSocket;
  if (socketName.rfind("unix:", 0) == 0) return socketName.substr(5);
  return socketName;
}

bool qsProbeAgentxSocket(const std::string& socketName, std::string* cause) {
  std::string path = qsAgentxSocketPath(socketName);
  if (path.rfind("tcp:", 0) == 0) return probeTcp(path.substr(4), cause);
  if (path.rfind("tcp6:", 0) == 0) return probeTcp(path.substr(5), cause);
  struct sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // Equal length is refused too, since the copy below needs a byte for the terminating NUL.
  if (path.size() >= sizeof addr.sun_path) {
    *cause = "the socket path is longer than " + std::to_string(sizeof addr.sun_path - 1) + " bytes";
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *cause = causeText(errno, true);
    return false;
  }
  int err = connectWithin(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr);
  close(fd);
  if (err == 0) return true;
  *cause = causeText(err, true);
  return false;
}
