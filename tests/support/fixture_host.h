/*
** What the qssim helper needs of the system it runs on, one implementation
** per system (posix/fixture_host.cpp, win32/fixture_host.cpp): this
** process's id and environment, the server as a child process, the names of
** shared memory and the views of it mapped here.
*/
#ifndef QS_TESTS_SUPPORT_FIXTURE_HOST_H
#define QS_TESTS_SUPPORT_FIXTURE_HOST_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

/* This process's id. */
long fixtureProcessId();
/* True while a process has the id. */
bool fixtureProcessAlive(long pid);
/* Sets name in this process's environment; a null value removes it. */
void fixtureSetEnv(const char* name, const char* value);

/* Where temporary files go: /tmp on POSIX, the user's temporary directory
** on Windows. */
std::string fixtureTempRoot();

/* A child process the helper started. */
struct FixtureChild {
  long pid = -1;
  intptr_t handle = -1;  // what the system waits on, where that is not the pid
};
/* Starts argv[0] with argv, its standard output and error going to logPath.
** The child is ended when this process dies without its clean-up. */
bool fixtureSpawn(const std::vector<std::string>& argv, const std::string& logPath, FixtureChild& child);
/* True when the child has ended (it is then forgotten). */
bool fixtureChildEnded(FixtureChild& child);
/* Asks the child to stop cleanly (SIGTERM, the console's break), or with
** force ends it at once (SIGKILL, TerminateProcess). */
void fixtureSignalChild(const FixtureChild& child, bool force);
/* Runs argv and waits for it; returns its exit code (-1 when it could not
** run or did not exit) and its standard output and error in output. */
int fixtureRun(const std::vector<std::string>& argv, std::string& output);

/* Names of shared memory under prefix: /dev/shm's "<prefix>.*" on POSIX;
** on Windows, whose names take no prefix, the session's file mappings named
** T<digits> (the server's pieces). An empty prefix gives every name. */
std::vector<std::string> fixtureSharedNames(const std::string& prefix);
/* Removes a name fixtureSharedNames gave (nothing to do where a name goes
** with its last handle). */
void fixtureRemoveShared(const std::string& name);
/* Reads size bytes at offset of the shared-memory object name (its Windows
** name, "T<key>") under prefix, from outside the segment layer; false when
** it is missing or shorter. */
bool fixtureReadShared(const std::string& prefix, const std::string& name, uint32_t offset, void* out, size_t size);
/* Views of the server's memory mapped in this process: those of prefix's
** names on POSIX, those at the server's low addresses on Windows. */
int fixtureMappedViews(const std::string& prefix);

/* The directory the product's paths on drive C: lead to: on POSIX the
** test's own dir, set as QS_DRIVE_C; on Windows the system's C:\ (there is
** no mapping to set), which the tests then share one at a time. */
std::string fixtureDriveC(const std::string& dir);
/* The machine name that reaches this machine's registry in the SQL hosts
** source: "testhost", set as QS_HOSTNAME, on POSIX; the computer's own name
** on Windows, whose registry answers no other name for itself. */
std::string fixtureLocalMachine();
/* Removes the product's registry keys (Veltrano's, under both roots) where
** the registry is the system's and outlives a test; on POSIX each test has
** stores of its own and there is nothing to do. */
void fixtureClearRegistry();

/* Takes size bytes of address space at at for this process alone (an
** anonymous private mapping, a committed allocation); null when the range
** is not free. fixtureReleaseRange gives it back. */
void* fixtureOccupyRange(void* at, size_t size);
void fixtureReleaseRange(void* at, size_t size);

/* Lets this process hold needed open descriptors (each mapping keeps one
** open on POSIX; Windows has no such limit). False when the hard limit is
** lower. fixtureRestoreDescriptors puts the old limit back. */
bool fixtureAllowDescriptors(long needed);
void fixtureRestoreDescriptors();

#endif
