/*
 * Checks sharing descriptions: a clone carries the same fields in the document style with a
 * thumbnail of its own, and IsSame compares every field but the picture. It also checks that the
 * bus payload clones into a separate object, and that the recorder states map to and from their
 * exact names and ordinals.
 */
#include "meeting/inmeeting/KVXSharingInfosImpl.h"

#include <gtest/gtest.h>

#include "meeting/inmeeting/KVXFFmpegControllerCallback.h"

namespace kvx {
namespace {

// A 2 by 1 picture with four bytes per pixel, 8 bytes in all.
std::unique_ptr<TKVXThumbnail> Thumbnail() {
  auto picture = std::make_unique<TKVXThumbnail>();
  picture->Width = 2;
  picture->Height = 1;
  picture->Pixels = {1, 2, 3, 255, 4, 5, 6, 255};
  return picture;
}

// Passing nullptr gives a description with no thumbnail.
TKVXPtr<TKVXSharingInfos> Screen(std::unique_ptr<TKVXThumbnail> AThumbnail = Thumbnail()) {
  return MakeKVX<TKVXSharingInfos>(TKVXSharingType::stDesktop, true, std::move(AThumbnail), "mic-1",
                                   "screen-0", "Screen 1");
}

TKVXPtr<IKVXSharingInfos> CloneOf(const TKVXPtr<TKVXSharingInfos>& AInfos) {
  return Supports<IKVXSharingInfos>(AInfos->Clone());
}

TEST(SharingInfos, TheCloneIsTheSameSourceInTheDocumentStyle) {
  for (const auto style : {TKVXSharingStyle::ssDocument, TKVXSharingStyle::ssMultimedia}) {
    auto infos = Screen();
    infos->SetStyle(style);
    const auto clone = CloneOf(infos);
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetStyle(), TKVXSharingStyle::ssDocument);
    // The style takes part in IsSame, so only a document original matches its document clone.
    EXPECT_EQ(infos->IsSame(clone), style == TKVXSharingStyle::ssDocument);
    EXPECT_EQ(clone->GetName(), "Screen 1");
    EXPECT_EQ(clone->GetSourceID(), "screen-0");
    EXPECT_EQ(clone->GetAudioSourceID(), "mic-1");
    EXPECT_EQ(clone->GetType(), TKVXSharingType::stDesktop);
    EXPECT_TRUE(clone->GetIsShared());
  }
}

TEST(SharingInfos, EachDescriptionOwnsItsThumbnail) {
  const TKVXThumbnail* cloneThumbnail = nullptr;
  TKVXPtr<IKVXSharingInfos> clone;
  {
    auto infos = Screen();
    clone = CloneOf(infos);
    cloneThumbnail = clone->GetThumbnail();
    ASSERT_NE(cloneThumbnail, nullptr);
    // Each holds its own picture: different addresses, same pixels.
    EXPECT_NE(cloneThumbnail, infos->GetThumbnail());
    EXPECT_EQ(cloneThumbnail->Pixels, infos->GetThumbnail()->Pixels);
    EXPECT_EQ(cloneThumbnail->Width, 2);
  }
  // The original is gone; the clone's picture is still whole (ASan would see a shared one).
  EXPECT_EQ(clone->GetThumbnail()->Pixels[4], 4);
  // No thumbnail clones to no thumbnail.
  EXPECT_EQ(CloneOf(Screen(nullptr))->GetThumbnail(), nullptr);
}

TEST(SharingInfos, AnyOtherDifferenceMakesAnotherSource) {
  struct TCase {
    const char* Name;
    TKVXSharingType Type;
    bool Shared;
    const char* Audio;
    const char* Source;
    const char* Title;
  };
  // Each case differs from the base in one field; the audio and name cases differ only in letter
  // case, so those fields are compared case for case.
  const TCase cases[] = {
      {"type", TKVXSharingType::stApplication, true, "mic-1", "screen-0", "Screen 1"},
      {"not shared", TKVXSharingType::stDesktop, false, "mic-1", "screen-0", "Screen 1"},
      {"audio source", TKVXSharingType::stDesktop, true, "MIC-1", "screen-0", "Screen 1"},
      {"source", TKVXSharingType::stDesktop, true, "mic-1", "screen-1", "Screen 1"},
      {"name", TKVXSharingType::stDesktop, true, "mic-1", "screen-0", "screen 1"},
  };
  const auto base = Screen();
  for (const auto& c : cases)
    EXPECT_FALSE(base->IsSame(
        MakeKVX<TKVXSharingInfos>(c.Type, c.Shared, Thumbnail(), c.Audio, c.Source, c.Title)))
        << c.Name;
  // The picture takes no part.
  EXPECT_TRUE(base->IsSame(Screen(nullptr)));
  // A null description never matches.
  EXPECT_FALSE(base->IsSame(nullptr));
}

TEST(SharingInfos, BusPayloadClones) {
  const auto data = MakeKVX<TKVXBusMessageSharingData>(TKVXSharingStyle::ssMultimedia, true);
  const auto copy = Supports<IKVXSharingData>(data->Clone());
  ASSERT_TRUE(copy);
  // The clone is a different object from the payload.
  EXPECT_NE(copy, TKVXPtr<IKVXSharingData>(data));
  EXPECT_EQ(copy->GetSharingValue(), TKVXSharingStyle::ssMultimedia);
  EXPECT_TRUE(copy->GetSharingSoundPresent());
}

TEST(FFmpegControllerState, NamesAndOrdinals) {
  const std::pair<TKVXFFmpegControllerState, const char*> states[] = {
      {TKVXFFmpegControllerState::csNone, "csNone"},
      {TKVXFFmpegControllerState::csReady, "csReady"},
      {TKVXFFmpegControllerState::csRecording, "csRecording"},
      {TKVXFFmpegControllerState::csStopped, "csStopped"},
      {TKVXFFmpegControllerState::csProcessing, "csProcessing"},
      {TKVXFFmpegControllerState::csInError, "csInError"},
  };
  for (size_t i = 0; i < std::size(states); ++i) {
    // The states keep their declared order, from 0 for csNone to 5 for csInError.
    EXPECT_EQ(int(states[i].first), int(i));
    EXPECT_EQ(FFmpegControllerStateToStr(states[i].first), states[i].second);
    EXPECT_EQ(StrToFFmpegControllerState(states[i].second), int(i));
  }
  // Only the exact name matches: a change of case, a missing prefix or a trailing space or newline
  // all give -1.
  for (const char* other : {"", "csrecording", "Recording", "csRecording ", "csInError\n"})
    EXPECT_EQ(StrToFFmpegControllerState(other), -1) << other;
}

}  // namespace
}  // namespace kvx
