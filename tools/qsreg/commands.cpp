/*
** query, add and delete, in the manner of the Windows reg tool:
**   query KEY [/v NAME | /ve] [/s]
**   add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
**   delete KEY [/v NAME | /ve | /va] [/f]
*/
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "platform/os/stream.h"
#include "tools/qsreg/qsreg.h"

namespace {

/* The switches of a command line after its KEY. */
struct Switches {
  bool hasValue = false; /* /v NAME or /ve */
  // Empty together with hasValue means the key's default value, which is how /ve is stored.
  std::string value;
  bool allValues = false; /* /va */
  bool recurse = false;   /* /s */
  bool force = false;     /* /f */
  // Kept apart from type, which has a default, so that qsregAdd can tell a given /t from none.
  bool hasType = false;
  DWORD type = REG_SZ;
  bool hasData = false;
  std::string data;
};

bool isSwitch(const std::string& word, const char* name) {
  // An empty word is harmless here: word[0] is then the NUL, which matches neither prefix. Letter
  // case is ignored, so /VE and -ve are the same switch.
  return (word[0] == '/' || word[0] == '-') && strcasecmp(word.c_str() + 1, name) == 0;
}

/* Parses args[1..] against the switches allowed (letters of "vetdfas"). */
bool parseSwitches(const std::vector<std::string>& args, const char* allowed, Switches* sw) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& w = args[i];
    // A switch that takes an argument matches only when a word follows. A trailing "/v" therefore
    // falls through to the last branch and is reported as unexpected, as is a switch the command
    // does not allow.
    bool more = i + 1 < args.size();
    // hasValue admits one value per command: a second /v, or /v together with /ve, ends in the
    // last branch too.
    if (isSwitch(w, "v") && strchr(allowed, 'v') && more && !sw->hasValue) {
      sw->hasValue = true;
      // The next word is taken as it stands, even if it looks like a switch: "/v /f" names a value
      // "/f" and does not set force.
      sw->value = args[++i];
    } else if (isSwitch(w, "ve") && strchr(allowed, 'e') && !sw->hasValue) {
      sw->hasValue = true;
      sw->value.clear();
    } else if (isSwitch(w, "va") && strchr(allowed, 'a')) {
      sw->allValues = true;
    } else if (isSwitch(w, "t") && strchr(allowed, 't') && more) {
      if (!qsregTypeByName(args[++i], &sw->type)) {
        fprintf(stderr, "qsreg: unknown value type %s\n", args[i].c_str());
        return false;
      }
      sw->hasType = true;
    } else if (isSwitch(w, "d") && strchr(allowed, 'd') && more) {
      sw->hasData = true;
      sw->data = args[++i];
    } else if (isSwitch(w, "f") && strchr(allowed, 'f')) {
      sw->force = true;
    } else if (isSwitch(w, "s") && strchr(allowed, 's')) {
      sw->recurse = true;
    } else {
      fprintf(stderr, "qsreg: unexpected argument %s\n", w.c_str());
      return false;
    }
  }
  return true;
}

void closeRoot(HKEY root) {
  // The two predefined handles are not ours to close; any other root came from qsregOpenRoot and
  // has to be released by the command.
  if (root != HKEY_LOCAL_MACHINE && root != HKEY_CURRENT_USER) RegCloseKey(root);
}

/* Parses KEY and the switches allowed, then opens the root; the exit status
** on failure. */
int startCommand(const std::vector<std::string>& args, const std::string& machine,
                 const char* allowed, Switches* sw, QsRegKeyPath* key, HKEY* root) {
  // The root is opened last, so a usage error returns with no handle to release. After QSREG_OK
  // the caller owns root and must pass it to closeRoot on each of its paths.
  if (args.empty()) {
    fprintf(stderr, "qsreg: a key is needed (HKLM\\... or HKCU\\...)\n");
    return QSREG_USAGE;
  }
  if (!qsregParseKeyPath(args[0], key)) {
    fprintf(stderr, "qsreg: bad key path %s: it must begin with HKLM or HKCU\n", args[0].c_str());
    return QSREG_USAGE;
  }
  if (!parseSwitches(args, allowed, sw)) return QSREG_USAGE;
  return qsregOpenRoot(*key, machine, root);
}

std::string displayName(const std::string& name) { return name.empty() ? "(Default)" : name; }

void printValue(const QsRegValue& v) {
  std::string type = qsregTypeName(v.type);
  if (type.empty()) type = "REG_0x" + std::to_string(v.type);
  printf("    %s    %s    %s\n", displayName(v.name).c_str(), type.c_str(),
         qsregShowData(v.type, v.data).c_str());
}

