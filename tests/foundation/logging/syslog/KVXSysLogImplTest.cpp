/*
 * Tests the syslog sink, which turns each TLogItem into an RFC 5424 style packet and sends it over
 * UDP, TCP or TLS to one host and port. The pure parts are checked directly: packet text, the
 * priority table and the comma-separated server list parser. Registration through
 * AddSysloggersFromParameter and the machine policy file is checked against the dispatcher's
 * logger list, with name lookup redirected to loopback. Delivery tests start a helper TSyslogPeer
 * that reports each received message as JSON fields; Flush waits for the sink's queue to empty,
 * and the failure tests poll ConnectFailures to wait for connection attempts.
 */
#include "foundation/logging/syslog/KVXSysLogImpl.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "KVXLogTestSink.h"
#include "KVXSysLogPeer.h"
#include "KVXTestTempDir.h"
#include "foundation/logging/syslog/KVXSysLogPacket.h"
#include "foundation/logging/syslog/KVXSysLogTransport.h"
#include "foundation/os/KVXMachinePolicy.h"

namespace kvx {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using test::TSyslogPeer;

// Short retry bounds keep the reconnect tests fast; host, app name and version are fixed so whole
// packets can be compared exactly.
TKVXSysLogOptions TestOptions() {
  TKVXSysLogOptions o;
  o.HostName = "myhost";
  o.AppName = "KVXTest";
  o.Version = "17.1.11";
  o.RetryMin = 20ms;
  o.RetryMax = 200ms;
  o.ConnectTimeout = 2000ms;
  return o;
}

// 2025-12-04T16:14:14.123Z
TLogItem SysLogItem(TKVXLogLevel level, std::string msg, uint32_t tid = 77) {
  return TLogItem(level, tid, system_clock::time_point(seconds(1764864854)) + milliseconds(123), {},
                  std::move(msg), "TFoo");
}

TEST(TKVXLogToSysLog, WarningPacketText) {
  auto sink = MakeKVX<TKVXLogToSysLog>("127.0.0.1", KVXSysLogProtocol::UDP, 9, TestOptions());
  // PRI 13 is facility 1 times 8 plus severity 5 for a warning; after the process ID come "-" for
  // the message ID and "-" for structured data, then a space and the message field, which itself
  // starts with a space, the version and thread ID 77.
  EXPECT_EQ(sink->BuildPacket(SysLogItem(lvWarning, "Disk low")).SyslogData(),
            "<13>1 2025-12-04T16:14:14.123Z myhost KVXTest " + std::to_string(::getpid()) +
                " - -  17.1.11 77 Disk low");
  // The key is the host text followed directly by the port digits, with no separator between them.
  EXPECT_EQ(sink->GetAdressAndPort(), "127.0.0.19");
}

TEST(TKVXLogToSysLog, PriorityRules) {
  // Each priority is 8 (facility 1) plus a severity: debug 7, info 6, warning 5, error 4, fatal 0;
  // "Access Violation" in the message gives 11 for both info and fatal, while the lowercase text
  // leaves error at 12.
  struct {
    TKVXLogLevel level;
    const char* msg;
    int pri;
  } cases[] = {{lvDebug, "x", 15},
               {lvInfo, "x", 14},
               {lvWarning, "x", 13},
               {lvError, "x", 12},
               {lvFatal, "x", 8},
               {lvFatal, "an Access Violation at", 11},
               {lvInfo, "Access Violation", 11},
               {lvError, "access violation", 12}};
  for (const auto& c : cases)
    EXPECT_EQ(TLoggerProUDPSyslogPacket::PriorityOf(c.level, c.msg), c.pri) << c.msg;
}

TEST(TKVXLogToSysLog, ServerListParsing) {
  struct TExpect {
    std::string host;
    uint16_t port;
    bool bad;
  };
  // Defaults are 514 for UDP and 6514 for TCP and TLS; a leading space before an unquoted host is
  // kept (" b"), while double or single quotes and the space before them are removed; a port that
  // is not a number, is above 65535 or is empty marks the entry bad, but an empty host with a
  // valid port does not.
  struct {
    const char* list;
    KVXSysLogProtocol protocol;
    std::vector<TExpect> expect;
  } cases[] = {
      {"a, b:618", KVXSysLogProtocol::UDP, {{"a", 514, false}, {" b", 618, false}}},
      {"\"'srv'\"", KVXSysLogProtocol::TCP, {{"srv", 6514, false}}},
      {" \"h1\":77,h2", KVXSysLogProtocol::SSLOverTCP, {{"h1", 77, false}, {"h2", 6514, false}}},
      {"x:abc,:5,y:70000,z:",
       KVXSysLogProtocol::UDP,
       {{"x", 0, true}, {"", 5, false}, {"y", 0, true}, {"z", 0, true}}},
  };
  for (const auto& c : cases) {
    const auto got = ParseSysLogServerList(c.list, c.protocol);
    ASSERT_EQ(got.size(), c.expect.size()) << c.list;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Host, c.expect[i].host) << c.list;
      EXPECT_EQ(got[i].BadPort, c.expect[i].bad) << c.list;
      // A bad entry's port is not specified, so it is compared only for good entries.
      if (!c.expect[i].bad) {
        EXPECT_EQ(got[i].Port, c.expect[i].port) << c.list;
      }
    }
  }
}

