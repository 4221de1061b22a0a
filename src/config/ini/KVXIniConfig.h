/*
 * Declares one record struct per config.ini section, vectors of server items and passive remote
 * rooms, and the IKVXIniConfig interface that hands each of them out by reference. Each record's
 * static Descriptor() builds its table once, on first call, binding every member to its key name
 * and attributes: default, never written, per-version legacy place, and named read or write
 * converters. ReadIniSection and WriteIniSection reach members only through the Get and Set
 * functions stored in a table, and index master values by a field's position in it. Records that
 * carry TKVXIniMasterValues also remember which field values came from the master file.
 */
#pragma once
// The in-memory model of config.ini: one record per section, the server items and the passive
// remote rooms. Each record declares its section and keys once, in its descriptor table below;
// the generic reader and writer (KVXIniConfigImpl) do the rest.
// No lock: callers that share the object between threads serialize access themselves.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/ini/KVXIniConfigAttributes.h"
#include "foundation/object/KVXEnumFlags.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXProperties;

// Kept as its int32_t value in TKVXIniConfigGlobal::MuteNotifications, whose ConfigDefault(0) is
// mnNever; that field has no range, so any integer read from the file is stored as it is.
enum class TKVXMuteNotifications : int32_t { mnNever = 0, mnInMeeting = 1, mnAlways = 2 };

// Values a record took from the master file, by field index. Not a key of the file: the writer
// uses it to leave those values out of the user's file, so a later change of the master still
// reaches the user.
struct TKVXIniMasterValues {
  // Keyed by the field's position in Descriptor().Fields, and holding the field as it stood right
  // after reading (after any read converter). The writer skips a field only while the record still
  // equals that value, so once the user changes it, the field is written to the user file.
  std::map<size_t, TKVXIniValue> Values;
  bool FromMaster = false;  // the whole item (server or room) was defined by the master file
};

// Flat section that files before 17.1.0 use; the ConfigVersion attributes below name it as the old
// place of keys that have since moved.
inline const std::string IniLegacySection = "Config";

// Keys before the first section header.
struct TKVXIniConfigGlobal {
  int32_t FileTransferByteRateMax = 0;
  std::string ThemesPath;
  bool InMeetingToolbarAlwaysVisible = false;
  bool QosCPU = false;
  bool AutoAnswer = false;
  bool AutoUpdate = false;
  bool ToolbarAtBottom = false;
  // Its legacy placement covers files before 17.1.9, later than the other moved keys, so a 17.1.5
  // file still holds it in the "Config" section.
  bool NotificationSong = false;
  int32_t MuteNotifications = 0;  // a TKVXMuteNotifications value
  std::string GUIOptions;         // JSON text
  std::string InstallUUID;
  int32_t Language = 0;
  // Read from the legacy section in files before 17.1.0 and, unlike most keys of this record,
  // saved, since it carries no ConfigNoSave.
  std::string config_version;  // layout version of the file, major.minor.patch
  bool VVM = false;
  // Read through the named converter; on a full (not keep-mode) read it runs even when the key is
  // absent, on false, because the reader first replaces a missing value with the kind's zero.
  bool CryptProtectLocalMachine = false;