LONG printKey(HKEY key, const std::string& fullName, bool recurse) {
  std::vector<QsRegValue> values;
  std::vector<std::string> subkeys;
  // Both lists are read before the first line is printed, so a key that cannot be read in full
  // prints nothing of its own.
  LONG status = qsregReadValues(key, &values);
  if (status == ERROR_SUCCESS) status = qsregReadSubkeys(key, &subkeys);
  if (status != ERROR_SUCCESS) return status;
  printf("%s\n", fullName.c_str());
  for (const QsRegValue& v : values) printValue(v);
  printf("\n");
  for (const std::string& sub : subkeys) {
    std::string subName = fullName + "\\" + sub;
    if (!recurse) {
      printf("%s\n", subName.c_str());
      // Without /s the subkeys are just named, and status keeps the success it had from reading
      // the lists.
      continue;
    }
    HKEY child = nullptr;
    status = RegOpenKeyExA(key, sub.c_str(), 0, KEY_READ, &child);
    if (status == ERROR_SUCCESS) {
      // Each level holds its own key open while its children are printed. The first failure below
      // stops the whole listing and is passed up, with the lines printed so far left standing.
      status = printKey(child, subName, true);
      RegCloseKey(child);
    }
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

/* Asks on a terminal; elsewhere only /f allows a deletion. */
bool confirmed(const Switches& sw, const std::string& what) {
  if (sw.force) return true;
  if (!qsStreamIsTerminal(stdin)) {
    fprintf(stderr, "qsreg: not deleting %s without /f\n", what.c_str());
    // The callers answer a refusal with QSREG_USAGE and leave the store untouched.
    return false;
  }
  fprintf(stderr, "Permanently delete %s (Yes/No)? ", what.c_str());
  char answer[16];
  // Just the first character counts, so "y", "Yes" and "yes" agree; an empty line or the end of
  // input declines.
  return fgets(answer, sizeof answer, stdin) != nullptr && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace

LONG qsregReadValues(HKEY key, std::vector<QsRegValue>* values) {
  values->clear();
  DWORD maxName = 0;
  DWORD maxData = 0;
  // Asks for the longest value name and the largest data in the key, so that one pair of buffers
  // serves the whole enumeration. If this call fails, the loop below is not entered and its status
  // is returned.
  LONG status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, &maxName, &maxData, nullptr, nullptr);
  // The longest name is reported without its terminator, hence the extra character. The extra byte
  // of data keeps that buffer from being empty when no value has data.
  std::vector<char> name(maxName + 1);
  std::vector<unsigned char> data(maxData + 1);
  for (DWORD i = 0; status == ERROR_SUCCESS; ++i) {
    // Both sizes are in-out: the call replaces them with the lengths of this value, so they go
    // back to the full capacity each time round.
    DWORD nameLen = maxName + 1;
    DWORD size = maxData + 1;
    QsRegValue v;
    status = RegEnumValueA(key, i, name.data(), &nameLen, nullptr, &v.type, data.data(), &size);
    if (status != ERROR_SUCCESS) break;
    // On return nameLen leaves out the terminator and size is the exact byte count. The data are
    // kept raw, including any NUL stored with a string.
    v.name.assign(name.data(), nameLen);
    v.data.assign(data.begin(), data.begin() + size);
    values->push_back(v);
  }
  // Running out of values is the normal end. After any other status the vector holds the values
  // read up to then.
  return status == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : status;
}

LONG qsregReadSubkeys(HKEY key, std::vector<std::string>* names) {
  names->clear();
  for (DWORD i = 0;; ++i) {
    char name[QS_REG_MAX_KEY_NAME + 1];
    // Going in, len counts the room for the terminator; coming out, it does not. It is declared
    // inside the loop so that it starts at full size for each subkey.
    DWORD len = sizeof name;
    LONG status = RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    names->push_back(name);
  }
}

int qsregQuery(const std::vector<std::string>& args, const std::string& machine) {
  QsRegKeyPath path;
  HKEY root = nullptr;
  Switches sw;
  int rc = startCommand(args, machine, "ves", &sw, &path, &root);
  if (rc != QSREG_OK) return rc;
  HKEY key = nullptr;
  std::string full = qsregFullName(path);
  LONG status = RegOpenKeyExA(root, path.subKey.c_str(), 0, KEY_READ, &key);
  // The opened key does not depend on the root handle, so the root is released here for success
  // and failure alike.
  closeRoot(root);
  if (status != ERROR_SUCCESS) return qsregReport(status, full);
  if (sw.hasValue) {
    std::vector<QsRegValue> values;
    status = qsregReadValues(key, &values);
    const QsRegValue* found = nullptr;
    for (const QsRegValue& v : values) {
      // Value names are compared without regard to case, as the registry does. found points into
      // values, which therefore has to live until the value is printed.
      if (strcasecmp(v.name.c_str(), sw.value.c_str()) == 0) found = &v;
    }
    // A missing value gets the same status as a missing key; the report at the end adds the
    // value's name to tell them apart.
    if (status == ERROR_SUCCESS && found == nullptr) status = ERROR_FILE_NOT_FOUND;
    if (status == ERROR_SUCCESS) {
      printf("%s\n", full.c_str());
      printValue(*found);
      printf("\n");
    }
  } else {
    status = printKey(key, full, sw.recurse);
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? QSREG_OK
                                 : qsregReport(status, sw.hasValue ? full + " " + displayName(sw.value) : full);
}

int qsregAdd(const std::vector<std::string>& args, const std::string& machine) {
  QsRegKeyPath path;
  HKEY root = nullptr;
  Switches sw;
  int rc = startCommand(args, machine, "vetdf", &sw, &path, &root);
  if (rc != QSREG_OK) return rc;
  std::vector<unsigned char> data;
  // The data are converted before the key is created, so data that do not fit the type leave no
  // new key behind. Without /t the type is REG_SZ.
  if (sw.hasValue && !qsregParseData(sw.type, sw.data, &data)) {
    closeRoot(root);
    fprintf(stderr, "qsreg: data \"%s\" does not fit type %s\n", sw.data.c_str(),
            qsregTypeName(sw.type).c_str());
    return QSREG_USAGE;
  }
  if (!sw.hasValue && (sw.hasType || sw.hasData)) {
    closeRoot(root);
    fprintf(stderr, "qsreg: /t and /d go with /v NAME or /ve\n");
    return QSREG_USAGE;
  }
  std::string full = qsregFullName(path);
  HKEY key = nullptr;
  // Opens the key if it exists and otherwise creates it with any missing parents. Without /v or
  // /ve this is the whole command.
  LONG status = RegCreateKeyExA(root, path.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr);
  closeRoot(root);
  if (status != ERROR_SUCCESS) return qsregReport(status, "creating " + full);
  if (sw.hasValue) {
    status = RegSetValueExA(key, sw.value.c_str(), 0, sw.type, data.data(),
                            static_cast<DWORD>(data.size()));
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return qsregReport(status, "writing " + full);
  printf("The operation completed successfully.\n");
  return QSREG_OK;
}

int qsregDelete(const std::vector<std::string>& args, const std::string& machine) {
  QsRegKeyPath path;
  HKEY root = nullptr;
  Switches sw;
  int rc = startCommand(args, machine, "veaf", &sw, &path, &root);
  if (rc != QSREG_OK) return rc;
  std::string full = qsregFullName(path);
  LONG status;
  if (!sw.hasValue && !sw.allValues) {
    // An empty subKey would aim the tree deletion at the root itself, so it is refused before the
    // user is asked.
    if (path.subKey.empty()) {
      closeRoot(root);
      fprintf(stderr, "qsreg: a root key cannot be deleted\n");
      return QSREG_USAGE;
    }
    if (!confirmed(sw, "the registry key " + full)) {
      closeRoot(root);
      return QSREG_USAGE;
    }
    // Removes the key with everything below it.
    status = RegDeleteTreeA(root, path.subKey.c_str());
    closeRoot(root);
  } else {
    HKEY key = nullptr;
    // The key is opened before the question is put, so a key that does not exist is reported
    // without asking.
    status = RegOpenKeyExA(root, path.subKey.c_str(), 0, KEY_ALL_ACCESS, &key);
    closeRoot(root);
    if (status != ERROR_SUCCESS) return qsregReport(status, full);
    // /va wins when a value is named as well, both in this text and in the deletion below.
    std::string what = sw.allValues ? "all values of " + full : "the value " + displayName(sw.value) + " of " + full;
    if (!confirmed(sw, what)) {
      RegCloseKey(key);
      return QSREG_USAGE;
    }
    if (sw.allValues) {
      std::vector<QsRegValue> values;
      // The names are collected first because deleting shifts the enumeration: with values A and
      // B, removing index 0 moves B to 0, and index 1 would then find nothing.
      status = qsregReadValues(key, &values);
      // Stops at the first failure; values deleted before it stay deleted.
      for (size_t i = 0; i < values.size() && status == ERROR_SUCCESS; ++i) {
        status = RegDeleteValueA(key, values[i].name.c_str());
      }
    } else {
      status = RegDeleteValueA(key, sw.value.c_str());
    }
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) return qsregReport(status, "deleting from " + full);
  printf("The operation completed successfully.\n");
  return QSREG_OK;
}
