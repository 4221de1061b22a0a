/*
 * Declares the interfaces the comm tests call remotely, and registers them with the remote layer.
 * The four interfaces are a content interface that travels as its text, a callback, an interface
 * whose AllKinds takes one parameter of each wire kind next to simpler methods, and a derived
 * interface adding one method. The declarations are brought into namespace kvx, where the
 * registrations are made. Each remotable entry lists a method, its parameter names and their wire
 * kinds in matching order.
 */
#pragma once
// Remotable interfaces of the comm tests: one operation over every wire kind, a derived
// interface, a callback, and a value that travels by content.

#include <string>

#include "comm/remote/KVXRemotable.h"
#include "comm/remote/KVXRemotableObject.h"
#include "foundation/object/KVXSerializable.h"

namespace kvx::test {

// Stored in one byte, and sent as wkEnum in AllKinds.
enum class TTestColor : uint8_t { tcRed, tcGreen, tcBlue };

// By content ("IKVXTestContent"): its text is its content.
class IKVXTestContent : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9E6F4ACE-1B08-4FAE-BC2C-D9190D779064}");
  virtual std::string GetText() = 0;
};

class IKVXTestCallback : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{97E6B87F-44E9-4D05-A98E-46908E53398A}");
  virtual void Done(int32_t ACode) = 0;
};

class IKVXTestAllKinds : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{91A33F42-FAD2-4EA3-A3B8-2C3A331D0C60}");
  virtual void AllKinds(int8_t AInt8, uint8_t AUInt8, bool ABool, TTestColor AEnum, int16_t AInt16,
                        uint16_t AUInt16, int32_t AInt32, uint32_t AUInt32, char AChar,
                        char16_t AWideChar, float ASingle, double ADouble, TKVXComp AComp,
                        TKVXCurrency ACurrency, int64_t AInt64, const std::string& AAnsi,
                        const std::string& AUnicode, const TKVXPtr<IKVXTestContent>& AContent) = 0;
  virtual void Ping() = 0;
  // Takes an interface parameter, so a callback object crosses the wire as wkInterface.
  virtual void Call(int32_t AValue, const TKVXPtr<IKVXTestCallback>& ACallback) = 0;
  virtual void Text(const std::string& AText) = 0;
};

class IKVXTestDerived : public virtual IKVXTestAllKinds {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E91E1A4E-E214-454B-8F79-550B4F5ED95D}");
  virtual void Extra(int32_t AValue) = 0;
};

}  // namespace kvx::test

namespace kvx {
using test::IKVXTestAllKinds;
using test::IKVXTestCallback;
using test::IKVXTestContent;
using test::IKVXTestDerived;

KVX_CONTENT_INTERFACE(IKVXTestContent);
KVX_REMOTABLE(IKVXTestCallback, IKVXInterface, (Done, (ACode), (wkInt32)));
// The name and kind lists run in parallel: the 18 names pair with the 18 kinds position by
// position, e.g. AContent with wkInterface.
KVX_REMOTABLE(IKVXTestAllKinds, IKVXInterface,
              (AllKinds,
               (AInt8, AUInt8, ABool, AEnum, AInt16, AUInt16, AInt32, AUInt32, AChar, AWideChar,
                ASingle, ADouble, AComp, ACurrency, AInt64, AAnsi, AUnicode, AContent),
               (wkInt8, wkUInt8, wkBoolean, wkEnum, wkInt16, wkUInt16, wkInt32, wkUInt32, wkChar,
                wkWideChar, wkSingle, wkDouble, wkComp, wkCurrency, wkInt64, wkAnsiString,
                wkUnicodeString, wkInterface)),
              (Ping, (), ()), (Call, (AValue, ACallback), (wkInt32, wkInterface)),
              (Text, (AText), (wkUnicodeString)));
// Only the added method is listed; the second argument names the remotable base whose methods it
// extends.
KVX_REMOTABLE(IKVXTestDerived, IKVXTestAllKinds, (Extra, (AValue), (wkInt32)));
}  // namespace kvx
