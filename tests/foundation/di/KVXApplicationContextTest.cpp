/*
 * Tests TKVXApplicationContext, a registry of named plain objects and named interfaces plus a set
 * of program-identity fields. An accepted plain object is owned by the context. Its name compares
 * case-insensitively, the first registration of a name wins, and a refused object stays with the
 * caller. RemoveContextObject hands an object back without freeing it, while Clear and destruction
 * free the objects still held. Interfaces are held by reference under case-sensitive names in a
 * separate name space. Empty names and null objects fail an assertion, which logs and raises
 * EAbort.
 */
#include "foundation/di/KVXApplicationContextImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KVXTestLogCapture.h"

namespace kvx {
namespace {

class IKVXNamed : public virtual IKVXInterface {
 public:
  [[maybe_unused]] static constexpr TKVXGuid IID =
      KVX_GUID("{00000000-0000-0000-0000-00000000AC01}");
};

class TNamed : public TKVXInterfacedObject, public virtual IKVXNamed {};

// Counts the living instances, so ownership shows.
class TTracked : public TKVXObject {
 public:
  // Increments the shared counter on construction and decrements it on destruction, so Live equals
  // the number of instances not yet destroyed.
  explicit TTracked(int& ALive) : FLive(ALive) { ++FLive; }
  ~TTracked() override { --FLive; }

