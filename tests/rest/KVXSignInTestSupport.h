/*
 * Fake device infos returning fixed values, plus a factory that builds them with or without the
 * meta record.
 */
#pragma once
// Device infos with a chosen installation id, with or without their detail record, for the
// sign-in tests.

#include <string>

#include "foundation/object/KVXInterface.h"
#include "webservices/KVXDeviceInfos.h"

namespace kvx::test {

// These fixed values must come back in the "metadata" member of the login bodies the sign-in tests
// expect.
class TFakeMetaDeviceInfos : public TKVXInterfacedObject, public virtual IKVXMetaDeviceInfos {
 public:
  std::string GetOS() override { return "Debian GNU/Linux 12 (bookworm) 6.1.0"; }
  std::string GetLanguage() override { return "fr"; }
  std::string GetTimezone() override { return "Europe/Paris"; }
};

class TFakeDeviceInfos : public TKVXInterfacedObject, public virtual IKVXDeviceInfos {
 public:
  // When AWithMetas is false, FMetas stays null, so GetMetas returns nullptr and no metadata is
  // sent.
  TFakeDeviceInfos(std::string AInstallUUID, bool AWithMetas)
      : FInstallUUID(std::move(AInstallUUID)),
        FMetas(AWithMetas ? TKVXPtr<IKVXMetaDeviceInfos>(MakeKVX<TFakeMetaDeviceInfos>())
                          : nullptr) {}
  // The id is returned exactly as given, braces included. The login test expects "{6F1C-22AB}" to
  // reach the server as "6F1C-22AB".
  std::string GetInstallUUID() override { return FInstallUUID; }
  std::string GetPlatform() override { return "Windows32"; }
  std::string GetProtocolVersion() override { return "17.1.11"; }
  TKVXPtr<IKVXMetaDeviceInfos> GetMetas() override { return FMetas; }
  // The fixed empty object "{}".
  std::string AsJSON() override { return "{}"; }

 private:
  std::string FInstallUUID;
  TKVXPtr<IKVXMetaDeviceInfos> FMetas;
};

inline TKVXPtr<IKVXDeviceInfos> FakeDeviceInfos(std::string AInstallUUID, bool AWithMetas) {
  // The concrete fake is handed out as the device-infos interface the sign-in code takes.
  return TKVXPtr<IKVXDeviceInfos>(MakeKVX<TFakeDeviceInfos>(std::move(AInstallUUID), AWithMetas));
}

}  // namespace kvx::test
