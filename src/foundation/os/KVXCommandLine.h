#pragma once
// Text commands: a line split into tokens, its first token looked up (without regard to letter
// case) in a map of executors. Any thread; in the client the commands run on the main thread.

#include <functional>
#include <string>
#include <vector>

#include "foundation/object/KVXMethod2Intf.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

using TKVXCommandTokens = std::vector<std::string>;

// Its message is the command name that has no executor.
KVX_DECLARE_EXCEPTION(EKVXUnknownCommandException, EKVXException);

class IKVXCommandLineExecutor : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4F6A8C0E-2B4D-4E6F-8A1C-3E5A7C9E1B01}");
  // ATokens[0] is the command name.
  virtual void Execute(const TKVXCommandTokens& ATokens, std::string& AResult) = 0;
};

class IKVXCommandLineExecutorGetter : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4F6A8C0E-2B4D-4E6F-8A1C-3E5A7C9E1B02}");
  virtual TKVXPtr<IKVXCommandLineExecutor> GetExecutor(const std::string& ACommand) = 0;
};

class IKVXCommandLineMap : public virtual IKVXCommandLineExecutorGetter {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4F6A8C0E-2B4D-4E6F-8A1C-3E5A7C9E1B03}");
  // The first registration of a name wins.
  virtual void AddExecutor(const std::string& ACommand,
                           const TKVXPtr<IKVXCommandLineExecutor>& AExecutor) = 0;
  virtual std::vector<std::string> GetCommandList() = 0;  // lower-case names
};

class IKVXCommandLineInterpreter : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4F6A8C0E-2B4D-4E6F-8A1C-3E5A7C9E1B04}");
  // Raises EKVXUnknownCommandException for a command without executor.
  virtual void Interpret(const std::string& ACommandLine, std::string& AResult) = 0;
};

// Tokens separated by runs of blanks and control characters; a token that starts with a double
// quote runs to the closing quote and loses its quotes ("" inside stands for one). No empty token.
TKVXCommandTokens SplitCommandLine(const std::string& ALine);

TKVXPtr<IKVXCommandLineMap> NewCommandLineMap();
TKVXPtr<IKVXCommandLineInterpreter> NewCommandLineInterpreter(
    const TKVXPtr<IKVXCommandLineExecutorGetter>& ACommandLineMap);

// An executor over an object method; it holds a counted reference to a reference-counted object.
class TKVXMethod2CmdLineExecutor : public TKVXMethod2Intf, public virtual IKVXCommandLineExecutor {
 public:
  using TMethod = std::function<void(const TKVXCommandTokens&, std::string&)>;
  TKVXMethod2CmdLineExecutor(TMethod AMethod, TKVXPtr<IKVXInterface> ARef)
      : TKVXMethod2Intf(std::move(ARef)), FMethod(std::move(AMethod)) {}
  void Execute(const TKVXCommandTokens& ATokens, std::string& AResult) override {
    FMethod(ATokens, AResult);
  }

 private:
  const TMethod FMethod;
};

template <class T>
TKVXPtr<IKVXCommandLineExecutor> NewMethodCommandLineExecutor(
    T* AObject, void (T::*AMethod)(const TKVXCommandTokens&, std::string&)) {
  return MakeKVX<TKVXMethod2CmdLineExecutor>(
      [AObject, AMethod](const TKVXCommandTokens& t, std::string& r) { (AObject->*AMethod)(t, r); },
      MethodObjectRef(AObject));
}

}  // namespace kvx
