// Process environment with strings kept alive (see env.h).
#include "platform/os/env.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <vector>

namespace {

std::mutex qsEnvLock;
// Every string handed to putenv. Never freed: environ, or a caller holding
// an earlier getenv result, may still point into any of them.
std::vector<char*>& qsEnvStrings() {
  static std::vector<char*>* strings = new std::vector<char*>();
  return *strings;
}

}  // namespace

extern "C" int qsPutEnv(const char* nameValue) {
  if (nameValue == nullptr) return -1;
  const char* eq = strchr(nameValue, '=');
  if (eq == nullptr || eq == nameValue) return -1;
  std::lock_guard<std::mutex> hold(qsEnvLock);
  for (char* s : qsEnvStrings()) {
    if (strcmp(s, nameValue) == 0) return putenv(s) == 0 ? 0 : -1;
  }
  char* copy = strdup(nameValue);
  if (copy == nullptr) return -1;
  qsEnvStrings().push_back(copy);
  return putenv(copy) == 0 ? 0 : -1;
}
