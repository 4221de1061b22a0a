/*
 * Binds the XML configuration file to typed node objects with libxml2. LoadConfig or NewConfig
 * builds a libxml document, and BindRoot wraps it in a TXMLDocumentImpl that every node object
 * then shares. The root TXMLConfigType hands out section objects, and each of them reads and
 * writes its child elements and attributes directly in that tree. Plain reads append a missing
 * element or attribute as empty; text reads then return "", while typed reads throw. Defaulted
 * reads leave the tree unchanged. Text is converted by XMLTextToBool, XMLTextToInt and
 * XMLTextToUInt, and SaveToFile or SaveToXML serializes the shared document.
 */
#include "config/legacy/KVXClientConfigXMLDataBinding.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

namespace kvx {

namespace {

// libxml2 uses unsigned char strings; these casts pass the same bytes between the two pointer
// types without copying.
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// Strips every byte up to and including the space on both ends, so tabs, line breaks and control
// bytes count as blanks. Example: "\t 12\n" becomes "12".
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// std::from_chars rejects a leading '+', so one is removed first. The whole trimmed text must be
// consumed. Examples: " +42 " gives 42, while "4x", "" and "+" fail. Out-of-range text fails
// through the error code.
bool ParseInt64(std::string_view AText, int64_t& AValue) {
  std::string_view s = TrimBlanks(AText);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), AValue);
  return ec == std::errc() && p == s.data() + s.size();
}

// Trailing line breaks are removed so that the libxml message fits inside the one-line error text
// that LoadConfig builds.
std::string LastXmlError() {
  const xmlError* e = xmlGetLastError();
  if (!e || !e->message) return "unknown error";
  std::string m = e->message;
  while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
  return m;
}

// Owns the libxml2 document; nodes taken out of the tree are kept until the document goes, so a
// node object still held by a caller never points at freed memory.
class TXMLDocumentImpl : public TKVXInterfacedObject, public IXMLDocument {
 public:
  explicit TXMLDocumentImpl(xmlDocPtr ADoc) : FDoc(ADoc) {}
  ~TXMLDocumentImpl() override {
    for (xmlNodePtr n : FDetached) xmlFreeNode(n);
    xmlFreeDoc(FDoc);
  }

  // A null version or encoding in the document reads as the empty text.
  std::string GetVersion() override { return FDoc->version ? C(FDoc->version) : ""; }
  std::string GetEncoding() override { return FDoc->encoding ? C(FDoc->encoding) : ""; }
  // The old encoding string is freed before it is replaced. An empty argument leaves no encoding,
  // and SaveToXML then writes UTF-8.
  void SetEncoding(const std::string& AEncoding) override {
    if (FDoc->encoding) xmlFree(const_cast<xmlChar*>(FDoc->encoding));
    FDoc->encoding = AEncoding.empty() ? nullptr : xmlStrdup(X(AEncoding.c_str()));
  }
  bool GetAutoIndent() override { return FAutoIndent; }
  void SetAutoIndent(bool AValue) override { FAutoIndent = AValue; }

  // The whole document is serialized before the file is opened, so a serialization failure leaves
  // the file untouched. A short write or a failing fclose both throw, after the file has been
  // closed.
  void SaveToFile(const std::string& AFileName) override {
    const std::string text = SaveToXML();
    FILE* f = std::fopen(AFileName.c_str(), "wb");
    if (!f) throw EXMLDocumentError(fmt::format("Cannot create file {}", AFileName));
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok)
      throw EXMLDocumentError(fmt::format("Cannot write file {}", AFileName));
  }

  // Indentation follows the AutoIndent flag. If libxml returns no buffer, this throws. The buffer
  // is copied by its reported size, not up to a NUL byte, and is then freed.
  std::string SaveToXML() override {
    xmlChar* mem = nullptr;
    int size = 0;
    const char* enc = FDoc->encoding ? C(FDoc->encoding) : "UTF-8";
    xmlDocDumpFormatMemoryEnc(FDoc, &mem, &size, enc, FAutoIndent ? 1 : 0);
    if (!mem) throw EXMLDocumentError("Cannot serialize the XML document");
    std::string result(C(mem), size_t(size));
    xmlFree(mem);
    return result;
  }

  // Called by WriteText and by the server list whenever nodes are unlinked from the tree.
  void KeepDetached(xmlNodePtr ANode) { FDetached.push_back(ANode); }
  xmlDocPtr Doc() const { return FDoc; }

 private:
  xmlDocPtr FDoc;
  bool FAutoIndent = false;
  std::vector<xmlNodePtr> FDetached;
};

