/*
 * Computes the client's folder and file paths once per process into one mutex-guarded state and
 * hands out copies of its fields. Every getter goes through Read, which runs Compute on first use
 * and writes the computation's log lines only after the lock is released. Compute derives the
 * program and resource folders from the executable's path and the configuration folder from XDG or
 * the machine policy, creates folders, moves Config.xml out of the program folder and fills in the
 * theme, certificate and report paths. Setters and TakeLeftoverConfigFiles first call Read so the
 * state exists, then lock again to change it.
 */
#include "foundation/os/KVXPath.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "foundation/logging/KVXAnsiEscapes.h"
#include "foundation/os/KVXFileWrite.h"
#include "foundation/os/KVXMachinePolicy.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace fs = std::filesystem;

namespace kvx {
namespace {

struct TPathState {
  std::string ProgramDir, ResourceBaseDir, ConfigDir, DefaultConfigDir, UserConfigFile,
      MasterConfigFile, ConfigXmlFile, LogoFile, AppImageFile, StyleFile, DefaultStyleFile,
      StyleDir, CAPubKeyFile, ThemesDir, PinnedCertsDir;
  // Filled only by CreateFolder, TryMove and TakeNewestLeftover, each of which also adds the same
  // text to the log's errors; PathStartProblems returns a copy.
  std::vector<std::string> Problems;
};

// Lines of the computation, written to the log once the state is in place (the log sinks may
// themselves ask for the report folder).
struct TPathLog {
  std::vector<std::string> Infos, Errors;
};

// Guards GInitialized and GState; GInitialized turns true only after a whole Compute result has
// been stored.
std::mutex GPathLock;
bool GInitialized = false;
TPathState GState;

// An unset variable and a set but empty one both give an empty string, so callers treat them
// alike.
std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// A non-empty HOME wins; otherwise the password entry of the real user id, and empty when that
// lookup fails or needs more than the 4096-byte buffer.
std::string HomeDir() {
  std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  struct passwd pwd {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pwd, buffer, sizeof buffer, &found) == 0 && found && pwd.pw_dir)
    return pwd.pw_dir;
  return {};
}

// $XDG_CONFIG_HOME when it is an absolute path (the base-directory rules ignore relative ones),
// else ~/.config; empty when there is no home folder.
std::string XdgConfigHome() {
  const std::string xdg = EnvOrEmpty("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  const std::string home = HomeDir();
  return home.empty() ? std::string() : (_path(home) / ".config").FDir;
}

// Removes one pair only, and only when both ends are quotes: "\"a b\"" gives "a b", while a lone
// "\"" stays as it is because it is shorter than two.
std::string StripOneQuotePair(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

// A path given by the caller is kept; otherwise the /proc/self/exe link is read, and on failure
// the path stays empty, which makes ProgramDir empty too.
void ReadProgramPath(TKVXPathOptions& options) {
  if (!options.ProgramPath.empty()) return;
  std::error_code ec;
  options.ProgramPath = fs::read_symlink("/proc/self/exe", ec).string();
}

std::string ResDirOf(const TPathState& s) { return (_path(s.ResourceBaseDir) / "Res/").FDir; }
// Appends "Certificate/" directly, relying on ResDirOf ending with a separator.
std::string CertificateDirOf(const TPathState& s) { return ResDirOf(s) + "Certificate" + "/"; }

// DefaultStyleFile is set to the same file as StyleFile, so a later SetStyleFile changes only
// StyleFile and the default stays recoverable.
void SetDefaultThemeOf(TPathState& s) {
  const std::string res = ResDirOf(s);
  s.LogoFile = res + "logo.png";
  s.AppImageFile = res + "varnelclient.png";
  s.StyleFile = res + "FMXStyle" + "/" + "Varnel.style";
  s.DefaultStyleFile = s.StyleFile;
  s.StyleDir = res + "FMXStyle";
}

// Creates the folder and its parents; a configuration folder made here is private to the user.
void CreateFolder(const std::string& dir, TPathState& s, TPathLog& log) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  // create_directories returns false without an error when nothing had to be made, which falls
  // through to chmod; only false with an error code counts as a problem.
  if (!fs::create_directories(dir, ec) && ec) {
    const std::string problem = "Cannot create folder " + dir + ": " + ec.message();
    s.Problems.push_back(problem);
    log.Errors.push_back(problem);
    return;
  }
  ::chmod(dir.c_str(), S_IRWXU);
}

// Any exception from MoveFileReplacing is turned into a problem and a log error instead of ending
// the start.
void TryMove(const std::string& source, const std::string& target, TPathState& s, TPathLog& log) {
  try {
    MoveFileReplacing(source, target);
  } catch (const std::exception& e) {
    const std::string problem = "Cannot move " + source + " to " + target + ": " + e.what();
    s.Problems.push_back(problem);
    log.Errors.push_back(problem);
  }
}

// Leftover "config.ini.vvm*" files: the newest replaces the user's file, which is kept as
// "<file>.bak"; the older leftovers go only once the newest is in place.
void TakeNewestLeftover(TPathState& s, TPathLog& log) {
  std::vector<std::pair<fs::file_time_type, fs::path>> leftovers;
  std::error_code ec;
  // A listing error ends the loop quietly, so a missing or unreadable configuration folder means
  // no leftovers.
  for (fs::directory_iterator it(s.ConfigDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code fileEc;
    // The prefix test also accepts the bare name "config.ini.vvm"; entries that are not regular
    // files are skipped.
    if (name.rfind("config.ini.vvm", 0) != 0 || !it->is_regular_file(fileEc)) continue;
    leftovers.emplace_back(it->last_write_time(fileEc), it->path());
  }
  if (leftovers.empty()) return;
  // Newest first; equal times fall back to the name so the choice does not depend on the listing.
  std::sort(leftovers.begin(), leftovers.end(), [](const auto& a, const auto& b) {
    // Example: two leftovers with equal times, "config.ini.vvm1" and "config.ini.vvm2", put vvm2
    // first because its path compares greater.
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  const std::string newest = leftovers.front().second.string();
  const std::string backup = s.UserConfigFile + ".bak";
  bool backedUp = false;
  try {
    // This is the throwing overload; a filesystem error here lands in the catch like a failed
    // move.
    if (fs::is_regular_file(s.UserConfigFile)) {
      MoveFileReplacing(s.UserConfigFile, backup);
      backedUp = true;
    }
    MoveFileReplacing(newest, s.UserConfigFile);
  } catch (const std::exception& e) {
    const std::string problem =
        "Cannot move " + newest + " to " + s.UserConfigFile + ": " + e.what();
    s.Problems.push_back(problem);
    log.Errors.push_back(problem);
    // Restores the backup only when the first move succeeded and the second left no user file, so
    // the user is not left without a config.ini.
    if (backedUp && !fs::exists(s.UserConfigFile)) TryMove(backup, s.UserConfigFile, s, log);
    return;
  }
  log.Infos.push_back("Configuration " + s.UserConfigFile + " replaced by " + newest +
                      (backedUp ? ", previous one kept as " + backup : std::string()));
  // Starts at 1 to skip the newest, already moved; reached only after a successful take, so a
  // failed take keeps every leftover for the next attempt.
  for (size_t i = 1; i < leftovers.size(); ++i) {
    std::error_code rmEc;
    if (!fs::remove(leftovers[i].second, rmEc) && rmEc)
      log.Errors.push_back("Cannot delete " + leftovers[i].second.string() + ": " + rmEc.message());
  }
}

// Takes the options by value because ReadProgramPath fills in a missing program path.
TPathState Compute(TKVXPathOptions options, TPathLog& log) {
  ReadProgramPath(options);
  TPathState s;
  // 1. Program and resource folders.
  s.ProgramDir = fs::path(options.ProgramPath).parent_path().string();
  {
    std::error_code ec;
    const fs::path full = fs::absolute(s.ProgramDir, ec);
    // When absolute fails, the program folder is used as it is; otherwise lexically_normal drops
    // "." and ".." parts.
    s.ResourceBaseDir = ec ? s.ProgramDir : full.lexically_normal().string();
    // Strips trailing separators but keeps a lone "/": "/opt/app/" becomes "/opt/app", and "/"
    // stays "/".
    while (s.ResourceBaseDir.size() > 1 && s.ResourceBaseDir.back() == PathDelim)
      s.ResourceBaseDir.pop_back();
  }
  // 2. The user's configuration folder.
  const std::string configHome = XdgConfigHome();
  // Without a home folder the result is the bare relative folder name, which resolves against the
  // current directory.
  s.ConfigDir = configHome.empty() ? std::string(KVXConfigFolderName)
                                   : (_path(configHome) / KVXConfigFolderName).FDir;
  // 3. The machine policy may move it.
  if (const auto policy = ReadMachinePolicyValue(KVXClientPolicyKey, KVXConfigDirPolicyValue);
      policy && !policy->empty()) {
    std::string expanded;
    // A policy value that fails to expand, or expands to nothing, leaves the XDG folder in place
    // and is logged as an error.
    if (ExpandEnvironmentReferences(*policy, expanded) && !expanded.empty()) {
      s.ConfigDir = expanded;
      log.Infos.push_back("Configuration folder set by machine policy: " + expanded);
    } else {
      log.Errors.push_back("Machine policy configDir " + *policy + " cannot be expanded, using " +
                           s.ConfigDir);
    }
  }
  // Taken after the policy step, so it records the folder in effect at start, before any later
  // change.
  s.DefaultConfigDir = s.ConfigDir;
  // 4. to 7.
  CreateFolder(s.ConfigDir, s, log);
  s.ConfigXmlFile = (_path(s.ConfigDir) / "Config.xml").FDir;
  s.MasterConfigFile = (_path(s.ProgramDir) / "config.ini").FDir;
  TryMove((_path(s.ProgramDir) / "Config.xml").FDir, s.ConfigXmlFile, s, log);
  // The environment variable, with one quote pair removed, overrides the file; when it is unset or
  // empty the file is config.ini in the configuration folder.
  s.UserConfigFile = StripOneQuotePair(EnvOrEmpty(KVXConfigFileEnvVar));
  if (s.UserConfigFile.empty()) s.UserConfigFile = (_path(s.ConfigDir) / "config.ini").FDir;
  // 8. The leftovers wait for TakeLeftoverConfigFiles: another instance may be running.
  // 9. to 12.
  s.CAPubKeyFile = (_path(CertificateDirOf(s)) / "capubkey.pem").FDir;
  SetDefaultThemeOf(s);
  s.ThemesDir = (_path(s.ConfigDir) / "themes").FDir;
  s.PinnedCertsDir = (_path(s.ConfigDir) / "PinnedCerts").FDir;
  // GetReportsDir builds the same path, so the reports folder exists before the first report is
  // written.
  CreateFolder((_path(s.ConfigDir) / "Reports").FDir, s, log);
  return s;
}

// All infos are written before all errors, so the original order between the two kinds is not
// kept.
void EmitLog(const TPathLog& log) {
  for (const auto& line : log.Infos) GlobalUtilsLog()->LogInfo(nullptr, line);
  for (const auto& line : log.Errors) GlobalUtilsLog()->LogError(nullptr, line);
}

// Copies a value out of the state, computing the state on first use. The lines of the
// computation are logged after the lock is released: a log sink may itself ask for a folder.
template <class F>
auto Read(F AGetter) {
  TPathLog log;
  bool computed = false;
  // A unique_lock so the lock can be released before EmitLog; a log sink that calls a getter then
  // finds GInitialized already true and neither recomputes nor waits on the lock.
  std::unique_lock lock(GPathLock);
  if (!GInitialized) {
    GState = Compute({}, log);
    GInitialized = true;
    computed = true;
  }
  // The getter runs under the lock and returns a value, so callers never hold a reference into
  // GState.
  auto value = AGetter(GState);
  lock.unlock();
  if (computed) EmitLog(log);
  return value;
}

// Defines a public function returning a copy of the field of the same name.
#define KVX_PATH_VARIABLE(Name)                              \
  std::string Name() {                                       \
    return Read([](const TPathState& s) { return s.Name; }); \
  }

}  // namespace

KVX_PATH_VARIABLE(ProgramDir)
KVX_PATH_VARIABLE(ResourceBaseDir)
KVX_PATH_VARIABLE(ConfigDir)
KVX_PATH_VARIABLE(DefaultConfigDir)
KVX_PATH_VARIABLE(UserConfigFile)
KVX_PATH_VARIABLE(MasterConfigFile)
KVX_PATH_VARIABLE(ConfigXmlFile)
KVX_PATH_VARIABLE(LogoFile)
KVX_PATH_VARIABLE(AppImageFile)
KVX_PATH_VARIABLE(StyleFile)
KVX_PATH_VARIABLE(DefaultStyleFile)
KVX_PATH_VARIABLE(StyleDir)
KVX_PATH_VARIABLE(CAPubKeyFile)
KVX_PATH_VARIABLE(ThemesDir)
KVX_PATH_VARIABLE(PinnedCertsDir)
#undef KVX_PATH_VARIABLE

std::vector<std::string> PathStartProblems() {
  return Read([](const TPathState& s) { return s.Problems; });
}

void SetUserConfigFile(const std::string& AFile) {
  // The dummy read makes sure the state is computed and its lines logged before the lock is taken
  // here; otherwise the first call could store a value that Compute would then overwrite.
  Read([](const TPathState&) { return 0; });
  std::lock_guard lock(GPathLock);
  GState.UserConfigFile = AFile;
}

void SetStyleFile(const std::string& AFile) {
  Read([](const TPathState&) { return 0; });
  std::lock_guard lock(GPathLock);
  GState.StyleFile = AFile;
}

void InitializePaths() {
  Read([](const TPathState&) { return 0; });
}

// Runs the leftover step under the lock but logs its lines only after releasing it, for the same
// reason as Read.
void TakeLeftoverConfigFiles() {
  Read([](const TPathState&) { return 0; });
  TPathLog log;
  {
    std::lock_guard lock(GPathLock);
    TakeNewestLeftover(GState, log);
  }
  EmitLog(log);
}

// Replaces the whole state, including any values set by SetUserConfigFile or SetStyleFile.
void RecomputePathsForTests(const TKVXPathOptions& AOptions) {
  TPathLog log;
  {
    std::lock_guard lock(GPathLock);
    GState = Compute(AOptions, log);
    GInitialized = true;
  }
  EmitLog(log);
}

void TKVXPathManager::SetDefaultTheme() {
  Read([](const TPathState&) { return 0; });
  std::lock_guard lock(GPathLock);
  SetDefaultThemeOf(GState);
}

// Reads the environment on each call rather than the cached state.
std::string GetXdgConfigHome() { return XdgConfigHome(); }

std::string GetProgramDir() { return ProgramDir(); }
std::string GetResDir() {
  return Read([](const TPathState& s) { return ResDirOf(s); });
}
std::string GetCertificateDir() {
  return Read([](const TPathState& s) { return CertificateDirOf(s); });
}
// Like the next two, relies on GetResDir ending with a separator.
std::string GetSoundsDir() { return GetResDir() + "Sounds" + "/"; }
std::string GetFontsDir() { return GetResDir() + "Fonts" + "/"; }
std::string GetConnectionLogoFile() { return GetResDir() + "logo_connection.png"; }
std::string GetConvertSubDir() { return "Convert/"; }
std::string GetConvertDir() { return (_path(ProgramDir()) / GetConvertSubDir()).FDir; }
std::string GetUpdateDirPrefix() { return "kvxselfupdate_"; }
std::string GetUpdateSubDir() { return GetUpdateDirPrefix() + "update" + "/"; }
std::string GetUpdateDir() { return (_path(ProgramDir()) / GetUpdateSubDir()).FDir; }
std::string GetUpdatePublicKeyFile() { return GetCertificateDir() + "updatepubkey.pem"; }
std::string GetReportsDir() { return (_path(ConfigDir()) / "Reports").FDir; }

std::string GetDownloadsDir() {
  // user-dirs.dirs holds shell-style lines such as XDG_DOWNLOAD_DIR="$HOME/Downloads".
  const std::string home = HomeDir();
  const std::string configHome = XdgConfigHome();
  std::error_code ec;
  if (!configHome.empty()) {
    std::ifstream in((_path(configHome) / "user-dirs.dirs").FDir);
    std::string line;
    while (std::getline(in, line)) {
      const std::string key = "XDG_DOWNLOAD_DIR=";
      if (line.rfind(key, 0) != 0) continue;
      std::string value = StripOneQuotePair(line.substr(key.size()));
      // Only a leading $HOME is replaced, e.g. "$HOME/Downloads" with home /home/u gives
      // /home/u/Downloads; other references leave a relative value that the next check rejects,
      // and later matching lines are still tried.
      if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
      if (!value.empty() && value.front() == '/' && fs::is_directory(value, ec)) return value;
    }
  }
  const std::string downloads = (_path(home) / "Downloads").FDir;
  // An empty home is checked first so a relative "Downloads" in the current directory is never
  // returned.
  if (!home.empty() && fs::is_directory(downloads, ec)) return downloads;
  if (!home.empty() && fs::is_directory(home, ec)) return home;
  return {};
}

std::string BoolToColoredText(bool AValue) {
  return AValue ? TAnsiEscapes("True").FG(10).ToString() : TAnsiEscapes("False").FG(9).ToString();
}

bool ExpandEnvironmentReferences(std::string_view AText, std::string& AResult) {
  std::string out;
  const auto isNameChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  const auto append = [&](std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return false;
    out += value;
    return true;
  };
  for (size_t i = 0; i < AText.size();) {
    const char c = AText[i];
    if (c == '%') {
      // A "%" without a closing one, or "%%", is copied literally: "100%" stays "100%".
      const size_t close = AText.find('%', i + 1);
      if (close != std::string_view::npos && close > i + 1) {
        if (!append(AText.substr(i + 1, close - i - 1))) return false;
        i = close + 1;
        continue;
      }
    } else if (c == '$' && i + 1 < AText.size()) {
      if (AText[i + 1] == '{') {
        const size_t close = AText.find('}', i + 2);
        // Unlike "%", an unclosed or empty "${" fails the whole expansion.
        if (close == std::string_view::npos || close == i + 2) return false;
        if (!append(AText.substr(i + 2, close - i - 2))) return false;
        i = close + 1;
        continue;
      }
      // Takes the longest run of letters, digits and underscores, so "$HOME/x" reads HOME; a "$"
      // followed by any other character, or at the end of the text, is copied literally.
      size_t end = i + 1;
      while (end < AText.size() && isNameChar(AText[end])) ++end;
      if (end > i + 1) {
        if (!append(AText.substr(i + 1, end - i - 1))) return false;
        i = end;
        continue;
      }
    }
    out += c;
    ++i;
  }
  // AResult is left untouched on this and every other failure.
  if (out.size() >= PATH_MAX) return false;
  AResult = std::move(out);
  return true;
}

std::string TKVXPathManager::ToString() {
  const std::string program = ProgramDir(), resources = ResourceBaseDir();
  const auto exists = [](const std::string& file) {
    std::error_code ec;
    return BoolToColoredText(fs::exists(file, ec));
  };
  // The resource folder is shown in parentheses only when it differs from the program folder, e.g.
  // when the program folder is relative.
  std::string text = "Program path:        " + program + "/" +
                     (program != resources ? " (" + resources + "/)" : std::string());
  text += "\r\nConfig dir:          " + ConfigDir() + "/";
  text += "\r\nconfig.ini:          " + UserConfigFile() + " (exists: " + exists(UserConfigFile()) +
          ")";
  text += "\r\nconfig.ini (master): " + MasterConfigFile() +
          " (exists: " + exists(MasterConfigFile()) + ")";
  text +=
      "\r\nConfig.xml:          " + ConfigXmlFile() + " (exists: " + exists(ConfigXmlFile()) + ")";
  text +=
      "\r\nCA pubkey:           " + CAPubKeyFile() + " (exists: " + exists(CAPubKeyFile()) + ")";
  text += "\r\nThemes dir:          " + ThemesDir() + "/";
  text += "\r\nPinned certs dir:    " + PinnedCertsDir() + "/";
  return text;
}

void TKVXPathManager::LogAllFiles(const std::string& ADirName) {
  GlobalUtilsLog()->LogDebug(nullptr, "d: " + ADirName);
  std::error_code ec;
  // A listing error ends the walk of that folder quietly; the is_directory test follows links,
  // hence the separate link check below.
  for (fs::directory_iterator it(ADirName, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // Linked folders are listed, not walked, so a link cycle cannot loop.
    if (it->is_directory(typeEc) && !it->is_symlink(typeEc))
      LogAllFiles(it->path().string());
    else
      GlobalUtilsLog()->LogDebug(nullptr, "f:   " + it->path().filename().string());
  }
}

}  // namespace kvx
