// A FIFO swapped in and out at a file's name as fast as the system allows
// (rename exchange), as someone with write access to the directory could,
// with a rescuer for a reader caught on it: while a watched call runs longer
// than a limit, the rescuer opens the FIFO's write end so that the call ends,
// and counts it. Stop restores the file at its name. Header only.
#ifndef QS_TESTS_SUPPORT_FIFO_SWAP_H
#define QS_TESTS_SUPPORT_FIFO_SWAP_H

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

struct FifoSwap {
  std::string file, fifo;
  long long limitMs = 200;
  std::atomic<bool> stopping{false};
  std::atomic<int> caught{0};
  std::atomic<long long> since{0};  // when the watched call began (ms, +1), 0 between calls
  std::thread swapper, rescuer;

  static long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           1;
  }

  // Makes the FIFO beside file and starts swapping; false when it cannot.
  bool start(const std::string& path, const std::string& fifoPath, long long limit) {
    file = path;
    fifo = fifoPath;
    limitMs = limit;
    if (mkfifo(fifo.c_str(), 0600) != 0) return false;
    swapper = std::thread([this] {
      while (!stopping) renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
    });
    rescuer = std::thread([this] {
      while (!stopping) {
        long long began = since;
        if (began != 0 && nowMs() - began > limitMs) {
          for (const std::string& name : {file, fifo}) {
            int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK);  // opens only while a reader waits on it
            if (fd >= 0) close(fd);
          }
          if (since == began) caught++;
          while (since == began && !stopping) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    return true;
  }
  void callBegins() { since = nowMs(); }
  void callEnded() { since = 0; }

  void stop() {
    stopping = true;
    if (swapper.joinable()) swapper.join();
    if (rescuer.joinable()) rescuer.join();
    struct stat st;
    if (lstat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
      renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
    unlink(fifo.c_str());
  }
  ~FifoSwap() { stop(); }
};

#endif
