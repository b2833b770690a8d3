// The fault guard's signal handler and per-thread region state.
#include "platform/guard/guard.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>

namespace {

// Per-thread state, in the static TLS block so the handler can read it
// without the dynamic TLS allocation that a dlopen'ed library may otherwise
// need on first access (not safe in a signal handler).
__attribute__((tls_model("initial-exec"))) thread_local QsGuardFrame* qsGuardCurrent = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local void* qsGuardAltStack = nullptr;

struct sigaction qsGuardPrevSegv;
struct sigaction qsGuardPrevBus;
pthread_once_t qsGuardOnce = PTHREAD_ONCE_INIT;
int qsGuardInstalled = 0;
pthread_key_t qsGuardStackKey;

constexpr size_t kQsAltStackSize = 64 * 1024;

// A fault we do not handle: hand it to whoever had the signal before us, or
// let the default action end the process.
void qsGuardPassOn(int sig, siginfo_t* info, void* context) {
  struct sigaction* prev = sig == SIGBUS ? &qsGuardPrevBus : &qsGuardPrevSegv;
  if ((prev->sa_flags & SA_SIGINFO) != 0 && prev->sa_sigaction != nullptr) {
    prev->sa_sigaction(sig, info, context);
    return;
  }
  if (prev->sa_handler != SIG_DFL && prev->sa_handler != SIG_IGN && prev->sa_handler != nullptr) {
    prev->sa_handler(sig);
    return;
  }
  // Default action: restore it and let the signal happen again. A real fault
  // repeats when the instruction is retried; a sent signal is raised anew.
  sigaction(sig, prev, nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void qsGuardHandler(int sig, siginfo_t* info, void* context) {
  QsGuardFrame* frame = qsGuardCurrent;
  // Only faults raised by the kernel for this thread's own access (si_code
  // above 0); a SIGSEGV sent with kill() is not a read that failed.
  if (frame != nullptr && frame->armed && info != nullptr && info->si_code > 0) {
    frame->armed = 0;
    frame->signal = sig;
    frame->address = info->si_addr;
    // The region's start saved no mask, so the jump keeps the handler's,
    // which blocks the fault signal: put back the thread's mask from before
    // the fault.
    const ucontext_t* interrupted = static_cast<const ucontext_t*>(context);
    if (interrupted != nullptr) {
      pthread_sigmask(SIG_SETMASK, &interrupted->uc_sigmask, nullptr);
    } else {
      sigset_t faults;
      sigemptyset(&faults);
      sigaddset(&faults, SIGSEGV);
      sigaddset(&faults, SIGBUS);
      pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
    }
    siglongjmp(frame->env, 1);
  }
  qsGuardPassOn(sig, info, context);
}

void qsGuardFreeAltStack(void* stack) {
  stack_t off;
  std::memset(&off, 0, sizeof(off));
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  munmap(stack, kQsAltStackSize);
}

void qsGuardInstallOnce() {
  pthread_key_create(&qsGuardStackKey, qsGuardFreeAltStack);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_sigaction = qsGuardHandler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGSEGV, &sa, &qsGuardPrevSegv) != 0) return;
  if (sigaction(SIGBUS, &sa, &qsGuardPrevBus) != 0) {
    sigaction(SIGSEGV, &qsGuardPrevSegv, nullptr);
    return;
  }
  __atomic_store_n(&qsGuardInstalled, 1, __ATOMIC_RELEASE);
}

// Gives the thread an alternate signal stack unless it has one already.
void qsGuardEnsureAltStack() {
  if (qsGuardAltStack != nullptr) return;
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
    qsGuardAltStack = current.ss_sp;  // someone else's; keep it
    return;
  }
  void* stack = mmap(nullptr, kQsAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED) return;  // the thread's own stack still serves
  stack_t alt;
  std::memset(&alt, 0, sizeof(alt));
  alt.ss_sp = stack;
  alt.ss_size = kQsAltStackSize;
  if (sigaltstack(&alt, nullptr) != 0) {
    munmap(stack, kQsAltStackSize);
    return;
  }
  qsGuardAltStack = stack;
  pthread_setspecific(qsGuardStackKey, stack);  // released when the thread ends
}

}  // namespace

extern "C" int qsGuardInstall(void) {
  pthread_once(&qsGuardOnce, qsGuardInstallOnce);
  return __atomic_load_n(&qsGuardInstalled, __ATOMIC_ACQUIRE);
}

extern "C" int qsGuardEnter(QsGuardFrame* frame) {
  if (frame == nullptr || qsGuardCurrent != nullptr || !qsGuardInstall()) return 0;
  qsGuardEnsureAltStack();
  frame->signal = 0;
  frame->address = nullptr;
  frame->armed = 1;
  qsGuardCurrent = frame;
  return 1;
}

extern "C" void qsGuardLeave(QsGuardFrame* frame) {
  if (frame == nullptr || qsGuardCurrent != frame) return;
  frame->armed = 0;
  qsGuardCurrent = nullptr;
}

extern "C" int qsGuardActive(void) { return qsGuardCurrent != nullptr ? 1 : 0; }
