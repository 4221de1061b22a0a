/*
 * Declares the user-token interface, with a getter and a setter for each of three tokens and two
 * expiry delays. It also declares the class that stores them as plain fields and the converter
 * from the SOAP token record.
 */
#pragma once
// The signed-in user's tokens as the program keeps them. Built on a worker, handed to the main
// thread as a clone; no lock of its own.

#include <cstdint>
#include <string>

#include "foundation/object/KVXCloneable.h"

namespace kvx {

namespace soap {
// Only declared here, so that UserTokenFromSOAP can take a pointer without this header pulling in
// the SOAP types; the implementation file includes them.
class TUserToken;
}

class IKVXUserToken : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B5C27E19-8D40-4A63-9E1F-3C6A0D2B7F85}");
  virtual std::string GetRefreshToken() = 0;
  virtual void SetRefreshToken(const std::string& AValue) = 0;
  virtual int32_t GetRefreshTokenExpiryDelay() = 0;  // seconds; -1 once cleaned
  virtual void SetRefreshTokenExpiryDelay(int32_t AValue) = 0;
  virtual std::string GetSessionToken() = 0;
  virtual void SetSessionToken(const std::string& AValue) = 0;
  virtual int32_t GetSessionTokenExpiryDelay() = 0;  // seconds; -1 once cleaned
  virtual void SetSessionTokenExpiryDelay(int32_t AValue) = 0;
  virtual std::string GetRememberMeToken() = 0;
  virtual void SetRememberMeToken(const std::string& AValue) = 0;
  // Empties the three tokens and sets both delays to -1.
  virtual void Clean() = 0;
};

// Each getter returns a copy of the stored string and each setter replaces it. The destructor and
// Clean overwrite the tokens before freeing them, and Clone builds an independent object.
class TKVXUserToken : public TKVXInterfacedObject,
                      public virtual IKVXUserToken,
                      public virtual IKVXCloneable {
 public:
  // Strings are taken by value and moved into the fields, so callers that pass temporaries avoid a
  // second copy.
  TKVXUserToken(std::string ARefreshToken, int32_t ARefreshTokenExpiryDelay,
                std::string ASessionToken, int32_t ASessionTokenExpiryDelay,
                std::string ARememberMeToken);
  ~TKVXUserToken() override;
  TKVXPtr<IKVXCloneable> Clone() override;
  std::string GetRefreshToken() override { return FRefreshToken; }
  void SetRefreshToken(const std::string& AValue) override { FRefreshToken = AValue; }
  int32_t GetRefreshTokenExpiryDelay() override { return FRefreshTokenExpiryDelay; }
  void SetRefreshTokenExpiryDelay(int32_t AValue) override { FRefreshTokenExpiryDelay = AValue; }
  std::string GetSessionToken() override { return FSessionToken; }
  void SetSessionToken(const std::string& AValue) override { FSessionToken = AValue; }
  int32_t GetSessionTokenExpiryDelay() override { return FSessionTokenExpiryDelay; }
  void SetSessionTokenExpiryDelay(int32_t AValue) override { FSessionTokenExpiryDelay = AValue; }
  std::string GetRememberMeToken() override { return FRememberMeToken; }
  void SetRememberMeToken(const std::string& AValue) override { FRememberMeToken = AValue; }
  void Clean() override;

 private:
  // Stored exactly as given; neither the constructor nor any setter checks the contents.
  std::string FRefreshToken;
  // Kept as received; the object never counts it down itself.
  int32_t FRefreshTokenExpiryDelay;
  std::string FSessionToken;
  int32_t FSessionTokenExpiryDelay;
  std::string FRememberMeToken;
};

// nullptr for nullptr.
TKVXPtr<IKVXUserToken> UserTokenFromSOAP(const soap::TUserToken* AToken);

}  // namespace kvx
