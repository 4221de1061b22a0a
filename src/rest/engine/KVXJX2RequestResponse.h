#pragma once
// The classes of the call metadata and the bases of the request and response data objects.

#include "rest/REST.CommonUtils.Impl.h"
#include "rest/engine/KVXRESTEngine.h"
#include "rest/json/KVXJX2Object.h"

namespace kvx {

class TKVXJX2RequestInfos : public TIJX2, public virtual IKVXJX2RequestInfos {
 public:
  using TJX2Base = TIJX2;
  // Managed true and the three dictionaries empty.
  TKVXJX2RequestInfos();
  explicit TKVXJX2RequestInfos(TJX2Plain APlain) : TIJX2(APlain) {}
  static const TJX2Table& JX2Table();
  const TJX2Table& GetJX2Table() const override;
  KVX_JX2_FIELDS_KVXJX2RequestInfos(KVX_JX2_CLASS_ACCESSORS)

      private : KVX_JX2_FIELDS_KVXJX2RequestInfos(KVX_JX2_CLASS_MEMBER)
};

class TKVXJX2ResponseInfos : public TIJX2, public virtual IKVXJX2ResponseInfos {
 public:
  using TJX2Base = TIJX2;
  using TIJX2::TIJX2;
  static const TJX2Table& JX2Table();
  const TJX2Table& GetJX2Table() const override;
  KVX_JX2_FIELDS_KVXJX2ResponseInfos(KVX_JX2_CLASS_ACCESSORS)
      // A free value of the caller's, on the class only.
      TValue GetTag() const {
    return FTag;
  }
  void SetTag(const TValue& AValue) { FTag = AValue; }

 private:
  KVX_JX2_FIELDS_KVXJX2ResponseInfos(KVX_JX2_CLASS_MEMBER) TValue FTag;
};

KVX_JX2_CLASS(TKVXJX2Request, TIJX2, IKVXJX2Request, KVX_JX2_NO_FIELDS);

// Its infos are cloned with it but never written or read.
class TKVXJX2Response : public TIJX2, public virtual IKVXJX2Response {
 public:
  using TJX2Base = TIJX2;
  // With new infos.
  TKVXJX2Response();
  // Without infos: the objects that reading and cloning make.
  explicit TKVXJX2Response(TJX2Plain APlain) : TIJX2(APlain) {}
  static const TJX2Table& JX2Table();
  const TJX2Table& GetJX2Table() const override;
  TKVXPtr<IKVXJX2ResponseInfos> GetInfos() override { return FInfos; }

 private:
  TKVXPtr<IKVXJX2ResponseInfos> FInfos;
};

}  // namespace kvx