// Looks only at direct children and matches the exact, case-sensitive local name, ignoring any
// namespace. The first match wins, and nullptr means none.
xmlNodePtr FindChildElement(xmlNodePtr AParent, std::string_view AName) {
  for (xmlNodePtr c = AParent->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && AName == C(c->name)) return c;
  return nullptr;
}

// The text of a value element: nothing, or one text or CDATA node. Anything else fails.
std::string ElementText(xmlNodePtr AElement) {
  // An element with no children gives the empty text, for example <Name/>. A comment or a second
  // child node makes it throw.
  xmlNodePtr first = AElement->children;
  if (!first) return {};
  if (first->next || (first->type != XML_TEXT_NODE && first->type != XML_CDATA_SECTION_NODE))
    throw EXMLBindingError(
        fmt::format("Element \"{}\" does not hold a single text", C(AElement->name)));
  return first->content ? C(first->content) : "";
}

// A node object holds the shared document, which keeps the libxml tree alive while any node object
// exists. Reads and writes go straight to FNode.
class TXMLNodeImpl : public TKVXInterfacedObject, public virtual IXMLNode {
 public:
  TXMLNodeImpl(TKVXPtr<TXMLDocumentImpl> ADoc, xmlNodePtr ANode)
      : FDoc(std::move(ADoc)), FNode(ANode) {}

  std::string NodeName() override { return C(FNode->name); }
  TKVXPtr<IXMLDocument> OwnerDocument() override { return FDoc; }
  bool HasChildElement(std::string_view AName) override {
    return FindChildElement(FNode, AName) != nullptr;
  }
  bool HasAttribute(std::string_view AName) override {
    return xmlHasProp(FNode, X(std::string(AName).c_str())) != nullptr;
  }
  // Counts only direct element children, so text and comment nodes are skipped.
  int ChildElementCount() override {
    int n = 0;
    for (xmlNodePtr c = FNode->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) ++n;
    return n;
  }

  xmlNodePtr Node() const { return FNode; }

 protected:
  // The child element, appended empty when missing (in memory only).
  xmlNodePtr ChildOrCreate(const char* AName) {
    // A read through this helper changes the tree: a missing element is appended, and it is saved
    // with the next save.
    if (xmlNodePtr c = FindChildElement(FNode, AName)) return c;
    return xmlNewChild(FNode, nullptr, X(AName), nullptr);
  }

  template <class T>
  TKVXPtr<T> StructuralChild(const char* AName);

  // A missing or empty element both give "". Only the typed reads below turn that into an error.
  std::string ReadText(const char* AName) { return ElementText(ChildOrCreate(AName)); }
  // Used by every mandatory typed read, so an empty or newly created element fails with the
  // element name rather than a parse error.
  std::string NonEmptyValue(const char* AName) {
    std::string v = ReadText(AName);
    if (v.empty()) throw EXMLBindingError(fmt::format("Element \"{}\" has no value", AName));
    return v;
  }
  bool ReadBool(const char* AName) { return XMLTextToBool(NonEmptyValue(AName), AName); }
  int32_t ReadInt(const char* AName) { return XMLTextToInt(NonEmptyValue(AName), AName); }
  uint32_t ReadUInt(const char* AName) { return XMLTextToUInt(NonEmptyValue(AName), AName); }

