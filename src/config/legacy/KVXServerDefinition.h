#pragma once
// The meeting servers of the legacy configuration (one public server and any number of private
// ones, at most one selected), the single-server record of the tunnel client, and the style-sheet
// conversion of the legacy configuration file.
// TKVXRSServers: any thread; every operation holds the list's lock (which the owning
// configuration may share). Entries are not locked themselves: hold the list's lock around a
// change of an entry's fields when other threads use the list.

#include <memory>
#include <string>
#include <vector>

#include "config/ini/KVXIniSecureText.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/reports/KVXException.h"
#include "foundation/threads/KVXLockable.h"

namespace kvx {

// A file of the conversion cannot be copied, read or written; the message is the system's.
KVX_DECLARE_EXCEPTION(EKVXXMLFileError, EKVXException);

// The secret type of the stored password forms held by a server entry.
using TKVXServerPassword = TKVXIniSecureText;

class TKVXServer {
 public:
  // Copies Address, TCPPort, UDPPort, Login and Password; OnlySSO stays.
  void Assign(const TKVXServer& Source);

  const std::string& GetAddress() const { return FAddress; }
  void SetAddress(const std::string& Value);  // trimmed
  int32_t GetTCPPort() const { return FTCPPort; }
  void SetTCPPort(int32_t Value) { FTCPPort = Value; }
  int32_t GetUDPPort() const { return FUDPPort; }
  void SetUDPPort(int32_t Value) { FUDPPort = Value; }
  const std::string& GetLogin() const { return FLogin; }
  void SetLogin(const std::string& Value);  // trimmed
  const std::string& GetPassword() const { return FPassword; }
  void SetPassword(const std::string& Value);  // trimmed
  bool GetOnlySSO() const { return FOnlySSO; }
  void SetOnlySSO(bool Value) { FOnlySSO = Value; }

 private:
  std::string FAddress;
  int32_t FTCPPort = 0;
  int32_t FUDPPort = 0;
  std::string FLogin;
  std::string FPassword;
  bool FOnlySSO = false;
};

class TKVXRSServers;

// One entry of a TKVXRSServers list, owned by it.
class TKVXRSServer {
 public:
  explicit TKVXRSServer(TKVXRSServers* ACollection) : FCollection(ACollection) {}

  // Address, Login and Password only; the flags stay.
  void Assign(const TKVXRSServer& Source);

  bool GetIsSelected() const { return FIsSelected; }
  // True first clears the flag of every entry of the list, so at most one is selected.
  void SetIsSelected(bool Value);
  bool FIsPublic = false;  // written directly
  bool GetIsPublic() const { return FIsPublic; }
  void SetIsPublic(bool Value) { FIsPublic = Value; }
  const std::string& GetAddress() const { return FAddress; }
  void SetAddress(const std::string& Value);  // trimmed
  const std::string& GetLogin() const { return FLogin; }
  void SetLogin(const std::string& Value);  // trimmed
  const TKVXServerPassword& GetPassword() const { return FPassword; }
  void SetPassword(const TKVXServerPassword& Value);  // a trimmed copy
  bool GetOnlySSO() const { return FOnlySSO; }
  void SetOnlySSO(bool Value) { FOnlySSO = Value; }

 private:
  friend class TKVXRSServers;
  TKVXRSServers* FCollection;
  bool FIsSelected = false;
  std::string FAddress;
  std::string FLogin;
  TKVXServerPassword FPassword;
  bool FOnlySSO = false;
};

class TKVXRSServers : public TKVXInterfacedObject {
 public:
  // Without a lock the list makes its own.
  explicit TKVXRSServers(TKVXPtr<IKVXLockable> ALock = nullptr);

  void Lock() { FLock->Lock(); }
  void Unlock() { FLock->Unlock(); }

  TKVXRSServer* Add();  // a new empty entry at the end
  void Clear();
  int Count();
  // An index outside the list raises EKVXListError.
  TKVXRSServer* GetItems(int AIndex);
  void SetItems(int AIndex, const TKVXRSServer& ARSServer);  // Assign
  // Addresses compare without regard to case.
  TKVXRSServer* GetRSServerByAddress(const std::string& AAddress);
  void Remove(const std::string& AAddress);  // every entry of that address
  TKVXRSServer* GetPublicServer();
  TKVXRSServer* GetPrivateServer();  // not public and selected
  TKVXRSServer* GetFirstPrivateServer();
  TKVXRSServer* GetSelectedServer();
  // The public entry exists and is selected.
  bool GetUsePublicServer();
  // Selects or deselects the public entry; nothing without one.
  void SetUsePublicServer(bool Value);

 private:
  friend class TKVXRSServer;
  TKVXPtr<IKVXLockable> FLock;
  std::vector<std::unique_ptr<TKVXRSServer>> FItems;
};

// The result of the style sheet applied to the XML file, as XML text. Both files must exist
// (assertions "xml" and "xsl"). The transformation may neither read further documents nor write
// files nor reach the network.
std::string TransformXMLToString(const std::string& AXMLFile, const std::string& AXSLFile);
// Writes the result into AOutFile, which must not exist yet.
void TransformXMLToFile(const std::string& AXMLFile, const std::string& AXSLFile,
                        const std::string& AOutFile);
// Copies AXMLFile to AXMLFile + ".bak" (replacing an older copy), then replaces AXMLFile by the
// result. The file is replaced only once the result is complete.
void TransformXMLFileWithXSL(const std::string& AXMLFile, const std::string& AXSLFile);

// '.' as decimal separator, no thousands separator; anything else gives ADefault.
double StrToFloatInvariant(const std::string& AText, double ADefault);

}  // namespace kvx
