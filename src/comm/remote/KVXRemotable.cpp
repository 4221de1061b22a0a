/*
 * Builds and checks the descriptor tables of remotable interfaces. The root table has no
 * operations. Each derived table copies its parent's operations and appends its own with the next
 * slots. Validation finds a table in the invoke registry by identity and refuses what the wire
 * cannot carry. SplitNames turns a descriptor's stringized name tuple into parameter names.
 */
#include "comm/remote/KVXRemotable.h"

#include "foundation/logging/KVXLogSelf.h"

namespace kvx {

TKVXRemoteInterfaceInfo& TKVXRemotable<IKVXInterface>::Info() {
  // Built once, on the first call, under C++ thread-safe static initialization; every later call
  // returns the same table.
  static TKVXRemoteInterfaceInfo info = [] {
    TKVXRemoteInterfaceInfo i;
    i.Kind = TKVXTypeKind::tkInterface;
    i.Name = "IKVXInterface";
    i.Query = [](IKVXInterface* AObject) { return TKVXPtr<IKVXInterface>(AObject); };
    return i;
  }();
  return info;
}

bool FillRemoteInterfaceInfo(TKVXRemoteInterfaceInfo& AInfo, std::string AName,
                             const TKVXGuid& AIID, const TKVXRemoteInterfaceInfo& AParent,
                             TKVXPtr<IKVXInterface> (*AQuery)(IKVXInterface*),
                             std::vector<TKVXRemoteMethodInfo> AOwnMethods) {
  // Own operations are numbered after every inherited one. A child of the root with two operations
  // gets slots 3 and 4, and its own child's first operation gets 5.
  constexpr int32_t CFirstSlot = 3;  // the root's _AddRef, _Release and query
  AInfo.Kind = TKVXTypeKind::tkInterface;
  AInfo.Name = std::move(AName);
  AInfo.IID = AIID;
  AInfo.Parent = &AParent;
  AInfo.Query = AQuery;
  // Copied entries keep their Interface pointer, so each operation still names the table that
  // declared it.
  AInfo.Methods = AParent.Methods;
  for (auto& m : AOwnMethods) {
    m.Slot = CFirstSlot + int32_t(AInfo.Methods.size());
    m.Interface = &AInfo;
    AInfo.Methods.push_back(std::move(m));
  }
  return true;
}

const TKVXRemoteInterfaceInfo& ValidateRemotableInterface(const TKVXGuid& AIID) {
  const TKVXInvokeTypeInfo* found = GetInvokeRegistry()->GetInterfaceTypeInfo(AIID);
  if (!found) throw EKVXException("Invalid interface GUID");
  const auto* info = dynamic_cast<const TKVXRemoteInterfaceInfo*>(found);
  if (!info || info->Kind != TKVXTypeKind::tkInterface) throw EKVXException("No interface type");
  for (const auto& m : info->Methods) {
    // An entry with no declaring table is reported under the validated interface's name.
    const std::string& owner = m.Interface ? m.Interface->Name : info->Name;
    if (!m.IsProcedure) throw EKVXException::CreateFmt("f %s.%s", owner, m.Name);
    for (const auto& p : m.Params) {
      if (p.Mode == TKVXParamMode::pmVar || p.Mode == TKVXParamMode::pmOut)
        throw EKVXException::CreateFmt("pov %s.%s p=%s", owner, m.Name, p.Name);
      if (p.Kind >= TKVXWireKind::wkExtended)
        throw EKVXException::CreateFmt("pk %s.%s p=%s", owner, m.Name, p.Name);
    }
  }
  return *info;
}

namespace remote_detail {

std::vector<std::string_view> SplitNames(std::string_view ATuple) {
  std::vector<std::string_view> names;
  if (!ATuple.empty() && ATuple.front() == '(') ATuple.remove_prefix(1);
  if (!ATuple.empty() && ATuple.back() == ')') ATuple.remove_suffix(1);
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  // The loop tests the trimmed remainder. "()" and "( )" give no names, and "(A, )" stops at its
  // blank tail, which gives {"A"}.
  while (!trim(ATuple).empty()) {
    const size_t comma = ATuple.find(',');
    names.push_back(trim(ATuple.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    ATuple.remove_prefix(comma + 1);
  }
  return names;
}

std::string KVXRemoteTypeName(const std::type_info& AType) { return KVXClassName(AType); }

void RaiseCastError(IKVXInterface& AObject, const TKVXRemoteInterfaceInfo& AInfo) {
  throw EKVXIntfCastError(EKVXException::CreateFmt("%s does not implement interface %s",
                                                   KVXClassName(typeid(AObject)), AInfo.Name));
}

}  // namespace remote_detail

}  // namespace kvx
