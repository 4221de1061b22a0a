/*
 * Tests the REST-backed asynchronous services for meeting attendees, activities and user
 * registration. Their factories are given a fake web-service factory whose single fake client
 * records the calls it receives. Each test makes a service through a factory function and starts
 * an operation with a recording observer. It then pumps the main loop until one payload arrives.
 * Typed results, plain successes and exceptions thrown by the client are all checked as they come
 * back. The client's call log is written on the worker thread and read by the test only after
 * delivery.
 */
#include "webservices/KVXFirstRestAsyncServicesImpl.h"

#include <gtest/gtest.h>

#include "KVXWebServicesTestSupport.h"
#include "webservices/async/KVXAsyncServiceImpl.h"
#include "webservices/async/KVXAsyncWebServiceManagerHelperImpl.h"
#include "webservices/errors/KVXWebServiceError.h"

namespace kvx {
namespace {

// One object serves as both the my-status result and the registration result. Clone hands back the
// object itself rather than a copy.
class TRecord : public TKVXInterfacedObject,
                public virtual IKVXMyStatusResult,
                public virtual IKVXUserRegistration {
 public:
  TKVXPtr<IKVXCloneable> Clone() override { return TKVXPtr<IKVXCloneable>(this); }
};

// The REST clients of the REST layer, as far as these services call them.
class TFakeRest : public TKVXInterfacedObject,
                  public virtual IKVXMeetingAttendeeWebService,
                  public virtual IKVXActivitiesWebService,
                  public virtual IKVXUserRegistrationWebService {
 public:
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return nullptr; }
  TKVXPtr<IKVXMeetingAttendeeInfos> GetInfos(const std::string&) override { return nullptr; }
  TKVXPtr<IKVXExtendedMeetingUIDResult> GetMeetingUID(const std::string&,
                                                      const std::string&) override {
    return nullptr;
  }
  // Only the calls the tests check append to Calls; the other members return null or do nothing.
  void PostJoinMeeting(const std::string& A) override { Calls.push_back("join " + A); }
  TKVXPtr<IKVXAnonymousJoinMeetingResult> PostAnonymousJoinMeeting(const std::string&,
                                                                   const std::string&) override {
    return nullptr;
  }
  void PatchWaitingUserStatus(const std::string&, WaitingUserStatus, const std::string&) override {}
  void DeleteAttendees(const std::string&, const std::vector<std::string>&) override {}
  void PatchAttendeesStatus(const std::string&, UserMeetingStatus,
                            const std::vector<std::string>&) override {}
  TKVXPtr<IKVXWaitingListResult> GetWaitingList(const std::string&) override { return nullptr; }
  TKVXPtr<IKVXMyStatusResult> GetMyStatus(const std::string& A) override {
    // Throws for the meeting id "gone", so the test can see the exception come back as an error
    // object that keeps its message.
    if (A == "gone") throw EKVXException("404: meeting not found");
    return MakeKVX<TRecord>();
  }
  TKVXPtr<IKVXWaitingRequestStatusResult> GetWaitingRequestStatus(const std::string&) override {
    return nullptr;
  }
  TKVXPtr<IKVXUserMeResult> GetUserMe() override { return nullptr; }
  TKVXPtr<IKVXUserMeFeaturesResult> GetUserMeFeatures() override { return nullptr; }
  TKVXPtr<IActivityFeed> GetActivityFeed(TKVXLocalDateTime, int32_t, bool,
                                         TKVXLocalDateTime) override {
    return nullptr;
  }
  TKVXPtr<IActivitiesInfo> GetActivitiesInfo() override { return nullptr; }
  void SetRead(const std::vector<TKVXPtr<IActivity>>&, bool V) override {
    Calls.push_back(std::string("read list ") + (V ? "1" : "0"));
  }
  void SetRead(const std::string& E, bool V) override {
    Calls.push_back("read entity " + E + (V ? " 1" : " 0"));
  }
  void SetRead(bool V) override { Calls.push_back(std::string("read all ") + (V ? "1" : "0")); }
  void Delete() override {}
  void Delete(const TKVXPtr<IActivity>&) override {}
  TKVXPtr<IKVXConstraints> GetConstraints() override { return nullptr; }
  TKVXPtr<IKVXUserRegistration> Signup(const std::string&, const std::string&, const std::string&,
                                       const TKVXSecureString& APassword) override {
    // Records the password text as it reaches the client. This shows the buffer is still readable
    // at call time after the caller has finalized its own copy.
    Calls.push_back("signup " + APassword.ToString());
    return MakeKVX<TRecord>();
  }
  void RegistrationEmail(const std::string&) override {}
  std::vector<std::string> Calls;  // the worker writes, the test reads after delivery
};

// Hands out the same fake client for every credential set, so all services in a test share one
// Calls log.
class TFakeRestFactory : public TKVXInterfacedObject, public virtual IKVXWebServiceFactory {
 public:
  TKVXPtr<IKVXWebService> CreateWebService(const std::string&, const TKVXSecureString&,
                                           const std::string&, const std::string&,
                                           const std::string&) override {
    return TKVXPtr<IKVXWebService>(static_cast<IKVXMeetingAttendeeWebService*>(Client.get()));
  }
  TKVXPtr<TFakeRest> Client = MakeKVX<TFakeRest>();
};

// Process set-up runs before each test. Draining the main loop afterwards runs any queued delivery
// before the test's objects go away.
struct FirstRestAsyncServicesTsan : ::testing::Test {
  void SetUp() override { test::SetUpWebServiceProcess(); }
  void TearDown() override { testing::DrainMainLoop(); }
  // Starts AOperation with a fresh recording observer and pumps the main loop until a payload
  // arrives. Returns the first payload, or null if PumpUntil gave up.
  TKVXPtr<IKVXInterface> Deliver(const TKVXPtr<IKVXAsyncServiceOperation>& AOperation) {
    auto observer = MakeKVX<test::TRecordingObserver>();
    AOperation->Start(TKVXPtr<IKVXObserver>(observer));
    EXPECT_TRUE(testing::PumpUntil([&] { return !observer->Payloads.empty(); }));
    return observer->Payloads.empty() ? nullptr : observer->Payloads[0];
  }
  template <class I>
  TKVXPtr<I> Service(TKVXPtr<IKVXAsyncServiceFactory> (*ANew)(TKVXPtr<IKVXProxySettingsCache>,
                                                              TKVXPtr<IKVXWebServiceFactory>),
                     bool AWithFactory = true) {
    return Supports<I>(ANew(MakeKVX<test::TCountingProxyCache>(),
                            AWithFactory ? TKVXPtr<IKVXWebServiceFactory>(Factory) : nullptr)
                           ->CreateAsyncService());
  }
  TKVXPtr<TFakeRestFactory> Factory = MakeKVX<TFakeRestFactory>();
};

TEST_F(FirstRestAsyncServicesTsan, ResultsSuccessesAndErrors) {
  auto attendees = Service<IKVXAsyncMeetingAttendeeService>(NewAsyncMeetingAttendeeServiceFactory);
  // PostJoinMeeting has no result object, so its delivery is only a success marker.
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(attendees->PostJoinMeeting("M1"))));
  EXPECT_TRUE(Supports<IKVXMyStatusResult>(Deliver(attendees->GetMyStatus("M1"))));
  // The 404 thrown by the fake arrives as an error payload; it does not reach the test as an
  // exception.
  auto error = AsWebServiceError(Deliver(attendees->GetMyStatus("gone")));
  ASSERT_TRUE(error);
  EXPECT_NE(error->GetExceptionMsg(false).find("404: meeting not found"), std::string::npos);

  auto activities = Service<IKVXAsyncActivitiesService>(NewAsyncActivitiesServiceFactory);
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(activities->SetRead(std::string("E-9"), false))));
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(activities->SetRead(true))));
  // Only the three recording calls appear, in order. GetMyStatus records nothing, and the
  // activities service's SetRead calls reach the same fake client.
  EXPECT_EQ(Factory->Client->Calls,
            (std::vector<std::string>{"join M1", "read entity E-9 0", "read all 1"}));

  // Without a web-service factory the operation still delivers something, and it is an error.
  auto without = Service<IKVXAsyncActivitiesService>(NewAsyncActivitiesServiceFactory, false);
  EXPECT_TRUE(IsWebServiceError(Deliver(without->SetRead(true))));
}

TEST_F(FirstRestAsyncServicesTsan, SignupHoldsThePasswordUntilTheCall) {
  auto registration =
      Service<IKVXAsyncUserRegistrationService>(NewAsyncUserRegistrationServiceFactory);
  auto password = TKVXSecureString::FromString("s3cret!");
  auto op = registration->Signup("a@b", "A", "B", password);
  // Right after Signup returns, the operation already shares the password buffer.
  EXPECT_GT(password.BufferUseCount(), 1);  // the closure shares the buffer
  password.Finalize();                      // the caller lets go of its copy
  // The client still receives the full password after the caller's Finalize.
  EXPECT_TRUE(Supports<IKVXUserRegistration>(Deliver(op)));
  EXPECT_EQ(Factory->Client->Calls, std::vector<std::string>{"signup s3cret!"});
}

}  // namespace
}  // namespace kvx
