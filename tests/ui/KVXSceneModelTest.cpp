// Boxed values, web and modal parameters, and the scene-model list.
#include <gtest/gtest.h>

#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/KVXSceneModelImpl.h"

namespace kvx::test {
namespace {

// Clone keeps values. For string arrays the copy refers to the same vector, so a change through
// one is seen by the other.
TEST(SceneModelTest, BoxedValuesCloneToEqualValues) {
  auto big = Supports<IKVXInt64>(MakeKVX<TKVXInt64>(int64_t(1) << 40)->Clone());
  ASSERT_TRUE(big);
  EXPECT_EQ(big->GetValue(), int64_t(1) << 40);
  EXPECT_EQ(Supports<IKVXString>(MakeKVX<TKVXString>("x")->Clone())->GetValue(), "x");
  auto strings = MakeKVX<TKVXStringDynArray>(std::vector<std::string>{"a", "b"});
  auto copy = Supports<IKVXStringDynArray>(strings->Clone());
  EXPECT_EQ(&copy->GetValue(), &strings->GetValue());  // shared, not copied
}

TEST(SceneModelTest, WebParamCloneResetsSurfModeAndHeader) {
  int called = 0;
  auto bag = NewProperties().Put("k", 1).Properties();
  auto param =
      MakeKVX<TKVXWebParam>(MakeKVX<TKVXString>("title"), MakeKVX<TKVXString>("url"),
                            MakeKVX<TKVXString>("script"), bag, KVXWebViewSurfModeCst::wmgoogle);
  param->SetHeader(false);
  param->SetProc([&] { ++called; });
  // The copy takes the title, URL, script, the same property bag and the procedure. Its surf mode
  // becomes wmSSO and its header true, whatever the source had.
  auto copy = Supports<IKVXWebParam>(param->Clone());
  EXPECT_EQ(copy->GetSurfMode(), KVXWebViewSurfModeCst::wmSSO);
  EXPECT_TRUE(copy->GetHeader());
  EXPECT_EQ(copy->GetURL()->GetValue(), "url");
  EXPECT_EQ(copy->GetTitle()->GetValue(), "title");
  EXPECT_EQ(copy->GetScript()->GetValue(), "script");
  EXPECT_TRUE(copy->GetParam() == bag);
  copy->GetProc()();
  EXPECT_EQ(called, 1);
}

TEST(SceneModelTest, ModalParamsCloneKeepsResultButNotTheFileDialog) {
  auto params = MakeKVX<TKVXModalParams>(MakeKVX<TKVXBoolean>(true), nullptr);
  auto out = MakeKVX<TKVXStringDynArray>(std::vector<std::string>{"file"});
  params->SetParamOut(out);
  params->SetScuccess(true);
  params->SetCustomFileDialog(MakeKVX<TKVXInteger>(7));
  // The copy keeps the same output array, the success flag and the input value, and has no custom
  // file dialog.
  auto copy = Supports<IKVXModalParams>(params->Clone());
  EXPECT_TRUE(copy->GetParamOut() == out);
  EXPECT_TRUE(copy->GetSuccess());
  EXPECT_TRUE(copy->GetParamIn() == params->GetParamIn());
  EXPECT_FALSE(copy->GetCustomFileDialog());
}

TEST(SceneModelTest, SceneModelListKeepsTheLastModelPerExactName) {
  auto list = MakeKVX<TKVXSceneModelList>();
  auto first = MakeKVX<TKVXInteger>(1), second = MakeKVX<TKVXInteger>(2);
  list->AddSceneModel("model", first);
  // A second add under the same name replaces the first. Lookup is case-sensitive, and an unknown
  // name gives nothing.
  list->AddSceneModel("model", second);
  EXPECT_TRUE(list->GetSceneModel("model") == second);
  EXPECT_FALSE(list->GetSceneModel("Model"));
  EXPECT_FALSE(list->GetSceneModel("never"));
  // The utils log hook is installed only while an empty name is shown to raise EAbort, on both add
  // and lookup.
  SetGlobalUtilsLog(MakeKVX<TKVXUtilsLogHook>());
  EXPECT_THROW(list->AddSceneModel("", first), EAbort);
  EXPECT_THROW(list->GetSceneModel(""), EAbort);
  SetGlobalUtilsLog(nullptr);
}

}  // namespace
}  // namespace kvx::test
