/*
 * Declares the requester that keeps the prompt it was given, so a later
 * SetGlobalLoginPasswordPrompt leaves requesters already made unchanged.
 */
#pragma once

#include "foundation/os/KVXLoginPasswordRequest.h"

namespace kvx {

class TKVXLoginPasswordRequester : public TKVXInterfacedObject,
                                   public virtual IKVXLoginPasswordRequester {
 public:
  explicit TKVXLoginPasswordRequester(TKVXPtr<IKVXLoginPasswordRequesterPrompt> APrompt);
  bool Request(std::string_view AMessage, std::string& ALogin, std::string& APassword,
               const TKVXPtr<IKVXLoginPasswordValidator>& ALoginPasswordValidator) override;

 private:
  TKVXPtr<IKVXLoginPasswordRequesterPrompt> FPrompt;
};

}  // namespace kvx
