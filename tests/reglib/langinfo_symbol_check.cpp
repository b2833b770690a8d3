// A program linked against libqssnmp.so and the C library: its own calls to
// nl_langinfo, and the C library's function, keep the C library's answers,
// while a caller that binds ours by version gets the regional settings.
// Exits 0 when all holds; prints what differs otherwise.
#include <dlfcn.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <ftw.h>
#include <unistd.h>

#include <string>

#include "platform/registry/registry.h"
#include "reglib/vltrreg.h"

extern "C" char* ourLanginfo(int item);
VLTRREG_NL_LANGINFO_SYMVER(ourLanginfo);

static int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

/* The regional settings the checks expect, in a user store of their own. */
static bool putRegionalSettings(std::string* dir) {
  char tmpl[] = "/tmp/qs-langinfo-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return false;
  *dir = tmpl;
  setenv("QS_USER_REGISTRY", (*dir + "/user.db").c_str(), 1);
  HKEY k = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &k, nullptr) != 0) {
    return false;
  }
  const char* const values[][2] = {{"sDate", "/"}, {"sShortdate", "M/d/yyyy"}, {"sLanguage", "ENU"}};
  bool ok = true;
  for (const auto& v : values) {
    ok = ok && RegSetValueExA(k, v[0], 0, REG_SZ, reinterpret_cast<const BYTE*>(v[1]),
                              static_cast<DWORD>(strlen(v[1]) + 1)) == 0;
  }
  RegCloseKey(k);
  return ok;
}

static int check();

int main() {
  std::string dir;
  int result = putRegionalSettings(&dir) ? check() : 1;
  if (!dir.empty()) nftw(dir.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
  return result;
}

static int check() {
  int failures = 0;
  setlocale(LC_ALL, "C");
  void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  typedef char* (*Fn)(nl_item);
  Fn cLanginfo = libc != nullptr ? reinterpret_cast<Fn>(dlsym(libc, "nl_langinfo")) : nullptr;
  if (cLanginfo == nullptr) {
    puts("no C library nl_langinfo");
    return 1;
  }
  const char* expected = cLanginfo(CODESET);
  const char* direct = nl_langinfo(CODESET);
  if (expected[0] == '\0' || strcmp(direct, expected) != 0) {
    printf("CODESET: program got \"%s\", C library says \"%s\"\n", direct, expected);
    ++failures;
  }
  Fn viaDefault = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "nl_langinfo"));
  if (viaDefault == nullptr || strcmp(viaDefault(CODESET), expected) != 0) {
    puts("CODESET through the default lookup is not the C library's");
    ++failures;
  }

  // Ours, by version: linked and looked up.
  void* ours = dlopen("libqssnmp.so", RTLD_NOW | RTLD_NOLOAD);
  VltrNlLanginfoFn byVersion =
      ours != nullptr ? reinterpret_cast<VltrNlLanginfoFn>(
                            dlvsym(ours, "nl_langinfo", VLTRREG_NL_LANGINFO_VERSION))
                      : nullptr;
  const struct {
    int item;
    const char* want;
  } cases[] = {{1, "/M/D/Y"}, {100, "ENU"}, {2, ""}};
  for (const auto& c : cases) {
    const char* linked = ourLanginfo(c.item);
    const char* looked = byVersion != nullptr ? byVersion(c.item) : "<no symbol>";
    if (strcmp(linked, c.want) != 0 || strcmp(looked, c.want) != 0) {
      printf("item %d: linked \"%s\", looked up \"%s\", want \"%s\"\n", c.item, linked, looked,
             c.want);
      ++failures;
    }
  }
  if (strcmp(nl_langinfo(CODESET), expected) != 0) {
    puts("CODESET changed after our calls");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
