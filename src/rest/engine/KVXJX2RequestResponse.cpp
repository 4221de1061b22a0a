/*
 * Defines the call-metadata classes and the JX2 field tables of the request and response bases.
 * The tables are built once, on first use. The response table lists only its infos, so reading and
 * cloning a response carry them along.
 */
#include "rest/engine/KVXJX2RequestResponse.h"

#include "rest/json/KVXJX2Containers.h"

namespace kvx {

// A new request infos starts managed, so a call carries the bearer token unless the caller sets
// Managed to false.
TKVXJX2RequestInfos::TKVXJX2RequestInfos()
    : FManaged(true),
      FHeaders(MakeKVX<TIJX2StrValueDic>()),
      FPath(MakeKVX<TIJX2StrValueDic>()),
      FQuery(MakeKVX<TIJX2StrValueDic>()) {}

KVX_JX2_DEFINE(TKVXJX2RequestInfos, KVX_JX2_FIELDS_KVXJX2RequestInfos)

const TJX2Table& TKVXJX2ResponseInfos::JX2Table() {
  using R = TKVXJX2ResponseInfos;
  // Written out by hand instead of with KVX_JX2_DEFINE so that a "Tag" entry follows the
  // interface's fields; that Tag is the class-only FTag, not part of IKVXJX2ResponseInfos. A
  // function-local static is initialised once, even when several threads call this first.
  static const TJX2Table KTable(
      "TKVXJX2ResponseInfos", &TIJX2::JX2Table(), &JX2New<R>,
      {KVX_JX2_FIELDS_KVXJX2ResponseInfos(KVX_JX2_TABLE_ENTRY) JX2Field<&R::FTag>("Tag")});
  return KTable;
}

const TJX2Table& TKVXJX2ResponseInfos::GetJX2Table() const { return JX2Table(); }

KVX_JX2_DEFINE(TKVXJX2Request, KVX_JX2_NO_FIELDS)

TKVXJX2Response::TKVXJX2Response() : FInfos(MakeKVX<TKVXJX2ResponseInfos>()) {}

const TJX2Table& TKVXJX2Response::JX2Table() {
  using R = TKVXJX2Response;
  // The single "_Infos" entry is what makes the infos travel with a clone. Derived responses add
  // their own fields on top of this table.
  static const TJX2Table KTable("TKVXJX2Response", &TIJX2::JX2Table(), &JX2New<R>,
                                {JX2Field<&R::FInfos, TKVXJX2ResponseInfos>("_Infos")});
  return KTable;
}

const TJX2Table& TKVXJX2Response::GetJX2Table() const { return JX2Table(); }

}  // namespace kvx
