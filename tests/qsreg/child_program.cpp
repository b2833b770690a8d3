// A child program on POSIX (fork and exec) and on Windows (CreateProcess).
#include "qsreg/child_program.h"

#ifdef _WIN32
#include <windows.h>

namespace {

// One argument as the C runtime's command-line parser reads it back:
// quoted when it holds blanks or quotes, with the backslashes before a
// quote doubled.
std::string quoteArgument(const std::string& arg) {
  // An empty argument has to be quoted as well, since bare it would vanish from the command line.
  // Backslashes alone need no quotes: C:\x goes through as it is.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote they
    // are doubled and one more escapes the quote, so one backslash and a quote become three
    // backslashes and a quote. Before other characters they stay as they were.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes end up before the closing quote, so they are doubled or they would escape
  // it.
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

HANDLE openInherited(const std::string& path, bool write) {
  // The TRUE makes the handle inheritable; without it the child could not use it as a standard
  // stream.
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool childStart(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
                const std::string& errFile, bool, ChildProgram* child) {
  *child = ChildProgram();
  std::string command = quoteArgument(program);
  for (const std::string& a : args) command += " " + quoteArgument(a);
  HANDLE in = openInherited("NUL", false);
  HANDLE out = openInherited(outFile, true);
  HANDLE err = openInherited(errFile, true);
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi;
  // The process is created only when all three files opened, and pi is filled only when that
  // succeeds, so nothing may read pi before the check of started.
  bool started = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                 CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // The child holds its own inherited copies, so ours are closed whether or not it started.
  for (HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (!started) return false;
  CloseHandle(pi.hThread);
  child->pid = static_cast<long>(pi.dwProcessId);
  // The process handle stays open for childWait, which closes it.
  child->handle = reinterpret_cast<intptr_t>(pi.hProcess);
  return true;
}

int childWait(ChildProgram* child) {
  HANDLE process = reinterpret_cast<HANDLE>(child->handle);
  if (process == nullptr) return -1;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  // A killed child has an exit code too (137), so the flag is what turns it into -1.
  bool exited = GetExitCodeProcess(process, &code) && !child->killed;
  CloseHandle(process);
  child->handle = 0;
  return exited ? static_cast<int>(code) : -1;
}

void childKill(ChildProgram* child) {
  HANDLE process = reinterpret_cast<HANDLE>(child->handle);
  // Fails when the child has ended already: then it exited by itself.
  if (process != nullptr && TerminateProcess(process, 137)) child->killed = true;
}

#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

bool childStart(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
                const std::string& errFile, bool asOrdinaryAccount, ChildProgram* child) {
  *child = ChildProgram();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The group goes first, because setgid would fail once setuid has given up root. The output
    // files are already open by now, so the ordinary account needs no right to create them.
    if (asOrdinaryAccount && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    execv(program.c_str(), argv.data());
    _exit(98);
  }
  child->pid = pid;
  return pid > 0;
}

int childWait(ChildProgram* child) {
  int status = 0;
  // The check on pid matters: waitpid with -1 would wait for whichever child ends first.
  if (child->pid <= 0 || waitpid(static_cast<pid_t>(child->pid), &status, 0) != child->pid) return -1;
  // Forgetting the reaped pid makes a second wait return -1 and keeps childKill off a pid the
  // system may have reused.
  child->pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void childKill(ChildProgram* child) {
  // With a pid of 0 or -1, kill would signal a whole group of processes. The killed child still
  // has to be reaped by childWait.
  if (child->pid > 0 && kill(static_cast<pid_t>(child->pid), SIGKILL) == 0) child->killed = true;
}

#endif
