#pragma once
// The content factory of a value that travels by content: a new object in its empty state, the
// content read into it, handed out as IKVXSerializable. What the object's Unserialize raises
// reaches the caller. Any thread.

#include <string>

#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/object/KVXSerializable.h"

namespace kvx {

template <class TObject, class IContent>
class TKVXContentObjectFactory : public TKVXInterfacedObject,
                                 public virtual IKVXUnserializedObjectFactory {
 public:
  TKVXPtr<IKVXInterface> CreateObject(const std::string& AContent) override {
    const auto object = MakeKVX<TObject>();
    object->Unserialize(AContent);
    return TKVXPtr<IKVXInterface>(Supports<IKVXSerializable>(object));
  }
  TKVXGuid GetGUID() override { return IContent::IID; }
};

}  // namespace kvx
