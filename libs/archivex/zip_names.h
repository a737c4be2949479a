// Zip entry names: which names count as UTF-8, and decoding legacy Chinese names
// (GBK, then GB18030) for entries that do not.
//
// Pure functions; thread-safe (each thread keeps its own converters).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace archivex {

// Whether an entry counts as UTF-8: not when its raw name or comment is invalid UTF-8;
// yes when both hold only 0x20..0x7D without "\"; otherwise flag bit 11 (0x0800) decides.
bool zipEntryIsUTF8(std::string_view rawName, std::string_view comment, uint32_t flag);

// The name to use for raw name bytes: unchanged when empty or when the entry counts as
// UTF-8 and the bytes are valid UTF-8; else the tryDecodeChinese text; else the raw bytes.
std::string decodeZipName(std::string_view raw, bool nonUTF8);

// GBK first, then GB18030; the first decoding that succeeds, is non-empty valid UTF-8
// and looksLikeDecodedPath. Nothing when neither qualifies.
std::optional<std::string> tryDecodeChinese(std::string_view raw);

// False when the text holds U+FFFD; else true when some character is an ASCII letter or
// digit, "_", "-", ".", "/", "\" or at or above U+4E00.
bool looksLikeDecodedPath(std::string_view decoded);

}  // namespace archivex
