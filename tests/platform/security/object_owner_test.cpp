// Named mutexes, events and mappings made under the shared prefix by an
// account the process does not trust are refused, with a reason naming the
// object and its owner; those of trusted owners are taken. Playing the other
// account needs root (a child drops to uid 65534); those cases skip
// otherwise.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/fmap/fmap.h"
#include "platform/kobj/kobj.h"
#include "platform/security/object_owner.h"

namespace {

enum Kind { MUTEX, EVENT, MAPPING };
const char* const kName = "OWNED";

HANDLE makeObject(Kind kind) {
  switch (kind) {
    case MUTEX: return CreateMutexA(nullptr, TRUE, kName);
    case EVENT: return CreateEventA(nullptr, TRUE, FALSE, kName);
    case MAPPING: return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, kName);
  }
  return nullptr;
}

// Opens the existing object as the agent does; true when it was taken.
bool takeObject(Kind kind) {
  HANDLE h = nullptr;
  switch (kind) {
    case MUTEX: h = OpenMutexA(SYNCHRONIZE, FALSE, kName); break;
    case EVENT: h = OpenEventA(EVENT_ALL_ACCESS, FALSE, kName); break;
    case MAPPING: h = OpenFileMappingA(FILE_MAP_READ, FALSE, kName); break;
  }
  if (h == nullptr) return false;
  if (kind == MAPPING) {
    CloseFileMapping(h);
  } else {
    CloseHandle(h);
  }
  return true;
}

DWORD lastError(Kind kind) { return kind == MAPPING ? FileMappingLastError() : GetLastError(); }

class ObjectOwner : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = "owner" + std::to_string(getpid());
    setenv("QS_IPC_PREFIX", prefix.c_str(), 1);
    path = "/dev/shm/" + prefix + "." + kName;
  }
  void TearDown() override {
    unlink(path.c_str());
    unsetenv("QS_IPC_PREFIX");
    unsetenv("QS_ADMIN_GROUP");
  }
  // A child as uid 65534 (group 65534, no others) makes the object and
  // keeps it (a live owner, so nothing counts it as left over) until told.
  // Returns its pid, or -1 when it could not.
  pid_t makeAsNobody(Kind kind) {
    int ready[2], done[2];
    if (pipe(ready) != 0 || pipe(done) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      close(done[1]);
      char ok = 0;
      if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && makeObject(kind) != nullptr)
        ok = 1;
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      char c;
      if (read(done[0], &c, 1) < 0) _exit(1);
      unlink(path.c_str());
      _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1 || ok != 1) {
      close(done[1]);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    release = done[1];
    return pid;
  }
  void endChild(pid_t pid) {
    if (release >= 0) close(release);
    release = -1;
    waitpid(pid, nullptr, 0);
  }
  std::string prefix;
  std::string path;
  int release = -1;
};

const Kind kKinds[] = {MUTEX, EVENT, MAPPING};

TEST_F(ObjectOwner, AnotherAccountsObjectIsRefusedUnlessItIsAnAdministrator) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play another account";
  struct Case {
    const char* adminGroup;  // the administrators' group in effect
    bool taken;
  } cases[] = {{nullptr, false}, {"nogroup", true}};  // uid 65534's own group is nogroup (65534)
  if (getgrgid(65534) == nullptr || std::string(getgrgid(65534)->gr_name) != "nogroup")
    GTEST_SKIP() << "this machine has no group nogroup of gid 65534";
  for (const Case& c : cases) {
    for (Kind kind : kKinds) {
      SCOPED_TRACE(std::string("kind ") + std::to_string(kind) + ", administrators " +
                   (c.adminGroup ? c.adminGroup : "default"));
      if (c.adminGroup != nullptr) {
        setenv("QS_ADMIN_GROUP", c.adminGroup, 1);
      } else {
        unsetenv("QS_ADMIN_GROUP");
      }
      pid_t child = makeAsNobody(kind);
      ASSERT_GT(child, 0);
      qsClearObjectRefusal();
      bool taken = takeObject(kind);
      std::string why = qsObjectRefusal();
      // Made afresh over a refused name is no way round it either.
      bool created = false;
      if (!taken && kind != MAPPING) {
        HANDLE again = makeObject(kind);
        created = again != nullptr;
        if (again != nullptr) CloseHandle(again);
      }
      endChild(child);
      EXPECT_EQ(taken, c.taken) << why;
      EXPECT_FALSE(created);
      if (!c.taken) {
        EXPECT_EQ(lastError(kind), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_NE(why.find("/" + prefix + "." + kName), std::string::npos) << why;
        EXPECT_NE(why.find("uid 65534 (nobody)"), std::string::npos) << why;
      } else {
        EXPECT_EQ(why, "");
      }
    }
  }
}

TEST_F(ObjectOwner, OurOwnObjectIsTakenOnlyWhileNobodyElseMayWriteIt) {
  struct Case {
    mode_t mode;
    bool taken;
  } cases[] = {{0660, true}, {0600, true}, {0640, true}, {0662, false}, {0666, false}};
  for (const Case& c : cases) {
    for (Kind kind : kKinds) {
      SCOPED_TRACE(std::string("kind ") + std::to_string(kind) + ", mode " + std::to_string(c.mode));
      HANDLE h = makeObject(kind);
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
      qsClearObjectRefusal();
      bool taken = takeObject(kind);
      std::string why = qsObjectRefusal();
      if (kind == MAPPING) {
        CloseFileMapping(h);
      } else {
        CloseHandle(h);
      }
      unlink(path.c_str());
      EXPECT_EQ(taken, c.taken) << why;
      if (!c.taken) {
        EXPECT_NE(why.find("lets other accounts write"), std::string::npos) << why;
      }
    }
  }
}

}  // namespace
