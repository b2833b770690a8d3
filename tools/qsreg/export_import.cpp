/*
** export KEY FILE [/y] and import FILE: a key with everything below it as
** plain text, and back. The format is described in README.md; the file is
** read whole and checked before anything is written to the store, and
** written in one transaction per store.
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tools/qsreg/qsreg.h"

namespace {

// The leading '#' makes parseFile pass over this line like any other comment.
const char* const kHeader = "# qsreg export 1";

/* A text value whose data are its characters and one NUL. */
bool isPlainText(const QsRegValue& v) {
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return false;
  // The emptiness test has to come first, since size() - 1 would wrap for empty data. For the
  // bytes "ab" and NUL the search covers the first two; "a", NUL, "b", NUL has a NUL inside and is
  // written as hex, so that nothing is lost.
  return !v.data.empty() && v.data.back() == 0 &&
         memchr(v.data.data(), 0, v.data.size() - 1) == nullptr;
}

std::string valueLine(const QsRegValue& v) {
  // The default value has an empty name and is written as a bare @, which parseValueLine
  // recognises by the first character of the line.
  std::string line = v.name.empty() ? "@" : qsregQuote(v.name);
  line += "=";
  if (isPlainText(v)) {
    line += qsregTypeName(v.type) + ":" +
            qsregQuote(std::string(v.data.begin(), v.data.end() - 1));
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    char b[32];
    snprintf(b, sizeof b, "REG_DWORD:0x%08x",
             v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<unsigned>(v.data[3]) << 24);
    line += b;
  } else {
    // The fallback for whatever the two forms above cannot hold, such as a REG_DWORD that is not 4
    // bytes long: one byte 01 becomes hex(4):01. The type number is decimal, as parseValueLine
    // reads it.
    line += "hex(" + std::to_string(v.type) + "):";
    char b[3];
    for (unsigned char c : v.data) {
      snprintf(b, sizeof b, "%02x", c);
      line += b;
    }
  }
  return line;
}

