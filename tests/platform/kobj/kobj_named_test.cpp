// Names across processes: create or open, absent names, kinds, mode, and
// objects left behind by dead processes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "kobj_fixture.h"

namespace {

TEST_F(KobjTest, CreateOpensExistingAndOpenOfAbsentFails) {
  HANDLE a = CreateMutexA(nullptr, TRUE, "COMMON_MUTEX");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateMutexA(nullptr, TRUE, "COMMON_MUTEX");  // initial owner is ignored
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE c = OpenMutexA(SYNCHRONIZE, FALSE, "COMMON_MUTEX");
  ASSERT_NE(c, nullptr);

  // One object behind all three handles: owned through a, so another thread
  // cannot take it through c until a's owner lets go.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_TIMEOUT); }).join();
  EXPECT_TRUE(ReleaseMutex(b));
  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);
    ReleaseMutex(c);
  }).join();

  struct stat st;
  ASSERT_EQ(stat(shmPath("COMMON_MUTEX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);

  struct Absent {
    HANDLE (*open)(DWORD, BOOL, LPCSTR);
    const char* name;
    DWORD error;
  } absent[] = {
      {OpenMutexA, "QSSNMP_Mutex", ERROR_FILE_NOT_FOUND},
      {OpenEventA, "NOTIFY_SNMP_EVENT", ERROR_FILE_NOT_FOUND},
      {OpenEventA, "COMMON_MUTEX", ERROR_INVALID_HANDLE},  // a mutex is not an event
      {OpenMutexA, "a/b", ERROR_INVALID_NAME},
      {OpenMutexA, "", ERROR_INVALID_PARAMETER},
  };
  for (const Absent& x : absent) {
    SetLastError(0);
    EXPECT_EQ(x.open(EVENT_ALL_ACCESS, FALSE, x.name), nullptr) << x.name;
    EXPECT_EQ(GetLastError(), x.error) << x.name;
  }
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "COMMON_MUTEX"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
  EXPECT_TRUE(CloseHandle(c));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // The name outlives the handles while its creator lives.
  HANDLE again = OpenMutexA(SYNCHRONIZE, FALSE, "COMMON_MUTEX");
  EXPECT_NE(again, nullptr);
  CloseHandle(again);
  EXPECT_TRUE(qsRemoveNamedObject("COMMON_MUTEX"));
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "COMMON_MUTEX"), nullptr);
  EXPECT_FALSE(qsRemoveNamedObject("COMMON_MUTEX"));
}

int qsCreateAndLeave(void*) {
  // Ends without closing anything, as a crashed server would.
  HANDLE m = CreateMutexA(nullptr, TRUE, "QSSNMP_Mutex");
  HANDLE e = CreateEventA(nullptr, TRUE, TRUE, "NOTIFY_SNMP_EVENT");
  return m != nullptr && e != nullptr ? 0 : 1;
}

TEST_F(KobjTest, ObjectOfDeadCreatorCountsAsAbsent) {
  pid_t child = forkChild(qsCreateAndLeave, nullptr);
  ASSERT_GT(child, 0);
  // Look while the child is still a zombie (ended, not yet reaped).
  siginfo_t info;
  ASSERT_EQ(waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
  ASSERT_EQ(info.si_status, 0);

  SetLastError(0);
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "NOTIFY_SNMP_EVENT"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(waitChild(child), 0);

  // Create makes it afresh: not "already exists", and in the state asked for.
  HANDLE m = CreateMutexA(nullptr, FALSE, "QSSNMP_Mutex");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // not abandoned: a new mutex
  ReleaseMutex(m);
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, "NOTIFY_SNMP_EVENT");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(m);
  CloseHandle(e);
}

int qsCreateThenWait(void* pipes) {
  int* p = static_cast<int*>(pipes);
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, "QSSNMP_EVENT1");
  char c = e != nullptr ? 'c' : 'x';
  if (write(p[1], &c, 1) != 1) return 1;
  if (read(p[2], &c, 1) != 1) return 2;  // until the parent has opened it
  return 0;
}