  // Built on the first call and kept in a function-local static, so every later call returns the
  // same table. ConfigSection("") places these keys before the first header. Fields marked
  // ConfigNoSave are read but left out of saved files unless the writer gets wfAllFields.
  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigGlobal;
    // The first matching version attribute sets the place. For a 17.0.5 file, QosCPU is read from
    // "Config". For a 17.0.2 file no rule matches, so it is looked up under its own name in the
    // root section, and with the key absent it reads its default, true.
    static const TKVXIniRecordDesc d = ConfigRecord<R>(
        "TKVXIniConfigGlobal",
        {
            ConfigField<&R::FileTransferByteRateMax>("FileTransferByteRateMax", ConfigNoSave(),
                                                     ConfigVersion("< 17.1.0", IniLegacySection)),
            ConfigField<&R::ThemesPath>("ThemesPath", ConfigNoSave(),
                                        ConfigVersion("< 17.1.0", IniLegacySection)),
            ConfigField<&R::InMeetingToolbarAlwaysVisible>(
                "InMeetingToolbarAlwaysVisible", ConfigNoSave(),
                ConfigVersion("< 17.1.0", IniLegacySection)),
            ConfigField<&R::QosCPU>("QosCPU", ConfigDefault(true), ConfigNoSave(),
                                    ConfigVersion(">= 17.0.3 & < 17.1.0", IniLegacySection)),
            ConfigField<&R::AutoAnswer>("AutoAnswer", ConfigNoSave(),
                                        ConfigVersion("< 17.1.0", IniLegacySection)),
            ConfigField<&R::AutoUpdate>("AutoUpdate", ConfigDefault(true), ConfigNoSave(),
                                        ConfigVersion("< 17.1.0", IniLegacySection)),
            ConfigField<&R::ToolbarAtBottom>("ToolbarAtBottom"),
            ConfigField<&R::NotificationSong>("NotificationSong", ConfigDefault(true),
                                              ConfigNoSave(),
                                              ConfigVersion("< 17.1.9", IniLegacySection)),
            ConfigField<&R::MuteNotifications>("MuteNotifications", ConfigDefault(0)),
            ConfigField<&R::GUIOptions>("GUIOptions"),
            ConfigField<&R::InstallUUID>("InstallUUID"),
            ConfigField<&R::Language>("Language"),
            ConfigField<&R::config_version>("config_version",
                                            ConfigVersion("< 17.1.0", IniLegacySection)),
            ConfigField<&R::VVM>("VVM", ConfigDefault(true), ConfigNoSave()),
            ConfigField<&R::CryptProtectLocalMachine>(
                "CryptProtectLocalMachine", ConfigNoSave(),
                ConfigFunctionRead("KVXIniConfig.CryptProtect._.SetCryptProtectLocalMachine")),
        },
        ConfigSection(""));
    return d;
  }
};

// Section "Audio video", written on every save; only the two capture-card keys move to "Config" in
// files before 17.1.0, and every other key stays here in any version.
struct TKVXIniConfigAudioVideo {
  std::string CaptureCard;
  std::string AudioCaptureCard;
  std::string VideoDevice;
  std::string AudioDevice;
  std::string SpeakerDevice;
  bool ConfSendVideo = false;
  bool ConfSendAudio = false;
  bool AudioOnly = false;
  int32_t VideoQuality = 0;
  // Denoise, AEC and GainControl read true when the file lacks the key; every other field of this
  // record falls back to its initializer, because a full read first resets the record to R{}.
  bool Denoise = false;
  bool AEC = false;
  bool GainControl = false;
  bool BFilterActif = false;
  bool BFilterBlurringMode = false;
  int32_t BFilterRadius = 0;
  std::string BFilterBackground;
  int32_t BFilterMinUserValue = 0;
  int32_t BFilterMAxBackgroundValue = 0;
  int32_t BFilterMinUserValueLightBlurring = 0;
  int32_t BFilterMAxBackgroundValueLightBlurring = 0;

  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigAudioVideo;
    static const TKVXIniRecordDesc d = ConfigRecord<R>(
        "TKVXIniConfigAudioVideo",
        {
            ConfigField<&R::CaptureCard>("CaptureCard",
                                         ConfigVersion("< 17.1.0", IniLegacySection)),
            ConfigField<&R::AudioCaptureCard>("AudioCaptureCard",
                                              ConfigVersion("< 17.1.0", IniLegacySection)),
            ConfigField<&R::VideoDevice>("VideoDevice"),
            ConfigField<&R::AudioDevice>("AudioDevice"),
            ConfigField<&R::SpeakerDevice>("SpeakerDevice"),
            ConfigField<&R::ConfSendVideo>("ConfSendVideo"),
            ConfigField<&R::ConfSendAudio>("ConfSendAudio"),
            ConfigField<&R::AudioOnly>("AudioOnly"),
            ConfigField<&R::VideoQuality>("VideoQuality"),
            ConfigField<&R::Denoise>("Denoise", ConfigDefault(true)),
            ConfigField<&R::AEC>("AEC", ConfigDefault(true)),
            ConfigField<&R::GainControl>("GainControl", ConfigDefault(true)),
            ConfigField<&R::BFilterActif>("BFilterActif"),
            ConfigField<&R::BFilterBlurringMode>("BFilterBlurringMode"),
            ConfigField<&R::BFilterRadius>("BFilterRadius"),
            ConfigField<&R::BFilterBackground>("BFilterBackground"),
            ConfigField<&R::BFilterMinUserValue>("BFilterMinUserValue"),
            ConfigField<&R::BFilterMAxBackgroundValue>("BFilterMAxBackgroundValue"),
            ConfigField<&R::BFilterMinUserValueLightBlurring>("BFilterMinUserValueLightBlurring"),
            ConfigField<&R::BFilterMAxBackgroundValueLightBlurring>(
                "BFilterMAxBackgroundValueLightBlurring"),
        },
        ConfigSection("Audio video"));
    return d;
  }
};