// Every server name resolves to 127.0.0.1 without a query, so that sinks for made-up names send
// nothing beyond the machine (nothing listens on their ports there).
int ResolveToLoopback(const char*, const char* APort, const addrinfo* AHints, addrinfo** AResult) {
  // AI_NUMERICHOST makes getaddrinfo parse the literal instead of querying a resolver; the
  // requested port and other hints pass through unchanged.
  addrinfo hints = *AHints;
  hints.ai_flags |= AI_NUMERICHOST;
  return ::getaddrinfo("127.0.0.1", APort, &hints, AResult);
}

// Installs the loopback resolver for the scope's lifetime and puts back whichever resolver was
// active before.
struct TLoopbackResolverScope {
  TKVXSysLogResolver Previous = SetSysLogResolverForTests(&ResolveToLoopback);
  ~TLoopbackResolverScope() { SetSysLogResolverForTests(Previous); }
};

TEST(TKVXLogToSysLog, AddFromParameterSkipsDuplicatesAndBadItems) {
  TLoopbackResolverScope resolver;  // outlives the sinks
  test::TDispatcherScope s;
  TKVXPtr<IKVXLogDispatcher> d(s.Dispatcher);
  // The repeated call adds nothing and logs one "already in list" message per server; keys compare
  // the host and port text, so " b" with its space is a key of its own.
  AddSysloggersFromParameter(d, "a, b:618", KVXSysLogProtocol::UDP, lvWarning);
  AddSysloggersFromParameter(d, "a, b:618", KVXSysLogProtocol::UDP, lvWarning);
  // "x:abc" is reported and skipped, while ":5" parses but adds no sink and logs nothing, as the
  // expected lists show.
  AddSysloggersFromParameter(d, "x:abc,:5", KVXSysLogProtocol::UDP, lvWarning);
  std::vector<std::string> keys;
  for (const auto& sink : d->GetAllLogers())
    if (auto sys = Supports<ILogToSysLog>(sink)) {
      keys.push_back(sys->GetAdressAndPort());
      // Every added sink takes the level passed in.
      EXPECT_EQ(sink->GetLogLevel(), lvWarning);
    }
  EXPECT_EQ(keys, (std::vector<std::string>{"a514", " b618"}));
  EXPECT_EQ(s.Sink->Messages(),
            (std::vector<std::string>{"Add UDP syslog server a:514", "Add UDP syslog server  b:618",
                                      "SysLog server already in list a514, don't add it.",
                                      "SysLog server already in list  b618, don't add it.",
                                      "Error while parsing syslog server: x:abc, skip it."}));
}

