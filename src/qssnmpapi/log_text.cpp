// The log's escaping formatter and the UTF-8-aware cut (see log_text.h).
#include "qssnmpapi/log_text.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

// Turns a printf-style format and its arguments into log text, escaping what %s and %c bring in.
// qsFormatEscaped copies literal text, has parseConversion read each conversion, then fetches the
// argument in the type that conversion calls for. Text goes through qsAppendEscaped and
// appendPadded, while numbers are handed back to snprintf by appendNumber. The parser and the
// fetching code advance one shared va_list, so arguments must be taken strictly in format order.
// Output is appended, so what the string already holds stays.
const char kHex[] = "0123456789abcdef";

// The high four bits pick the first digit and the low four the second: 0x1b gives kHex[1] and
// kHex[11], written as \x1b.
void appendHexByte(std::string* out, unsigned char c) {
  out->append("\\x");
  out->push_back(kHex[c >> 4]);
  out->push_back(kHex[c & 0xf]);
}

// One conversion of a format, as parsed.
struct Conversion {
  char flags[8];
  int width;      // -1: none
  int precision;  // -1: none
  char length[3]; // "", "h", "hh", "l", "ll", "j", "z", "t", "L"
  char kind;
};

// Parses the conversion after the '%' at *p, taking '*' widths and
// precisions from args; *p is left after the conversion character. false
// at a format that ends inside a conversion.
bool parseConversion(const char** p, Conversion* c, va_list* args) {
  const char* s = *p;
  size_t nf = 0;
  while (*s != '\0' && strchr("-+ #0'", *s) != nullptr) {
    // Flags beyond the seventh are skipped but still consumed, which keeps room for the terminator
    // and leaves s at the width.
    if (nf + 1 < sizeof c->flags) c->flags[nf++] = *s;
    ++s;
  }
  c->flags[nf] = '\0';
  c->width = -1;
  if (*s == '*') {
    int w = va_arg(*args, int);
    if (w < 0) {
      // A negative '*' width means left-justified.
      if (nf + 1 < sizeof c->flags) {
        c->flags[nf++] = '-';
        c->flags[nf] = '\0';
      }
      w = -w;
    }
    c->width = w;
    ++s;
  } else if (*s >= '0' && *s <= '9') {
    c->width = 0;
    while (*s >= '0' && *s <= '9') c->width = c->width * 10 + (*s++ - '0');
  }
  c->precision = -1;
  if (*s == '.') {
    ++s;
    if (*s == '*') {
      int prec = va_arg(*args, int);
      // As in printf, a negative '*' precision counts as none given, while a bare '.' means
      // precision 0, so "%.s" writes no text.
      c->precision = prec < 0 ? -1 : prec;
      ++s;
    } else {
      c->precision = 0;
      while (*s >= '0' && *s <= '9') c->precision = c->precision * 10 + (*s++ - '0');
    }
  }
  size_t nl = 0;
  while (*s != '\0' && strchr("hljztLq", *s) != nullptr) {
    if (nl + 1 < sizeof c->length) c->length[nl++] = *s;
    ++s;
  }
  c->length[nl] = '\0';
  if (*s == '\0') return false;
  c->kind = *s++;
  *p = s;
  // *p moves only on success. On failure the caller still has the position of the '%' and copies
  // the rest of the format from there.
  return true;
}

// Pads text to the conversion's width and appends it.
void appendPadded(std::string* out, const Conversion& c, const std::string& text) {
  // The width counts bytes after escaping: "%5s" with an 'a' and a newline gives the three bytes
  // a\n and so two spaces of padding.
  size_t width = c.width > 0 ? static_cast<size_t>(c.width) : 0;
  size_t pad = text.size() < width ? width - text.size() : 0;
  bool left = strchr(c.flags, '-') != nullptr;
  if (!left) out->append(pad, ' ');
  out->append(text);
  if (left) out->append(pad, ' ');
}

