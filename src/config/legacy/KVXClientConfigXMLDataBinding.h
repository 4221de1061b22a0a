#pragma once
// Typed access to Config.xml: one node interface per kind of element, a getter and a setter for
// every child element or attribute it knows. The binding keeps no state of its own: every value
// lives in the XML document beneath it, and a node keeps its document alive.
// One thread at a time per document (the configuration lock guards it).

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/object/KVXInterface.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

// A value that is absent, empty or does not convert, or an element that holds more than a text.
KVX_DECLARE_EXCEPTION(EXMLBindingError, EKVXException);
// The file cannot be read or parsed, or its root element is not the one expected.
KVX_DECLARE_EXCEPTION(EXMLDocumentError, EKVXException);

class IXMLDocument : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0E7C4B8A-52D1-4F3B-9A26-7D4C1E8B5F90}");
  virtual std::string GetVersion() = 0;
  virtual std::string GetEncoding() = 0;
  virtual void SetEncoding(const std::string& AEncoding) = 0;
  // One element per line, two spaces per nesting level.
  virtual bool GetAutoIndent() = 0;
  virtual void SetAutoIndent(bool AValue) = 0;
  // Raises EXMLDocumentError when the file cannot be written.
  virtual void SaveToFile(const std::string& AFileName) = 0;
  virtual std::string SaveToXML() = 0;
};

// The generic part of every node.
class IXMLNode : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6A1F3D27-9B84-4C5E-8E02-3B7D9C4A1F65}");
  virtual std::string NodeName() = 0;
  virtual TKVXPtr<IXMLDocument> OwnerDocument() = 0;
  // Looks up without creating anything.
  virtual bool HasChildElement(std::string_view AName) = 0;
  virtual bool HasAttribute(std::string_view AName) = 0;
  virtual int ChildElementCount() = 0;
};

class IXMLNodeCollection : public virtual IXMLNode {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C4E92B61-7F3A-4D08-B5C1-2E6A8F9D0B37}");
  virtual int GetCount() = 0;
  // An index outside 0..Count-1 raises EXMLBindingError.
  virtual TKVXPtr<IXMLNode> GetNode(int AIndex) = 0;
  virtual void Clear() = 0;
  virtual void Delete(int AIndex) = 0;
  // Index the item had, -1 when it is not an item of this collection.
  virtual int Remove(const TKVXPtr<IXMLNode>& ANode) = 0;
};

class IXMLAvatarType : public virtual IXMLNode {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8B3CEB6C-3DAE-4DF4-864E-1B767F34FB56}");
  virtual std::string GetName() = 0;
  virtual bool GetSelected() = 0;
  virtual std::string GetHead() = 0;
  virtual std::string GetBody() = 0;
  virtual void SetName(const std::string& Value) = 0;
  virtual void SetSelected(bool Value) = 0;
  virtual void SetHead(const std::string& Value) = 0;
  virtual void SetBody(const std::string& Value) = 0;
};

class IXMLRSServerType : public virtual IXMLNode {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2D818490-4D52-4147-B554-B6ABB194B45B}");
  virtual bool GetIsPublic() = 0;
  virtual std::string GetAddress() = 0;
  virtual std::string GetLogin() = 0;
  virtual std::string GetPassword() = 0;
  virtual void SetIsPublic(bool Value) = 0;
  virtual void SetAddress(const std::string& Value) = 0;
  virtual void SetLogin(const std::string& Value) = 0;
  virtual void SetPassword(const std::string& Value) = 0;
};

class IXMLRSServersType : public virtual IXMLNodeCollection {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5173D89C-22AE-4BED-8B80-4B6EA1D1E9F4}");
  virtual bool GetUsePublicServer() = 0;
  virtual bool GetRememberMe() = 0;
  virtual TKVXPtr<IXMLRSServerType> GetRSServer(int AIndex) = 0;
  virtual void SetUsePublicServer(bool Value) = 0;
  virtual void SetRememberMe(bool Value) = 0;
  virtual TKVXPtr<IXMLRSServerType> Add() = 0;
  virtual TKVXPtr<IXMLRSServerType> Insert(int AIndex) = 0;
};

