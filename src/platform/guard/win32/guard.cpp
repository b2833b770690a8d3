// The fault guard's vectored exception handler and per-thread region state.
#include "platform/guard/guard.h"

#include <windows.h>

#include <mutex>

namespace {

// The thread's region lives in a system TLS slot: the handler may run on a
// thread that never entered a region, and reading the slot allocates nothing.
DWORD qsGuardSlot = TLS_OUT_OF_INDEXES;
PVOID qsGuardHandlerHandle = nullptr;
std::once_flag qsGuardOnce;

QsGuardFrame* qsGuardCurrent() {
  return qsGuardSlot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<QsGuardFrame*>(TlsGetValue(qsGuardSlot));
}

// Where a caught fault resumes the thread: back to the region's start.
__attribute__((noreturn, noinline)) void qsGuardResume() {
  QsGuardFrame* frame = qsGuardCurrent();
  __builtin_longjmp(frame->env, 1);
}

bool qsGuardCaught(DWORD code) {
  return code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_IN_PAGE_ERROR ||
         code == EXCEPTION_DATATYPE_MISALIGNMENT;
}

LONG CALLBACK qsGuardHandler(EXCEPTION_POINTERS* info) {
  QsGuardFrame* frame = qsGuardCurrent();
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (frame == nullptr || !frame->armed || !qsGuardCaught(record->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  frame->armed = 0;
  frame->signal = static_cast<int>(record->ExceptionCode);
  frame->address = record->NumberParameters >= 2 ? reinterpret_cast<void*>(record->ExceptionInformation[1])
                                                 : record->ExceptionAddress;
  // Resume in qsGuardResume on the thread's own stack, below what the faulting
  // code used, aligned as after a call.
  CONTEXT* context = info->ContextRecord;
  context->Rsp = ((context->Rsp - 256) & ~static_cast<DWORD64>(15)) - 8;
  context->Rip = reinterpret_cast<DWORD64>(&qsGuardResume);
  return EXCEPTION_CONTINUE_EXECUTION;
}

void qsGuardInstallOnce() {
  DWORD slot = TlsAlloc();
  if (slot == TLS_OUT_OF_INDEXES) return;
  PVOID handle = AddVectoredExceptionHandler(1, qsGuardHandler);
  if (handle == nullptr) {
    TlsFree(slot);
    return;
  }
  qsGuardSlot = slot;
  __atomic_store_n(&qsGuardHandlerHandle, handle, __ATOMIC_RELEASE);
}

}  // namespace

extern "C" int qsGuardInstall(void) {
  std::call_once(qsGuardOnce, qsGuardInstallOnce);
  return __atomic_load_n(&qsGuardHandlerHandle, __ATOMIC_ACQUIRE) != nullptr ? 1 : 0;
}

extern "C" int qsGuardEnter(QsGuardFrame* frame) {
  if (frame == nullptr || !qsGuardInstall() || qsGuardCurrent() != nullptr) return 0;
  frame->signal = 0;
  frame->address = nullptr;
  frame->armed = 1;
  TlsSetValue(qsGuardSlot, frame);
  return 1;
}

extern "C" void qsGuardLeave(QsGuardFrame* frame) {
  if (frame == nullptr || qsGuardCurrent() != frame) return;
  frame->armed = 0;
  TlsSetValue(qsGuardSlot, nullptr);
}

extern "C" int qsGuardActive(void) { return qsGuardCurrent() != nullptr ? 1 : 0; }