  // Defaulted reads: nothing is created; absent or empty gives the default.
  bool ReadBoolDefault(const char* AName, bool ADefault) {
    xmlNodePtr c = FindChildElement(FNode, AName);
    if (!c) return ADefault;
    const std::string v = ElementText(c);
    return v.empty() ? ADefault : XMLTextToBool(v, AName);
  }
  int32_t ReadIntDefault(const char* AName, int32_t ADefault) {
    xmlNodePtr c = FindChildElement(FNode, AName);
    if (!c) return ADefault;
    const std::string v = ElementText(c);
    return v.empty() ? ADefault : XMLTextToInt(v, AName);
  }
  std::string ReadTextDefault(const char* AName, const std::string& ADefault) {
    xmlNodePtr c = FindChildElement(FNode, AName);
    if (!c) return ADefault;
    const std::string v = ElementText(c);
    return v.empty() ? ADefault : v;
  }

  // Old children are unlinked and kept by the document instead of being freed, so a node object
  // that still points at them stays valid. The value is added as a text node, and libxml escapes
  // it on save.
  void WriteText(const char* AName, const std::string& AValue) {
    xmlNodePtr c = ChildOrCreate(AName);
    while (c->children) {
      xmlNodePtr old = c->children;
      xmlUnlinkNode(old);
      FDoc->KeepDetached(old);
    }
    xmlAddChild(c, xmlNewDocText(FDoc->Doc(), X(AValue.c_str())));
  }
  void WriteBool(const char* AName, bool AValue) { WriteText(AName, XMLBoolToText(AValue)); }
  // Wide enough for both int32_t and uint32_t, so SetTL(4000000000) writes "4000000000".
  void WriteInt(const char* AName, int64_t AValue) { WriteText(AName, std::to_string(AValue)); }

  // A missing attribute is added with an empty value before "" is returned, so even GetVersion can
  // change the saved file.
  std::string ReadAttr(const char* AName) {
    xmlChar* v = xmlGetProp(FNode, X(AName));
    if (!v) {
      xmlSetProp(FNode, X(AName), X(""));
      return {};
    }
    std::string r = C(v);
    xmlFree(v);
    return r;
  }
  // An empty value, including one that ReadAttr has just created, throws instead of reading as
  // false.
  bool ReadAttrBool(const char* AName) {
    const std::string v = ReadAttr(AName);
    if (v.empty()) throw EXMLBindingError(fmt::format("Attribute \"{}\" has no value", AName));
    return XMLTextToBool(v, AName);
  }
  void WriteAttr(const char* AName, const std::string& AValue) {
    xmlSetProp(FNode, X(AName), X(AValue.c_str()));
  }

  TKVXPtr<TXMLDocumentImpl> FDoc;
  xmlNodePtr FNode;
};

class TXMLAvatarType : public TXMLNodeImpl, public IXMLAvatarType {
 public:
  using TXMLNodeImpl::TXMLNodeImpl;
  // Avatar Name, Head and Body read "" when absent or empty, but Selected must hold a Boolean.
  std::string GetName() override { return ReadText("Name"); }
  bool GetSelected() override { return ReadBool("Selected"); }
  std::string GetHead() override { return ReadText("Head"); }
  std::string GetBody() override { return ReadText("Body"); }
  void SetName(const std::string& V) override { WriteText("Name", V); }
  void SetSelected(bool V) override { WriteBool("Selected", V); }
  void SetHead(const std::string& V) override { WriteText("Head", V); }
  void SetBody(const std::string& V) override { WriteText("Body", V); }
};

class TXMLRSServerType : public TXMLNodeImpl, public IXMLRSServerType {
 public:
  using TXMLNodeImpl::TXMLNodeImpl;
  // IsPublic is an attribute of the server element, while Address, Login and Password are child
  // elements.
  bool GetIsPublic() override { return ReadAttrBool("IsPublic"); }
  std::string GetAddress() override { return ReadText("Address"); }
  std::string GetLogin() override { return ReadText("Login"); }
  std::string GetPassword() override { return ReadText("Password"); }
  void SetIsPublic(bool V) override { WriteAttr("IsPublic", XMLBoolToText(V)); }
  void SetAddress(const std::string& V) override { WriteText("Address", V); }
  void SetLogin(const std::string& V) override { WriteText("Login", V); }
  void SetPassword(const std::string& V) override { WriteText("Password", V); }
};

