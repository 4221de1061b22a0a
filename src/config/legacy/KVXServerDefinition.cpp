/*
 * Implements the server lists of the legacy configuration and the style-sheet conversion of its
 * file. TKVXRSServers owns its entries through unique pointers and guards its vector with one
 * lock. Each entry reaches that lock through its collection pointer when it is selected, so
 * selecting one entry clears the others. The conversion parses both files with network access off
 * and runs the style sheet with file and network access forbidden. Only then is the text written,
 * either to a new file or over the original after a backup copy.
 */
#include "config/legacy/KVXServerDefinition.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <mutex>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "config/legacy/KVXXmlHandles.h"
#include "foundation/os/KVXFileWrite.h"
#include "foundation/reports/KVXRtlErrors.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "foundation/threads/KVXLockable.h"

namespace kvx {

// OnlySSO is not copied, so the target keeps its own.
void TKVXServer::Assign(const TKVXServer& Source) {
  FAddress = Source.FAddress;
  FTCPPort = Source.FTCPPort;
  FUDPPort = Source.FUDPPort;
  FLogin = Source.FLogin;
  FPassword = Source.FPassword;
}
void TKVXServer::SetAddress(const std::string& Value) { FAddress = TrimAtOrBelowSpace(Value); }
void TKVXServer::SetLogin(const std::string& Value) { FLogin = TrimAtOrBelowSpace(Value); }
void TKVXServer::SetPassword(const std::string& Value) { FPassword = TrimAtOrBelowSpace(Value); }

void TKVXRSServer::Assign(const TKVXRSServer& Source) {
  // The collection pointer is never copied, so the entry stays in its own list.
  if (&Source == this) return;
  FAddress = Source.FAddress;
  FLogin = Source.FLogin;
  FPassword = Source.FPassword;
}

void TKVXRSServer::SetIsSelected(bool Value) {
  // Selecting an entry of a list clears every entry under the list's lock, this one included, and
  // then sets this one. Deselecting, or an entry with no list, only writes its own flag, so
  // nothing keeps a list-less entry unique.
  if (Value && FCollection) {
    std::lock_guard guard(*FCollection->FLock);
    for (auto& item : FCollection->FItems) item->FIsSelected = false;
    FIsSelected = true;
    return;
  }
  FIsSelected = Value;
}

void TKVXRSServer::SetAddress(const std::string& Value) { FAddress = TrimAtOrBelowSpace(Value); }
void TKVXRSServer::SetLogin(const std::string& Value) { FLogin = TrimAtOrBelowSpace(Value); }
void TKVXRSServer::SetPassword(const TKVXServerPassword& Value) {
  // The password is trimmed through its clear form. The temporary clear copy is then overwritten
  // with '$' so the secret does not stay in that buffer.
  std::string clear = Value.ToString();
  FPassword = TKVXServerPassword::FromString(std::string(TrimAtOrBelowSpace(clear)));
  std::fill(clear.begin(), clear.end(), '$');
}

TKVXRSServers::TKVXRSServers(TKVXPtr<IKVXLockable> ALock) : FLock(std::move(ALock)) {
  // A shared lock lets the owning configuration and the list exclude each other. Without one, the
  // list gets a private lock.
  if (!FLock) FLock = NewLockable();
  KVX_ASSERT(FLock, "l");
}

TKVXRSServer* TKVXRSServers::Add() {
  std::lock_guard guard(*FLock);
  // Entries live behind unique pointers, so the returned pointer stays valid when the vector
  // grows; only Clear or Remove of that entry ends it.
  FItems.push_back(std::make_unique<TKVXRSServer>(this));
  return FItems.back().get();
}

void TKVXRSServers::Clear() {
  std::lock_guard guard(*FLock);
  FItems.clear();
}

int TKVXRSServers::Count() {
  std::lock_guard guard(*FLock);
  return int(FItems.size());
}

TKVXRSServer* TKVXRSServers::GetItems(int AIndex) {
  std::lock_guard guard(*FLock);
  if (AIndex < 0 || AIndex >= int(FItems.size())) RaiseListIndexError(AIndex);
  return FItems[size_t(AIndex)].get();
}

void TKVXRSServers::SetItems(int AIndex, const TKVXRSServer& ARSServer) {
  std::lock_guard guard(*FLock);
  GetItems(AIndex)->Assign(ARSServer);
}

TKVXRSServer* TKVXRSServers::GetRSServerByAddress(const std::string& AAddress) {
  std::lock_guard guard(*FLock);
  for (auto& item : FItems)
    if (SameTextAscii(item->FAddress, AAddress)) return item.get();
  return nullptr;
}

void TKVXRSServers::Remove(const std::string& AAddress) {
  std::lock_guard guard(*FLock);
  // Walks backwards so that erasing index i shifts only entries already checked. For addresses a,
  // B, a and AAddress "A", index 2 goes, then index 0, leaving B.
  for (size_t i = FItems.size(); i-- > 0;)
    if (SameTextAscii(FItems[i]->FAddress, AAddress)) FItems.erase(FItems.begin() + long(i));
}

TKVXRSServer* TKVXRSServers::GetPublicServer() {
  std::lock_guard guard(*FLock);
  for (auto& item : FItems)
    if (item->FIsPublic) return item.get();
  return nullptr;
}

TKVXRSServer* TKVXRSServers::GetPrivateServer() {
  std::lock_guard guard(*FLock);
  for (auto& item : FItems)
    if (!item->FIsPublic && item->FIsSelected) return item.get();
  return nullptr;
}

TKVXRSServer* TKVXRSServers::GetFirstPrivateServer() {
  std::lock_guard guard(*FLock);
  for (auto& item : FItems)
    if (!item->FIsPublic) return item.get();
  return nullptr;
}

TKVXRSServer* TKVXRSServers::GetSelectedServer() {
  std::lock_guard guard(*FLock);
  for (auto& item : FItems)
    if (item->FIsSelected) return item.get();
  return nullptr;
}

bool TKVXRSServers::GetUsePublicServer() {
  std::lock_guard guard(*FLock);
  TKVXRSServer* pub = GetPublicServer();
  return pub && pub->FIsSelected;
}

void TKVXRSServers::SetUsePublicServer(bool Value) {
  std::lock_guard guard(*FLock);
  if (TKVXRSServer* pub = GetPublicServer()) pub->SetIsSelected(Value);
}

std::string TransformXMLToString(const std::string& AXMLFile, const std::string& AXSLFile) {
  KVX_ASSERT(FileExists(AXMLFile), "xml");
  KVX_ASSERT(FileExists(AXSLFile), "xsl");
  // NONET blocks network fetches while parsing. NOERROR and NOWARNING silence libxml2's own
  // reports, so failures surface only as the exceptions below.
  constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  TXmlDoc xml(xmlReadFile(AXMLFile.c_str(), nullptr, options));
  if (!xml) throw EKVXXMLFileError(fmt::format("Cannot parse {}", AXMLFile));
  TXmlDoc xslDoc(xmlReadFile(AXSLFile.c_str(), nullptr, options));
  if (!xslDoc) throw EKVXXMLFileError(fmt::format("Cannot parse {}", AXSLFile));
  TXsltStylesheet style(xsltParseStylesheetDoc(xslDoc.get()));
  if (!style) throw EKVXXMLFileError(fmt::format("{} is not a style sheet", AXSLFile));
  // Released only after the style sheet was built; until then the handle keeps ownership.
  xslDoc.release();  // owned by the style sheet from here
  // The style sheet may read nothing further, write nothing and reach no network.
  TXsltSecurityPrefs prefs(xsltNewSecurityPrefs());
  for (auto opt : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                   XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
    xsltSetSecurityPrefs(prefs.get(), opt, xsltSecurityForbid);
  TXsltTransformContext ctxt(xsltNewTransformContext(style.get(), xml.get()));
  TXmlDoc result;
  // If the context cannot be made or the preferences cannot be attached, the transform is not run,
  // result stays empty and the call fails below.
  if (ctxt && xsltSetCtxtSecurityPrefs(prefs.get(), ctxt.get()) == 0)
    result.reset(
        xsltApplyStylesheetUser(style.get(), xml.get(), nullptr, nullptr, nullptr, ctxt.get()));
  // The context state is checked too, so a run that reported an error counts as failed even when a
  // document came back.
  const bool failed = !result || (ctxt && ctxt->state != XSLT_STATE_OK);
  std::string text;
  if (!failed) {
    xmlChar* buf = nullptr;
    int len = 0;
    // Serialised with the style sheet's output settings. The owned handle frees the buffer on
    // every path.
    const bool saved = xsltSaveResultToString(&buf, &len, result.get(), style.get()) == 0;
    TXmlBytes owned(buf);
    if (saved && buf) text.assign(reinterpret_cast<const char*>(buf), size_t(len));
  }
  if (failed || text.empty())
    throw EKVXXMLFileError(fmt::format("Transformation of {} with {} failed", AXMLFile, AXSLFile));
  return text;
}

void TransformXMLToFile(const std::string& AXMLFile, const std::string& AXSLFile,
                        const std::string& AOutFile) {
  // Transforming first means a failed transform never creates the output file.
  const std::string text = TransformXMLToString(AXMLFile, AXSLFile);
  // "x": created anew, never an existing file.
  FILE* f = std::fopen(AOutFile.c_str(), "wbx");
  if (!f)
    throw EKVXXMLFileError(fmt::format("Cannot create {}: {}", AOutFile, std::strerror(errno)));
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok)
    throw EKVXXMLFileError(fmt::format("Cannot write {}: {}", AOutFile, std::strerror(errno)));
}

void TransformXMLFileWithXSL(const std::string& AXMLFile, const std::string& AXSLFile) {
  KVX_ASSERT(FileExists(AXMLFile), "xml");
  KVX_ASSERT(FileExists(AXSLFile), "xsl");
  std::error_code ec;
  // The backup comes first; if copying fails, the original file is untouched.
  std::filesystem::copy_file(AXMLFile, AXMLFile + ".bak",
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec)
    throw EKVXXMLFileError(
        fmt::format("Cannot copy {} to {}.bak: {}", AXMLFile, AXMLFile, ec.message()));
  // The result is complete before it replaces the file, so a failed step leaves it as it was.
  const std::string text = TransformXMLToString(AXMLFile, AXSLFile);
  try {
    // Write failures are re-raised as EKVXXMLFileError, so callers handle one exception type.
    WriteFileReplacing(AXMLFile, text);
  } catch (const EKVXFileWriteError& e) {
    throw EKVXXMLFileError(fmt::format("Cannot replace {}: {}", AXMLFile, e.what()));
  }
}

double StrToFloatInvariant(const std::string& AText, double ADefault) {
  std::string_view s = AText;
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return ADefault;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars ignores the locale and must consume the whole text. " +2.5 " gives 2.5, while "1,5"
  // stops at the comma and "1e999" is out of range; both of these give ADefault.
  if (ec != std::errc() || p != s.data() + s.size()) return ADefault;
  return v;
}

}  // namespace kvx