TEST(TKVXLogToSysLog, MachinePolicyServers) {
  test::TTempDir dir;
  // The second UDP entry in the policy, with its default port, duplicates the server already added
  // from the parameter.
  test::WriteAll(dir / "policy.ini",
                 "[SOFTWARE\\Policies\\Varnel\\Client]\nSyslogUDPServer=127.0.0.1:5141, 127.0.0.2\n"
                 "SyslogTCPSSLServer=127.0.0.1:9\n");
  ::setenv("VARNEL_POLICY_FILE", (dir / "policy.ini").c_str(), 1);
  const uid_t owner = SetMachinePolicyOwnerForTests(::getuid());  // stands in for root's file
  auto d = MakeKVX<TKVXLogDispatcher>();
  AddSysloggersFromParameter(TKVXPtr<IKVXLogDispatcher>(d), "127.0.0.2", KVXSysLogProtocol::UDP,
                             lvError);
  AddLoggerToDispatcherFromRegistry(TKVXPtr<IKVXLogDispatcher>(d));
  ::unsetenv("VARNEL_POLICY_FILE");
  // The owner override is undone, like the environment variable above, right after loading, so
  // later tests see the real policy settings.
  SetMachinePolicyOwnerForTests(owner);
  std::vector<std::string> keys;
  for (const auto& sink : d->GetAllLogers())
    keys.push_back(Supports<ILogToSysLog>(sink)->GetAdressAndPort());
  // The parameter's server comes first, then the policy's UDP entry with its explicit port and the
  // TLS entry; the duplicate policy entry is skipped.
  EXPECT_EQ(keys, (std::vector<std::string>{"127.0.0.2514", "127.0.0.15141", "127.0.0.19"}));
}

void ExpectFields(const nlohmann::json& m, int pri, const std::string& text, uint32_t tid) {
  // The peer reports PRI as a string and facility as a number; msg starts with a space because the
  // message field the sink writes begins with one.
  EXPECT_EQ(m["pri"], std::to_string(pri));
  EXPECT_EQ(m["facility"], 1);
  EXPECT_EQ(m["version"], "1");
  EXPECT_EQ(m["timestamp"], "2025-12-04T16:14:14.123Z");
  EXPECT_EQ(m["hostname"], "myhost");
  EXPECT_EQ(m["appname"], "KVXTest");
  EXPECT_EQ(m["procid"], std::to_string(::getpid()));
  EXPECT_EQ(m["msgid"], "-");
  EXPECT_EQ(m["sd"], "-");
  EXPECT_EQ(m["msg"], " 17.1.11 " + std::to_string(tid) + " " + text);
}

TEST(TKVXLogToSysLog, DeliversOverUdp) {
  TSyslogPeer peer({"--proto", "udp"});
  ASSERT_NE(peer.Port, 0);
  auto sink =
      MakeKVX<TKVXLogToSysLog>("127.0.0.1", KVXSysLogProtocol::UDP, peer.Port, TestOptions());
  // The info record is filtered out by this level, so the first message the peer sees must be the
  // warning.
  sink->SetLogLevel(lvWarning);
  sink->Log(SysLogItem(lvInfo, "below the level"));
  sink->Log(SysLogItem(lvWarning, "Disk low"));
  sink->Log(SysLogItem(lvError, "two\r\nlines", 78));
  ASSERT_TRUE(sink->Flush(5s));
  auto m = peer.NextMessage();
  ASSERT_TRUE(m);
  ExpectFields(*m, 13, "Disk low", 77);
  m = peer.NextMessage();
  ASSERT_TRUE(m);
  ExpectFields(*m, 12, "two\r\nlines", 78);  // a datagram keeps its line breaks
}