constexpr const char* ItemName = "RSServer";

// Items are the RSServer child elements in document order. Other children are ignored for counting
// and for indices.
class TXMLRSServersType : public TXMLNodeImpl, public IXMLRSServersType {
 public:
  using TXMLNodeImpl::TXMLNodeImpl;

  int GetCount() override { return int(Items().size()); }
  TKVXPtr<IXMLNode> GetNode(int AIndex) override { return GetRSServer(AIndex); }
  // Items() returns a copy, so detaching while looping over it does not skip any node.
  void Clear() override {
    for (xmlNodePtr n : Items()) Detach(n);
  }
  void Delete(int AIndex) override { Detach(ItemAt(AIndex)); }
  // Returns the index that the node had before removal, or -1 when it is not one of this list's
  // TXMLNodeImpl items.
  int Remove(const TKVXPtr<IXMLNode>& ANode) override {
    auto* impl = dynamic_cast<TXMLNodeImpl*>(ANode.get());
    if (!impl) return -1;
    const auto items = Items();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == impl->Node()) {
        Detach(items[i]);
        return int(i);
      }
    return -1;
  }

  bool GetUsePublicServer() override { return ReadAttrBool("UsePublicServer"); }
  bool GetRememberMe() override { return ReadAttrBool("RememberMe"); }
  TKVXPtr<IXMLRSServerType> GetRSServer(int AIndex) override { return Bind(ItemAt(AIndex)); }
  void SetUsePublicServer(bool V) override { WriteAttr("UsePublicServer", XMLBoolToText(V)); }
  void SetRememberMe(bool V) override { WriteAttr("RememberMe", XMLBoolToText(V)); }

  // Places the new item right after the last RSServer, so the items stay together even when other
  // children follow them. With no items, it is appended as the last child.
  TKVXPtr<IXMLRSServerType> Add() override {
    xmlNodePtr n = xmlNewDocNode(FDoc->Doc(), nullptr, X(ItemName), nullptr);
    const auto items = Items();
    if (items.empty())
      xmlAddChild(FNode, n);
    else
      xmlAddNextSibling(items.back(), n);
    return Bind(n);
  }
  // Valid indices run from 0 to the count. An index equal to the count appends through Add; any
  // smaller index puts the new item before the item now at that index. Example: with 2 items,
  // Insert(2) appends, and Insert(0) puts the new item first.
  TKVXPtr<IXMLRSServerType> Insert(int AIndex) override {
    const auto items = Items();
    if (AIndex < 0 || AIndex > int(items.size()))
      throw EXMLBindingError(fmt::format("List index out of bounds ({})", AIndex));
    if (AIndex == int(items.size())) return Add();
    xmlNodePtr n = xmlNewDocNode(FDoc->Doc(), nullptr, X(ItemName), nullptr);
    xmlAddPrevSibling(items[size_t(AIndex)], n);
    return Bind(n);
  }

 private:
  // The list is rebuilt by scanning the children on each call, so indices always reflect the
  // current tree.
  std::vector<xmlNodePtr> Items() {
    std::vector<xmlNodePtr> r;
    for (xmlNodePtr c = FNode->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE && std::string_view(C(c->name)) == ItemName) r.push_back(c);
    return r;
  }
  xmlNodePtr ItemAt(int AIndex) {
    const auto items = Items();
    if (AIndex < 0 || AIndex >= int(items.size()))
      throw EXMLBindingError(fmt::format("List index out of bounds ({})", AIndex));
    return items[size_t(AIndex)];
  }
  void Detach(xmlNodePtr n) {
    xmlUnlinkNode(n);
    FDoc->KeepDetached(n);
  }
  // Each call makes a new wrapper object, so two calls for the same index give separate objects
  // over the same node.
  TKVXPtr<IXMLRSServerType> Bind(xmlNodePtr n) {
    return TKVXPtr<IXMLRSServerType>::Adopt(new TXMLRSServerType(FDoc, n));
  }
};