class IXMLProxyType : public virtual IXMLNode {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{176FEC42-6269-491E-A0F3-A1BF6EB7A102}");
  virtual bool GetUseSystemConfig() = 0;
  virtual bool GetUseProxy() = 0;
  virtual bool GetUseConfigScript() = 0;
  virtual std::string GetConfigScript() = 0;
  virtual std::string GetProxyHost() = 0;
  virtual int32_t GetProxyPort() = 0;
  virtual std::string GetProxyUser() = 0;
  virtual std::string GetProxyPwd() = 0;
  virtual void SetUseSystemConfig(bool Value) = 0;
  virtual void SetUseProxy(bool Value) = 0;
  virtual void SetUseConfigScript(bool Value) = 0;
  virtual void SetConfigScript(const std::string& Value) = 0;
  virtual void SetProxyHost(const std::string& Value) = 0;
  virtual void SetProxyPort(int32_t Value) = 0;
  virtual void SetProxyUser(const std::string& Value) = 0;
  virtual void SetProxyPwd(const std::string& Value) = 0;
};

class IXMLConferencingType : public virtual IXMLNode {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{FA7D08D7-E793-4B61-B37F-3CAEA8CAAC44}");
  virtual std::string GetVideoDevice() = 0;
  virtual std::string GetAudioDevice() = 0;
  virtual std::string GetSpeakerDevice() = 0;
  virtual bool GetConfSendAudio() = 0;
  virtual bool GetConfSendVideo() = 0;
  virtual int32_t GetVideoQuality() = 0;
  virtual bool GetVideoHighMotion() = 0;
  virtual bool GetDenoise() = 0;
  virtual bool GetAEC() = 0;
  virtual uint32_t GetTL() = 0;
  virtual uint32_t GetFQRN() = 0;
  virtual uint32_t GetFQRD() = 0;
  virtual bool GetAGC() = 0;
  virtual int32_t GetAGCLevel() = 0;
  virtual int32_t GetCaptureSamplerate() = 0;
  virtual int32_t GetPlaybackSamplerate() = 0;
  virtual bool GetAutoStart() = 0;
  virtual bool GetToolbarAtBottom() = 0;
  virtual void SetVideoDevice(const std::string& Value) = 0;
  virtual void SetAudioDevice(const std::string& Value) = 0;
  virtual void SetSpeakerDevice(const std::string& Value) = 0;
  virtual void SetConfSendAudio(bool Value) = 0;
  virtual void SetConfSendVideo(bool Value) = 0;
  virtual void SetVideoQuality(int32_t Value) = 0;
  virtual void SetVideoHighMotion(bool Value) = 0;
  virtual void SetDenoise(bool Value) = 0;
  virtual void SetAEC(bool Value) = 0;
  virtual void SetTL(uint32_t Value) = 0;
  virtual void SetFQRN(uint32_t Value) = 0;
  virtual void SetFQRD(uint32_t Value) = 0;
  virtual void SetAGC(bool Value) = 0;
  virtual void SetAGCLevel(int32_t Value) = 0;
  virtual void SetCaptureSamplerate(int32_t Value) = 0;
  virtual void SetPlaybackSamplerate(int32_t Value) = 0;
  virtual void SetAutoStart(bool Value) = 0;
  virtual void SetToolbarAtBottom(bool Value) = 0;
  virtual bool GetBFilterActif() = 0;
  virtual void SetBFilterActif(bool Value) = 0;
  virtual bool GetBFilterBlurringMode() = 0;
  virtual void SetBFilterBlurringMode(bool Value) = 0;
  virtual int32_t GetBFilterRadius() = 0;
  virtual void SetBFilterRadius(int32_t Value) = 0;
  virtual std::string GetBFilterBackground() = 0;
  virtual void SetBFilterBackground(const std::string& Value) = 0;
  virtual int32_t GetBFilterMinUserValue() = 0;
  virtual void SetBFilterMinUserValue(int32_t Value) = 0;
  virtual int32_t GetBFilterMAxBackgroundValue() = 0;
  virtual void SetBFilterMAxBackgroundValue(int32_t Value) = 0;
  virtual int32_t GetBFilterMinUserValueLightBlurring() = 0;
  virtual void SetBFilterMinUserValueLightBlurring(int32_t Value) = 0;
  virtual int32_t GetBFilterMAxBackgroundValueLightBlurring() = 0;
  virtual void SetBFilterMAxBackgroundValueLightBlurring(int32_t Value) = 0;
};

