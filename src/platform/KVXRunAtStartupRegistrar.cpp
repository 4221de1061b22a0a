/*
 * Keeps an XDG autostart desktop entry for the program. Lines are read with carriage returns
 * stripped, edited in memory and written back whole; ExecCommand builds the one value the code
 * owns, and RegisterCurrentProgram either writes a fresh entry or replaces only the Exec line of
 * the [Desktop Entry] group. Failures of register and unregister are logged, not thrown.
 * InitRunAtStartup uses a boolean through the registry editor to tell a user's first start from
 * later ones.
 */
#include "platform/KVXRunAtStartupRegistrar.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/os/KVXFileWrite.h"
#include "foundation/os/KVXPath.h"
#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace fs = std::filesystem;

namespace kvx {
namespace {

constexpr std::string_view EntryGroup = "[Desktop Entry]";
constexpr std::string_view ExecKey = "Exec=";

// found is false when the file cannot be opened; the lines are then empty.
std::vector<std::string> ReadLines(const std::string& file, bool& found) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  found = bool(in);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

void WriteLines(const std::string& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + '\n';
  WriteFileReplacing(file, text);
}

// The Exec value of the group, empty when none.
std::string ExecOf(const std::vector<std::string>& lines) {
  bool inGroup = false;
  for (const auto& line : lines) {
    if (!line.empty() && line.front() == '[')
      inGroup = line == EntryGroup;
    else if (inGroup && line.rfind(ExecKey, 0) == 0)
      return line.substr(ExecKey.size());
  }
  return {};
}

}  // namespace

TKVXRunAtStartupRegistrar::TKVXRunAtStartupRegistrar(
    TKVXPtr<IKVXWindowsRegistryEditor> ARegistryEditor, TKVXRunAtStartupOptions AOptions)
    : FRegistryEditor(std::move(ARegistryEditor)), FOptions(std::move(AOptions)) {
  KVX_ASSERT(FRegistryEditor, "re");
  if (FOptions.ProgramPath.empty()) {
    std::error_code ec;
    // A failed read leaves ProgramPath empty; the error code is not reported.
    FOptions.ProgramPath = fs::read_symlink("/proc/self/exe", ec).string();
  }
  if (FOptions.AutostartDir.empty())
    FOptions.AutostartDir = (_path(GetXdgConfigHome()) / "autostart").FDir;
}

std::string TKVXRunAtStartupRegistrar::GetRunValueName() const {
  return fs::path(FOptions.ProgramPath).stem().string();
}

std::string TKVXRunAtStartupRegistrar::EntryFile() const {
  return (_path(FOptions.AutostartDir) / (GetRunValueName() + ".desktop")).FDir;
}

std::string TKVXRunAtStartupRegistrar::ExecCommand() const {
  // Inside a quoted Exec argument '"', '`', '$' and '\' take a backslash; '%' is doubled (field
  // codes); then the line as a whole doubles every backslash. Control characters have no form.
  std::string quoted = "\"";
  for (char c : FOptions.ProgramPath) {
    // Any control character makes the whole command empty, which RegisterCurrentProgram turns into
    // a logged error.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
    // Example: /opt/a$b gives "/opt/a\\$b" and C:\x gives "C:\\\\x": one backslash for the quoted
    // argument, then doubled for the line; a '%' becomes "%%".
    if (c == '"' || c == '`' || c == '$')
      quoted += "\\\\";
    else if (c == '\\')
      quoted += "\\\\\\";
    else if (c == '%')
      quoted += '%';
    quoted += c;
  }
  return quoted + "\" " + "/StartHidden";
}

void TKVXRunAtStartupRegistrar::RegisterCurrentProgram() {
  try {
    const std::string exec = ExecCommand();
    if (exec.empty())
      throw EKVXException("The program path cannot be written as a start command: " +
                          FOptions.ProgramPath);
    bool found = false;
    std::vector<std::string> lines = ReadLines(EntryFile(), found);
    if (!found) {
      lines = {std::string(EntryGroup), "Type=Application", "Name=" + GetRunValueName(),
               std::string(ExecKey) + exec, "Terminal=false"};
    } else {
      // Only the command follows the current program; Hidden and every other line stay.
      bool inGroup = false, replaced = false;
      // groupLine stays lines.size() until a [Desktop Entry] header is seen, then holds the index
      // of the last such header.
      size_t groupLine = lines.size();
      for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i].front() == '[') {
          inGroup = lines[i] == EntryGroup;
          if (inGroup) groupLine = i;
        } else if (inGroup && !replaced && lines[i].rfind(ExecKey, 0) == 0) {
          // Only the first Exec line of the group is replaced; later ones stay.
          lines[i] = std::string(ExecKey) + exec;
          replaced = true;
        }
      }
      if (!replaced) {
        // Without a group header one is put at the top. E.g. Name=x, Hidden=true becomes [Desktop
        // Entry], Exec=..., Name=x, Hidden=true.
        if (groupLine == lines.size()) {
          lines.insert(lines.begin(), std::string(EntryGroup));
          groupLine = 0;
        }
        lines.insert(lines.begin() + groupLine + 1, std::string(ExecKey) + exec);
      }
    }
    std::error_code ec;
    // An error creating the folder is ignored; the write that follows meets a missing folder
    // itself.
    fs::create_directories(FOptions.AutostartDir, ec);
    WriteLines(EntryFile(), lines);
  } catch (const std::exception& e) {
    GlobalUtilsLog()->LogError(this, e, e.what());
  }
}

void TKVXRunAtStartupRegistrar::UnregisterCurrentProgram() {
  try {
    std::error_code ec;
    // With an error code, removing a file that does not exist sets no error, so unregistering
    // twice logs nothing.
    fs::remove(EntryFile(), ec);
    if (ec) throw EKVXException("Cannot delete " + EntryFile() + ": " + ec.message());
  } catch (const std::exception& e) {
    GlobalUtilsLog()->LogError(this, e, e.what());
  }
}

bool TKVXRunAtStartupRegistrar::IsRegistered() {
  bool found = false;
  const std::vector<std::string> lines = ReadLines(EntryFile(), found);
  // An entry file without an Exec value in its group does not count as registered.
  return found && !ExecOf(lines).empty();
}

void InitRunAtStartup(const TKVXPtr<IKVXWindowsRegistryEditor>& ARegistryEditor,
                      const TKVXPtr<IKVXRunAtStartupRegistrar>& ARegistrar) {
  KVX_ASSERT(ARegistryEditor, "re");
  KVX_ASSERT(ARegistrar, "rr");
  try {
    // Once the value is set only an existing entry is rewritten, so a user who unregistered stays
    // unregistered; otherwise it is set first and the program registered.
    if (ARegistryEditor->ReadBooleanValue(HKEY_CURRENT_USER, KVXClientUserKey,
                                          KVXRunAtStartupDefinedValue)) {
      if (ARegistrar->IsRegistered()) ARegistrar->RegisterCurrentProgram();
    } else {
      ARegistryEditor->WriteBooleanValue(HKEY_CURRENT_USER, KVXClientUserKey,
                                         KVXRunAtStartupDefinedValue, true);
      ARegistrar->RegisterCurrentProgram();
    }
  } catch (const std::exception& e) {
    GlobalUtilsLog()->LogError(nullptr, e, e.what());
  }
}

}  // namespace kvx