class TXMLProxyType : public TXMLNodeImpl, public IXMLProxyType {
 public:
  using TXMLNodeImpl::TXMLNodeImpl;
  bool GetUseSystemConfig() override { return ReadBool("UseSystemConfig"); }
  // Proxy values are mandatory: an absent element is created, and the typed getters then throw.
  bool GetUseProxy() override { return ReadBool("UseProxy"); }
  bool GetUseConfigScript() override { return ReadBool("UseConfigScript"); }
  std::string GetConfigScript() override { return ReadText("ConfigScript"); }
  std::string GetProxyHost() override { return ReadText("ProxyHost"); }
  int32_t GetProxyPort() override { return ReadInt("ProxyPort"); }
  std::string GetProxyUser() override { return ReadText("ProxyUser"); }
  std::string GetProxyPwd() override { return ReadText("ProxyPwd"); }
  void SetUseSystemConfig(bool V) override { WriteBool("UseSystemConfig", V); }
  void SetUseProxy(bool V) override { WriteBool("UseProxy", V); }
  void SetUseConfigScript(bool V) override { WriteBool("UseConfigScript", V); }
  void SetConfigScript(const std::string& V) override { WriteText("ConfigScript", V); }
  void SetProxyHost(const std::string& V) override { WriteText("ProxyHost", V); }
  void SetProxyPort(int32_t V) override { WriteInt("ProxyPort", V); }
  void SetProxyUser(const std::string& V) override { WriteText("ProxyUser", V); }
  void SetProxyPwd(const std::string& V) override { WriteText("ProxyPwd", V); }
};

