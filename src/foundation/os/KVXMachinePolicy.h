#pragma once
// Machine policy: read-only values an administrator sets for every user of the machine, kept in
// an ini-style file (default "/etc/varnel/policy.ini"). The environment variable
// "VARNEL_POLICY_FILE" names another file only when that file is root's and nobody else may
// write it: a user must not replace the administrator's policy with one of their own. One section
// per key path, e.g. [SOFTWARE\Policies\Varnel\Client], with name=value lines; key paths and
// names are found without regard to case.
// Any thread: every call reads the file afresh and shares nothing.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx {

constexpr const char* KVXMachinePolicyEnvVar = "VARNEL_POLICY_FILE";
constexpr const char* KVXDefaultMachinePolicyFile = "/etc/varnel/policy.ini";

// The policy file in use: the environment variable when set, not empty and naming a file root
// owns that neither its group nor others may write; else the default.
std::string MachinePolicyFile();

// Tests only: the owner a redirected file must have in place of root. Returns the previous one.
uid_t SetMachinePolicyOwnerForTests(uid_t AOwner);

// Whether the file holds a section for AKeyPath (a missing file holds none).
bool MachinePolicyKeyExists(std::string_view AKeyPath);

// The value, or nothing when the file, the section or the value is missing.
std::optional<std::string> ReadMachinePolicyValue(std::string_view AKeyPath,
                                                  std::string_view AName);

// The values of a section in file order (empty when missing).
std::vector<std::pair<std::string, std::string>> ReadMachinePolicyValues(std::string_view AKeyPath);

}  // namespace kvx