LONG exportKey(FILE* out, HKEY key, const std::string& fullName) {
  std::vector<QsRegValue> values;
  std::vector<std::string> subkeys;
  LONG status = qsregReadValues(key, &values);
  if (status == ERROR_SUCCESS) status = qsregReadSubkeys(key, &subkeys);
  if (status != ERROR_SUCCESS) return status;
  // Each key is written under its full name and before its subkeys, so the value lines that follow
  // belong to it and the reader needs no nesting.
  fprintf(out, "\n[%s]\n", fullName.c_str());
  for (const QsRegValue& v : values) fprintf(out, "%s\n", valueLine(v).c_str());
  for (const std::string& sub : subkeys) {
    HKEY child = nullptr;
    status = RegOpenKeyExA(key, sub.c_str(), 0, KEY_READ, &child);
    if (status == ERROR_SUCCESS) {
      status = exportKey(out, child, fullName + "\\" + sub);
      RegCloseKey(child);
    }
    // A subkey that cannot be opened or read ends the export; what was written up to then stays in
    // the file.
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

// One [key] section of the file with its value lines in file order. A key named twice gives two
// entries, which the import applies one after the other.
struct ImportKey {
  QsRegKeyPath path;
  std::vector<QsRegValue> values;
};

/* Parses one value line; false when it is not one. */
bool parseValueLine(const std::string& line, QsRegValue* v) {
  size_t pos = 0;
  // The line must not be empty; parseFile has dropped empty ones before it calls this.
  if (line[0] == '@') {
    v->name.clear();
    pos = 1;
  } else if (!qsregUnquote(line, &pos, &v->name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  std::string form = line.substr(pos + 1);
  if (form.compare(0, 4, "hex(") == 0) {
    size_t close = form.find("):");
    if (close == std::string::npos) return false;
    char* end = nullptr;
    unsigned long type = strtoul(form.c_str() + 4, &end, 10);
    // The number has to end exactly at the closing parenthesis. In "hex(3):0aff" close is 5 and
    // strtoul, starting at 4, stops at 5; "hex(3x):" stops short and is refused. The upper bound
    // matters where unsigned long is wider than a DWORD.
    if (end != form.c_str() + close || type > 0xffffffffUL) return false;
    v->type = static_cast<DWORD>(type);
    // The digits are read as binary whatever the type is; the type itself was stored just above.
    return qsregParseData(REG_BINARY, form.substr(close + 2), &v->data);
  }
  size_t colon = form.find(':');
  // Splits at the first colon, so colons inside a quoted text stay with the text.
  if (colon == std::string::npos || !qsregTypeByName(form.substr(0, colon), &v->type)) return false;
  std::string rest = form.substr(colon + 1);
  if (v->type == REG_SZ || v->type == REG_EXPAND_SZ) {
    std::string text;
    size_t at = 0;
    // Anything left after the closing quote makes the line invalid.
    if (!qsregUnquote(rest, &at, &text) || at != rest.size()) return false;
    v->data.assign(text.begin(), text.end());
    v->data.push_back(0);
    return true;
  }
  // Of the remaining named types just REG_DWORD is accepted; valueLine writes the others in the
  // hex form.
  return v->type == REG_DWORD && qsregParseData(REG_DWORD, rest, &v->data);
}

/* One line of any length, without its end; false at the end of the file. */
bool readLine(FILE* in, std::string* line) {
  line->clear();
  char buf[4096];
  while (fgets(buf, sizeof buf, in) != nullptr) {
    line->append(buf);
    // A line longer than the buffer arrives in pieces, and the newline marks the last of them.
    if (!line->empty() && line->back() == '\n') return true;
  }
  // A last line without a newline still counts; the call after it finds nothing and returns false.
  return !line->empty();
}

bool parseFile(FILE* in, const std::string& file, std::vector<ImportKey>* keys) {
  std::string line;
  int lineNo = 0;
  bool ok = true;
  while (ok && readLine(in, &line)) {
    ++lineNo;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Past this point the line has at least one character, which the tests on its first and last
    // character and parseValueLine rely on.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[' && line.back() == ']') {
      ImportKey k;
      if (!qsregParseKeyPath(line.substr(1, line.size() - 2), &k.path)) {
        fprintf(stderr, "qsreg: %s:%d: bad key path %s\n", file.c_str(), lineNo, line.c_str());
        ok = false;
      }
      // After a bad path the entry is added all the same, but ok ends the loop and qsregImport
      // drops the whole list.
      keys->push_back(k);
      continue;
    }
    QsRegValue v;
    if (keys->empty()) {
      fprintf(stderr, "qsreg: %s:%d: a value before the first [key]\n", file.c_str(), lineNo);
      ok = false;
    } else if (!parseValueLine(line, &v)) {
      fprintf(stderr, "qsreg: %s:%d: not a value line: %s\n", file.c_str(), lineNo, line.c_str());
      ok = false;
    } else {
      // A value belongs to the nearest [key] line above it.
      keys->back().values.push_back(v);
    }
  }
  return ok;
}

}  // namespace

int qsregExport(const std::vector<std::string>& args, const std::string& machine) {
  // A third argument other than the overwrite switch leaves this false, and the count test below
  // then refuses the command.
  bool overwrite = args.size() == 3 && (args[2] == "/y" || args[2] == "/Y" || args[2] == "-y");
  if (args.size() != 2 && !overwrite) {
    fprintf(stderr, "qsreg: export takes KEY FILE [/y]\n");
    return QSREG_USAGE;
  }
  QsRegKeyPath path;
  if (!qsregParseKeyPath(args[0], &path)) {
    fprintf(stderr, "qsreg: bad key path %s: it must begin with HKLM or HKCU\n", args[0].c_str());
    return QSREG_USAGE;
  }
  struct stat st;
  if (!overwrite && stat(args[1].c_str(), &st) == 0) {
    fprintf(stderr, "qsreg: %s exists; add /y to overwrite it\n", args[1].c_str());
    return QSREG_USAGE;
  }
  HKEY root = nullptr;
  int rc = qsregOpenRoot(path, machine, &root);
  if (rc != QSREG_OK) return rc;
  HKEY key = nullptr;
  std::string full = qsregFullName(path);
  LONG status = RegOpenKeyExA(root, path.subKey.c_str(), 0, KEY_READ, &key);
  if (root != path.predefined) RegCloseKey(root);
  if (status != ERROR_SUCCESS) return qsregReport(status, full);
  // The file is opened after the key, so a wrong key name does not truncate a file that /y allows
  // to be overwritten.
  FILE* out = fopen(args[1].c_str(), "w");
  if (out == nullptr) {
    RegCloseKey(key);
    fprintf(stderr, "qsreg: cannot write %s: %s\n", args[1].c_str(), strerror(errno));
    return QSREG_FAILED;
  }
  fprintf(out, "%s\n", kHeader);
  status = exportKey(out, key, full);
  RegCloseKey(key);
  // fclose writes out what is still buffered, so a failure of that last write shows up in its
  // result. A registry error is reported ahead of it.
  bool written = fclose(out) == 0;
  if (status != ERROR_SUCCESS) return qsregReport(status, "exporting " + full);
  if (!written) {
    fprintf(stderr, "qsreg: cannot write %s\n", args[1].c_str());
    return QSREG_FAILED;
  }
  printf("The operation completed successfully.\n");
  return QSREG_OK;
}

namespace {

/* The stores an import writes, each through one handle on its root that
** holds the import's transaction. */
struct ImportStore {
  // Identifies the store: import keys with the same predefined root share one entry.
  HKEY predefined;
  // Owned by the list; qsregImport ends its transaction and closes it after the last key.
  HKEY base;
};

/* The handle of k's store, opened with its transaction the first time the
** file names that root. Returns an exit status. */
int importStoreFor(const QsRegKeyPath& k, const std::string& machine, std::vector<ImportStore>* stores,
                   HKEY* base) {
  for (const ImportStore& s : *stores) {
    if (s.predefined == k.predefined) {
      *base = s.base;
      return QSREG_OK;
    }
  }
  HKEY root = nullptr;
  int rc = qsregOpenRoot(k, machine, &root);
  if (rc != QSREG_OK) return rc;
  // root is given back right after this, which leaves base as the handle that carries the
  // transaction.
  LONG status = RegOpenKeyExA(root, "", 0, KEY_ALL_ACCESS, base);
  if (root != k.predefined) RegCloseKey(root);
  if (status == ERROR_SUCCESS) {
    status = qsRegBeginTransaction(*base);
    // An entry joins the list only once its transaction has begun, because the final loop of
    // qsregImport ends one for each entry. On failure the handle is therefore closed here.
    if (status != ERROR_SUCCESS) RegCloseKey(*base);
  }
  if (status != ERROR_SUCCESS) return qsregReport(status, "importing into " + k.rootName);
  stores->push_back({k.predefined, *base});
  return QSREG_OK;
}

}  // namespace

int qsregImport(const std::vector<std::string>& args, const std::string& machine) {
  if (args.size() != 1) {
    fprintf(stderr, "qsreg: import takes FILE\n");
    return QSREG_USAGE;
  }
  FILE* in = fopen(args[0].c_str(), "r");
  if (in == nullptr) {
    fprintf(stderr, "qsreg: cannot read %s: %s\n", args[0].c_str(), strerror(errno));
    return QSREG_USAGE;
  }
  std::vector<ImportKey> keys;
  bool ok = parseFile(in, args[0], &keys);
  fclose(in);
  if (!ok) return QSREG_USAGE;
  /* The whole file is one transaction in each store it names: a failure,
  ** or the end of the process part-way, leaves the stores as they were. */
  std::vector<ImportStore> stores;
  int rc = QSREG_OK;
  for (const ImportKey& k : keys) {
    HKEY base = nullptr;
    rc = importStoreFor(k.path, machine, &stores, &base);
    // Leaves the loop rather than the function, so that transactions already begun are still ended
    // below.
    if (rc != QSREG_OK) break;
    HKEY key = nullptr;
    std::string full = qsregFullName(k.path);
    // Keys are created under base, the handle with the transaction, and not under a freshly opened
    // root.
    LONG status = RegCreateKeyExA(base, k.path.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
    for (size_t i = 0; status == ERROR_SUCCESS && i < k.values.size(); ++i) {
      const QsRegValue& v = k.values[i];
      status = RegSetValueExA(key, v.name.c_str(), 0, v.type, v.data.data(),
                              static_cast<DWORD>(v.data.size()));
    }
    // key is still null when the creation failed.
    if (key != nullptr) RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
      rc = qsregReport(status, "importing " + full);
      break;
    }
  }
  for (const ImportStore& s : stores) {
    // The second argument is true only if nothing has failed so far. It is worked out anew for
    // each store, so once ending one transaction fails, the stores after it get false.
    LONG status = qsRegEndTransaction(s.base, rc == QSREG_OK);
    // An earlier failure keeps its own exit status and is not replaced by one from the clean-up.
    if (status != ERROR_SUCCESS && rc == QSREG_OK) rc = qsregReport(status, "importing into the store");
    RegCloseKey(s.base);
  }
  if (rc != QSREG_OK) return rc;
  printf("The operation completed successfully.\n");
  return QSREG_OK;
}
