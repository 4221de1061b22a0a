#include "comm/http/KVXHttpFileServerImpl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "KVXProxyTestSupport.h"

namespace kvx {
namespace {

std::string Fixture() {
  return std::string(KVX_TEST_SOURCE_DIR) + "/comm/proxy/fixtures/proxy.pac";
}

std::string FileText(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Get(int APort, const std::string& APath) {
  return test::Exchange(APort, "GET " + APath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST(HttpFileServer, AnyPathGivesTheFileWithItsType) {
  auto server = NewHttpFileServer(Fixture());
  EXPECT_FALSE(server->Running());
  EXPECT_EQ(server->Port(), 0);
  server->Start();
  ASSERT_TRUE(server->Running());
  EXPECT_EQ(server->IP(), "127.0.0.1");
  EXPECT_GE(server->Port(), 10000);
  EXPECT_LE(server->Port(), 50000);
  const std::string body = FileText(Fixture());
  for (const char* path : {"/proxy.pac", "/", "/other/name.txt?x=1"}) {
    SCOPED_TRACE(path);
    const std::string answer = Get(server->Port(), path);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Content-Type: application/x-ns-proxy-autoconfig\r\n"),
              std::string::npos);
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos);
    const size_t head = answer.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos);
    EXPECT_EQ(answer.substr(head + 4), body);
  }
  // A request that is no HTTP at all gets nothing, and the server carries on.
  EXPECT_EQ(test::Exchange(server->Port(), "\x16\x03\x01garbage\r\n\r\n"), "");
  EXPECT_EQ(Get(server->Port(), "/").rfind("HTTP/1.1 200 OK", 0), 0u);

  const int port = server->Port();
  server->Stop();
  EXPECT_FALSE(server->Running());
  EXPECT_EQ(server->Port(), 0);
  EXPECT_EQ(test::ConnectLoopback(port), -1);
  server->Stop();  // stopping a stopped server does nothing
  EXPECT_FALSE(server->Running());
  server->Start();  // and it can start again
  EXPECT_TRUE(server->Running());
}

TEST(HttpFileServer, AMissingFileIsNotFound) {
  auto server = NewHttpFileServer("/nonexistent/dir/proxy.pac");
  server->Start();
  ASSERT_TRUE(server->Running());
  EXPECT_EQ(Get(server->Port(), "/proxy.pac").rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
}

}  // namespace
}  // namespace kvx
