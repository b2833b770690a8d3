/*
** Value types and data as text: /t and /d of add, the data shown by query,
** and the quoting of the export format.
*/
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "tools/qsreg/qsreg.h"

namespace {

// Converts value types and data between stored bytes and text, and quotes text for the export
// format. One table serves the type lookups in both directions. Strings are stored with a closing
// zero byte, numbers are built byte by byte so that the host's byte order does not matter, and the
// remaining types are pairs of hexadecimal digits. Numeric data of an unexpected size is shown as
// hexadecimal instead of failing.
const struct {
  const char* name;
  DWORD type;
} kTypes[] = {
    {"REG_NONE", REG_NONE},   {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN},
    {"REG_MULTI_SZ", REG_MULTI_SZ}, {"REG_QWORD", REG_QWORD},
};

bool parseNumber(const std::string& text, unsigned long long max, unsigned long long* out) {
  // strtoull would accept "-1" and wrap it to a huge unsigned value, so a leading minus is refused
  // before the call.
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 lets the prefix choose the base: "16" and "0x10" are both sixteen, and "010" is octal
  // eight.
  unsigned long long v = strtoull(text.c_str(), &end, 0);
  // errno catches a number too big for the type, *end catches trailing characters as in "12z", and
  // max narrows the range to the value type.
  if (errno != 0 || *end != '\0' || v > max) return false;
  *out = v;
  return true;
}

std::string hex(const std::vector<unsigned char>& data) {
  std::string out;
  char b[3];
  for (unsigned char c : data) {
    snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

}  // namespace

bool qsregTypeByName(const std::string& name, DWORD* type) {
  for (const auto& t : kTypes) {
    if (strcasecmp(t.name, name.c_str()) == 0) {
      *type = t.type;
      return true;
    }
  }
  return false;
}

std::string qsregTypeName(DWORD type) {
  for (const auto& t : kTypes) {
    if (t.type == type) return t.name;
  }
  return "";
}

bool qsregParseData(DWORD type, const std::string& text, std::vector<unsigned char>* data) {
  data->clear();
  unsigned long long v = 0;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      data->assign(text.begin(), text.end());
      // The terminator is part of the stored data, so an empty text becomes one zero byte.
      data->push_back(0);
      return true;
    case REG_MULTI_SZ: {
      /* Strings separated by the two characters "\0". */
      size_t start = 0;
      for (;;) {
        // For the text a\0b the separator is found at 1 and the next part starts at 3, giving the
        // bytes 61 00 62 00 and then the closing 00 of the list.
        size_t sep = text.find("\\0", start);
        std::string part = text.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        data->insert(data->end(), part.begin(), part.end());
        data->push_back(0);
        if (sep == std::string::npos) break;
        start = sep + 2;
      }
      data->push_back(0);
      return true;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
      if (!parseNumber(text, 0xffffffffull, &v)) return false;
      for (int i = 0; i < 4; ++i) {
        // REG_DWORD stores the low byte first and the big-endian type the high byte first:
        // 0x12345678 becomes 78 56 34 12 or 12 34 56 78.
        int shift = type == REG_DWORD ? 8 * i : 8 * (3 - i);
        data->push_back(static_cast<unsigned char>(v >> shift));
      }
      return true;
    case REG_QWORD:
      if (!parseNumber(text, ~0ull, &v)) return false;
      for (int i = 0; i < 8; ++i) data->push_back(static_cast<unsigned char>(v >> (8 * i)));
      return true;
    default:
      /* Hexadecimal digits, two a byte. */
      if (text.size() % 2 != 0) return false;
      for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        unsigned long b = strtoul(pair, &end, 16);
        // strtoul skips leading blanks and accepts a sign, so the first character is checked by
        // itself to refuse " 5" and "+5". A bad second digit, as in "5g", stops the conversion
        // early and shows in *end.
        if (*end != '\0' || !isxdigit(static_cast<unsigned char>(pair[0]))) return false;
        data->push_back(static_cast<unsigned char>(b));
      }
      return true;
  }
}

std::string qsregShowData(DWORD type, const std::vector<unsigned char>& data) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return std::string(reinterpret_cast<const char*>(data.data()),
                         strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
    case REG_MULTI_SZ: {
      std::string out;
      size_t i = 0;
      // An empty string ends the list. The length is bounded by the bytes left, so a last string
      // without its terminator is still read, and i then passes the end and stops the loop.
      while (i < data.size() && data[i] != 0) {
        size_t len = strnlen(reinterpret_cast<const char*>(data.data()) + i, data.size() - i);
        if (!out.empty()) out += "\\0";
        out.append(reinterpret_cast<const char*>(data.data()) + i, len);
        i += len + 1;
      }
      return out;
    }
    case REG_DWORD:
      if (data.size() == 4) {
        char b[16];
        // The bytes are promoted to int, so the top one is made unsigned first; shifting 0x80 or
        // more by 24 would not fit a signed int.
        snprintf(b, sizeof b, "0x%x", data[0] | data[1] << 8 | data[2] << 16 | static_cast<unsigned>(data[3]) << 24);
        return b;
      }
      break;
    case REG_QWORD:
      if (data.size() == 8) {
        unsigned long long v = 0;
        // The lowest byte is stored first, so the loop runs from the last byte down.
        for (int i = 7; i >= 0; --i) v = v << 8 | data[i];
        char b[24];
        snprintf(b, sizeof b, "0x%llx", v);
        return b;
      }
      break;
  }
  return hex(data);
}

std::string qsregQuote(const std::string& text) {
  std::string out = "\"";
  // As unsigned char, bytes from 0x80 up are not mistaken for control characters and pass through
  // unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char b[5];
          snprintf(b, sizeof b, "\\x%02x", c);
          out += b;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Reads one quoted text starting at *pos. On success *pos moves just past the closing quote, so
// the caller can go on from there; on failure it stays put, though out may hold a partial text.
bool qsregUnquote(const std::string& text, size_t* pos, std::string* out) {
  out->clear();
  size_t i = *pos;
  if (i >= text.size() || text[i] != '"') return false;
  for (++i; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case '"': *out += '"'; break;
      case '\\': *out += '\\'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'x': {
        if (i + 2 >= text.size() || !isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !isxdigit(static_cast<unsigned char>(text[i + 2]))) {
          return false;
        }
        *out += static_cast<char>(strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
        // This leaves i on the second digit, and the loop's own increment then steps past the
        // escape.
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return false;
}