struct TKVXIniConfigKioskMode {
  bool FullScreen = false;
  int32_t FullScreenNumber = 0;
  bool DisableFileTransfer = false;
  bool DisableLaunchOnStartupOption = false;
  bool DisableSimplifiedUI = false;
  bool VirtualKeyboard = false;
  // Read-only through ConfigNoSave; files before 17.1.0 hold it in "Config" as KioskModeRefreshMS.
  int32_t RefreshMS = 0;  // milliseconds

  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigKioskMode;
    // FullScreen has two version attributes, checked in order: a 17.0.9 file keeps it as KioskMode
    // in "Config", a 17.1.0 file as Enabled in "Kiosk mode", and any later file under FullScreen
    // in "Kiosk mode", since neither rule then matches.
    static const TKVXIniRecordDesc d = ConfigRecord<R>(
        "TKVXIniConfigKioskMode",
        {
            ConfigField<&R::FullScreen>("FullScreen",
                                        ConfigVersion("< 17.1.0", IniLegacySection, "KioskMode"),
                                        ConfigVersion("= 17.1.0", "Kiosk mode", "Enabled")),
            ConfigField<&R::FullScreenNumber>("FullScreenNumber"),
            ConfigField<&R::DisableFileTransfer>("DisableFileTransfer"),
            ConfigField<&R::DisableLaunchOnStartupOption>("DisableLaunchOnStartupOption"),
            ConfigField<&R::DisableSimplifiedUI>("DisableSimplifiedUI"),
            ConfigField<&R::VirtualKeyboard>("VirtualKeyboard"),
            ConfigField<&R::RefreshMS>(
                "RefreshMS", ConfigNoSave(),
                ConfigVersion("< 17.1.0", IniLegacySection, "KioskModeRefreshMS")),
        },
        ConfigSection("Kiosk mode"));
    return d;
  }
};

struct TKVXIniConfigNetwork {
  std::string Layer;  // "AUTO", "QUIC", "HTTP1", "TCP" or "WEBSOCKET"
  bool DeprecatedCiphers = false;

  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigNetwork;
    // The record-level ConfigNoSave makes WriteIniSection return before looking at any field
    // unless wfAllFields is set; for files before 17.1.0, Layer is read from NetworkLayer in
    // "Config".
    static const TKVXIniRecordDesc d = ConfigRecord<R>(
        "TKVXIniConfigNetwork",
        {
            ConfigField<&R::Layer>("Layer", ConfigNoSave(),
                                   ConfigVersion("< 17.1.0", IniLegacySection, "NetworkLayer")),
            ConfigField<&R::DeprecatedCiphers>("DeprecatedCiphers", ConfigNoSave()),
        },
        ConfigSection("Network"), ConfigNoSave());
    return d;
  }
};

