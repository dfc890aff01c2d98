#pragma once
// The string-stack routines of the plug-in. Every export stores the engine's stack state
// first (setStackState); the routines then pop and push on that stack.
//
// Integers follow the engine's 32-bit `long`: popint clamps to the int32 range and pushint
// formats an int32, whatever the width of `long` on this platform.

#include "plugin-abi.h"

#include <cstdint>
#include <string>

namespace nsis {

using WideString = std::u16string;

// Buffer sizes (characters, terminator included) of the popped arguments.
constexpr int kTextArgumentUnits = 260;   // text arguments: at most 259 characters
constexpr int kIntegerArgumentUnits = 512;
constexpr int kDebugTextUnits = 1024;      // OutputDebugInfo's text
constexpr int kIntegerTextUnits = 512;     // pushint's buffer

void setStackState(int stringSize, StackEntry **stackTop, NsisChar *variables);
int stringSize();
StackEntry **stackTop();

// Copies the top entry's text into `buffer` (`units` characters, zeroed by the caller),
// cut to units - 1 characters, unlinks the entry and frees it; 0. No stack or an empty
// stack: 1, buffer unchanged. `cut` (when given) tells whether the text was longer.
int popstring(NsisChar *buffer, int units, bool *cut = nullptr);
// popstring into a zeroed buffer of `units` characters, as text (empty on an empty stack).
WideString popText(int units = kTextArgumentUnits, bool *cut = nullptr);
// Pops into a 512-character buffer and converts it (wideToInt32); an empty stack gives 0.
std::int32_t popint();

// Pushes a copy of the text cut to stringSize - 1 characters; nothing without a stack.
void pushstring(const NsisChar *text);
void pushstring(const WideString &text);
// Pushes the value as signed decimal text.
void pushint(std::int32_t value);

// The C library's wide-text-to-long rule with a 32-bit long: leading blanks, an optional
// sign, decimal digits up to the first other character; no digits gives 0; values beyond
// the int32 range are clamped to it.
std::int32_t wideToInt32(const NsisChar *text);
// Decimal text of an int32 ("-5", "2147483647").
WideString int32ToWide(std::int32_t value);

// Conversions for callers that hold UTF-8 (the emulator, logs).
WideString fromUtf8(const std::string &text);
std::string toUtf8(const WideString &text);

} // namespace nsis