class TKVXLogToSysLogTls : public ::testing::Test {
 protected:
  // Builds the certificates once per suite with the openssl command line: a test CA, a server
  // certificate from it for loopback, a certificate from the same CA for another name, and a
  // self-signed certificate with the right name; failure is kept in Ok instead of aborting, and
  // SetUp then fails each test with a readable message.
  static void SetUpTestSuite() {
    Dir = new test::TTempDir;
    const std::string d = Dir->Path.string();
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    test::WriteAll(*Dir / "ext.cnf",
                   "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    test::WriteAll(*Dir / "other.cnf",
                   "subjectAltName=DNS:other.example\nbasicConstraints=CA:FALSE\n");
    const std::string script = "cd " + d + " && openssl req -x509 " + ec +
                               " -keyout ca.key -out ca.pem -days 2 -subj '/CN=KVX Test CA' "
                               "-addext basicConstraints=critical,CA:TRUE -addext "
                               "keyUsage=critical,keyCertSign,cRLSign && "
                               "openssl req " +
                               ec +
                               " -keyout srv.key -out srv.csr -subj /CN=127.0.0.1 && "
                               "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key "
                               "-CAcreateserial -out srv.pem -days 2 -extfile ext.cnf && "
                               "openssl req " +
                               ec +
                               " -keyout other.key -out other.csr -subj /CN=other.example && "
                               "openssl x509 -req -in other.csr -CA ca.pem -CAkey ca.key "
                               "-CAcreateserial -out other.pem -days 2 -extfile other.cnf && "
                               "openssl req -x509 " +
                               ec +
                               " -keyout rogue.key -out rogue.pem -days 2 -subj /CN=127.0.0.1 "
                               "-addext subjectAltName=IP:127.0.0.1";
    Ok = std::system((script + " >/dev/null 2>&1").c_str()) == 0;
  }
  // Dir lives on the heap so the shared directory exists once for the whole suite and is removed
  // here.
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(Ok) << "openssl could not make the test certificates"; }

  static TKVXSysLogOptions TlsOptions() {
    auto o = TestOptions();
    // Only the test CA is trusted, so the self-signed certificate has an unknown issuer.
    o.CAFile = *Dir / "ca.pem";
    return o;
  }

  static inline test::TTempDir* Dir = nullptr;
  static inline bool Ok = false;
};

TEST(TKVXLogToSysLog, DeliversOverTcpOneFramePerRecord) {
  TSyslogPeer peer({"--proto", "tcp"});
  ASSERT_NE(peer.Port, 0);
  auto sink =
      MakeKVX<TKVXLogToSysLog>("127.0.0.1", KVXSysLogProtocol::TCP, peer.Port, TestOptions());
  sink->Log(SysLogItem(lvWarning, "Disk low"));
  sink->Log(SysLogItem(lvFatal, "Access Violation\r\nat 0x0", 79));
  ASSERT_TRUE(sink->Flush(5s));
  auto m = peer.NextMessage();
  ASSERT_TRUE(m);
  ExpectFields(*m, 13, "Disk low", 77);
  m = peer.NextMessage();
  ASSERT_TRUE(m);
  // Over TCP each record is one frame, and the CR LF pair in the message arrives as "#10"; the
  // Access Violation text raises fatal to PRI 11.
  ExpectFields(*m, 11, "Access Violation#10at 0x0", 79);
}

TEST_F(TKVXLogToSysLogTls, DeliversToATrustedServer) {
  TSyslogPeer peer({"--proto", "tls", "--cert", *Dir / "srv.pem", "--key", *Dir / "srv.key"});
  ASSERT_NE(peer.Port, 0);
  auto sink =
      MakeKVX<TKVXLogToSysLog>("127.0.0.1", KVXSysLogProtocol::SSLOverTCP, peer.Port, TlsOptions());
  sink->Log(SysLogItem(lvWarning, "Disk low"));
  ASSERT_TRUE(sink->Flush(5s));
  auto m = peer.NextMessage();
  ASSERT_TRUE(m);
  ExpectFields(*m, 13, "Disk low", 77);
}

