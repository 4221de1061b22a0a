// Reading large SOAP replies with the engine against a bare libxml2 parse and walk of them.
// Method (tokens): a 1 MiB reply of 2,000 token records ("return" elements) is made once; the
// engine reads it into TUserToken records (safe parse, local-name lookups, typed values, wiping of
// the document); beside it the same bytes are parsed by xmlReadMemory and every text node is
// visited. Method (listings): a reply of 200 meeting listings is read into records, converted to
// listing infos, validated and cloned, beside the same bare parse and walk; goal <= 3. Each
// benchmark warms up once and repeats 5 times; medians are reported and the ratios printed.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <string>

#include "KVXBenchMedians.h"
#include "webservices/services/meeting/KVXMeetingInfosImpl.h"
#include "webservices/soap/KVXSoapPortType.h"
#include "webservices/soap/KVXUserSoapTypes.h"

namespace {

using namespace kvx;
// Each record holds about 530 bytes (three 100-byte fillers plus tags and numbers), so 2,000
// records make roughly 1 MiB; the engine benchmark requires exactly this many records back.
constexpr int KRecords = 2000;

// Built on the first call and shared by the engine and bare benchmarks, so both read identical
// bytes.
const std::string& Reply() {
  static const std::string reply = [] {
    std::string r =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><S:Envelope "
        "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><ns2:listTokensResponse "
        "xmlns:ns2=\"http://services.vmms.varnel.example/\">";
    // The filler follows the index in refreshToken and precedes it in sessionToken, so every
    // record's token texts differ.
    const std::string filler(100, 'x');
    for (int i = 0; i < KRecords; ++i)
      r += "<return><refreshToken>r" + std::to_string(i) + filler +
           "</refreshToken><refreshTokenExpiryDelay>86400</refreshTokenExpiryDelay><sessionToken>"
           "jwt:" +
           filler + std::to_string(i) +
           "</sessionToken><sessionTokenExpiryDelay>900</sessionTokenExpiryDelay>"
           "<rememberMeToken>m" +
           filler + "</rememberMeToken></return>";
    r += "</ns2:listTokensResponse></S:Body></S:Envelope>";
    return r;
  }();
  return reply;
}

// Each iteration parses the reply anew and reads every "return" child of the response element into
// a token record; any count other than KRecords marks the run as failed.
void BM_EngineReadsTokens(benchmark::State& state) {
  for (auto _ : state) {
    auto reply = ReadSoapReply(Reply());
    auto tokens = TSoapTraits<std::vector<std::unique_ptr<soap::TUserToken>>>::Read(
        SoapReplyResponse(*reply), "return", nullptr);
    if (tokens.size() != KRecords) state.SkipWithError("records lost");
    benchmark::DoNotOptimize(tokens);
  }
}
BENCHMARK(BM_EngineReadsTokens)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Visits siblings and, recursively, their children, summing the lengths of text nodes; recursion
// depth equals the element nesting depth. Each text is copied into a temporary string, so every
// text byte is read and copied, and the sum is passed to DoNotOptimize.
size_t Walk(const xmlNode* ANode) {
  size_t bytes = 0;
  for (const xmlNode* n = ANode; n; n = n->next) {
    if (n->type == XML_TEXT_NODE && n->content)
      bytes += std::string(reinterpret_cast<const char*>(n->content)).size();
    bytes += Walk(n->children);
  }
  return bytes;
}

void BM_BareLibxml2ParseAndWalk(benchmark::State& state) {
  const std::string& reply = Reply();
  for (auto _ : state) {
    // XML_PARSE_NONET forbids network access while parsing; the document is freed within the same
    // iteration, so each round pays for both allocation and release.
    xmlDoc* doc = xmlReadMemory(reply.data(), int(reply.size()), nullptr, "UTF-8", XML_PARSE_NONET);
    benchmark::DoNotOptimize(Walk(xmlDocGetRootElement(doc)));
    xmlFreeDoc(doc);
  }
}
BENCHMARK(BM_BareLibxml2ParseAndWalk)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Listing i has meetingId 3000000000 + i, so listing 1 gets 3000000001, above the signed 32-bit
// maximum of 2147483647. Each listing also repeats two child lists, options and organizersEmails.
const std::string& ListingsReply() {
  static const std::string reply = [] {
    std::string r =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><S:Envelope "
        "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
        "<ns2:getMyMeetingsToAttendResponse xmlns:ns2=\"http://services.vmms.varnel.example/\">";
    for (int i = 1; i <= 200; ++i)
      r += "<return><audioOnly>false</audioOnly><creatorEmail>Host" + std::to_string(i) +
           "@Example.com</creatorEmail><duration>45</duration><meetingId>" +
           std::to_string(3000000000 + i) +
           "</meetingId><mode>MEETING</mode><options><MeetingOption>PIN_CODE</MeetingOption>"
           "<MeetingOption>WEB_RTC</MeetingOption></options><organizersEmails><string>a@e"
           "</string><string>b@e</string></organizersEmails><startDate>2024-03-01T08:00:00Z"
           "</startDate><started>false</started><state>SCHEDULED</state><subject>Weekly "
           "meeting number " +
           std::to_string(i) +
           "</subject><timeZone>Europe/Paris</timeZone>"
           "<type>SECURED</type><remainingTime>3600</remainingTime><serverAddress>vcs.example:443"
           "</serverAddress><uniqueId>U-" +
           std::to_string(i) + "</uniqueId></return>";
    r += "</ns2:getMyMeetingsToAttendResponse></S:Body></S:Envelope>";
    return r;
  }();
  return reply;
}

// Every record is converted to listing infos, validated and cloned; the run fails unless all 200
// validate.
void BM_EngineReadsListings(benchmark::State& state) {
  for (auto _ : state) {
    auto reply = ReadSoapReply(ListingsReply());
    const auto records =
        TSoapTraits<TMeetingListings>::Read(SoapReplyResponse(*reply), "return", nullptr);
    int valid = 0;
    for (const auto& r : records) {
      auto infos = MeetingListingInfosFromSOAP(*r);
      valid += infos->Validate();
      benchmark::DoNotOptimize(Supports<IKVXCloneable>(infos)->Clone());
    }
    if (valid != 200) state.SkipWithError("listings lost");
  }
}
BENCHMARK(BM_EngineReadsListings)
    ->Unit(benchmark::kMicrosecond)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same bare parse and walk as for the tokens, applied to the listings reply, in the same
// microsecond unit as the engine benchmark it is compared with.
void BM_BareLibxml2Listings(benchmark::State& state) {
  const std::string& reply = ListingsReply();
  for (auto _ : state) {
    xmlDoc* doc = xmlReadMemory(reply.data(), int(reply.size()), nullptr, "UTF-8", XML_PARSE_NONET);
    benchmark::DoNotOptimize(Walk(xmlDocGetRootElement(doc)));
    xmlFreeDoc(doc);
  }
}
BENCHMARK(BM_BareLibxml2Listings)
    ->Unit(benchmark::kMicrosecond)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

// A median missing from times reads as 0, and the > 0 checks then skip the corresponding line.
int main(int argc, char** argv) {
  return kvx::bench::RunWithMedians(argc, argv, [](std::map<std::string, double>& times) {
    const double ours = times["BM_EngineReadsTokens"];
    const double bare = times["BM_BareLibxml2ParseAndWalk"];
    if (ours > 0 && bare > 0)
      std::printf(
          "%.2f MiB reply, %d token records: engine %.2f ms, bare libxml2 %.2f ms, ratio "
          "engine/bare = %.2f (goal <= 2)\n",
          double(Reply().size()) / (1 << 20), KRecords, ours, bare, ours / bare);
    const double listings = times["BM_EngineReadsListings"];
    const double bareListings = times["BM_BareLibxml2Listings"];
    if (listings > 0 && bareListings > 0)
      std::printf(
          "200 meeting listings: engine %.0f us, bare libxml2 %.0f us, ratio engine/bare = "
          "%.2f (goal <= 3)\n",
          listings, bareListings, listings / bareListings);
  });
}
