#pragma once
// The per-meeting obfuscation key of comm messages. Any thread.
//
// Everything after the 13 clear header bytes is XORed with a key derived from the meeting's UID,
// so payloads do not travel in plain form while relays still read marker, sequence number and
// source. It keeps a payload from being read at a glance, nothing more: it is no cipher.

#include <string_view>

#include "foundation/containers/KVXBytes.h"

namespace kvx {

constexpr size_t CMinObfuscationKeyLength = 4096;

// Lengthens AKey in place by SHA-1 passes of 40 bytes each until it has at least 4096 bytes;
// at least one pass always runs.
void ExtendObfuscationKey(TKVXBytes& AKey);

// The key material of a meeting id "uid@server": the bytes of the UID (empty without "@").
// Meeting UIDs are ASCII, whose bytes are the same in every 8-bit code page; other text is taken
// as its UTF-8 bytes.
TKVXBytes ObfuscationKeyMaterial(std::string_view AMeetingID);

// The material of AMeetingID, extended.
TKVXBytes BuildObfuscationKey(std::string_view AMeetingID);

}  // namespace kvx