class TXMLConferencingType : public TXMLNodeImpl, public IXMLConferencingType {
 public:
  using TXMLNodeImpl::TXMLNodeImpl;
  std::string GetVideoDevice() override { return ReadText("VideoDevice"); }
  std::string GetAudioDevice() override { return ReadText("AudioDevice"); }
  std::string GetSpeakerDevice() override { return ReadText("SpeakerDevice"); }
  // Send flags, ToolbarAtBottom and the BFilter values use defaulted reads and never create
  // elements. The device names and the audio and video settings are mandatory reads.
  bool GetConfSendAudio() override { return ReadBoolDefault("ConfSendAudio", false); }
  bool GetConfSendVideo() override { return ReadBoolDefault("ConfSendVideo", false); }
  int32_t GetVideoQuality() override { return ReadInt("VideoQuality"); }
  bool GetVideoHighMotion() override { return ReadBool("VideoHighMotion"); }
  bool GetDenoise() override { return ReadBool("Denoise"); }
  bool GetAEC() override { return ReadBool("AEC"); }
  // The text may be any 64-bit integer, and only its low 32 bits are kept; see XMLTextToUInt.
  uint32_t GetTL() override { return ReadUInt("TL"); }
  uint32_t GetFQRN() override { return ReadUInt("FQRN"); }
  uint32_t GetFQRD() override { return ReadUInt("FQRD"); }
  bool GetAGC() override { return ReadBool("AGC"); }
  int32_t GetAGCLevel() override { return ReadInt("AGCLevel"); }
  int32_t GetCaptureSamplerate() override { return ReadInt("CaptureSamplerate"); }
  int32_t GetPlaybackSamplerate() override { return ReadInt("PlaybackSamplerate"); }
  bool GetAutoStart() override { return ReadBool("AutoStart"); }
  bool GetToolbarAtBottom() override { return ReadBoolDefault("ToolbarAtBottom", false); }
  void SetVideoDevice(const std::string& V) override { WriteText("VideoDevice", V); }
  void SetAudioDevice(const std::string& V) override { WriteText("AudioDevice", V); }
  void SetSpeakerDevice(const std::string& V) override { WriteText("SpeakerDevice", V); }
  void SetConfSendAudio(bool V) override { WriteBool("ConfSendAudio", V); }
  void SetConfSendVideo(bool V) override { WriteBool("ConfSendVideo", V); }
  void SetVideoQuality(int32_t V) override { WriteInt("VideoQuality", V); }
  void SetVideoHighMotion(bool V) override { WriteBool("VideoHighMotion", V); }
  void SetDenoise(bool V) override { WriteBool("Denoise", V); }
  void SetAEC(bool V) override { WriteBool("AEC", V); }
  void SetTL(uint32_t V) override { WriteInt("TL", V); }
  void SetFQRN(uint32_t V) override { WriteInt("FQRN", V); }
  void SetFQRD(uint32_t V) override { WriteInt("FQRD", V); }
  void SetAGC(bool V) override { WriteBool("AGC", V); }
  void SetAGCLevel(int32_t V) override { WriteInt("AGCLevel", V); }
  void SetCaptureSamplerate(int32_t V) override { WriteInt("CaptureSamplerate", V); }
  void SetPlaybackSamplerate(int32_t V) override { WriteInt("PlaybackSamplerate", V); }
  void SetAutoStart(bool V) override { WriteBool("AutoStart", V); }
  void SetToolbarAtBottom(bool V) override { WriteBool("ToolbarAtBottom", V); }
  bool GetBFilterActif() override { return ReadBoolDefault("BFilterActif", false); }
  void SetBFilterActif(bool V) override { WriteBool("BFilterActif", V); }
  bool GetBFilterBlurringMode() override { return ReadBoolDefault("BFilterBlurringMode", false); }
  void SetBFilterBlurringMode(bool V) override { WriteBool("BFilterBlurringMode", V); }
  // An absent or empty BFilterRadius gives 3 without touching the tree; an explicit "0" still
  // reads as 0.
  int32_t GetBFilterRadius() override { return ReadIntDefault("BFilterRadius", 3); }
  void SetBFilterRadius(int32_t V) override { WriteInt("BFilterRadius", V); }
  std::string GetBFilterBackground() override { return ReadTextDefault("BFilterBackground", ""); }
  void SetBFilterBackground(const std::string& V) override { WriteText("BFilterBackground", V); }
  int32_t GetBFilterMinUserValue() override { return ReadIntDefault("BFilterMinUserValue", 120); }
  void SetBFilterMinUserValue(int32_t V) override { WriteInt("BFilterMinUserValue", V); }
  int32_t GetBFilterMAxBackgroundValue() override {
    return ReadIntDefault("BFilterMAxBackgroundValue", 70);
  }
  void SetBFilterMAxBackgroundValue(int32_t V) override {
    WriteInt("BFilterMAxBackgroundValue", V);
  }
  int32_t GetBFilterMinUserValueLightBlurring() override {
    return ReadIntDefault("BFilterMinUserValueLightBlurring", 120);
  }
  void SetBFilterMinUserValueLightBlurring(int32_t V) override {
    WriteInt("BFilterMinUserValueLightBlurring", V);
  }
  int32_t GetBFilterMAxBackgroundValueLightBlurring() override {
    return ReadIntDefault("BFilterMAxBackgroundValueLightBlurring", 17);
  }
  void SetBFilterMAxBackgroundValueLightBlurring(int32_t V) override {
    WriteInt("BFilterMAxBackgroundValueLightBlurring", V);
  }
};

class TXMLSkinLangType : public TXMLNodeImpl, public IXMLSkinLangType {
 public:
  using TXMLNodeImpl::TXMLNodeImpl;
  std::string GetSkinName() override { return ReadText("SkinName"); }
  int32_t GetLanguage() override { return ReadInt("Language"); }
  void SetSkinName(const std::string& V) override { WriteText("SkinName", V); }
  void SetLanguage(int32_t V) override { WriteInt("Language", V); }
};