// The meeting server's XML namespaces of its SOAP services; they must equal the server's, so
// they are read from config.ini but never written back.
struct TKVXIniConfigWebServices {
  // No ConfigDefault is given, so when a key is absent the reader sets nothing and the member
  // keeps these initializers, restored by the reset to R{} on every full read.
  std::string ServiceNamespace = "http://services.vmms.varnel.example/";
  std::string DataNamespace = "http://data.vmms.varnel.example";
  std::string TypeNamespace = "http://type.vmms.varnel.example";
  std::string ModelNamespace = "http://model.vmms.varnel.example";

  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigWebServices;
    static const TKVXIniRecordDesc d =
        ConfigRecord<R>("TKVXIniConfigWebServices",
                        {
                            ConfigField<&R::ServiceNamespace>("ServiceNamespace", ConfigNoSave()),
                            ConfigField<&R::DataNamespace>("DataNamespace", ConfigNoSave()),
                            ConfigField<&R::TypeNamespace>("TypeNamespace", ConfigNoSave()),
                            ConfigField<&R::ModelNamespace>("ModelNamespace", ConfigNoSave()),
                        },
                        ConfigSection("WebServices"), ConfigNoSave());
    return d;
  }
};

struct TKVXIniConfigProxy {
  bool Enabled = false;
  std::string Host;
  // A plain int32_t gets the full INT32_MIN..INT32_MAX range, so any integer read is kept; only
  // TKVXBoundedInteger fields are range-checked.
  int32_t Port = 0;
  std::string Login;
  TKVXIniSecureText Password;  // in the clear in memory, protected in the file
  bool UseSystemProxySettings = false;
  bool UseConfigScript = false;
  std::string ConfigScript;

  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigProxy;
    // The password is protected in every file written, whatever its version; reading turns any
    // protected value back, and leaves a clear one from an older file as it is.
    static const TKVXIniRecordDesc d = ConfigRecord<R>(
        "TKVXIniConfigProxy",
        {
            ConfigField<&R::Enabled>("Enabled"),
            ConfigField<&R::Host>("Host"),
            ConfigField<&R::Port>("Port"),
            ConfigField<&R::Login>("Login"),
            ConfigField<&R::Password>("Password",
                                      ConfigFunctionRead("KVXIniConfig.Proxy._.DecodePassword"),
                                      ConfigFunctionWrite("KVXIniConfig.Proxy._.EncodePassword")),
            ConfigField<&R::UseSystemProxySettings>("UseSystemProxySettings"),
            ConfigField<&R::UseConfigScript>("UseConfigScript"),
            ConfigField<&R::ConfigScript>("ConfigScript"),
        },
        ConfigSection("Proxy"));
    return d;
  }
};

struct TKVXIniConfigSyslog {
  // Comma-separated "host[:port]" lists.
  std::string UDPServer;
  std::string TCPServer;
  std::string TCPSSLServer;

  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigSyslog;
    // Read-only section; files before 17.1.0 hold these three in "Config" under prefixed keys, for
    // example SyslogUDPServer for UDPServer.
    static const TKVXIniRecordDesc d =
        ConfigRecord<R>("TKVXIniConfigSyslog",
                        {
                            ConfigField<&R::UDPServer>(
                                "UDPServer", ConfigNoSave(),
                                ConfigVersion("< 17.1.0", IniLegacySection, "SyslogUDPServer")),
                            ConfigField<&R::TCPServer>(
                                "TCPServer", ConfigNoSave(),
                                ConfigVersion("< 17.1.0", IniLegacySection, "SyslogTCPServer")),
                            ConfigField<&R::TCPSSLServer>(
                                "TCPSSLServer", ConfigNoSave(),
                                ConfigVersion("< 17.1.0", IniLegacySection, "SyslogTCPSSLServer")),
                        },
                        ConfigSection("Syslog"), ConfigNoSave());
    return d;
  }
};