TEST_F(TKVXLogToSysLogTls, UntrustedServerGetsNothing) {
  for (const char* cert : {"rogue", "other"}) {  // unknown issuer; trusted issuer, wrong name
    TSyslogPeer peer({"--proto", "tls", "--cert", *Dir / (std::string(cert) + ".pem"), "--key",
                      *Dir / (std::string(cert) + ".key")});
    ASSERT_NE(peer.Port, 0);
    auto sink = MakeKVX<TKVXLogToSysLog>("127.0.0.1", KVXSysLogProtocol::SSLOverTCP, peer.Port,
                                         TlsOptions());
    sink->Log(SysLogItem(lvWarning, "secret"));
    EXPECT_TRUE(peer.WaitFor("HANDSHAKE-FAILED", 10s)) << cert;
    // Polls up to 500 times 10 ms, about 5 s, for the sink to count a failed connection.
    for (int i = 0; i < 500 && sink->ConnectFailures() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GE(sink->ConnectFailures(), 1) << cert;
    // With the handshake refused the record cannot leave the queue, so a short Flush times out.
    EXPECT_FALSE(sink->Flush(50ms));  // the record stays queued
    EXPECT_FALSE(peer.WaitFor("MSG", 100ms)) << cert;
  }
}

TEST(TKVXLogToSysLog, ServerStartedLateReceivesQueuedRecords) {
  // A free port has no listener yet, so the first connection attempts fail and the records stay
  // queued.
  const uint16_t port = test::FreeLoopbackPort();
  auto sink = MakeKVX<TKVXLogToSysLog>("127.0.0.1", KVXSysLogProtocol::TCP, port, TestOptions());
  for (int i = 0; i < 3; ++i) sink->Log(SysLogItem(lvWarning, "queued " + std::to_string(i)));
  for (int i = 0; i < 500 && sink->ConnectFailures() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(sink->ConnectFailures(), 1);
  // The peer binds the same port only after the sink has failed at least once; the sink's retries
  // must reach it within the 10 s Flush and deliver all three records in order.
  TSyslogPeer peer({"--proto", "tcp", "--port", std::to_string(port)});
  ASSERT_EQ(peer.Port, port);
  ASSERT_TRUE(sink->Flush(10s));
  for (int i = 0; i < 3; ++i) {
    auto m = peer.NextMessage();
    ASSERT_TRUE(m);
    ExpectFields(*m, 13, "queued " + std::to_string(i), 77);
  }
}

TEST(TKVXLogToSysLog, BacklogBoundCountsDroppedRecordsInOneWarning) {
  test::TDispatcherScope s;
  const uint16_t port = test::FreeLoopbackPort();
  auto o = TestOptions();
  // With room for 2 queued records, logging 5 keeps r0 and r1 and drops 5 - 2 = 3.
  o.MaxBacklog = 2;
  auto sink = MakeKVX<TKVXLogToSysLog>("127.0.0.1", KVXSysLogProtocol::TCP, port, o);
  for (int i = 0; i < 5; ++i) sink->Log(SysLogItem(lvWarning, "r" + std::to_string(i)));
  // Waiting for two failures ensures a retry happened before the server starts, so the
  // one-warning-per-outage rule below is really exercised.
  for (int i = 0; i < 500 && sink->ConnectFailures() < 2; ++i) std::this_thread::sleep_for(10ms);
  TSyslogPeer peer({"--proto", "tcp", "--port", std::to_string(port)});
  ASSERT_TRUE(sink->Flush(10s));
  for (const char* want : {"r0", "r1"}) {
    auto m = peer.NextMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->at("msg"), std::string(" 17.1.11 77 ") + want);
  }
  // The dropped records must never arrive after the two kept ones.
  EXPECT_FALSE(peer.WaitFor("MSG", 100ms));
  int failures = 0, dropped = 0;
  for (const auto& item : s.Sink->Items()) {
    if (item.LogMessage.find("connection failed to 127.0.0.1:" + std::to_string(port)) !=
        std::string::npos)
      failures += item.LogType == lvWarning;
    if (item.LogMessage == "TKVXLogToSysLog dropped 3 records while 127.0.0.1:" +
                               std::to_string(port) + " was unreachable")
      ++dropped;
  }
  EXPECT_EQ(failures, 1);  // one warning per outage, retries at debug level
  EXPECT_EQ(dropped, 1);
}

}  // namespace
}  // namespace kvx
