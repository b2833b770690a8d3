// `qssim run --register`: what a client program finds in the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry/registry.h"
#include "reglib/vltrreg.h"
#include "registry/registry_test_env.h"
#include "tests/support/qssim_fixture.h"

namespace {

// Starts the server with --register and reads the outcome back in two ways, through the client
// registry functions and through plain registry calls. Both helpers turn a failed read into text,
// so a mismatch shows the reason instead of an empty value.
std::string env(const char* name) {
  char buffer[512] = "";
  DWORD size = sizeof buffer;
  LONG rc = VltrRegGetEnv(HKEY_LOCAL_MACHINE, name, buffer, &size);
  return rc == VLTRREG_OK ? buffer : "status " + std::to_string(rc);
}

// The key is closed before the result is judged, so it is released on both outcomes. A value of
// another type than REG_SZ counts as no version.
std::string setupVersion() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Veltrano\\Qestra\\CurrentVersion\\Setup", 0, KEY_READ, &key) != 0)
    return "no Setup key";
  char buffer[64] = "";
  DWORD type = 0, size = sizeof buffer;
  LONG rc = RegQueryValueExA(key, "Version", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return rc == 0 && type == REG_SZ ? buffer : "no Version";
}

class QssimRegister : public RegistryTestEnv {
 protected:
  // The server stops first, while the registry environment it was registered in is still in place.
  void TearDown() override {
    qssimStop(sim);
    RegistryTestEnv::TearDown();
  }
  QssimInstance sim;
};

TEST_F(QssimRegister, ClientEnvironmentVersionAndSqlHostsEntryAreTheScenarios) {
  struct {
    const char* sqlhosts;
    const char* wantSqlHosts;
  } cases[] = {{"hostsbox", "hostsbox"}, {"", "dbhost7"}};  // no SQL hosts machine: the server's own host
  for (const auto& c : cases) {
    // The JSON text is cut around the sqlhosts value. The second case yields "sqlhosts": "", for
    // which the host dbhost7 is expected.
    std::string scenario = qssimWriteScenario(
        std::string(R"({"server": {"name": "regsrv", "number": 5, "shmBase": "0x0C000000", "mode": 3,
                       "version": "9.40.UC2", "configFile": "qsconfig.reg", "host": "dbhost7",
                       "service": "qs_regsrv", "protocol": "qssoctcp", "sqlhosts": ")") +
            c.sqlhosts + R"("}})",
        "register");
    ASSERT_TRUE(qssimStart(sim, scenario, "Register", {"--register"})) << sim.error;
    EXPECT_EQ(env("VELTRANOSERVER"), "regsrv");
    EXPECT_EQ(env("VELTRANODIR"), sim.installDir);
    EXPECT_EQ(env("QSCONFIG"), "qsconfig.reg");
    EXPECT_EQ(env("VELTRANOSQLHOSTS"), c.wantSqlHosts) << "sqlhosts \"" << c.sqlhosts << "\"";
    EXPECT_EQ(setupVersion(), "9.40.UC2");

    VltrSqlHostsRecord rec;
    // The record serves as both input and output: serverName selects the entry, and the read fills
    // in the host, service, protocol and options checked below.
    std::memset(&rec, 0, sizeof rec);
    std::strcpy(rec.serverName, "regsrv");
    ASSERT_EQ(VltrRegSqlHostsEx(nullptr, VLTRREG_READ, VLTRREG_KEY_SQLHOSTS, 1, &rec), VLTRREG_OK);
    EXPECT_STREQ(rec.host, "dbhost7");
    EXPECT_STREQ(rec.service, "qs_regsrv");
    EXPECT_STREQ(rec.protocol, "qssoctcp");
    EXPECT_EQ(std::string(rec.options), "datadir=" + sim.installDir + "/data");
    // The next case reuses sim, so this server has to be stopped before another start.
    qssimStop(sim);
  }
}

TEST_F(QssimRegister, AStoreThatCannotBeWrittenStopsTheStartCleanly) {
  // Must come before the start, because the registration is part of starting.
  makeMachineRegistryUnwritable();
  EXPECT_FALSE(qssimStart(sim, qssimDemoScenario(), "RegisterFails", {"--register"}));
  EXPECT_NE(sim.error.find("cannot write the client environment to the registry"), std::string::npos) << sim.error;
  EXPECT_TRUE(qssimShmNames(sim.prefix).empty()) << "the memory laid out before the failure is removed";
}

}  // namespace