// Appends one numeric conversion by handing it, rebuilt, to snprintf.
template <typename T>
void appendNumber(std::string* out, const Conversion& c, T value) {
  char conversionText[32];
  // The parsed pieces go back in printf's order: flags "-", width 8, precision 3, length "ll" and
  // kind 'd' become "%-8.3lld". T must be the type that this length and kind name, since snprintf
  // reads the value by them.
  int n = snprintf(conversionText, sizeof conversionText, "%%%s", c.flags);
  if (c.width >= 0) n += snprintf(conversionText + n, sizeof conversionText - n, "%d", c.width);
  if (c.precision >= 0) n += snprintf(conversionText + n, sizeof conversionText - n, ".%d", c.precision);
  snprintf(conversionText + n, sizeof conversionText - n, "%s%c", c.length, c.kind);
  char buf[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int len = snprintf(buf, sizeof buf, conversionText, value);
#pragma GCC diagnostic pop
  if (len < 0) return;
  if (static_cast<size_t>(len) < sizeof buf) {
    out->append(buf, static_cast<size_t>(len));
    return;
  }
  // snprintf returned the full length it needed, so a result of 512 bytes or more is formatted
  // again into a string of that size plus the terminator.
  std::string big(static_cast<size_t>(len) + 1, '\0');
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  snprintf(&big[0], big.size(), conversionText, value);
#pragma GCC diagnostic pop
  out->append(big.c_str(), static_cast<size_t>(len));
}

// Taking an argument in the wrong type would also misplace the ones after it. For h and hh an int
// is taken, but the modifier stays in the rebuilt conversion, so snprintf narrows the value: 300
// under "%hhu" prints 44.
void appendInteger(std::string* out, const Conversion& c, va_list* args) {
  bool isSigned = c.kind == 'd' || c.kind == 'i';
  const char* l = c.length;
  if (strcmp(l, "ll") == 0 || strcmp(l, "q") == 0) {
    if (isSigned) appendNumber(out, c, va_arg(*args, long long));
    else appendNumber(out, c, va_arg(*args, unsigned long long));
  } else if (strcmp(l, "l") == 0) {
    if (isSigned) appendNumber(out, c, va_arg(*args, long));
    else appendNumber(out, c, va_arg(*args, unsigned long));
  } else if (strcmp(l, "j") == 0) {
    if (isSigned) appendNumber(out, c, va_arg(*args, intmax_t));
    else appendNumber(out, c, va_arg(*args, uintmax_t));
  } else if (strcmp(l, "z") == 0 || strcmp(l, "t") == 0) {
    if (isSigned) appendNumber(out, c, va_arg(*args, ptrdiff_t));
    else appendNumber(out, c, va_arg(*args, size_t));
  } else {
    // int, and the h and hh forms, which are promoted to int.
    if (isSigned) appendNumber(out, c, va_arg(*args, int));
    else appendNumber(out, c, va_arg(*args, unsigned int));
  }
}

}  // namespace

void qsAppendEscaped(std::string* out, const char* text, size_t length) {
  // Bytes are compared unsigned: with a signed char, every byte from 0x80 up would be negative,
  // pass the test below 0x20 and break UTF-8 text.
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = t[i];
    if (c == '\n') {
      out->append("\\n");
    } else if (c == '\r') {
      out->append("\\r");
    } else if (c == '\t') {
      out->append("\\t");
    } else if (c < 0x20 || c == 0x7f) {
      appendHexByte(out, c);
    } else if (c == 0xc2 && i + 1 < length && t[i + 1] >= 0x80 && t[i + 1] <= 0x9f) {
      appendHexByte(out, c);
      appendHexByte(out, t[++i]);
    } else {
      out->push_back(static_cast<char>(c));
    }
  }
}

void qsFormatEscaped(std::string* out, const char* format, va_list argsIn) {
  va_list args;
  // The copy is a true local va_list whose address can be passed on. A va_list parameter may have
  // decayed to a pointer where the type is an array.
  va_copy(args, argsIn);
  const char* p = format != nullptr ? format : "";
  while (*p != '\0') {
    const char* pct = strchr(p, '%');
    if (pct == nullptr) {
      out->append(p);
      break;
    }
    out->append(p, static_cast<size_t>(pct - p));
    p = pct + 1;
    if (*p == '%') {
      out->push_back('%');
      ++p;
      continue;
    }
    Conversion c;
    if (!parseConversion(&p, &c, &args)) {
      // A format that ends inside a conversion is written as it is.
      out->append(pct);
      break;
    }
    switch (c.kind) {
      case 's': {
        std::string text;
        if (c.length[0] == 'l') {
          const wchar_t* w = va_arg(args, const wchar_t*);
          text = w != nullptr ? "(wide text)" : "(null)";
        } else {
          const char* s = va_arg(args, const char*);
          if (s == nullptr) {
            text = "(null)";
          } else {
            // With a precision the text need not be terminated within it, so strnlen stops at that
            // many bytes.
            size_t n = c.precision >= 0 ? strnlen(s, static_cast<size_t>(c.precision)) : strlen(s);
            qsAppendEscaped(&text, s, n);
          }
        }
        appendPadded(out, c, text);
        break;
      }
      case 'c': {
        char ch = static_cast<char>(va_arg(args, int));
        std::string text;
        // The length is passed as 1, so a zero character is written as \x00 and does not end the
        // text.
        qsAppendEscaped(&text, &ch, 1);
        appendPadded(out, c, text);
        break;
      }
      case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
        appendInteger(out, c, &args);
        break;
      case 'p':
        c.length[0] = '\0';
        appendNumber(out, c, va_arg(args, void*));
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        if (c.length[0] == 'L') appendNumber(out, c, va_arg(args, long double));
        else {
          // The length is cleared because it would be rebuilt into the conversion: "%lf" takes a
          // double just like "%f".
          c.length[0] = '\0';
          appendNumber(out, c, va_arg(args, double));
        }
        break;
      // The pointer is taken but nothing is stored through it, so the arguments that follow stay
      // in step.
      case 'n':
        (void)va_arg(args, void*);
        break;
      default:
        // Unknown conversion: written as it stands, no argument taken.
        out->append(pct, static_cast<size_t>(p - pct));
        break;
    }
  }
  // Both early ends of the loop use break, not return, so the copied list is released on every
  // path.
  va_end(args);
}
