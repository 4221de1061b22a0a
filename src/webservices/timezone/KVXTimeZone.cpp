/*
 * Resolves IANA time zones with the date library's tz database and converts between local wall
 * time and UTC. The automatic solver works out the machine's zone once, from the zone file or the
 * localtime link, and GetTimeZoneIANASolver keeps that solver for the process. The database solver
 * lists zones without aliases and matches free-form ids against zone names and the current
 * abbreviation. LocalToUTC and UTCToLocal use the override zone when one is set, else the
 * machine's zone, and return the input value unchanged when neither resolves.
 */
#include "webservices/timezone/KVXTimeZone.h"

#include <date/tz.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {
namespace {

using namespace std::chrono;

sys_seconds Now() { return floor<seconds>(system_clock::now()); }

std::string DisplayNameOf(const date::time_zone* AZone, sys_seconds AAt) {
  const auto info = AZone->get_info(AAt);
  // The offset is in minutes. For −5:30 it is −330, so a is 330 and the text reads "(UTC-05:30) "
  // followed by the zone name.
  const auto offset = duration_cast<minutes>(info.offset).count();
  const long a = offset < 0 ? -offset : offset;
  return fmt::format("(UTC{}{:02}:{:02}) {}", offset < 0 ? '-' : '+', a / 60, a % 60,
                     AZone->name());
}

// The abbreviation of the zone at AAt, or in daylight-saving time of that year with AForce.
std::string AbbreviationOf(const date::time_zone* AZone, sys_seconds AAt, bool AForce) {
  auto info = AZone->get_info(AAt);
  // A search happens only when forced and the zone is on standard time at AAt.
  if (AForce && info.save == minutes(0)) {
    // The first daylight-saving period within a year from AAt, if the zone has one.
    for (sys_seconds t = AAt; t < AAt + days(366);) {
      const auto i = AZone->get_info(t);
      if (i.save != minutes(0)) return i.abbrev;
      // A period that does not end after t stops the walk, so the loop cannot repeat the same
      // instant.
      if (i.end <= t) break;
      t = i.end;
    }
  }
  // With no daylight period found within 366 days, the abbreviation at AAt is kept.
  return info.abbrev;
}

// The system's zone database keeps an alias as a link to its zone's file.
bool IsAlias(std::string_view AName) {
  std::error_code ec;
  // Errors count as "not a link", so a name missing from the system folder is still listed.
  return std::filesystem::is_symlink(
      std::filesystem::path("/usr/share/zoneinfo") / std::string(AName), ec);
}

// Commas and blanks separate words; double quotes group.
std::vector<std::string> CommaWords(const std::string& AText) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : AText) {
    // Quotes toggle grouping and are dropped. For example, Europe/Paris, "New York" gives
    // Europe/Paris and New York, and an empty pair of quotes still yields one empty word.
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ',' || c == ' ' || c == '\t')) {
      // Runs of separators add nothing, because any is false after each break.
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

class TKVXTimeZoneIANASolver : public TKVXInterfacedObject, public virtual IKVXTimezoneIANASolver {
 public:
  TKVXTimeZoneIANASolver(const std::string& AZone, sys_seconds AAt, bool AForceDL)
      : FInternalDB(date::locate_zone(AZone)), FDateTime(AAt), FForceDL(AForceDL) {}
  std::string ID() override { return std::string(FInternalDB->name()); }
  std::string DisplayName() override { return DisplayNameOf(FInternalDB, FDateTime); }
  std::string Abbreviation() override { return AbbreviationOf(FInternalDB, FDateTime, FForceDL); }

 private:
  const date::time_zone* FInternalDB;
  const sys_seconds FDateTime;
  const bool FForceDL;
};

class TKVXTimeZoneIANADBSolver : public TKVXInterfacedObject,
                                 public virtual IKVXTimezoneIANADBSolver {
 public:
  explicit TKVXTimeZoneIANADBSolver(TKVXLocalZoneFiles AFiles) : FFiles(std::move(AFiles)) {}

  void getAllKnownTimeZone(std::vector<std::string>& AData) override {
    AData.clear();
    // Names that are symbolic links under the system zone folder are skipped as aliases.
    for (const auto& z : date::get_tzdb().zones)
      if (!IsAlias(z.name())) AData.emplace_back(z.name());
  }
  TKVXPtr<IKVXTimezoneIANASolver> getTimeZone(const std::string& aTimeZone,
                                              TKVXSoapDateTime aDateTime,
                                              bool AForceDaylight) override {
    // The milliseconds are cut to whole seconds, the precision the solver keeps.
    return MakeKVX<TKVXTimeZoneIANASolver>(
        aTimeZone, floor<seconds>(sys_time<milliseconds>(milliseconds(aDateTime.UnixMs))),
        AForceDaylight);
  }
  std::string DBInfoVersion() override {
    return "IANADB v" + date::get_tzdb().version + " TZDB v" KVX_DATE_LIBRARY_VERSION;
  }
  std::string SolveFromIANA(const std::string& AId, const std::string& ADisplayName,
                            const std::string& AAbrev, bool AUseETCTimeZoneFileOnPosix) override {
    // With the flag set, an existing zone file's first line decides outright, with a trailing CR
    // dropped and no database matching.
    if (AUseETCTimeZoneFileOnPosix && std::filesystem::exists(FFiles.TimezoneFile)) {
      std::ifstream in(FFiles.TimezoneFile);
      std::string line;
      std::getline(in, line);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    try {
      const std::vector<std::string> words = CommaWords(AId);
      if (words.empty()) return {};
      const auto& db = date::get_tzdb();
      std::vector<std::string> ids;  // the system database lists its aliases among the zones
      for (const auto& z : db.zones) ids.emplace_back(z.name());
      std::vector<std::string> candidates;
      // Substring matching: the word "Paris" picks Europe/Paris. Each word appends every id
      // containing it, in word order, with duplicates kept.
      for (const auto& w : words)
        for (const auto& id : ids)
          if (id.find(w) != std::string::npos) candidates.push_back(id);
      const sys_seconds now = Now();
      auto pick = [&]() -> std::string {
        for (const auto& c : candidates)
          if (date::locate_zone(c)->get_info(now).abbrev == AAbrev) return c;
        return {};
      };
      std::string found = pick();
      if (!found.empty()) return found;
      // Second pass: ids containing the display name are appended after the first candidates and
      // the abbreviation test runs again. An empty display name matches every id.
      for (const auto& id : ids)
        if (id.find(ADisplayName) != std::string::npos) candidates.push_back(id);
      return pick();
    } catch (const std::exception& e) {
      UtilsLogDebug(this, "SolveFromIANA: %s", std::string(e.what()));
      return {};
    }
  }

 private:
  const TKVXLocalZoneFiles FFiles;
};

class TKVXTimeZoneIANASolverAuto : public TKVXInterfacedObject,
                                   public virtual IKVXTimezoneIANASolver {
 public:
  explicit TKVXTimeZoneIANASolverAuto(const TKVXLocalZoneFiles& AFiles) {
    std::string id = LocalZoneId(AFiles);
    std::string display, abbrev;
    // If the lookup fails, the display name and abbreviation stay empty and solving continues with
    // the id alone.
    try {
      const date::time_zone* local = date::locate_zone(id);
      display = DisplayNameOf(local, Now());
      abbrev = local->get_info(Now()).abbrev;
    } catch (const std::exception&) {
    }
    const std::string solved(TrimSpaceTabCrLf(
        TKVXTimeZoneIANADBSolver(AFiles).SolveFromIANA(id, display, abbrev, true)));
    // Nothing solved: FInternalDB stays null, and ID, DisplayName and Abbreviation return empty
    // strings.
    if (solved.empty()) return;
    try {
      FInternalDB = date::locate_zone(solved);
    } catch (const std::exception& e) {
      UtilsLogWarning(this, "Unknown local time zone (%d characters)", int(solved.size()));
    }
  }
  std::string ID() override { return FInternalDB ? std::string(FInternalDB->name()) : ""; }
  std::string DisplayName() override {
    return FInternalDB ? DisplayNameOf(FInternalDB, Now()) : "";
  }
  std::string Abbreviation() override {
    return FInternalDB ? FInternalDB->get_info(Now()).abbrev : "";
  }

  // The id the machine names: the zone file's first line, else the local-time link's target
  // below a "zoneinfo" folder.
  static std::string LocalZoneId(const TKVXLocalZoneFiles& AFiles) {
    std::ifstream in(AFiles.TimezoneFile);
    std::string line;
    if (in && std::getline(in, line) && !TrimSpaceTabCrLf(line).empty())
      return std::string(TrimSpaceTabCrLf(line));
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(AFiles.LocaltimeLink, ec).string();
    const size_t at = target.find("zoneinfo/");
    // The offset 9 is the length of "zoneinfo/". A target of /usr/share/zoneinfo/Europe/Paris
    // gives Europe/Paris; a read error or a target without that folder gives an empty id.
    return ec || at == std::string::npos ? std::string() : target.substr(at + 9);
  }

 private:
  const date::time_zone* FInternalDB = nullptr;
};

// Guards GOverride. It is copied out under the lock so the zone lookup runs unlocked.
std::mutex GOverrideLock;
std::string GOverride;

const date::time_zone* ConversionZone() {
  std::string name;
  {
    std::lock_guard lock(GOverrideLock);
    name = GOverride;
  }
  // An empty override falls back to the machine's zone.
  if (name.empty()) name = GetTimeZoneIANASolver()->ID();
  try {
    return name.empty() ? nullptr : date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

TKVXPtr<IKVXTimezoneIANASolver> GetTimeZoneIANASolver() {
  // Made once, on first call; later changes to the machine's zone are not picked up by this
  // solver.
  static const TKVXPtr<IKVXTimezoneIANASolver> solver = NewTimeZoneIANASolverAuto();
  return solver;
}

TKVXPtr<IKVXTimezoneIANADBSolver> GetTimeZoneIANADBSolver() {
  static const TKVXPtr<IKVXTimezoneIANADBSolver> solver = NewTimeZoneIANADBSolver();
  return solver;
}

TKVXPtr<IKVXTimezoneIANADBSolver> NewTimeZoneIANADBSolver(TKVXLocalZoneFiles AFiles) {
  return MakeKVX<TKVXTimeZoneIANADBSolver>(std::move(AFiles));
}

TKVXPtr<IKVXTimezoneIANASolver> NewTimeZoneIANASolverAuto(TKVXLocalZoneFiles AFiles) {
  return MakeKVX<TKVXTimeZoneIANASolverAuto>(AFiles);
}

TKVXSoapDateTime LocalToUTC(TKVXLocalDateTime ALocal) {
  const date::time_zone* zone = ConversionZone();
  // No zone: the wall value is returned unchanged, as if it were UTC.
  if (!zone) return {ALocal.WallMs};
  const date::local_time<milliseconds> local{milliseconds(ALocal.WallMs)};
  // get_info on a local time gives one offset, or two around a transition.
  const auto info = zone->get_info(floor<seconds>(local));
  // Unique: one offset; ambiguous or nonexistent: the earlier of the two instants.
  auto utc = [&](seconds AOffset) {
    return ALocal.WallMs - duration_cast<milliseconds>(AOffset).count();
  };
  int64_t ms = utc(info.first.offset);
  // Ambiguous or nonexistent times use the larger offset, which gives the earlier UTC. For
  // example, 02:30 on a night that moves from +01:00 to +02:00 maps to 01:30 or 00:30 UTC, and
  // 00:30 is kept.
  if (info.result != date::local_info::unique) ms = std::min(ms, utc(info.second.offset));
  return {ms};
}

TKVXLocalDateTime UTCToLocal(TKVXSoapDateTime AUTC) {
  const date::time_zone* zone = ConversionZone();
  if (!zone) return {AUTC.UnixMs};
  const sys_time<milliseconds> utc{milliseconds(AUTC.UnixMs)};
  const auto info = zone->get_info(floor<seconds>(utc));
  // Adds the offset in force at that instant: 12:00 UTC with +02:00 gives 14:00.
  return {AUTC.UnixMs + duration_cast<milliseconds>(info.offset).count()};
}

TKVXLocalDateTime UTCToLocal(const TSoapValue<TKVXSoapDateTime>& AUTC) {
  // An unassigned value gives a default-constructed local time.
  return AUTC.IsAssigned() ? UTCToLocal(AUTC.Get()) : TKVXLocalDateTime{};
}

void SetLocalTimeZoneOverride(const std::string& AZone) {
  std::lock_guard lock(GOverrideLock);
  // An empty string clears the override.
  GOverride = AZone;
}

}  // namespace kvx
