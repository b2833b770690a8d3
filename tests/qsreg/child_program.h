// A program run as a child of the test, its standard input empty and its
// standard output and error going to files, for tests that drive one of our
// command-line tools.
#ifndef QS_TESTS_QSREG_CHILD_PROGRAM_H
#define QS_TESTS_QSREG_CHILD_PROGRAM_H

#include <stdint.h>

#include <string>
#include <vector>

struct ChildProgram {
  long pid = -1;
  intptr_t handle = 0;  // what the system waits on, where that is not the pid
  bool killed = false;  // childKill ended it while it still ran
};

// Starts program with args. With asOrdinaryAccount a test running as root
// on POSIX gives the child the account 65534; Windows has the one account
// here and the child keeps it. False when the child could not be started.
bool childStart(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
                const std::string& errFile, bool asOrdinaryAccount, ChildProgram* child);

// Waits for the child to end: its exit status, or -1 when it did not exit
// by itself (it was killed, or could not run).
int childWait(ChildProgram* child);

// Ends the child at once (SIGKILL, TerminateProcess).
void childKill(ChildProgram* child);

#endif
