#include "foundation/os/KVXMachinePolicy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace kvx {
namespace {

TEST(MachinePolicyTest, SectionsByKeyPathWithValuesInFileOrder) {
  const auto file =
      std::filesystem::temp_directory_path() / ("kvxpolicy-" + std::to_string(::getpid()));
  std::ofstream(file) << "\xEF\xBB\xBF# machine policy\n"
                         "[SOFTWARE\\Policies\\Varnel\\Client]\n"
                         "syslogServer1 = udp://127.0.0.1:514\n"
                         "syslogServer2=\"tcp://127.0.0.1:601 \"\n"
                         "syslogServer1=ignored repeat\n"
                         "not a value line\n"
                         "[\\Other\\Key\\]\n"
                         "a=1\n";
  ::setenv(KVXMachinePolicyEnvVar, file.c_str(), 1);
  EXPECT_EQ(MachinePolicyFile(), file.string());
  EXPECT_EQ(ReadMachinePolicyValue("software\\policies\\varnel\\client", "SYSLOGSERVER1"),
            "udp://127.0.0.1:514");
  EXPECT_EQ(
      ReadMachinePolicyValues("SOFTWARE\\Policies\\Varnel\\Client"),
      (std::vector<std::pair<std::string, std::string>>{
          {"syslogServer1", "udp://127.0.0.1:514"}, {"syslogServer2", "tcp://127.0.0.1:601 "}}));
  EXPECT_TRUE(MachinePolicyKeyExists("Other\\Key"));
  EXPECT_EQ(ReadMachinePolicyValue("Other\\Key", "missing"), std::nullopt);
  EXPECT_TRUE(ReadMachinePolicyValues("No\\Such\\Key").empty());

  std::filesystem::remove(file);
  EXPECT_EQ(ReadMachinePolicyValue("Other\\Key", "a"), std::nullopt);
  ::unsetenv(KVXMachinePolicyEnvVar);
  EXPECT_EQ(MachinePolicyFile(), "/etc/varnel/policy.ini");
}

}  // namespace
}  // namespace kvx
