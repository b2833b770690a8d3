// The UTF-8-aware cut of a text to a field's width (see text_cut.h).
#include "platform/base/text_cut.h"

#include <stdint.h>
#include <string.h>

namespace {

// Length of the UTF-8 sequence that starts at text[i] (within length), or 0
// when the bytes there are not one well-formed character.
size_t utf8Length(const unsigned char* text, size_t i, size_t length) {
  unsigned char c = text[i];
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
    cp = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    cp = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > length) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((text[i + k] & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (text[i + k] & 0x3f);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
    return 0;
  return n;
}

bool validUtf8(const unsigned char* text, size_t length) {
  for (size_t i = 0; i < length;) {
    size_t n = utf8Length(text, i, length);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" size_t qsCutLength(const char* text, size_t length, size_t max) {
  if (text == nullptr || length <= max) return text == nullptr ? 0 : length;
  size_t n = max;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  if (validUtf8(t, length)) {
    // Back off over continuation bytes to the start of the character that
    // does not fit whole.
    while (n > 0 && (t[n] & 0xc0) == 0x80) --n;
  }
  return n;
}

extern "C" size_t qsCutTextN(char* out, size_t outSize, const char* text, size_t length) {
  if (out == nullptr || outSize == 0) return 0;
  size_t n = qsCutLength(text, text != nullptr ? length : 0, outSize - 1);
  if (n > 0) memcpy(out, text, n);
  out[n] = '\0';
  return n;
}

extern "C" size_t qsCutText(char* out, size_t outSize, const char* text) {
  return qsCutTextN(out, outSize, text, text != nullptr ? strlen(text) : 0);
}
