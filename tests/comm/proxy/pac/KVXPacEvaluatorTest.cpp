#include "comm/proxy/pac/KVXPacEvaluator.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "KVXProxyTestSupport.h"

namespace kvx {
namespace {

// Every reading of the time moves it on by 100 ms, so a script that never ends meets its
// limit after a few reads instead of two real seconds.
class TSteppingClock : public TKVXManualClock {
 public:
  int64_t Ticks() override {
    AdvanceMicroseconds(100000);
    return TKVXManualClock::Ticks();
  }
};

std::string Evaluate(const std::string& AScript, TKVXPacOutcome AExpected = TKVXPacOutcome::poOk,
                     const std::string& AURL = "http://www.a.test/x",
                     const std::string& AHost = "www.a.test") {
  std::string result;
  EXPECT_EQ(NewPacEvaluator()->FindProxyForURL(AScript, AURL, AHost, result), AExpected);
  return result;
}

std::string Value(const std::string& AExpression) {
  return Evaluate("function FindProxyForURL(url, host) { return String(" + AExpression + "); }");
}

TEST(PacEvaluator, TheScriptAnswersWithItsUrlAndHost) {
  EXPECT_EQ(Evaluate("function FindProxyForURL(url, host) { return 'PROXY p.test:1; DIRECT'; }"),
            "PROXY p.test:1; DIRECT");
  EXPECT_EQ(Evaluate("function FindProxyForURL(url, host) { return url + '|' + host; }"),
            "http://www.a.test/x|www.a.test");
  EXPECT_EQ(Evaluate("var n = 0; function FindProxyForURL() { return ++n > 0 ? 'DIRECT' : null; }"),
            "DIRECT");
}

TEST(PacEvaluator, HelpersWorkOnLiteralAddressesAndLocalhost) {
  struct TCase {
    const char* Expression;
    const char* Value;
  };
  const TCase cases[] = {
      {"isPlainHostName('www')", "true"},
      {"isPlainHostName('www.a.test')", "false"},
      {"dnsDomainIs('www.a.test', '.a.test')", "true"},
      {"dnsDomainIs('www.b.test', '.a.test')", "false"},
      {"localHostOrDomainIs('www', 'www.a.test')", "true"},
      {"localHostOrDomainIs('www.a.test', 'www.a.test')", "true"},
      {"localHostOrDomainIs('www.b.test', 'www.a.test')", "false"},
      {"isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0')", "true"},
      {"isInNet('11.1.2.3', '10.0.0.0', '255.0.0.0')", "false"},
      {"isInNet('192.168.7.9', '192.168.0.0', '255.255.0.0')", "true"},
      {"isInNet('localhost', '127.0.0.0', '255.0.0.0')", "true"},
      {"isInNet('300.1.2.3', '10.0.0.0', '255.0.0.0')", "false"},
      {"dnsResolve('127.0.0.1')", "127.0.0.1"},
      {"dnsResolve('localhost')", "127.0.0.1"},
      {"dnsResolve('')", "null"},
      {"isResolvable('localhost')", "true"},
      {"shExpMatch('http://a.test/x', '*a.test*')", "true"},
      {"shExpMatch('abc', 'a?c')", "true"},
      {"shExpMatch('ABC', 'abc')", "false"},
      {"dnsDomainLevels('a.b.test')", "2"},
      {"convert_addr('1.2.3.4')", "16909060"},
      {"/^\\d+\\.\\d+\\.\\d+\\.\\d+$/.test(myIpAddress())", "true"},
      {"weekdayRange('SUN', 'SAT')", "true"},
      {"weekdayRange('XYZ')", "false"},
      {"dateRange('JAN', 'DEC')", "true"},
      {"dateRange(1, 31)", "true"},
      {"dateRange(1995)", "false"},
      {"timeRange(0, 24)", "true"},
      {"timeRange(0, 0, 0, 23, 59, 59, 'GMT')", "true"},
      {"typeof alert", "function"},
      // Nothing but the helpers: no engine object, no module loader, no output.
      {"typeof Duktape + typeof require + typeof print", "undefinedundefinedundefined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expression);
    EXPECT_EQ(Value(c.Expression), c.Value);
  }
}

TEST(PacEvaluator, EndlessScriptsStopAtTheTimeLimit) {
  const char* scripts[] = {
      "function FindProxyForURL() { for (;;) {} }",
      // catching the time-out does not help: it is raised again until the script is left
      "function FindProxyForURL() { for (;;) { try { for (;;) {} } catch (e) {} } }",
      "for (;;) {} function FindProxyForURL() { return 'DIRECT'; }",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    auto clock = MakeKVX<TSteppingClock>();
    TKVXPacLimits limits;
    limits.Clock = clock;
    std::string result;
    test::TLogCapture log;
    EXPECT_EQ(NewPacEvaluator(limits)->FindProxyForURL(script, "http://a.test/", "a.test", result),
              TKVXPacOutcome::poTimeout);
    EXPECT_GE(clock->TickCount(), 2000u);
    EXPECT_LE(clock->TickCount(), 2300u);
    EXPECT_NE(test::AllLines(log).find("W PAC script stopped after 2000 ms"), std::string::npos);
  }
}

// Name lookups and regular expressions keep to the time limit too: a lookup waits at most what
// is left of it, and past it lookups and matches refuse, so that loops that catch the refusals
// end at the deadline like any other endless script.
TEST(PacEvaluator, LookupsAndRegularExpressionsEndAtTheDeadline) {
  const char* scripts[] = {
      "function FindProxyForURL() { for (;;) dnsResolve('slow.test'); }",
      "function FindProxyForURL() { for (;;) { try { isResolvable('slow.test'); } catch (e) {} } }",
      "function FindProxyForURL() {"
      " for (;;) { try { isInNet('slow.test', '10.0.0.0', '255.0.0.0'); } catch (e) {} } }",
      // a match that backtracks for ever, caught and tried again
      "function FindProxyForURL() { var s = 'a'.repeat(40) + 'b';"
      " for (;;) { try { /^(a+)+$/.test(s); } catch (e) {} } }",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    auto clock = MakeKVX<TSteppingClock>();
    std::vector<int> waits;
    TKVXPacLimits limits;
    limits.Clock = clock;
    // A resolver that never answers: each lookup takes all the time it is given.
    limits.Resolver = [&](const std::string&, int AMaxWaitMs) -> std::optional<std::string> {
      waits.push_back(AMaxWaitMs);
      clock->Advance(uint32_t(AMaxWaitMs));
      return std::nullopt;
    };
    std::string result;
    EXPECT_EQ(NewPacEvaluator(limits)->FindProxyForURL(script, "http://a.test/", "a.test", result),
              TKVXPacOutcome::poTimeout);
    EXPECT_GE(clock->TickCount(), 2000u);
    EXPECT_LE(clock->TickCount(), 2500u);
    EXPECT_LE(waits.size(), 1u);
    for (int wait : waits) EXPECT_LE(wait, 2000);
  }
  // Within the limit a lookup gives the resolver's answer.
  TKVXPacLimits limits;
  limits.Resolver = [](const std::string& AHost, int) -> std::optional<std::string> {
    return AHost == "proxy.test" ? std::optional<std::string>("10.1.2.3") : std::nullopt;
  };
  std::string result;
  EXPECT_EQ(
      NewPacEvaluator(limits)->FindProxyForURL(
          "function FindProxyForURL() { return dnsResolve('proxy.test') + ' ' +"
          " isInNet('proxy.test', '10.0.0.0', '255.0.0.0') + ' ' + dnsResolve('none.test'); }",
          "http://a.test/", "a.test", result),
      TKVXPacOutcome::poOk);
  EXPECT_EQ(result, "10.1.2.3 true null");
}

TEST(PacEvaluator, AHeapBombStopsAtTheCap) {
  TKVXPacLimits limits;
  limits.MaxHeapBytes = 4 * 1024 * 1024;  // a smaller cap keeps the test quick; same mechanism
  std::string result;
  EXPECT_EQ(
      NewPacEvaluator(limits)->FindProxyForURL("function FindProxyForURL() { var a = [], s = 'x';"
                                               " for (;;) { s = s + s; a.push(s + a.length); } }",
                                               "http://a.test/", "a.test", result),
      TKVXPacOutcome::poOutOfMemory);
  // The default cap: 32 MiB hold, more does not.
  EXPECT_EQ(Evaluate("function FindProxyForURL() { var s = 'x'.repeat(8 * 1024 * 1024);"
                     " return 'DIRECT ' + s.length; }"),
            "DIRECT 8388608");
  Evaluate("function FindProxyForURL() { return 'x'.repeat(40 * 1024 * 1024); }",
           TKVXPacOutcome::poOutOfMemory);
}

TEST(PacEvaluator, BrokenScriptsAreErrorsThatKeepTheirTextOutOfTheLog) {
  const char* scripts[] = {
      "function FindProxyForURL( { return 'SECRET-TOKEN'; }",
      "var notTheFunction = 'SECRET-TOKEN';",
      "function FindProxyForURL() { throw new Error('SECRET-TOKEN'); }",
      "function FindProxyForURL() { throw 'SECRET-TOKEN'; }",
      "function FindProxyForURL() { return { toString: function () { throw 1; } }; }",
  };
  test::TLogCapture log;
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    EXPECT_EQ(Evaluate(script, TKVXPacOutcome::poScriptError), "");
  }
  const std::string all = test::AllLines(log);
  EXPECT_NE(all.find("W PAC script failed: SyntaxError at line 1"), std::string::npos) << all;
  EXPECT_NE(all.find("PAC script failed: TypeError"), std::string::npos) << all;
  EXPECT_NE(all.find("PAC script failed: a thrown value"), std::string::npos) << all;
  EXPECT_EQ(all.find("SECRET-TOKEN"), std::string::npos);
}

}  // namespace
}  // namespace kvx