class IXMLSkinLangType : public virtual IXMLNode {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{FCFD9E4B-6ED6-481B-A106-79961B879965}");
  virtual std::string GetSkinName() = 0;
  virtual int32_t GetLanguage() = 0;
  virtual void SetSkinName(const std::string& Value) = 0;
  virtual void SetLanguage(int32_t Value) = 0;
};

class IXMLX3DType : public virtual IXMLNode {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{58C99274-72B0-41EF-88EA-EF5DB96BF899}");
  virtual int32_t GetTexComp() = 0;
  virtual int32_t GetCadSpeed() = 0;
  virtual bool GetCompatibilityMode() = 0;
  virtual void SetTexComp(int32_t Value) = 0;
  virtual void SetCadSpeed(int32_t Value) = 0;
  virtual void SetCompatibilityMode(bool Value) = 0;
};

class IXMLNotificationType : public virtual IXMLNode {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{605088EC-EA8A-47CE-AEFB-FF78377C6787}");
  virtual bool GetSong() = 0;
  virtual void SetSong(bool Value) = 0;
};

class IXMLConfigType : public virtual IXMLNode {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{FD063601-257C-41C8-9270-33909BE41D81}");
  virtual std::string GetVersion() = 0;
  virtual TKVXPtr<IXMLAvatarType> GetAvatar() = 0;
  virtual TKVXPtr<IXMLRSServersType> GetRSServers() = 0;
  virtual TKVXPtr<IXMLProxyType> GetProxy() = 0;
  virtual TKVXPtr<IXMLConferencingType> GetConferencing() = 0;
  virtual TKVXPtr<IXMLNotificationType> GetNotification() = 0;
  virtual TKVXPtr<IXMLSkinLangType> GetSkinLang() = 0;
  virtual TKVXPtr<IXMLX3DType> GetX3D() = 0;
  virtual void SetVersion(const std::string& Value) = 0;
  virtual std::string GetGUIOptions() = 0;
  virtual void SetGUIOptions(const std::string& Value) = 0;
  virtual std::string GetInstallUUID() = 0;
  virtual void SetInstallUUID(const std::string& Value) = 0;
};

// Parses the file (no network access, no external entities) and binds its root element, which
// must be "Config" in no namespace. Raises EXMLDocumentError.
TKVXPtr<IXMLConfigType> LoadConfig(const std::string& AFileName);
// A new document of version "1.0" holding an empty root element "Config".
TKVXPtr<IXMLConfigType> NewConfig();

// The value forms of the file, shared with the tests.
std::string XMLBoolToText(bool AValue);
// "true"/"false" in any case, or a decimal number (0 false); anything else raises with the
// name of the element or attribute and the text's length, never the text (it may be a password
// typed in the wrong place).
bool XMLTextToBool(std::string_view AText, std::string_view AName = {});
int32_t XMLTextToInt(std::string_view AText, std::string_view AName = {});
uint32_t XMLTextToUInt(std::string_view AText, std::string_view AName = {});  // modulo 2^32

}  // namespace kvx
