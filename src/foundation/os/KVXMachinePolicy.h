#pragma once
// Machine policy: read-only values an administrator sets for every user of the machine, kept in
// an ini-style file (default "/etc/varnel/policy.ini", another file through the environment
// variable "VARNEL_POLICY_FILE"). One section per key path, e.g. [SOFTWARE\Policies\Varnel\Client],
// with name=value lines; key paths and names are found without regard to case.
// Any thread: every call reads the file afresh and shares nothing.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx {

constexpr const char* KVXMachinePolicyEnvVar = "VARNEL_POLICY_FILE";
constexpr const char* KVXDefaultMachinePolicyFile = "/etc/varnel/policy.ini";

// The policy file in use: the environment variable when set and not empty, else the default.
std::string MachinePolicyFile();

// Whether the file holds a section for AKeyPath (a missing file holds none).
bool MachinePolicyKeyExists(std::string_view AKeyPath);

// The value, or nothing when the file, the section or the value is missing.
std::optional<std::string> ReadMachinePolicyValue(std::string_view AKeyPath,
                                                  std::string_view AName);

// The values of a section in file order (empty when missing).
std::vector<std::pair<std::string, std::string>> ReadMachinePolicyValues(std::string_view AKeyPath);

}  // namespace kvx
