/*
 * Provides the shared lock behind proxy creation and virtual-interface destruction, and the
 * invoker that runs a received call on a target object. Invoke checks the object against the
 * operation's declaring interface, then calls the operation's Invoke entry. When that raises, the
 * log line describes the arguments from the parameter table and never from their values.
 */
#include "comm/remote/KVXVirtualInterface.h"

#include <algorithm>

#include <fmt/format.h>

#include "foundation/logging/KVXLogSelf.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

std::recursive_mutex& VirtualInterfaceLock() {
  // The mutex is recursive, so a thread that already holds it can lock it again.
  static std::recursive_mutex lock;
  return lock;
}

// The guard lives only for the empty body, so destruction waits until no other thread holds the
// lock. It is released before base and member destructors run.
TKVXVirtualInterface::~TKVXVirtualInterface() { std::lock_guard lock(VirtualInterfaceLock()); }

namespace {

const char* KindName(TKVXWireKind AKind) {
  static constexpr const char* CNames[] = {
      "wkInt8",       "wkUInt8",         "wkBoolean",   "wkEnum",     "wkInt16",
      "wkUInt16",     "wkInt32",         "wkUInt32",    "wkChar",     "wkWideChar",
      "wkSingle",     "wkDouble",        "wkComp",      "wkCurrency", "wkInt64",
      "wkAnsiString", "wkUnicodeString", "wkInterface", "wkExtended", "wkOther"};
  const auto index = static_cast<size_t>(AKind);
  // The table is indexed by the enumerator's value, so its order must follow TKVXWireKind; values
  // past its end print "?".
  return index < std::size(CNames) ? CNames[index] : "?";
}

// One line per parameter: its name, its kind and, for strings, its length; never the value,
// which may be a secret.
std::string DescribeArguments(const TKVXCallDescriptor& ACall) {
  const auto& params = ACall.Method->Params;
  size_t width = 0;
  // The column width is the longest name plus its colon: names Id and Name give 5, so a line reads
  // "    Id:   wkInt32".
  for (const auto& p : params) width = std::max(width, p.Name.size() + 1);
  std::string out;
  for (size_t i = 0; i < params.size(); ++i) {
    if (i) out += "\r\n";
    std::string what = KindName(params[i].Kind);
    // When there are fewer arguments than parameters, the extra parameters show their kind alone.
    if (i < ACall.Args.size()) {
      if (const auto* s = std::get_if<std::string>(&ACall.Args[i]))
        what += fmt::format(" len={}", s->size());
      else if (std::holds_alternative<std::monostate>(ACall.Args[i]))
        what += " <Value cannot be converted to display string>";
    }
    out += fmt::format("    {:<{}} {}", params[i].Name + ":", width, what);
  }
  return out;
}

}  // namespace

void TKVXInterfaceInvoker::Invoke(const TKVXPtr<IKVXInterface>& AObj, TKVXCallDescriptor& ACall) {
  KVX_ASSERT(AObj, "o");
  KVX_ASSERT(ACall.Method && ACall.Method->Invoke && ACall.Method->Interface, "m");
  const TKVXRemoteInterfaceInfo& declaring = *ACall.Method->Interface;
  if (!declaring.Query(AObj.get())) remote_detail::RaiseCastError(*AObj, declaring);
  IKVXInterface& object = *AObj;
  // Only std::exception is caught and logged; the bare throw passes the original exception object
  // on unchanged.
  try {
    ACall.Method->Invoke(object, ACall);
  } catch (const std::exception& e) {
    UtilsLogError(this, "[INVOKE] %s: %s\r\n%s.%s(%s)", KVXClassName(typeid(e)), e.what(),
                  KVXClassName(typeid(object)), ACall.Method->Name, DescribeArguments(ACall));
    throw;
  }
}

}  // namespace kvx
