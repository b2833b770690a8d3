// Reading what the library's diagnostic log gained since a test began, for
// fixtures that count its lines.
#ifndef QS_TESTS_SUPPORT_LOG_SINCE_H
#define QS_TESTS_SUPPORT_LOG_SINCE_H

#include <fstream>
#include <sstream>
#include <string>

// The text of the file at path from byte start on; empty when it is shorter.
inline std::string qsLogSince(const std::string& path, size_t start) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::string all = s.str();
  return all.size() > start ? all.substr(start) : std::string();
}

// How often what stands in text, without overlaps.
inline int qsCountText(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
  return n;
}

#endif