struct TKVXIniConfigMediaPipe {
  std::string ResourcePath;
  std::string Model;
  bool BoundingBox = false;
  bool BilinearBlurring = false;
  bool AdaptiveBlurring = false;
  bool BlurringNoiseKiller = false;
  bool BlurringMultiMerge = false;
  bool BlurringMask = false;
  bool MaskDenoising = false;
  int32_t MaskDenoisingDiameter = 0;
  int32_t MaskDenoisingSigmaColor = 0;
  int32_t MaskDenoisingSigmaSpace = 0;
  bool MaskGrayScale = false;
  bool MaskContrast = false;
  std::string MaskContrastParams;
  double ModelToggleTreshold = 0;
  bool BlurBeforeCrop = false;
  bool DirectBlend = false;
  bool SmoothBlend = false;
  bool ThreadedBlurring = false;
  int32_t PersonTreshold = 0;

  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigMediaPipe;
    // The record-level read converter runs on the whole record after the reset and before any
    // field is read, and only on a full read. Keys present in the files then override what it set,
    // while absent keys leave its values, since no field here has a ConfigDefault.
    static const TKVXIniRecordDesc d = ConfigRecord<R>(
        "TKVXIniConfigMediaPipe",
        {
            ConfigField<&R::ResourcePath>("ResourcePath", ConfigNoSave()),
            ConfigField<&R::Model>("Model", ConfigNoSave()),
            ConfigField<&R::BoundingBox>("BoundingBox", ConfigNoSave()),
            ConfigField<&R::BilinearBlurring>("BilinearBlurring", ConfigNoSave()),
            ConfigField<&R::AdaptiveBlurring>("AdaptiveBlurring", ConfigNoSave()),
            ConfigField<&R::BlurringNoiseKiller>("BlurringNoiseKiller", ConfigNoSave()),
            ConfigField<&R::BlurringMultiMerge>("BlurringMultiMerge", ConfigNoSave()),
            ConfigField<&R::BlurringMask>("BlurringMask", ConfigNoSave()),
            ConfigField<&R::MaskDenoising>("MaskDenoising", ConfigNoSave()),
            ConfigField<&R::MaskDenoisingDiameter>("MaskDenoisingDiameter", ConfigNoSave()),
            ConfigField<&R::MaskDenoisingSigmaColor>("MaskDenoisingSigmaColor", ConfigNoSave()),
            ConfigField<&R::MaskDenoisingSigmaSpace>("MaskDenoisingSigmaSpace", ConfigNoSave()),
            ConfigField<&R::MaskGrayScale>("MaskGrayScale", ConfigNoSave()),
            ConfigField<&R::MaskContrast>("MaskContrast", ConfigNoSave()),
            ConfigField<&R::MaskContrastParams>("MaskContrastParams", ConfigNoSave()),
            ConfigField<&R::ModelToggleTreshold>("ModelToggleTreshold", ConfigNoSave()),
            ConfigField<&R::BlurBeforeCrop>("BlurBeforeCrop", ConfigNoSave()),
            ConfigField<&R::DirectBlend>("DirectBlend", ConfigNoSave()),
            ConfigField<&R::SmoothBlend>("SmoothBlend", ConfigNoSave()),
            ConfigField<&R::ThreadedBlurring>("ThreadedBlurring", ConfigNoSave()),
            ConfigField<&R::PersonTreshold>("PersonTreshold", ConfigNoSave()),
        },
        ConfigSection("MediaPipe"), ConfigNoSave(),
        ConfigFunctionRead("KVXIniConfig.MediaPipe._.Default"));
    return d;
  }
};

struct TKVXIniConfigScreenSharing {
  int32_t MaxBitrateKb = 0;  // after reading: -1 for no limit, else the internal rate
  // Bounded 1..INT32_MAX: a file value of 0 or less is logged and replaced with 1; when the key is
  // absent, a full read gives 24 from ConfigDefault, not the initializer 0.
  TInteger1ToMax MaxFPS = 0;
  // Bounded 0..INT32_MAX: a file value of -5 is logged and stored as 0; with no default, an absent
  // key leaves the 0 from the reset.
  TInteger0ToMax MaxPixels = 0;

