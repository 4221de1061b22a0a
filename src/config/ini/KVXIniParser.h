#pragma once
// The line-preserving ini model: every line of a file is kept as an item of its section (keys
// with their comments, comment lines, blank lines), so a loaded and saved file keeps what a person
// wrote into it. It knows nothing of the meaning of sections and keys.
// One thread at a time; a parser is a short-lived object.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini/KVXGenerics.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

// File errors of the parser (cannot open, read, create or write a file).
KVX_DECLARE_EXCEPTION(EKVXIniFileError, EKVXException);
// The file (or its folder) does not exist.
KVX_DECLARE_EXCEPTION(EKVXIniFileNotFound, EKVXIniFileError);

class IKVXIniParser : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{55F05541-F682-444D-B12D-57554935E45F}");

  // One line of a section.
  class TItem {
   public:
    enum class TType { Section, Key, Blank };

    explicit TItem(std::string AComment) : Comment(std::move(AComment)) {}
    virtual ~TItem() = default;
    virtual TType Type() const = 0;
    virtual bool IsEmpty() const = 0;

    std::string Comment;
  };

  class TItemSection : public TItem {
   public:
    TItemSection(std::string AName, std::string AComment)
        : TItem(std::move(AComment)), Section(std::move(AName)) {}
    TType Type() const override { return TType::Section; }
    bool IsEmpty() const override;

    std::string Section;
  };

  class TItemKey : public TItem {
   public:
    TItemKey(std::string AName, std::string AComment, std::string AValue)
        : TItem(std::move(AComment)), Name(std::move(AName)), Value(std::move(AValue)) {}
    TType Type() const override { return TType::Key; }
    bool IsEmpty() const override;

    bool AsBoolean() const { return Value == "true"; }
    void SetAsBoolean(bool v) { Value = v ? "true" : "false"; }
    int32_t AsInteger() const;
    void SetAsInteger(int32_t v) { Value = std::to_string(v); }
    double AsFloat() const;  // in the process's locale number format
    void SetAsFloat(double v);

    std::string Name;
    std::string Value;
  };

  class TItemBlank : public TItem {
   public:
    explicit TItemBlank(std::string AComment) : TItem(std::move(AComment)) {}
    TType Type() const override { return TType::Blank; }
    bool IsEmpty() const override { return Comment.empty(); }
  };

  // Section and key arguments are trimmed of characters at or below the space before use.
  virtual void LoadFromFile(const std::string& AFileName) = 0;
  virtual void SaveToFile(const std::string& AFileName) = 0;
  virtual void Clear() = 0;
  // Finds or creates; of several keys of one name the last. The item stays owned by the parser.
  virtual TItemKey* GetKey(std::string_view ASection, std::string_view AKey) = 0;
  // Finds or creates the section; a snapshot of its list holding the live items.
  virtual std::vector<TItem*> GetSectionItems(std::string_view ASection) = 0;
  // The sections, in order, whose name continues APrefix (any case) with '.' or '\'.
  virtual std::vector<TItemSection*> GetSubSections(std::string_view APrefix) = 0;
  virtual bool SectionExists(std::string_view ASection) = 0;
  virtual void EraseSection(std::string_view ASection) = 0;
  virtual void DeleteKey(std::string_view ASection, std::string_view AKey) = 0;
  virtual bool KeyExists(std::string_view ASection, std::string_view AKey) = 0;
  virtual TItemBlank* AddBlank(std::string_view ASection, std::string_view AComment) = 0;
  // Empty when the last load found a clean text; else the first damage, with its line (a control
  // character, a quoted value never closed, an odd UTF-16 length). What parses is loaded all the
  // same: at most the broken value is lost.
  virtual std::string GetContentIssue() = 0;
};

// Section and key name rules shared by the parser and its users.
std::string IniTrim(std::string_view s);                  // strips characters at or below the space
std::string IniNormalizeSection(std::string_view name);   // '\' -> '.', ASCII lower case
bool IniSameKey(std::string_view a, std::string_view b);  // ASCII case-insensitive

class TKVXIniParser : public TKVXInterfacedObject, public IKVXIniParser {
 public:
  TKVXIniParser();
  ~TKVXIniParser() override;

  void LoadFromFile(const std::string& AFileName) override;
  void SaveToFile(const std::string& AFileName) override;
  void Clear() override;
  TItemKey* GetKey(std::string_view ASection, std::string_view AKey) override;
  std::vector<TItem*> GetSectionItems(std::string_view ASection) override;
  std::vector<TItemSection*> GetSubSections(std::string_view APrefix) override;
  bool SectionExists(std::string_view ASection) override;
  void EraseSection(std::string_view ASection) override;
  void DeleteKey(std::string_view ASection, std::string_view AKey) override;
  bool KeyExists(std::string_view ASection, std::string_view AKey) override;
  TItemBlank* AddBlank(std::string_view ASection, std::string_view AComment) override;
  std::string GetContentIssue() override { return FContentIssue; }

  // Loads from text already in memory (the bytes of a file, byte-order mark included).
  void LoadFromBytes(std::string_view ABytes);
  // The text SaveToFile writes.
  std::string SaveToText() const;
  // Every section's name, in section order (the unnamed one first).
  std::vector<std::string> GetSectionNames() const;

 private:
  using TItemList = std::vector<std::unique_ptr<TItem>>;
  struct TSectionHash {
    size_t operator()(const std::shared_ptr<TItemSection>& s) const;
  };
  struct TSectionEqual {
    bool operator()(const std::shared_ptr<TItemSection>& a,
                    const std::shared_ptr<TItemSection>& b) const;
  };
  using TSections =
      TKVXOrderedDictionary<std::shared_ptr<TItemSection>, TItemList, TSectionHash, TSectionEqual>;

  TItemList* FindSection(std::string_view ATrimmedName);
  TItemList& FindOrAddSection(std::string_view ATrimmedName);
  void ParseText(const std::string& AText);

  TSections FSections;
  std::string FContentIssue;
};

}  // namespace kvx
