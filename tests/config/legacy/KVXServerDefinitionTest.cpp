#include "config/legacy/KVXServerDefinition.h"

#include <gtest/gtest.h>

#include "KVXConfigTestUtils.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

TEST(ServerDefinition, SelectionKeepsAtMostOneEntry) {
  auto list = MakeKVX<TKVXRSServers>();
  TKVXRSServer* pub = list->Add();
  pub->SetIsPublic(true);
  TKVXRSServer* a = list->Add();
  TKVXRSServer* b = list->Add();
  list->SetUsePublicServer(true);
  EXPECT_TRUE(list->GetUsePublicServer());
  a->SetIsSelected(true);
  EXPECT_FALSE(pub->GetIsSelected());
  EXPECT_FALSE(list->GetUsePublicServer());
  EXPECT_EQ(list->GetPrivateServer(), a);
  list->SetUsePublicServer(true);
  EXPECT_FALSE(a->GetIsSelected());
  EXPECT_FALSE(b->GetIsSelected());
  list->SetUsePublicServer(false);
  EXPECT_EQ(list->GetSelectedServer(), nullptr);

  auto noPublic = MakeKVX<TKVXRSServers>();
  TKVXRSServer* only = noPublic->Add();
  only->SetIsSelected(true);
  noPublic->SetUsePublicServer(true);
  EXPECT_TRUE(only->GetIsSelected());
}

TEST(ServerDefinition, AddressesIgnoreCaseAndValuesAreTrimmed) {
  auto list = MakeKVX<TKVXRSServers>();
  list->Add()->SetAddress("  https://A.example/  ");
  list->Add()->SetAddress("https://b.example/");
  list->Add()->SetAddress("https://a.EXAMPLE/");
  list->GetItems(1)->SetLogin(" bob ");
  list->GetItems(1)->SetPassword(TKVXServerPassword::FromString(" wc:xyz "));
  EXPECT_EQ(list->GetItems(0)->GetAddress(), "https://A.example/");
  EXPECT_EQ(list->GetItems(1)->GetLogin(), "bob");
  EXPECT_EQ(list->GetItems(1)->GetPassword().ToString(), "wc:xyz");
  EXPECT_EQ(list->GetRSServerByAddress("HTTPS://a.example/"), list->GetItems(0));
  list->Remove("https://a.example/");
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->GetItems(0)->GetAddress(), "https://b.example/");
  EXPECT_THROW(list->GetItems(1), EKVXException);
}

TEST(ServerDefinition, TransformKeepsThePreviousContentInBak) {
  test::TTempDir dir;
  const std::string xml = dir.File("Config.xml");
  test::WriteFile(xml, "<Config version=\"1.9\"><Old>v</Old></Config>");
  test::WriteFile(dir.File("old.bak"), "");
  TransformXMLFileWithXSL(xml, test::Fixture("ClientConfig19to20.xsl"));
  EXPECT_EQ(test::ReadFile(xml + ".bak"), "<Config version=\"1.9\"><Old>v</Old></Config>");
  EXPECT_NE(test::ReadFile(xml).find("version=\"2.0\""), std::string::npos);
}

TEST(ServerDefinition, TransformMayNotWriteFiles) {
  test::TTempDir dir;
  const std::string xml = dir.File("Config.xml");
  test::WriteFile(xml, "<Config/>");
  const std::string xsl = dir.File("write.xsl");
  test::WriteFile(
      xsl,
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
      " xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
      "<xsl:template match=\"/\"><exsl:document href=\"" +
          dir.File("written.txt") +
          "\">x</exsl:document><Config/></xsl:template></xsl:stylesheet>");
  EXPECT_ANY_THROW(TransformXMLToString(xml, xsl));
  EXPECT_FALSE(std::filesystem::exists(dir.File("written.txt")));
}

TEST(ServerDefinition, StrToFloatInvariant) {
  EXPECT_DOUBLE_EQ(StrToFloatInvariant("2.1", -1), 2.1);
  EXPECT_DOUBLE_EQ(StrToFloatInvariant("2,1", -1), -1);
  EXPECT_DOUBLE_EQ(StrToFloatInvariant("", 7), 7);
}

}  // namespace
}  // namespace kvx
