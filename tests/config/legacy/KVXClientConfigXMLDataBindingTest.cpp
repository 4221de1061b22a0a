#include "config/legacy/KVXClientConfigXMLDataBinding.h"

#include <gtest/gtest.h>

#include "KVXConfigTestUtils.h"

namespace kvx {
namespace {

using test::TTempDir;
using test::WriteFile;

TKVXPtr<IXMLConfigType> LoadText(TTempDir& ADir, const std::string& AText) {
  const std::string file = ADir.File("Config.xml");
  WriteFile(file, AText);
  return LoadConfig(file);
}

TEST(XMLDataBinding, RootOnlyFileGivesEmptyTextsDefaultsAndFailingReads) {
  TTempDir dir;
  auto root = LoadText(dir, "<?xml version=\"1.0\"?><Config version=\"2.1\"/>");
  EXPECT_EQ(root->GetVersion(), "2.1");
  EXPECT_EQ(root->GetAvatar()->GetName(), "");
  EXPECT_EQ(root->GetProxy()->GetProxyHost(), "");
  EXPECT_EQ(root->GetGUIOptions(), "");
  EXPECT_TRUE(root->GetNotification()->GetSong());
  auto conf = root->GetConferencing();
  EXPECT_EQ(conf->GetBFilterRadius(), 3);
  EXPECT_EQ(conf->GetBFilterMAxBackgroundValueLightBlurring(), 17);
  EXPECT_EQ(conf->GetBFilterMinUserValueLightBlurring(), 120);
  EXPECT_FALSE(conf->GetConfSendVideo());
  EXPECT_FALSE(conf->HasChildElement("ConfSendVideo"));  // defaulted reads create nothing
  EXPECT_THROW(conf->GetVideoQuality(), EXMLBindingError);
  EXPECT_THROW(root->GetRSServers()->GetUsePublicServer(), EXMLBindingError);
  EXPECT_THROW(root->GetAvatar()->GetSelected(), EXMLBindingError);
  // The plain getters created their elements in memory only.
  EXPECT_TRUE(root->HasChildElement("Avatar"));
  EXPECT_EQ(test::ReadFile(dir.File("Config.xml")),
            "<?xml version=\"1.0\"?><Config version=\"2.1\"/>");
}

TEST(XMLDataBinding, ValueForms) {
  struct TCase {
    const char* Text;
    bool Ok;
    bool Value;
  };
  for (const TCase& c :
       {TCase{"true", true, true}, TCase{"TRUE", true, true}, TCase{"False", true, false},
        TCase{"1", true, true}, TCase{"0", true, false}, TCase{"-7", true, true},
        TCase{"yes", false, false}, TCase{"", false, false}}) {
    if (c.Ok)
      EXPECT_EQ(XMLTextToBool(c.Text), c.Value) << c.Text;
    else
      EXPECT_THROW(XMLTextToBool(c.Text), EXMLBindingError) << c.Text;
  }
  EXPECT_EQ(XMLTextToUInt("-1"), 4294967295u);
  EXPECT_THROW(XMLTextToInt("abc"), EXMLBindingError);
  EXPECT_THROW(XMLTextToInt("99999999999"), EXMLBindingError);

  TTempDir dir;
  auto root = LoadText(dir,
                       "<Config><Conferencing><ConfSendAudio>TRUE</ConfSendAudio>"
                       "<BFilterRadius></BFilterRadius><BFilterMinUserValue>abc"
                       "</BFilterMinUserValue><TL>-1</TL><VideoDevice> cam <x/></VideoDevice>"
                       "</Conferencing></Config>");
  auto conf = root->GetConferencing();
  EXPECT_TRUE(conf->GetConfSendAudio());
  EXPECT_EQ(conf->GetBFilterRadius(), 3);  // empty reads the default
  EXPECT_THROW(conf->GetBFilterMinUserValue(), EXMLBindingError);
  EXPECT_EQ(conf->GetTL(), 4294967295u);
  EXPECT_THROW(conf->GetVideoDevice(), EXMLBindingError);  // mixed content
}

TEST(XMLDataBinding, BooleansAreWrittenInLowerCase) {
  auto root = NewConfig();
  root->GetConferencing()->SetAEC(true);
  root->GetRSServers()->SetRememberMe(false);
  const std::string xml = root->OwnerDocument()->SaveToXML();
  EXPECT_NE(xml.find("<AEC>true</AEC>"), std::string::npos);
  EXPECT_NE(xml.find("RememberMe=\"false\""), std::string::npos);
  EXPECT_EQ(root->OwnerDocument()->GetVersion(), "1.0");
}

TEST(XMLDataBinding, ServerCollectionCountsOnlyItsItems) {
  TTempDir dir;
  auto root = LoadText(dir,
                       "<Config><RSServers><RSServer/><Other/><RSServer/><RSServer>"
                       "<Address>c</Address></RSServer></RSServers></Config>");
  auto servers = root->GetRSServers();
  EXPECT_EQ(servers->GetCount(), 3);
  EXPECT_EQ(servers->GetRSServer(2)->GetAddress(), "c");
  servers->Add()->SetAddress("d");
  EXPECT_EQ(servers->GetCount(), 4);
  EXPECT_EQ(servers->GetRSServer(3)->GetAddress(), "d");
  servers->Insert(0)->SetAddress("first");
  EXPECT_EQ(servers->GetRSServer(0)->GetAddress(), "first");
  EXPECT_THROW(servers->GetRSServer(5), EXMLBindingError);
  servers->Delete(0);
  EXPECT_EQ(servers->GetCount(), 4);
}

TEST(XMLDataBinding, LoadFailures) {
  TTempDir dir;
  WriteFile(dir.File("a.xml"), "<Other/>");
  EXPECT_THROW(LoadConfig(dir.File("a.xml")), EXMLDocumentError);
  WriteFile(dir.File("b.xml"), "<Config>");
  EXPECT_THROW(LoadConfig(dir.File("b.xml")), EXMLDocumentError);
  EXPECT_THROW(LoadConfig(dir.File("missing.xml")), EXMLDocumentError);
  // External entities are not expanded.
  WriteFile(dir.File("secret.txt"), "SECRET");
  WriteFile(dir.File("c.xml"), "<!DOCTYPE Config [<!ENTITY e SYSTEM \"" + dir.File("secret.txt") +
                                   "\">]><Config><Avatar><Name>&e;</Name></Avatar></Config>");
  std::string name;
  try {
    name = LoadConfig(dir.File("c.xml"))->GetAvatar()->GetName();
  } catch (const EKVXException&) {
  }
  EXPECT_EQ(name.find("SECRET"), std::string::npos);
}

}  // namespace
}  // namespace kvx
