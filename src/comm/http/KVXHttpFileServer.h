#pragma once
// A minimal HTTP server on 127.0.0.1 that answers every request, whatever its path, with one
// file: it lets a local proxy auto-config file be fetched like a remote one. Start and Stop
// from one thread; connections are served on the server's own thread.

#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXHttpFileServer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C11FAECC-57E6-45A3-9708-9B6356AE9C8B}");
  // Takes the highest free port of 10000..50000; on failure Running stays false and Port 0.
  virtual void Start() = 0;
  virtual void Stop() = 0;       // nothing when stopped
  virtual std::string IP() = 0;  // "127.0.0.1"
  virtual int Port() = 0;        // 0 when not running
  virtual bool Running() = 0;
};

TKVXPtr<IKVXHttpFileServer> NewHttpFileServer(const std::string& AFilePath);

}  // namespace kvx
