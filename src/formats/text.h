// Small text helpers shared by the readers of the files users bring.
#ifndef RODELAK_FORMATS_TEXT_H
#define RODELAK_FORMATS_TEXT_H

#include <string>
#include <string_view>

// `s` with the ASCII capitals in lower case; other bytes (UTF-8 among
// them) unchanged, whatever the locale.
std::string lower(std::string_view s);

// A field as a message may show it: at most 40 bytes, not cut inside a
// UTF-8 sequence, control characters as '?', "..." after a cut.
std::string shown(std::string_view field);

#endif
