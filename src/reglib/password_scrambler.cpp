/*
** The scrambled form in which network-login passwords are stored: "EP" and,
** for each of 18 bytes, the password byte XOR the key byte as a decimal
** number right-aligned in 3 characters. Client programs read this form, so
** it stays as it is; it hides a password from a glance, not from anyone who
** can read the user's store, which is why that store is private to its user.
*/
#include <stdio.h>
#include <string.h>

#include "reglib/reglib_internal.h"

namespace {

const int kBytes = 18;

/* The first 18 bytes of text, zero bytes after its end. */
void firstBytes(const char* text, unsigned char out[kBytes]) {
  memset(out, 0, kBytes);
  if (text == nullptr) return;
  for (int i = 0; i < kBytes && text[i] != '\0'; ++i) out[i] = static_cast<unsigned char>(text[i]);
}

/* The number in the 3 characters at field (leading blanks allowed). */
unsigned fieldValue(const char* field) {
  int i = 0;
  while (i < 3 && field[i] == ' ') ++i;
  unsigned value = 0;
  for (; i < 3 && field[i] >= '0' && field[i] <= '9'; ++i) value = value * 10 + (field[i] - '0');
  return value;
}

}  // namespace

extern "C" char* EnP(char* scrambled, char* password, const char* key, int mode) {
  unsigned char k[kBytes];
  firstBytes(key, k);
  if (mode == 1) {
    if (scrambled == nullptr) return nullptr;
    unsigned char p[kBytes];
    firstBytes(password, p);
    memcpy(scrambled, "EP", 2);
    for (int i = 0; i < kBytes; ++i) {
      snprintf(scrambled + 2 + 3 * i, 4, "%3u", static_cast<unsigned>(p[i] ^ k[i]));
    }
    scrambled[VLTR_SCRAMBLED_LENGTH] = '\0';
    return scrambled;
  }
  if (mode == 2) {
    if (password == nullptr) return nullptr;
    password[0] = '\0';
    /* A text that is not a whole scrambled form (a missing PASS among them)
    ** gives the empty password. */
    if (scrambled == nullptr || strnlen(scrambled, VLTR_SCRAMBLED_LENGTH) < VLTR_SCRAMBLED_LENGTH) {
      return password;
    }
    int i = 0;
    for (; i < kBytes; ++i) {
      unsigned char c = static_cast<unsigned char>(fieldValue(scrambled + 2 + 3 * i) & 0xffu) ^ k[i];
      if (c == 0) break;
      password[i] = static_cast<char>(c);
    }
    password[i] = '\0';
    return password;
  }
  return nullptr;
}
