#pragma once
// IANA time zones: the machine's local zone solved to an area/location name, any zone by name,
// and local dates turned into UTC and back through the local zone. Any thread; the process-wide
// solvers are made once, at first use.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/object/KVXInterface.h"
#include "webservices/soap/KVXSoapTypes.h"

namespace kvx {

class IKVXTimezoneIANASolver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{83B6D2F1-4E09-4A75-9C1E-F62A0B8D5E37}");
  virtual std::string ID() = 0;           // empty when unsolved
  virtual std::string DisplayName() = 0;  // "(UTC+01:00) Europe/Paris"
  virtual std::string Abbreviation() = 0;
};

class IKVXTimezoneIANADBSolver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1C5E9A72-B038-4D61-8F4A-7D2E6B0C9A18}");
  // Every zone id without aliases, in the database's order.
  virtual void getAllKnownTimeZone(std::vector<std::string>& AData) = 0;
  // Raises for an unknown zone.
  virtual TKVXPtr<IKVXTimezoneIANASolver> getTimeZone(const std::string& aTimeZone,
                                                      TKVXSoapDateTime aDateTime,
                                                      bool AForceDaylight) = 0;
  virtual std::string DBInfoVersion() = 0;
  // The IANA id matching the platform's description of a zone, or empty.
  virtual std::string SolveFromIANA(const std::string& AId, const std::string& ADisplayName,
                                    const std::string& AAbrev, bool AUseETCTimeZoneFileOnPosix) = 0;
};

// Where the machine keeps its zone; tests point these at files of their own.
struct TKVXLocalZoneFiles {
  std::string TimezoneFile = "/etc/timezone";
  std::string LocaltimeLink = "/etc/localtime";
};

TKVXPtr<IKVXTimezoneIANASolver> GetTimeZoneIANASolver();
TKVXPtr<IKVXTimezoneIANADBSolver> GetTimeZoneIANADBSolver();
TKVXPtr<IKVXTimezoneIANADBSolver> NewTimeZoneIANADBSolver(TKVXLocalZoneFiles AFiles = {});
// The local zone solved from AFiles (empty id when it cannot be).
TKVXPtr<IKVXTimezoneIANASolver> NewTimeZoneIANASolverAuto(TKVXLocalZoneFiles AFiles = {});

// A local wall-clock date and time: milliseconds since 1970-01-01 00:00 of the local calendar.
struct TKVXLocalDateTime {
  int64_t WallMs = 0;
  friend bool operator==(const TKVXLocalDateTime&, const TKVXLocalDateTime&) = default;
};

// Through the local zone (the solved one, or the override); a local time in a gap or an overlap
// of daylight saving gives the earlier instant. An unknown zone converts as UTC.
TKVXSoapDateTime LocalToUTC(TKVXLocalDateTime ALocal);
TKVXLocalDateTime UTCToLocal(TKVXSoapDateTime AUTC);
// A date of a reply: an absent (or nil) one stays the program's zero date, whatever the zone.
TKVXLocalDateTime UTCToLocal(const TSoapValue<TKVXSoapDateTime>& AUTC);
// Tests: the zone used by the conversions; empty restores the machine's.
void SetLocalTimeZoneOverride(const std::string& AZone);

}  // namespace kvx
