// Catalogue lookup and safe formatting of catalogue texts (see msgcat.h).
#include "platform/msgcat/msgcat.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/os/file.h"

namespace {

const char* const kNotFound = "Message %d not found.\n";

std::string qsCatalogPath() {
  const char* dir = getenv("VELTRANODIR");
  std::string path = (dir != nullptr) ? dir : "/usr/veltrano";
  return path + "/msg/qestra.msg";
}

// Resolves \n, \t and \\ in place of the catalogue's escapes.
std::string qsUnescape(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\\' && (p[1] == 'n' || p[1] == 't' || p[1] == '\\')) {
      out += p[1] == 'n' ? '\n' : p[1] == 't' ? '\t' : '\\';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Finds number in the catalogue; true with its text when found.
bool qsLookup(int number, std::string* text) {
  FILE* f = qsFopen(qsCatalogPath().c_str(), "r");
  if (f == nullptr) return false;
  char line[1024];
  bool found = false;
  while (!found && fgets(line, sizeof line, f) != nullptr) {
    size_t len = strlen(line);
    bool whole = len > 0 && line[len - 1] == '\n';
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';
    if (!whole && !feof(f)) {
      // Over-long line: skip the rest of it, it is not a usable entry.
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
      continue;
    }
    if (line[0] == '#' || line[0] == '\0' || !isdigit(static_cast<unsigned char>(line[0]))) continue;
    char* end = nullptr;
    long n = strtol(line, &end, 10);
    if (end == nullptr || *end != '\t' || n != number) continue;
    *text = qsUnescape(end + 1);
    found = true;
  }
  fclose(f);
  return found;
}

// True when every conversion of text is one this layer allows and they use
// the arguments of argKinds in order (fewer is fine, more is not).
bool qsFitsArguments(const std::string& text, const char* argKinds) {
  size_t used = 0;
  size_t kinds = argKinds != nullptr ? strlen(argKinds) : 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    ++i;
    if (i < text.size() && text[i] == '%') continue;
    while (i < text.size() && strchr("-+ #0", text[i]) != nullptr) ++i;
    while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) ++i;
    }
    if (i >= text.size() || used >= kinds) return false;
    char conv = text[i];
    char kind = argKinds[used++];
    if (kind == 's' && conv == 's') continue;
    if (kind == 'd' && strchr("diuxXo", conv) != nullptr) continue;
    return false;
  }
  return true;
}

// The format to use for number with these arguments; fallback is true when
// it is the not-found text (which takes the number as its one argument).
std::string qsChooseFormat(int number, const char* argKinds, bool* fallback) {
  std::string text;
  *fallback = !(qsLookup(number, &text) && qsFitsArguments(text, argKinds));
  return *fallback ? std::string(kNotFound) : text;
}

std::string qsFormatV(int number, const char* argKinds, va_list ap, bool* fallback) {
  std::string format = qsChooseFormat(number, argKinds, fallback);
  char buf[2048];
  if (*fallback) {
    snprintf(buf, sizeof buf, kNotFound, number);
  } else {
    vsnprintf(buf, sizeof buf, format.c_str(), ap);
  }
  return buf;
}

void qsCopyCut(const std::string& s, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  size_t n = s.size() < outSize - 1 ? s.size() : outSize - 1;
  memcpy(out, s.data(), n);
  out[n] = '\0';
}

}  // namespace

extern "C" int qsMsgText(int number, char* out, size_t outSize) {
  std::string text;
  if (qsLookup(number, &text)) {
    qsCopyCut(text, out, outSize);
    return 1;
  }
  char buf[64];
  snprintf(buf, sizeof buf, kNotFound, number);
  qsCopyCut(buf, out, outSize);
  return 0;
}

extern "C" int qsMsgFormatV(char* out, size_t outSize, int number, const char* argKinds, va_list ap) {
  bool fallback = false;
  std::string s = qsFormatV(number, argKinds, ap, &fallback);
  qsCopyCut(s, out, outSize);
  return fallback ? 0 : 1;
}

extern "C" int qsMsgFormat(char* out, size_t outSize, int number, const char* argKinds, ...) {
  va_list ap;
  va_start(ap, argKinds);
  int used = qsMsgFormatV(out, outSize, number, argKinds, ap);
  va_end(ap);
  return used;
}

extern "C" int qsMsgPrint(FILE* stream, int number, const char* argKinds, ...) {
  va_list ap;
  va_start(ap, argKinds);
  bool fallback = false;
  std::string s = qsFormatV(number, argKinds, ap, &fallback);
  va_end(ap);
  if (stream != nullptr) {
    fputs(s.c_str(), stream);
    fflush(stream);
  }
  return fallback ? 0 : 1;
}