class TXMLX3DType : public TXMLNodeImpl, public IXMLX3DType {
 public:
  using TXMLNodeImpl::TXMLNodeImpl;
  int32_t GetTexComp() override { return ReadInt("TexComp"); }
  int32_t GetCadSpeed() override { return ReadInt("CadSpeed"); }
  bool GetCompatibilityMode() override { return ReadBool("CompatibilityMode"); }
  void SetTexComp(int32_t V) override { WriteInt("TexComp", V); }
  void SetCadSpeed(int32_t V) override { WriteInt("CadSpeed", V); }
  void SetCompatibilityMode(bool V) override { WriteBool("CompatibilityMode", V); }
};

class TXMLNotificationType : public TXMLNodeImpl, public IXMLNotificationType {
 public:
  using TXMLNodeImpl::TXMLNodeImpl;
  // Song defaults to true when absent or empty, unlike the other Boolean defaults in this file,
  // which default to false.
  bool GetSong() override { return ReadBoolDefault("Song", true); }
  void SetSong(bool V) override { WriteBool("Song", V); }
};

// Maps each section interface to the class that implements it for StructuralChild. Using an
// interface without a specialization fails to compile.
template <class T>
struct TNodeTypeOf;
template <>
struct TNodeTypeOf<IXMLAvatarType> {
  using Type = TXMLAvatarType;
};
template <>
struct TNodeTypeOf<IXMLRSServersType> {
  using Type = TXMLRSServersType;
};
template <>
struct TNodeTypeOf<IXMLProxyType> {
  using Type = TXMLProxyType;
};
template <>
struct TNodeTypeOf<IXMLConferencingType> {
  using Type = TXMLConferencingType;
};
template <>
struct TNodeTypeOf<IXMLSkinLangType> {
  using Type = TXMLSkinLangType;
};
template <>
struct TNodeTypeOf<IXMLX3DType> {
  using Type = TXMLX3DType;
};
template <>
struct TNodeTypeOf<IXMLNotificationType> {
  using Type = TXMLNotificationType;
};

// Finds the named section element, or appends it empty, and wraps it in a new object of the mapped
// class that shares the document.
template <class T>
TKVXPtr<T> TXMLNodeImpl::StructuralChild(const char* AName) {
  return TKVXPtr<T>::Adopt(new typename TNodeTypeOf<T>::Type(FDoc, ChildOrCreate(AName)));
}

class TXMLConfigType : public TXMLNodeImpl, public IXMLConfigType {
 public:
  using TXMLNodeImpl::TXMLNodeImpl;
  // Version, GUIOptions and InstallUUID are attributes of the root element. Reading one that is
  // absent adds it as empty.
  std::string GetVersion() override { return ReadAttr("version"); }
  TKVXPtr<IXMLAvatarType> GetAvatar() override { return StructuralChild<IXMLAvatarType>("Avatar"); }
  TKVXPtr<IXMLRSServersType> GetRSServers() override {
    return StructuralChild<IXMLRSServersType>("RSServers");
  }
  TKVXPtr<IXMLProxyType> GetProxy() override { return StructuralChild<IXMLProxyType>("Proxy"); }
  TKVXPtr<IXMLConferencingType> GetConferencing() override {
    return StructuralChild<IXMLConferencingType>("Conferencing");
  }
  TKVXPtr<IXMLNotificationType> GetNotification() override {
    return StructuralChild<IXMLNotificationType>("Notification");
  }
  TKVXPtr<IXMLSkinLangType> GetSkinLang() override {
    return StructuralChild<IXMLSkinLangType>("SkinLang");
  }
  // The element is named "x3D", with a lowercase x.
  TKVXPtr<IXMLX3DType> GetX3D() override { return StructuralChild<IXMLX3DType>("x3D"); }
  void SetVersion(const std::string& V) override { WriteAttr("version", V); }
  std::string GetGUIOptions() override { return ReadAttr("GUIOptions"); }
  void SetGUIOptions(const std::string& V) override { WriteAttr("GUIOptions", V); }
  std::string GetInstallUUID() override { return ReadAttr("InstallUUID"); }
  void SetInstallUUID(const std::string& V) override { WriteAttr("InstallUUID", V); }
};

