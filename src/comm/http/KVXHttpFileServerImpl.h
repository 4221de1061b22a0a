#pragma once
// One file over HTTP on 127.0.0.1, on a port of its own finder (10000..50000, from the top).
// Start, Stop and the getters from the owner's thread; connections on the server's thread.

#include <memory>
#include <string>

#include "comm/http/KVXFreeBindingFinder.h"
#include "comm/http/KVXHttpFileServer.h"

namespace kvx {

class TKVXHttpFileServer : public TKVXInterfacedObject, public IKVXHttpFileServer {
 public:
  explicit TKVXHttpFileServer(std::string AFilePath);

  void Start() override;
  void Stop() override;
  std::string IP() override { return "127.0.0.1"; }
  int Port() override { return FPort; }
  bool Running() override { return FRunning; }

 protected:
  ~TKVXHttpFileServer() override;

 private:
  struct TServer;
  std::unique_ptr<TServer> FHttpServer;
  int FPort = 0;
  std::string FFilePath;
  bool FRunning = false;
  TKVXPtr<IKVXFreeBindingFinder> FFreeBindingFinder;
};

}  // namespace kvx
