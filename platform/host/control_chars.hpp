#pragma once
// Control characters in text that came from outside (a caller's file
// name above all) and is about to be shown or recorded: on a terminal
// (DSZ's complaints, the diagnostics log as the sysop reads it) or in a
// file a BBS splits into fields (DSZLOG). One classification for all of
// them, so that no path lets through what another stops:
//
// - C0 (0x00-0x1F) and DEL: escape sequences, line ends, bells;
// - U+0080-U+009F written in UTF-8 (C2 80 .. C2 9F): C1 controls as a
//   UTF-8 terminal or reader takes them (CSI, OSC, NEL);
// - a byte 0x80-0x9F that is not part of a UTF-8 character: a C1 control
//   to an 8-bit terminal, but a letter in a DOS name in code page 437
//   (0x81 u-umlaut, 0x9A U-umlaut). The caller says which it is.
//
// Well-formed UTF-8 is kept whole: "Ü" is C3 9C, and its second byte is
// no control.
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// What a byte 0x80-0x9F standing alone is: a C1 control (text bound for a
// terminal, or a name a caller chose) or a code page 437 letter (a DOS
// name the BBS itself gave, which its readers match byte for byte).
enum class LoneHighByte { control, letter };

// The number of bytes of the control character that starts at s[at]; 0
// when none starts there.
std::size_t control_length(std::string_view s, std::size_t at,
                           LoneHighByte lone = LoneHighByte::control);

// True when `s` holds a control character.
bool has_control(std::string_view s, LoneHighByte lone = LoneHighByte::control);

// `s` with each control character (one to two bytes) replaced by `with`.
std::string controls_replaced(std::string_view s, char with,
                              LoneHighByte lone = LoneHighByte::control);

}  // namespace host
