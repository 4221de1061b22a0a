#pragma once
// Base of the errors of the system's threads and of its HTTP/1.x client. Shown is set when a
// request's exception handler already reported the error to the user and declined to retry;
// the error still reaches the caller. Any thread.

#include "foundation/reports/KVXException.h"

namespace kvx {

class EIdException : public EKVXException {
 public:
  using EKVXException::EKVXException;
  EIdException(const EKVXException& e) : EKVXException(e) {}
  bool Shown() const { return FShown; }
  void SetShown(bool AValue) { FShown = AValue; }

 private:
  bool FShown = false;
};

}  // namespace kvx
