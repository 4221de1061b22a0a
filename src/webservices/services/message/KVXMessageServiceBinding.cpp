/*
 * Describes for the SOAP layer how each message and conversation record maps to its XML elements,
 * and converts message texts to and from their line-wrapped Base64 form. Each SoapDesc builds its
 * table once in a function-local static and returns it by reference, so all objects of a type
 * share one description. The editing and full conversation records extend the ConversationInfo
 * table rather than repeat its fields.
 */
#include "webservices/services/message/KVXMessageServiceBinding.h"

#include "config/credentials/SCrypt.h"

namespace kvx {

const TSoapRecordDesc& MessageInfos::SoapDesc() const {
  using R = MessageInfos;
  // Built on the first call and reused afterwards, and C++ makes that first initialisation
  // thread-safe. The member message_ is mapped to the element name message.
  static const TSoapRecordDesc d{"MessageInfos",
                                 TSoapNs::Data,
                                 {
                                     SoapField<&R::conversationId>("conversationId", KOptNil),
                                     SoapField<&R::conversationName>("conversationName", KOptNil),
                                     SoapField<&R::date>("date", KOptNil),
                                     SoapField<&R::isRead>("isRead", KOptNil),
                                     SoapField<&R::message_>("message", KOptNil),
                                     SoapField<&R::messageId>("messageId", KOptNil),
                                     SoapField<&R::senderEmail>("senderEmail", KOptNil),
                                     SoapField<&R::senderName>("senderName", KOptNil),
                                     SoapField<&R::usersName>("usersName", KOptNil),
                                 }};
  return d;
}

const TSoapRecordDesc& ConversationInfo::SoapDesc() const {
  using R = ConversationInfo;
  static const TSoapRecordDesc d{
      "ConversationInfo",
      TSoapNs::Data,
      {
          SoapField<&R::conversationId>("conversationId", KOptNil),
          SoapField<&R::conversationName>("conversationName", KOptNil),
          SoapField<&R::creationDate>("creationDate", KOptNil),
          SoapField<&R::creatorEmail>("creatorEmail", KOptNil),
          SoapField<&R::moderatorsEmails>("moderatorsEmails", KOptNil, TSoapNs::None, "string"),
          SoapField<&R::topic>("topic", KOptNil),
      }};
  return d;
}

const TSoapRecordDesc& ConversationEditingInfo::SoapDesc() const {
  // Starts from the ConversationInfo table, so any field added there appears in the editing record
  // too, alongside membersEmails.
  static const TSoapRecordDesc d =
      ExtendSoapDesc(ConversationInfo::SoapDesc(), "ConversationEditingInfo",
                     {SoapField<&ConversationEditingInfo::membersEmails>("membersEmails", KOptNil,
                                                                         TSoapNs::None, "string")});
  return d;
}

const TSoapRecordDesc& ConversationFullInfo::SoapDesc() const {
  // Same base table as the editing record, with the members added as an array whose items are
  // UserInfos records.
  static const TSoapRecordDesc d =
      ExtendSoapDesc(ConversationInfo::SoapDesc(), "ConversationFullInfo",
                     {SoapField<&ConversationFullInfo::conversationMembers>(
                         "conversationMembers", KOptNil, TSoapNs::None, "UserInfos")});
  return d;
}

const TSoapRecordDesc& ConversationMessages::SoapDesc() const {
  static const TSoapRecordDesc d{
      "ConversationMessages",
      TSoapNs::Data,
      {SoapField<&ConversationMessages::conversationId>("conversationId", KOptNil),
       SoapField<&ConversationMessages::messages>("messages", KOptNil, TSoapNs::None,
                                                  "MessageInfos")}};
  return d;
}

// Base64 of the raw bytes is cut into 76-character lines. For a 100-byte text the Base64 is 136
// characters, giving a 76-character line, CR LF and 60 characters: 138 in all, which is what the
// reserve computes (136 + 136 / 76 * 2).
std::string EncodeMessageText(std::string_view AText) {
  const std::string flat = TScrypt::Base64Encode(AText.data(), AText.size());
  std::string out;
  out.reserve(flat.size() + flat.size() / 76 * 2);
  // An append whose count runs past the end takes only what is left, so the last line may be
  // shorter, and no break follows it.
  for (size_t i = 0; i < flat.size(); i += 76) {
    if (i > 0) out += "\r\n";
    out.append(flat, i, 76);
  }
  return out;
}

// Only CR and LF are dropped; a space or a tab fails the alphabet test below.
std::string DecodeMessageText(std::string_view AText) {
  std::string compact;
  compact.reserve(AText.size());
  for (char c : AText)
    if (c != '\r' && c != '\n') compact += c;
  const bool alphabet =
      compact.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") == std::string::npos;
  // Padding may only form a tail: any character other than '=' after the first '=' fails. With the
  // length check, "AB=C" fails on padding and "ABC" on length.
  const size_t pad = compact.find('=');
  const bool padded =
      pad == std::string::npos || compact.find_first_not_of('=', pad) == std::string::npos;
  if (!alphabet || !padded || compact.size() % 4 != 0)
    throw EKVXSoapReplyError(
        EKVXException::CreateFmt("A message text is no Base64 (%d bytes)", int(AText.size())));
  // Decoder errors are rethrown with the same exception type and text as the checks above, so
  // callers see one kind of failure; the size in the text is that of the input, line breaks
  // included.
  try {
    const TKVXBytes bytes = TScrypt::Base64Decode(compact);
    return std::string(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    throw EKVXSoapReplyError(
        EKVXException::CreateFmt("A message text is no Base64 (%d bytes)", int(AText.size())));
  }
}

}  // namespace kvx