 private:
  int& FLive;
};

class KVXApplicationContext : public ::testing::Test {
 protected:
  // Each test starts with a fresh context.
  TKVXPtr<TKVXApplicationContext> Ctx = MakeKVX<TKVXApplicationContext>();
  int Live = 0;
};

TEST_F(KVXApplicationContext, ObjectNamesIgnoreCaseAndFirstRegistrationWins) {
  // A raw pointer passes ownership to the context once it is accepted.
  auto* params = new TTracked(Live);
  EXPECT_TRUE(Ctx->AddContextObject("LaunchParameters", params));
  EXPECT_EQ(Ctx->GetContextObject("launchparameters"), params);
  EXPECT_EQ(Ctx->GetContextObjectAs<TTracked>("LAUNCHPARAMETERS"), params);

  auto second = std::make_unique<TTracked>(Live);
  // The unique_ptr overload takes the object only when the name is accepted. "launchParameters"
  // matches the first name when case is ignored, so it is refused and second keeps its object,
  // leaving two instances alive.
  EXPECT_FALSE(Ctx->AddContextObject("launchParameters", second));
  EXPECT_TRUE(second);  // refused: still the caller's
  EXPECT_EQ(Ctx->GetContextObject("LaunchParameters"), params);
  EXPECT_EQ(Live, 2);
  // Objects and interfaces are separate name spaces.
  EXPECT_FALSE(Ctx->GetContextObjectIntf("LaunchParameters"));
}

TEST_F(KVXApplicationContext, InterfaceNamesKeepCaseAndFirstRegistrationWins) {
  TKVXPtr<IKVXNamed> first = MakeKVX<TNamed>();
  TKVXPtr<IKVXNamed> second = MakeKVX<TNamed>();
  EXPECT_TRUE(Ctx->AddContextObject("IniConfig", first));
  EXPECT_FALSE(Ctx->AddContextObject("IniConfig", second));
  EXPECT_EQ(Ctx->GetContextObjectIntf("IniConfig"), first);
  EXPECT_FALSE(Ctx->GetContextObjectIntf("iniconfig"));
  EXPECT_EQ(Ctx->GetContextObject("IniConfig"), nullptr);
  // With a single interface registered, ToString gives "name: (ClassName)" for that entry.
  EXPECT_EQ(Ctx->ToString(), "IniConfig: (TNamed)");
}

TEST_F(KVXApplicationContext, RemoveLeavesTheObjectAliveAndClearFreesTheRest) {
  auto* kept = new TTracked(Live);
  Ctx->AddContextObject("a", kept);
  Ctx->AddContextObject("b", new TTracked(Live));
  TKVXPtr<IKVXNamed> intf = MakeKVX<TNamed>();
  Ctx->AddContextObject("c", intf);
  // Records the reference count while the context holds intf, so the check below can show that
  // removal drops exactly one reference.
  const int32_t countWhileHeld = dynamic_cast<TNamed*>(intf.get())->RefCount();

  // "A" matches "a" when case is ignored. The object is not deleted, so Live stays at 2 and the
  // test must delete kept itself.
  EXPECT_TRUE(Ctx->RemoveContextObject("A"));
  EXPECT_EQ(Live, 2);
  EXPECT_EQ(Ctx->GetContextObject("a"), nullptr);
  EXPECT_TRUE(Ctx->RemoveContextObject("c"));
  EXPECT_EQ(dynamic_cast<TNamed*>(intf.get())->RefCount(), countWhileHeld - 1);
  EXPECT_FALSE(Ctx->RemoveContextObject("never"));

  // Clear deletes "b", the only owned object left.
  Ctx->Clear();
  EXPECT_EQ(Live, 1);  // only the removed one is left, in our care
  delete kept;
}

TEST_F(KVXApplicationContext, DestructionFreesOwnedObjects) {
  Ctx->AddContextObject("x", new TTracked(Live));
  // Dropping the last reference destroys the context, and with it the object registered as "x".
  Ctx = nullptr;
  EXPECT_EQ(Live, 0);
}

TEST_F(KVXApplicationContext, MissingNamesOrObjectsAreAssertions) {
  test::TLogCapture log;
  TKVXPtr<IKVXNamed> intf = MakeKVX<TNamed>();
  auto refused = std::make_unique<TTracked>(Live);
  // Each of the four bad calls logs one "E [ASSERT]" line and raises EAbort. The lines are checked
  // in call order by their prefix only.
  EXPECT_THROW(Ctx->AddContextObject("", refused), EAbort);
  EXPECT_THROW(Ctx->AddContextObject("o", static_cast<TKVXObject*>(nullptr)), EAbort);
  EXPECT_THROW(Ctx->AddContextObject("", intf), EAbort);
  EXPECT_THROW(Ctx->AddContextObject("i", TKVXPtr<IKVXInterface>()), EAbort);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("E [ASSERT] on (File:", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("E [ASSERT] o (File:", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("E [ASSERT] in (File:", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("E [ASSERT] i (File:", 0), 0u) << lines[3];
  EXPECT_TRUE(refused);  // the refused object stayed with the caller
  EXPECT_EQ(Live, 1);
}

// Checks the defaults of a fresh context, then reads each setter back through its getter,
// including a negative session id.
TEST_F(KVXApplicationContext, ProgramIdentityFields) {
  EXPECT_EQ(Ctx->ProgramKind(), TKVXProgramKind::pkServer);
  EXPECT_EQ(Ctx->ProgramType(), TKVXProgramType::ptQuillon);
  EXPECT_EQ(Ctx->Edition(), TKVXEdition::eStandard);
  EXPECT_EQ(Ctx->LocalSessionID(), 0);
  EXPECT_EQ(Ctx->MeetingKind(), TKVXMeetingKind::cMkStandard);
  EXPECT_EQ(Ctx->UserConnectionType(), TKVXUserConnectionType::UserConnectByClassicAuth);
  Ctx->SetProgramKind(TKVXProgramKind::pkClient);
  Ctx->SetProgramType(TKVXProgramType::ptVarnel);
  Ctx->SetEdition(TKVXEdition::eNone);
  Ctx->SetLocalSessionID(-42);
  Ctx->SetMeetingKind(TKVXMeetingKind::cMkWebinar);
  Ctx->SetUserConnectionType(TKVXUserConnectionType::UserConnectByPinCode);
  Ctx->SetDominatingRole("presenter");
  EXPECT_EQ(Ctx->ProgramKind(), TKVXProgramKind::pkClient);
  EXPECT_EQ(Ctx->ProgramType(), TKVXProgramType::ptVarnel);
  EXPECT_EQ(Ctx->Edition(), TKVXEdition::eNone);
  EXPECT_EQ(Ctx->LocalSessionID(), -42);
  EXPECT_EQ(Ctx->MeetingKind(), TKVXMeetingKind::cMkWebinar);
  EXPECT_EQ(Ctx->UserConnectionType(), TKVXUserConnectionType::UserConnectByPinCode);
  EXPECT_EQ(Ctx->DominatingRole(), "presenter");
}

}  // namespace
}  // namespace kvx
