/*
** The extension agent library as the host sees it: loaded with dlopen, its
** four entry points, and the views it hands out at start-up.
*/
#ifndef QS_QSSNMPD_EXTENSION_LIBRARY_H
#define QS_QSSNMPD_EXTENSION_LIBRARY_H

#include <string>
#include <vector>

#include "platform/snmp/snmp_api.h"

struct ExtensionLibrary {
  void* module = nullptr;
  PFNSNMPEXTENSIONINIT init = nullptr;
  PFNSNMPEXTENSIONINITEX initEx = nullptr;
  PFNSNMPEXTENSIONQUERY query = nullptr;
  PFNSNMPEXTENSIONTRAP trap = nullptr;
  HANDLE trapEvent = nullptr;              /* made by the library; waited on by the host */
  void (*holdLogOpen)(int mode) = nullptr; /* optional: the library's qsTraceHoldOpen */
  std::vector<std::vector<UINT>> views;    /* in the order handed out */
};

/* libqssnmp.so beside the running program, or in ../lib relative to it (the
** build tree's bin/ and lib/); the first that exists, else the first. */
std::string qsDefaultLibraryPath(void);

/* Loads the library and resolves its four entry points. On failure error
** says which step failed. */
bool qsLoadExtensionLibrary(const std::string& path, ExtensionLibrary* library, std::string* error);

/* SnmpExtensionInit with the tick count as time zero, then SnmpExtensionInitEx
** until FALSE, collecting the views. False when SnmpExtensionInit refused or
** no view came back. */
bool qsStartExtension(ExtensionLibrary* library, std::string* error);

/* The library's diagnostic log around the host's start-up (a library
** without qsTraceHoldOpen opens its log as it likes). Holding keeps the
** running agent's log untouched by a second start that then fails. */
void qsHoldLibraryLog(const ExtensionLibrary& library);
/* The host runs: the library's log opens. */
void qsOpenLibraryLog(const ExtensionLibrary& library);
/* The host gives up: the library's waiting lines go to standard error. */
void qsAbandonLibraryLog(const ExtensionLibrary& library);

/* Dotted text of a sub-identifier list ("1.3.6.1.2.1.27"). */
std::string qsDottedOid(const UINT* ids, size_t length);

#endif