TEST_F(KobjTest, LiveOpenerKeepsObjectOfDeadCreator) {
  int created[2], opened[2];
  ASSERT_EQ(pipe(created), 0);
  ASSERT_EQ(pipe(opened), 0);
  int pipes[3] = {created[0], created[1], opened[0]};
  pid_t child = forkChild(qsCreateThenWait, pipes);
  ASSERT_GT(child, 0);
  char c = 0;
  ASSERT_EQ(read(created[0], &c, 1), 1);
  ASSERT_EQ(c, 'c');
  HANDLE e = OpenEventA(EVENT_ALL_ACCESS, FALSE, "QSSNMP_EVENT1");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(write(opened[1], &c, 1), 1);
  EXPECT_EQ(waitChild(child), 0);
  for (int fd : {created[0], created[1], opened[0], opened[1]}) close(fd);

  // The creator is gone but this process holds it: it still exists.
  SetEvent(e);
  HANDLE again = CreateEventA(nullptr, TRUE, FALSE, "QSSNMP_EVENT1");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  CloseHandle(again);
  CloseHandle(e);
  // With the last live handle closed it counts as absent.
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "QSSNMP_EVENT1"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace

namespace {

struct RaceArgs {
  int startPipe;
  int donePipe;
  int exitPipe;
  int parentEnds[2];  // closed in the racer, so it sees the end if the test stops early
};

// Waits for the start signal, then creates the name, and stays alive (so
// the object does too) until every racer is done: exit 0 when it made the
// object, 1 when it found it, 2 on failure.
int qsRaceToCreate(void* argument) {
  RaceArgs* args = static_cast<RaceArgs*>(argument);
  close(args->parentEnds[0]);
  close(args->parentEnds[1]);
  char c = 0;
  if (read(args->startPipe, &c, 1) != 1) return 3;
  HANDLE m = CreateMutexA(nullptr, FALSE, "COMMON_MUTEX");
  DWORD error = GetLastError();
  if (write(args->donePipe, &c, 1) != 1 || read(args->exitPipe, &c, 1) != 1) return 3;
  if (m == nullptr) return 2;
  if (WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) return 4;  // one usable object
  ReleaseMutex(m);
  return error == ERROR_ALREADY_EXISTS ? 1 : 0;
}

// Processes that create one name at the same moment get one object with
// exactly one creator, also when the name is a dead process's leftover.
TEST_F(KobjTest, SimultaneousCreatesMakeOneObject) {
  for (bool leftover : {false, true}) {
    SCOPED_TRACE(leftover ? "over a dead process's object" : "fresh name");
    qsRemoveNamedObject("COMMON_MUTEX");
    if (leftover) {
      pid_t dead = forkChild([](void*) { return CreateMutexA(nullptr, TRUE, "COMMON_MUTEX") != nullptr ? 0 : 1; },
                             nullptr);
      ASSERT_EQ(waitChild(dead), 0);
    }
    int start[2], done[2], leave[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(pipe(leave), 0);
    RaceArgs args = {start[0], done[1], leave[0], {start[1], leave[1]}};
    const int kRacers = 8;
    pid_t racers[kRacers];
    for (pid_t& p : racers) p = forkChild(qsRaceToCreate, &args);
    char bytes[kRacers] = {};
    ASSERT_EQ(write(start[1], bytes, sizeof(bytes)), static_cast<ssize_t>(sizeof(bytes)));
    for (int i = 0; i < kRacers; ++i) ASSERT_EQ(read(done[0], bytes, 1), 1);
    ASSERT_EQ(write(leave[1], bytes, sizeof(bytes)), static_cast<ssize_t>(sizeof(bytes)));
    int created = 0, found = 0;
    for (pid_t p : racers) {
      int code = waitChild(p);
      if (code == 0) ++created;
      if (code == 1) ++found;
    }
    for (int fd : {start[0], start[1], done[0], done[1], leave[0], leave[1]}) close(fd);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(found, kRacers - 1);
  }
}

}  // namespace
