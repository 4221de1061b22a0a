/*
 * These tests cover how a time zone is resolved. A solver turns a platform's zone id, display name
 * and abbreviation into an IANA zone, optionally preferring a zone file or a localtime symlink
 * named in TKVXLocalZoneFiles. The shared database lists canonical zones, reports its version and
 * builds zone objects for a given instant. Local wall-clock times convert to UTC through an
 * overridable local zone. The zone files live in a temporary directory, so the machine's own
 * settings never take part.
 */
#include "webservices/timezone/KVXTimeZone.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "KVXTestTempDir.h"

namespace kvx {
namespace {

TEST(KVXTimeZone, SolvesTheZoneFromThePlatformsDescription) {
  test::TTempDir dir;
  // The zone file does not exist yet, so the UseFile case in the table falls back to the id's
  // words.
  const std::string zoneFile = dir / "timezone";
  TKVXLocalZoneFiles files{zoneFile, dir / "localtime"};
  auto solver = NewTimeZoneIANADBSolver(files);
  // Zones without daylight saving, so that their abbreviation does not depend on the date.
  const struct {
    const char* Name;
    std::string Id, Display, Abbrev;
    bool UseFile;
    std::string Expected;
  } cases[] = {
      {"empty id", "", "Kolkata", "IST", false, ""},
      {"first word's candidate wins", "Asia/Kolkata,Asia/Calcutta", "", "IST", false,
       "Asia/Kolkata"},
      {"word order, not name order", "Calcutta Kolkata", "", "IST", false, "Asia/Calcutta"},
      {"abbreviation decides", "Tokyo,Kolkata", "", "IST", false, "Asia/Kolkata"},
      {"second pass on the display name", "Tokyo", "Kolkata", "IST", false, "Asia/Kolkata"},
      {"none", "Nowhere", "Nothing", "XYZ", false, ""},
      {"no zone file: the words", "Asia/Tokyo", "", "JST", true, "Asia/Tokyo"},
  };
  // Candidates come from the id's words in the order the words appear. The abbreviation then
  // filters them: Tokyo is dropped for "IST". When the id yields nothing, the display name is
  // tried in a second pass.
  for (const auto& c : cases)
    EXPECT_EQ(solver->SolveFromIANA(c.Id, c.Display, c.Abbrev, c.UseFile), c.Expected) << c.Name;
  // Only the first line of the zone file is read. It overrides the id only when UseFile is true.
  test::WriteAll(zoneFile, "America/Lima\nignored\n");
  EXPECT_EQ(solver->SolveFromIANA("Asia/Tokyo", "", "JST", true), "America/Lima");
  EXPECT_EQ(solver->SolveFromIANA("Asia/Tokyo", "", "JST", false), "Asia/Tokyo");

  // The auto solver reads the same files. Lima gives abbreviation "-05" and the display form
  // "(UTC-05:00) America/Lima".
  auto local = NewTimeZoneIANASolverAuto(files);
  EXPECT_EQ(local->ID(), "America/Lima");
  EXPECT_EQ(local->Abbreviation(), "-05");
  EXPECT_EQ(local->DisplayName(), "(UTC-05:00) America/Lima");
  std::filesystem::remove(zoneFile);
  // Without a zone file, the zone comes from the path the localtime symlink points to, taking the
  // part after "zoneinfo/".
  std::filesystem::create_symlink("/usr/share/zoneinfo/Asia/Tokyo", files.LocaltimeLink);
  EXPECT_EQ(NewTimeZoneIANASolverAuto(files)->ID(), "Asia/Tokyo");
  std::filesystem::remove(files.LocaltimeLink);
  // With neither file present, id, display name and abbreviation are all empty.
  auto none = NewTimeZoneIANASolverAuto(files);
  EXPECT_EQ(none->ID() + none->DisplayName() + none->Abbreviation(), "");
}

TEST(KVXTimeZone, TheDatabaseNamesItsZonesAndVersion) {
  auto db = GetTimeZoneIANADBSolver();
  // The list is seeded with "stale" to show that getAllKnownTimeZone replaces the contents rather
  // than appending. Aliases such as Asia/Calcutta are left out.
  std::vector<std::string> zones{"stale"};
  db->getAllKnownTimeZone(zones);
  EXPECT_NE(std::find(zones.begin(), zones.end(), "Asia/Kolkata"), zones.end());
  EXPECT_EQ(std::find(zones.begin(), zones.end(), "Asia/Calcutta"), zones.end());  // an alias
  EXPECT_EQ(std::find(zones.begin(), zones.end(), "stale"), zones.end());
  EXPECT_EQ(db->DBInfoVersion().rfind("IANADB v", 0), 0u);
  EXPECT_NE(db->DBInfoVersion().find(" TZDB v"), std::string::npos);
  auto paris = db->getTimeZone("Europe/Paris", ParseSoapDateTime("2024-01-15T12:00:00Z"), true);
  EXPECT_EQ(paris->Abbreviation(), "CEST");
  EXPECT_EQ(paris->DisplayName(), "(UTC+01:00) Europe/Paris");
  // An unknown zone name throws instead of returning an empty zone.
  EXPECT_ANY_THROW(db->getTimeZone("Nowhere/Atlantis", {}, false));
}

TEST(KVXTimeZone, LocalTimesTurnIntoUTCThroughTheLocalZone) {
  // local parses the text as if it were UTC and keeps the same milliseconds as a local wall-clock
  // time, so 12:00 stays 12:00 on the local clock.
  auto local = [](const char* AWall) { return TKVXLocalDateTime{ParseSoapDateTime(AWall).UnixMs}; };
  // Johannesburg stays at UTC+2 all year, so local 12:00 maps to 10:00Z and back.
  SetLocalTimeZoneOverride("Africa/Johannesburg");
  EXPECT_EQ(FormatSoapDateTime(LocalToUTC(local("2024-03-01T12:00:00"))),
            "2024-03-01T10:00:00.000Z");
  EXPECT_EQ(UTCToLocal(ParseSoapDateTime("2024-03-01T10:00:00Z")), local("2024-03-01T12:00:00"));
  // Both Paris cases below subtract two hours, the summer offset. In October this gives the
  // earlier of the two 02:30 instants, 00:30Z.
  SetLocalTimeZoneOverride("Europe/Paris");
  // 02:30 does not exist on 31 March 2024, 02:30 exists twice on 27 October: the earlier instant.
  EXPECT_EQ(FormatSoapDateTime(LocalToUTC(local("2024-03-31T02:30:00"))),
            "2024-03-31T00:30:00.000Z");
  EXPECT_EQ(FormatSoapDateTime(LocalToUTC(local("2024-10-27T02:30:00"))),
            "2024-10-27T00:30:00.000Z");
  // Clears the override so later tests do not run in the Paris zone.
  SetLocalTimeZoneOverride("");
}

}  // namespace
}  // namespace kvx