// The document owner is created before the root check, so when the check throws, the libxml
// document already belongs to an object. The root must be an element named exactly "Config" with
// no namespace.
TKVXPtr<IXMLConfigType> BindRoot(xmlDocPtr ADoc) {
  auto doc = MakeKVX<TXMLDocumentImpl>(ADoc);
  xmlNodePtr root = xmlDocGetRootElement(ADoc);
  if (!root || std::string_view(C(root->name)) != "Config" || root->ns)
    throw EXMLDocumentError("The root element of the configuration is not \"Config\"");
  return TKVXPtr<IXMLConfigType>::Adopt(new TXMLConfigType(doc, root));
}

}  // namespace

// Always writes the lowercase words, which XMLTextToBool reads back in any case.
std::string XMLBoolToText(bool AValue) { return AValue ? "true" : "false"; }

namespace {
// The message gives the text's length, not its content. Example: name "AEC" and text "yes" produce
// "\"AEC\": a value of 3 characters is not a valid Boolean value". An empty name drops the quoted
// prefix.
std::string NotAValue(std::string_view AKind, std::string_view AText, std::string_view AName) {
  return fmt::format("{}{}{}a value of {} characters is not a valid {} value",
                     AName.empty() ? "" : "\"", AName, AName.empty() ? "" : "\": ", AText.size(),
                     AKind);
}
}  // namespace

// After trimming, "true" and "false" match in any case. Otherwise any integer is accepted, and it
// is true when it is nonzero. Examples: "TRUE" gives true, " 0 " gives false, "-3" gives true, and
// "yes" throws.
bool XMLTextToBool(std::string_view AText, std::string_view AName) {
  const std::string_view s = TrimBlanks(AText);
  auto same = [&](std::string_view w) {
    if (s.size() != w.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(s[i])) != w[i]) return false;
    return true;
  };
  if (same("true")) return true;
  if (same("false")) return false;
  int64_t v = 0;
  if (ParseInt64(s, v)) return v != 0;
  throw EXMLBindingError(NotAValue("Boolean", AText, AName));
}

// Parses as 64-bit and then range-checks, so "2147483647" passes while "2147483648" throws instead
// of wrapping.
int32_t XMLTextToInt(std::string_view AText, std::string_view AName) {
  int64_t v = 0;
  if (!ParseInt64(AText, v) || v < INT32_MIN || v > INT32_MAX)
    throw EXMLBindingError(NotAValue("integer", AText, AName));
  return int32_t(v);
}

// No range check is made here, and only the low 32 bits are kept. Example: "-1" reads as
// 4294967295, and "4294967296" reads as 0.
uint32_t XMLTextToUInt(std::string_view AText, std::string_view AName) {
  int64_t v = 0;
  if (!ParseInt64(AText, v)) throw EXMLBindingError(NotAValue("integer", AText, AName));
  return uint32_t(uint64_t(v));
}

TKVXPtr<IXMLConfigType> LoadConfig(const std::string& AFileName) {
  // No network, no external entities, no DTD loading; errors come back to us, not to stderr.
  xmlDocPtr doc =
      xmlReadFile(AFileName.c_str(), nullptr,
                  XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // A failed parse reports the file name together with the last libxml error message.
  if (!doc) throw EXMLDocumentError(fmt::format("Cannot load {}: {}", AFileName, LastXmlError()));
  return BindRoot(doc);
}

// Builds an XML 1.0 document with an empty Config root and no attributes. Sections and values
// appear only as they are read or written.
TKVXPtr<IXMLConfigType> NewConfig() {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlDocSetRootElement(doc, xmlNewDocNode(doc, nullptr, X("Config"), nullptr));
  return BindRoot(doc);
}

}  // namespace kvx
