// File kinds and file properties that only some platforms have or let a
// test make, for tests that plant them: symbolic links, FIFOs, permission
// bits, a file of another account.
#ifndef QS_TESTS_SUPPORT_TEST_FILES_H
#define QS_TESTS_SUPPORT_TEST_FILES_H

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// Whether the file system is POSIX's: permission bits on every file, FIFOs
// among the files, symbolic links any process may make. Windows files have
// ACLs instead, and its named pipes are no files.
inline bool qsTestPosixFiles() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

// Makes a symbolic link at link naming target (which need not exist);
// false when none was made. On Windows that takes a privilege, and wine's
// CreateSymbolicLink reports success without making a link, so the link is
// looked for afterwards.
inline bool qsTestMakeSymlink(const std::string& target, const std::string& link) {
#ifdef _WIN32
  if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), 0)) return false;
  DWORD attributes = GetFileAttributesA(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  return symlink(target.c_str(), link.c_str()) == 0;
#endif
}

// Makes a FIFO at path; false where the file system has none.
inline bool qsTestMakeFifo(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  return mkfifo(path.c_str(), 0600) == 0;
#endif
}

// The permission bits of the file at path, not following a link, and
// whether it is a regular file; -1 when it cannot be read or there are none.
inline int qsTestFileMode(const std::string& path, bool* regular) {
  *regular = false;
#ifdef _WIN32
  (void)path;
  return -1;
#else
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -1;
  *regular = S_ISREG(st.st_mode);
  return static_cast<int>(st.st_mode & 07777);
#endif
}

// Lets the process create files with exactly the modes it asks for.
inline void qsTestClearUmask() {
#ifndef _WIN32
  umask(0);
#endif
}

#ifdef _WIN32
// Whether the owner of the file at path is the process's own account.
inline bool qsTestOwnedByMe(const std::string& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS)
    return true;
  bool mine = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    BYTE buffer[256];
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
      mine = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != 0;
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return mine;
}

// Sets the owner of the file at path to the anonymous logon, with the
// restore privilege an administrator holds but has not enabled; whether
// the file's owner is another account's afterwards.
inline bool qsTestSetAnonymousOwner(const std::string& path) {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, "SeRestorePrivilege", &privileges.Privileges[0].Luid))
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
  }
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID anonymous = nullptr;
  if (!AllocateAndInitializeSid(&nt, 1, SECURITY_ANONYMOUS_LOGON_RID, 0, 0, 0, 0, 0, 0, 0, &anonymous)) return false;
  SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, anonymous,
                        nullptr, nullptr, nullptr);
  FreeSid(anonymous);
  return !qsTestOwnedByMe(path);
}
#endif

// Gives the file at path, with what it holds, to an account that is not
// the process's own nor a group it is in. False, with the reason in *why,
// when that cannot be done here.
//
// POSIX: chown to nobody, as root. Windows: the owner becomes the anonymous
// logon (S-1-5-7). Wine keeps no owner set through the security calls, but
// shows a file whose Unix owner is another account as the anonymous
// logon's; so the test's wine runner prepares such files
// (QS_TEST_FOREIGN_FILES names their directory), and one of them, given
// path's content, is renamed over path, which keeps its owner. A file that
// is another account's already stays as it is, so a death test's child,
// which runs the test again up to its statement, finds what the parent made.
inline bool qsTestGiveToAnotherAccount(const std::string& path, std::string* why) {
#ifdef _WIN32
  if (!qsTestOwnedByMe(path) || qsTestSetAnonymousOwner(path)) return true;
  const char* dir = getenv("QS_TEST_FOREIGN_FILES");
  std::error_code ec;
  if (dir == nullptr || dir[0] == '\0' || std::filesystem::is_empty(dir, ec) || ec) {
    *why = "no file of another account was prepared (QS_TEST_FOREIGN_FILES; needs wine run as root)";
    return false;
  }
  std::filesystem::path foreign = std::filesystem::directory_iterator(dir)->path();
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  std::ofstream(foreign, std::ios::binary | std::ios::trunc) << text.str();
  if (!MoveFileExA(foreign.string().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) || qsTestOwnedByMe(path)) {
    *why = "the prepared file of another account could not take the place of " + path;
    return false;
  }
  return true;
#else
  if (geteuid() != 0) {
    *why = "needs root to give the file to another account";
    return false;
  }
  if (chown(path.c_str(), 65534, 65534) != 0) {
    *why = "chown to 65534 failed";
    return false;
  }
  return true;
#endif
}

#endif
