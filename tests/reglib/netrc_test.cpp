// Network logins, the protocol list and the password scrambler.
#include <string.h>

#include <string>

#include "registry/registry_test_env.h"
#include "reglib/reglib_test_util.h"
#include "reglib/vltrreg.h"

namespace {

// Checks that logins written by VltrRegNetrc come back unchanged, that their passwords are stored
// only in the form EnP produces, and that the host and protocol lists have the expected layout.
// EnP combines the password with a key, which for a stored login is the user name, so the tests
// can compute the expected PASS value themselves. In the login calls, mode 1 reads, 2 writes and 4
// deletes.
class NetLogins : public RegistryTestEnv {
 protected:
  // The record is zeroed first, so the fields are terminated texts. The arguments must fit their
  // fields, as strcpy does not check.
  static VltrNetrcRecord login(const char* host, const char* user, const char* password,
                               const char* ask) {
    VltrNetrcRecord r;
    memset(&r, 0, sizeof r);
    strcpy(r.host, host);
    strcpy(r.user, user);
    strcpy(r.password, password);
    strcpy(r.askPassword, ask);
    return r;
  }
};

// The result needs 57 bytes with its NUL. Filling the buffer with 'x' makes a missing terminator
// show up as extra text.
std::string scramble(const char* password, const char* key) {
  char out[64];
  memset(out, 'x', sizeof out);
  EXPECT_EQ(EnP(out, const_cast<char*>(password), key, 1), out);
  return out;
}

std::string unscramble(const char* text, const char* key) {
  char out[32];
  memset(out, 'x', sizeof out);
  EXPECT_EQ(EnP(const_cast<char*>(text), out, key, 2), out);
  return out;
}

TEST(PasswordScrambler, RoundTripsAndFixedForm) {
  const struct {
    const char* password;
    const char* key;
    const char* back;
  } cases[] = {
      {"secret", "alice", "secret"},
      {"", "alice", ""},
      {"exactly18charsxxxx", "k", "exactly18charsxxxx"},
      {"nineteen-characters", "k", "nineteen-characters"},  // cut below
      {"pw", "", "pw"},
      {"pw", "a-key-longer-than-eighteen", "pw"},
  };
  for (const auto& c : cases) {
    std::string s = scramble(c.password, c.key);
    // The length does not depend on the password: "EP" and 18 groups of three characters give 2 +
    // 54 = 56. The 19-character password therefore loses its last letter.
    EXPECT_EQ(s.size(), 56u) << c.password;
    EXPECT_EQ(s.compare(0, 2, "EP"), 0);
    EXPECT_EQ(unscramble(s.c_str(), c.key), std::string(c.back).substr(0, 18)) << c.password;
  }
  // 'a' ^ 'a' = 0 shows as "  0"; 'b' ^ 'a' = 3; past both texts 0 again.
  std::string want = "EP  0  3";
  // The first two groups are already in the text, so 16 more complete the 18.
  for (int i = 2; i < 18; ++i) want += "  0";
  EXPECT_EQ(scramble("ab", "aa"), want);
  // A byte above 99 takes all three places.
  EXPECT_EQ(scramble("\xff", "").substr(0, 5), "EP255");
  // Another key gives another text, and the key is needed to read it.
  EXPECT_NE(scramble("secret", "alice"), scramble("secret", "bob"));
  // Reading combines the text with the key again, so a wrong key gives other letters instead of an
  // error: 's' ^ 'a' = 18, and 18 ^ 'b' = 112, which is 'p'.
  EXPECT_NE(unscramble(scramble("secret", "alice").c_str(), "bob"), "secret");
}

TEST(PasswordScrambler, ShortOrMissingTextsGiveAnEmptyPassword) {
  // "EP  1  2" has the right start but only 8 of the 56 characters, and is treated like no text at
  // all.
  const char* const texts[] = {"", "EP", "EP  1  2", nullptr};
  for (const char* text : texts) {
    char out[19] = "untouched";
    EXPECT_EQ(EnP(const_cast<char*>(text), out, "key", 2), out);
    EXPECT_STREQ(out, "") << (text ? text : "(null)");
  }
  char out[64];
  // An unknown mode is the case in which the result is null and not the output buffer.
  EXPECT_EQ(EnP(out, out, "k", 3), nullptr);
}

TEST_F(NetLogins, WriteReadEnumerateDelete) {
  VltrNetrcRecord r = login("db1.example", "alice", "s3cret", "Y");
  ASSERT_EQ(VltrRegNetrc(2, &r), 0);
  std::string pass = qsTestGet(HKEY_CURRENT_USER, QS_NETRC_PATH "\\db1.example", "PASS");
  EXPECT_EQ(pass, scramble("s3cret", "alice"));
  EXPECT_EQ(qsTestGet(HKEY_CURRENT_USER, QS_NETRC_PATH "\\db1.example", "USER"), "alice");
  VltrNetrcRecord second = login("db2", "bob", "pw", "Y");
  ASSERT_EQ(VltrRegNetrc(2, &second), 0);

  // A read needs only the host, and the host is found regardless of case.
  VltrNetrcRecord back = login("DB1.EXAMPLE", "", "", "");
  ASSERT_EQ(VltrRegNetrc(1, &back), 0);
  EXPECT_STREQ(back.user, "alice");
  EXPECT_STREQ(back.password, "s3cret");
  EXPECT_STREQ(back.askPassword, "Y");

  char buf[64];
  DWORD size = sizeof buf;
  DWORD count = 0;
  ASSERT_EQ(VltrRegNetrcEnum(buf, &size, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(size, 17u);  // "db1.example" + "db2" with NULs, + 1
  EXPECT_EQ(memcmp(buf, "db1.example\0db2\0", 17), 0);

  EXPECT_EQ(VltrRegNetrc(4, &second), 0);
  EXPECT_EQ(VltrRegNetrc(1, &second), VLTRREG_NO_KEY);
  EXPECT_EQ(VltrRegNetrc(3, &second), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VltrRegNetrc(1, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VltrRegNetrcEnum(buf, nullptr, &count), ERROR_INVALID_PARAMETER);
}

TEST_F(NetLogins, AskPasswordNKeepsNoPassword) {
  VltrNetrcRecord r = login("db1", "alice", "s3cret", "N");
  ASSERT_EQ(VltrRegNetrc(2, &r), 0);
  // The write also clears the password in the caller's own record, and PASS is stored as the
  // scrambled empty text instead of being left out.
  EXPECT_STREQ(r.password, "");
  EXPECT_EQ(qsTestGet(HKEY_CURRENT_USER, QS_NETRC_PATH "\\db1", "PASS"), scramble("", "alice"));

  // Whatever PASS holds, "N" reads as no password.
  ASSERT_EQ(qsTestPut(HKEY_CURRENT_USER, QS_NETRC_PATH "\\db1", "PASS",
                      scramble("other", "alice").c_str()),
            0);
  // The "junk" shows that the read empties the field and does not merely leave it alone.
  VltrNetrcRecord back = login("db1", "", "junk", "");
  ASSERT_EQ(VltrRegNetrc(1, &back), 0);
  EXPECT_STREQ(back.askPassword, "N");
  EXPECT_STREQ(back.password, "");

  // A missing PASS with another flag reads as the empty password too.
  ASSERT_EQ(qsTestPut(HKEY_CURRENT_USER, QS_NETRC_PATH "\\db2", "USER", "bob"), 0);
  VltrNetrcRecord bare = login("db2", "", "junk", "");
  ASSERT_EQ(VltrRegNetrc(1, &bare), 0);
  EXPECT_STREQ(bare.user, "bob");
  EXPECT_STREQ(bare.password, "");
}

TEST_F(NetLogins, ProtocolList) {
  ASSERT_EQ(qsTestPut(HKEY_CURRENT_USER, QS_NETRC_PATH, "PROTOCOLLIST", "a;b;c"), 0);
  DWORD size = 0;
  // The 7 shows that a size query sets the count to 0, although the list has three names.
  DWORD count = 7;
  EXPECT_EQ(VltrRegProtocolEnum(1, nullptr, &size, &count), 0);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(count, 0u);
  char buf[16];
  size = sizeof buf;
  ASSERT_EQ(VltrRegProtocolEnum(1, buf, &size, &count), 0);
  // The count is the number of separators, one less than the number of names: "a;b;c" gives 2.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(memcmp(buf, "a\0b\0c\0", 6), 0);

  char names[] = "tcp\0ipx\0pipe";
  size = sizeof names;
  // Writing counts the same way, so 2 joins three names. The caller's list must be unchanged
  // afterwards.
  count = 2;
  ASSERT_EQ(VltrRegProtocolEnum(2, names, &size, &count), 0);
  EXPECT_EQ(qsTestGet(HKEY_CURRENT_USER, QS_NETRC_PATH, "PROTOCOLLIST"), "tcp;ipx;pipe");
  EXPECT_EQ(memcmp(names, "tcp\0ipx\0pipe", sizeof names), 0);

  char small[4];
  size = sizeof small;
  EXPECT_EQ(VltrRegProtocolEnum(1, small, &size, &count), ERROR_MORE_DATA);
  EXPECT_EQ(VltrRegProtocolEnum(3, buf, &size, &count), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VltrRegProtocolEnum(1, buf, nullptr, &count), ERROR_INVALID_PARAMETER);
}

}  // namespace