  // "MaxBitrateKb", "MaxFPS" and "MaxPixels" in a new property bag.
  TKVXPtr<IKVXProperties> ToProperties() const;

  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigScreenSharing;
    // MaxBitrateKb takes its default -1 before the key is looked up, so the read converter runs on
    // -1 when the key is absent, or on the file value otherwise; no range check applies first,
    // because the field is a plain int32_t.
    static const TKVXIniRecordDesc d = ConfigRecord<R>(
        "TKVXIniConfigScreenSharing",
        {
            ConfigField<&R::MaxBitrateKb>(
                "MaxBitrateKb", ConfigDefault(-1), ConfigNoSave(),
                ConfigFunctionRead(
                    "KVXIniConfig.ScreenSharing._.ConvertConfigMaxBitrateToInternal")),
            ConfigField<&R::MaxFPS>("MaxFPS", ConfigDefault(24), ConfigNoSave()),
            ConfigField<&R::MaxPixels>("MaxPixels", ConfigNoSave()),
        },
        ConfigSection("Screen sharing"), ConfigNoSave());
    return d;
  }
};

struct TKVXIniConfigWindow {
  // No default and no range: absent keys leave 0 from the initializer.
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;   // negative: no stored position
  int32_t Height = 0;  // negative: no stored position
  int32_t State = 0;   // 0 normal, 1 minimized, 2 maximized
  std::string DefaultFont;

  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigWindow;
    // Saved normally. When the section is absent, a first read gives Width and Height -1, State 0
    // and DefaultFont "Open Sans".
    static const TKVXIniRecordDesc d =
        ConfigRecord<R>("TKVXIniConfigWindow",
                        {
                            ConfigField<&R::Left>("Left"),
                            ConfigField<&R::Top>("Top"),
                            ConfigField<&R::Width>("Width", ConfigDefault(-1)),
                            ConfigField<&R::Height>("Height", ConfigDefault(-1)),
                            ConfigField<&R::State>("State", ConfigDefault(0)),
                            ConfigField<&R::DefaultFont>("DefaultFont", ConfigDefault("Open Sans")),
                        },
                        ConfigSection("Window"));
    return d;
  }
};

struct TKVXIniConfigServer {
  bool RememberMe = false;
  std::string Selected;  // Name of the selected server item

  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigServer;
    // Written on every save, unlike the NoSave records above.
    static const TKVXIniRecordDesc d =
        ConfigRecord<R>("TKVXIniConfigServer",
                        {
                            ConfigField<&R::RememberMe>("RememberMe"),
                            ConfigField<&R::Selected>("Selected"),
                        },
                        ConfigSection("Server"));
    return d;
  }
};

// One "Server.<Name>" section.
struct TKVXIniConfigServerItem {
  std::string Name;
  std::string Address;  // master and user items are matched on it
  std::string Login;
  TKVXIniSecureText Password;  // a stored password form, written as held
  bool OnlySSO = false;
  // Filled by ReadIniSection when it is given this member; see TKVXIniMasterValues.
  TKVXIniMasterValues Master;

  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigServerItem;
    // Name is never a key: ConfigSubSectionName makes the reader take it from the section name
    // after its last '.' or '\\' ("Server.Office" gives "Office"), and makes the writer skip it.
    // An explicit section name passed to the reader or writer takes precedence over the "Server.*"
    // attribute, and IniSubSectionPrefix turns the pattern into "Server".
    static const TKVXIniRecordDesc d =
        ConfigRecord<R>("TKVXIniConfigServerItem",
                        {
                            ConfigField<&R::Name>("Name", ConfigSubSectionName(), ConfigNoSave()),
                            ConfigField<&R::Address>("Address"),
                            ConfigField<&R::Login>("Login"),
                            ConfigField<&R::Password>("Password"),
                            ConfigField<&R::OnlySSO>("OnlySSO"),
                        },
                        ConfigSection("Server.*"));
    return d;
  }
};

