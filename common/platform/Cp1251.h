// Windows-1251 ("ANSI" in the system's files and on the wire) to and from UTF-8, for the edges
// where text meets file names, logs, SQLite and widgets.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// Every byte maps: 0x98, which Windows-1251 leaves unassigned, becomes U+0098, so any byte
// string (a file name, say) survives a round trip.
std::string Cp1251ToUtf8(std::string_view cp1251);

// Characters with no Windows-1251 byte become '?', and so does each byte of malformed UTF-8
// (stray continuation bytes, overlong forms, surrogates, truncated sequences).
std::string Utf8ToCp1251(std::string_view utf8);

}  // namespace vl
