/*
** qsreg, the command-line editor of the registry store: what its commands
** share. Exit statuses: 0 done, 1 key or value not found, 2 bad usage, bad
** key path or bad import file, 3 the store cannot be written, 4 any other
** failure of the store (unreachable machine, unreadable store file).
*/
#ifndef QS_TOOLS_QSREG_H
#define QS_TOOLS_QSREG_H

#include <string>
#include <vector>

#include "platform/registry/registry.h"

enum {
  QSREG_OK = 0,
  QSREG_NOT_FOUND = 1,
  QSREG_USAGE = 2,
  QSREG_DENIED = 3,
  QSREG_FAILED = 4,
};

/* A key given on the command line: its root and the path below it. */
struct QsRegKeyPath {
  HKEY predefined;        /* HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER */
  std::string rootName;   /* "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER" */
  std::string subKey;     /* below the root, without leading or trailing '\' */
};

/* Parses "HKLM\a\b" (also HKCU and the long root names); false for anything
** else. */
bool qsregParseKeyPath(const std::string& text, QsRegKeyPath* out);

/* The full name "ROOT\sub" of a key. */
std::string qsregFullName(const QsRegKeyPath& key);

/* The root to work on: the predefined root, or with machine set that
** machine's HKEY_LOCAL_MACHINE. Reports failures and returns an exit status. */
int qsregOpenRoot(const QsRegKeyPath& key, const std::string& machine, HKEY* root);

/* Exit status and message for a registry status met while doing what. */
int qsregReport(LONG status, const std::string& what);

/* Value types by name ("REG_SZ") and back; false / "" when unknown. */
bool qsregTypeByName(const std::string& name, DWORD* type);
std::string qsregTypeName(DWORD type);

/* Data of the given type from the command line's /d text. */
bool qsregParseData(DWORD type, const std::string& text, std::vector<unsigned char>* data);

/* Data as query shows it. */
std::string qsregShowData(DWORD type, const std::vector<unsigned char>& data);

/* Quoting of names and texts in the export format. */
std::string qsregQuote(const std::string& text);
bool qsregUnquote(const std::string& text, size_t* pos, std::string* out);

/* One value of a key, read whole. */
struct QsRegValue {
  std::string name;
  DWORD type;
  std::vector<unsigned char> data;
};

/* The values (in order) and subkey names (in order) of an open key. */
LONG qsregReadValues(HKEY key, std::vector<QsRegValue>* values);
LONG qsregReadSubkeys(HKEY key, std::vector<std::string>* names);

/* The commands; args are the words after the command name. */
int qsregQuery(const std::vector<std::string>& args, const std::string& machine);
int qsregAdd(const std::vector<std::string>& args, const std::string& machine);
int qsregDelete(const std::vector<std::string>& args, const std::string& machine);
int qsregExport(const std::vector<std::string>& args, const std::string& machine);
int qsregImport(const std::vector<std::string>& args, const std::string& machine);

#endif
