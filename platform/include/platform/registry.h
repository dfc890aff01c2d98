#pragma once

// The registry, kept in files below the state root (see state-root.h).
//
// Hives: HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU) and HKEY_CLASSES_ROOT (HKCR),
// the merged view of HKCU\Software\Classes over HKLM\Software\Classes: reads through HKCR
// prefer the user's copy, writes go to the user's copy, and deleting through HKCR removes
// both copies. Key paths name the hive first ("HKEY_LOCAL_MACHINE\Software\..." or
// "HKLM\Software\..."), separated by backslashes; key and value names compare without
// regard to case. The 32-bit and 64-bit views of HKLM\Software are kept apart; Default is
// the view of a 64-bit process. An empty value name is the key's default value.
// As on Windows, a key lies at most 512 levels below its hive and a key name has at most
// 255 characters: a key path beyond that is refused (the operation fails).
// Every operation takes a cross-process lock for its duration. A damaged hive file (cut
// short, partly overwritten, or with a key line beyond those limits) keeps the keys and
// values that read before the damage; the next write to that hive keeps the damaged file
// aside as "<file>.damaged".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::registry {

enum class View { Default, Bits32, Bits64 };

enum class Type { String, ExpandString, MultiString, DWord, QWord, Binary };

struct Value
{
    Type type = Type::String;
    std::string text;                 // String, ExpandString (UTF-8)
    std::vector<std::string> list;    // MultiString
    std::uint64_t number = 0;         // DWord, QWord
    std::vector<std::uint8_t> bytes;  // Binary
};

bool setValue(const std::string &keyPath, const std::string &name, const Value &value, View view = View::Default);
std::optional<Value> value(const std::string &keyPath, const std::string &name, View view = View::Default);

// Shortcuts for the two types the programs use.
bool setString(const std::string &keyPath, const std::string &name, const std::string &text, View view = View::Default);
// The text of a String or ExpandString value (a DWord/QWord gives its decimal text); nullopt when absent.
std::optional<std::string> string(const std::string &keyPath, const std::string &name, View view = View::Default);
bool setDWord(const std::string &keyPath, const std::string &name, std::uint32_t number, View view = View::Default);
std::optional<std::uint32_t> dword(const std::string &keyPath, const std::string &name, View view = View::Default);

bool createKey(const std::string &keyPath, View view = View::Default);
bool keyExists(const std::string &keyPath, View view = View::Default);
// Removes one value; false when it was not there.
bool deleteValue(const std::string &keyPath, const std::string &name, View view = View::Default);
// Removes a key with everything below it; false when it was not there.
bool deleteTree(const std::string &keyPath, View view = View::Default);

std::vector<std::string> subKeys(const std::string &keyPath, View view = View::Default);
std::vector<std::string> valueNames(const std::string &keyPath, View view = View::Default);

} // namespace platform::registry
