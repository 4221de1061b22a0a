#pragma once
// Every folder and file the client uses, fixed once per process before any configuration is read:
// the program and resource folders, the user's configuration folder on XDG (with the machine
// policy's override), the configuration files, the theme, certificate, report and update folders.
// Computed on first use (or by InitializePaths at start); afterwards only UserConfigFile and
// StyleFile change, on the main thread. Readers from any thread get copies.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/os/KVX_path.h"

namespace kvx {

// Where the machine policy keeps the folder override, and the override's value name.
constexpr const char* KVXClientPolicyKey = "SOFTWARE\\Policies\\Varnel\\Client";
constexpr const char* KVXConfigDirPolicyValue = "configDir";
constexpr const char* KVXConfigFileEnvVar = "VARNEL_CONFIG_FILE";
constexpr const char* KVXConfigFolderName = "varnelclient";

// Path variables.
std::string ProgramDir();       // folder of the executable, no trailing separator
std::string ResourceBaseDir();  // ProgramDir as a full path
std::string ConfigDir();        // the user's configuration folder
std::string DefaultConfigDir();
std::string UserConfigFile();    // the user's config.ini
std::string MasterConfigFile();  // ProgramDir / "config.ini"
std::string ConfigXmlFile();     // ConfigDir / "Config.xml"
std::string LogoFile();
std::string AppImageFile();
std::string StyleFile();
std::string DefaultStyleFile();
std::string StyleDir();
std::string CAPubKeyFile();
std::string ThemesDir();
std::string PinnedCertsDir();
// Main thread only: the launch parameter "config=" and the theme changer replace these two.
void SetUserConfigFile(const std::string& AFile);
void SetStyleFile(const std::string& AFile);

// Folder functions; those named ...Dir with a sub-folder end with a separator where noted.
std::string GetProgramDir();
std::string GetResDir();  // ends with a separator
std::string GetCertificateDir();
std::string GetSoundsDir();
std::string GetFontsDir();
std::string GetConnectionLogoFile();
std::string GetConvertSubDir();
std::string GetConvertDir();
std::string GetUpdateDirPrefix();  // 14 characters marking the self-update's program files
std::string GetUpdateSubDir();
std::string GetUpdateDir();
// The public key that signs update programs, supplied by packaging beside the CA key.
std::string GetUpdatePublicKeyFile();
std::string GetReportsDir();
// The user's XDG download folder when it exists, else the home folder; empty when neither does.
std::string GetDownloadsDir();

// $XDG_CONFIG_HOME when absolute, else ~/.config; empty without a home folder. Not cached.
std::string GetXdgConfigHome();

// "True" in colour 10 or "False" in colour 9, as SGR escapes.
std::string BoolToColoredText(bool AValue);

// Expands $NAME, ${NAME} and %NAME% from the environment; false when a name is not set or the
// result would not fit a path.
bool ExpandEnvironmentReferences(std::string_view AText, std::string& AResult);

// What the computation needs from the process; empty fields are read from /proc/self.
struct TKVXPathOptions {
  std::string ProgramPath;
};

// Computes the paths unless done already. Failures (a folder that cannot be made, a file that
// cannot be moved) are logged and kept in PathStartProblems; they never end the start.
void InitializePaths();
// Leftover "config.ini.vvm*" files of the configuration folder: the newest replaces the user's
// config.ini (kept as "config.ini.bak"), the others go. Only for the process that holds the
// single-instance lock, before the configuration is read; failures join PathStartProblems.
void TakeLeftoverConfigFiles();
// Tests only: computes everything again from the current environment.
void RecomputePathsForTests(const TKVXPathOptions& AOptions);
// Problems of the computation, for the start sequence to show to the user.
std::vector<std::string> PathStartProblems();

class TKVXPathManager {
 public:
  // Sets LogoFile, AppImageFile, StyleFile, DefaultStyleFile and StyleDir to their defaults.
  static void SetDefaultTheme();
  // Eight lines (CR LF) describing the folders and whether the files exist.
  static std::string ToString();
  // Logs the folder and, recursively, its files at debug level.
  static void LogAllFiles(const std::string& ADirName);
};

}  // namespace kvx
