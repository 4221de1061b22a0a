#pragma once
// The signed-in user's password goes into an outgoing SOAP request only at the last moment: the
// SOAP objects carry a placeholder in the WS-Security user-name token, and the serialized request
// gets the "enc:" form of the password in its place just before it is sent. Any thread (the
// "Webservice" pool).

#include <memory>
#include <string>
#include <string_view>

#include "config/credentials/KVXRequestStream.h"

namespace kvx {

inline constexpr std::string_view SSoapPasswordPlaceholder = "1B2C3D4E-5F60-4A7B-8C9D-0E1F2A3B4C5D";

// The "enc:" form of the signed-in user's clear password (from the connect-infos singleton);
// empty, and logged, when there is no singleton. The caller must wipe the result.
std::string GetEncodedUserPassword();

// Takes the serialized request (wiped and freed here) and returns a new one in which the
// placeholder is replaced, provided it stands exactly once inside the Password element of the
// Envelope/Header/Security/UsernameToken; every other byte passes unchanged, and a placeholder
// anywhere else (message text, other headers) is left alone.
std::unique_ptr<TKVXRequestStream> ReplacePasswordPlaceholder(
    std::unique_ptr<TKVXRequestStream> ARequest);

// Overwrites the whole content with zero bytes; errors of the stream end it silently.
void WipeStream(TKVXRequestStream& AStream);

}  // namespace kvx