// One "Passive remote room.<Title>" section.
struct TKVXIniConfigPassiveRemoteRoom {
  std::string Title;  // caption of the room attendee's button
  std::string Login;  // the room attendee's e-mail address
  // Filled by ReadIniSection when it is given this member; see TKVXIniMasterValues.
  TKVXIniMasterValues Master;

  static const TKVXIniRecordDesc& Descriptor() {
    using R = TKVXIniConfigPassiveRemoteRoom;
    // Title is taken from the section name like a server item's Name, so "Passive remote
    // room.Lobby" reads Title "Lobby", and Title is never written as a key.
    static const TKVXIniRecordDesc d =
        ConfigRecord<R>("TKVXIniConfigPassiveRemoteRoom",
                        {
                            ConfigField<&R::Title>("Title", ConfigSubSectionName(), ConfigNoSave()),
                            ConfigField<&R::Login>("Login"),
                        },
                        ConfigSection("Passive remote room.*"));
    return d;
  }
};

using TKVXIniConfigServerItems = std::vector<TKVXIniConfigServerItem>;
using TKVXIniConfigPassiveRemoteRooms = std::vector<TKVXIniConfigPassiveRemoteRoom>;

// Powers of two, so both options can be passed together in one TKVXIniSaveOptions value.
enum class TKVXIniSaveOption : uint32_t { soReloadExisting = 1, soVersionManagerCopy = 2 };
KVX_ENUM_FLAGS(TKVXIniSaveOption);
using TKVXIniSaveOptions = TKVXIniSaveOption;

// Each record accessor returns a reference, not a copy, so callers edit the held record in place;
// the vectors' element references are invalidated when a vector grows.
class IKVXIniConfig : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{804BF2EF-30CF-4809-A055-794ACABB22CC}");

  virtual std::string GetIniFileName() = 0;
  // LoadFrom(user file, master file, the program's own version).
  virtual void Load() = 0;
  // SaveTo(user file, the program's own version, {soReloadExisting}).
  virtual void Save() = 0;
  // The user file must exist (EKVXIniFileNotFound otherwise); the master file may be absent.
  virtual void LoadFrom(const std::string& AUserFile, const std::string& AMasterFile,
                        const TKVXProtocolVersion& AVersion) = 0;
  // AVersion is the file version whose layout is written; each field's ConfigVersion attributes
  // and converter rules are matched against it.
  virtual void SaveTo(const std::string& AFileName, const TKVXProtocolVersion& AVersion,
                      TKVXIniSaveOptions AOptions) = 0;
  virtual TKVXIniConfigGlobal& Global() = 0;
  virtual TKVXIniConfigAudioVideo& AudioVideo() = 0;
  virtual TKVXIniConfigKioskMode& KioskMode() = 0;
  virtual TKVXIniConfigNetwork& Network() = 0;
  virtual TKVXIniConfigWebServices& WebServices() = 0;
  virtual TKVXIniConfigProxy& Proxy() = 0;
  virtual TKVXIniConfigSyslog& Syslog() = 0;
  virtual TKVXIniConfigMediaPipe& MediaPipe() = 0;
  virtual TKVXIniConfigScreenSharing& ScreenSharing() = 0;
  virtual TKVXIniConfigServer& Server() = 0;
  virtual TKVXIniConfigServerItems& Servers() = 0;
  virtual TKVXIniConfigPassiveRemoteRooms& PassiveRemoteRooms() = 0;
  virtual TKVXIniConfigWindow& Window() = 0;
};

// The process's one configuration object. Made on first use over the user and master files of
// the path set-up unless one was installed before.
TKVXPtr<IKVXIniConfig> GlobalIniConfig();
void SetGlobalIniConfig(TKVXPtr<IKVXIniConfig> AConfig);  // nullptr drops it

}  // namespace kvx
