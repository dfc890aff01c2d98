/*
 * Stores program shortcuts as small desktop-entry text files and reads them back. Writing puts the
 * command in twice: once as a quoted Exec line for desktop programs, and once as separate target
 * and argument keys. Reading uses only the separate keys, so the Exec quoting never has to be
 * undone. Each value passes through escapeValue on the way out and unescapeValue on the way in,
 * which keeps it on one line. The last two functions name shortcut folders below the state root.
 */
#include "platform/shortcuts.h"

#include "platform/state-root.h"
#include "store-file.h"

#include <cerrno>
#include <map>

// The file:
//   [Desktop Entry]
//   Type=Application
//   Name=<name>
//   Exec=<target and arguments, quoted as the Exec key wants>
//   Path=<working directory>
//   Icon=<icon>
//   X-Kestrun-Target=<target>
//   X-Kestrun-Arguments=<arguments>
// Values are escaped as the Desktop Entry format escapes strings (\s \n \t \r \\).

namespace platform {

namespace {

const char kGroup[] = "[Desktop Entry]";

// Only the first blank becomes \s, later ones stay as they are: " a b" is written as "\sa b".
std::string escapeValue(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case ' ': out += i == 0 ? "\\s" : " "; break;  // a leading blank would be trimmed
        default: out += ch;
        }
    }
    return out;
}

// Lenient on purpose of reading any entry: an unknown escape yields the character after the
// backslash, and a lone backslash at the end is kept.
std::string unescapeValue(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return out;
}

// One Exec word: quoted when it holds anything the field codes or the shell split on.
std::string execWord(const std::string &word)
{
    // An empty word falls through to the quoting, since it would vanish from the command line
    // unless written as "".
    if (!word.empty() && word.find_first_of(" \t\"'\\$`%") == std::string::npos)
        return word;
    std::string quoted = "\"";
    for (const char ch : word) {
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\')
            quoted += '\\';
        // A percent sign starts a field code even inside quotes, so it is doubled. The word a$b
        // 50% becomes "a\$b 50%%", and escapeValue later doubles the backslash as well.
        quoted += ch == '%' ? std::string("%%") : std::string(1, ch);
    }
    return quoted + '"';
}

std::string fileStem(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes, and a leading dot is no extension: "/x/a.b.desktop" gives
    // "a.b", while ".hidden" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

bool writeShortcut(const std::string &path, const Shortcut &shortcut, int *error)
{
    std::string exec = execWord(shortcut.target);
    if (!shortcut.arguments.empty())
        exec += ' ' + shortcut.arguments;
    std::string content = std::string(kGroup) + "\nType=Application\n";
    // An empty name or icon is replaced before writing, so readShortcut returns the file's stem or
    // the target there, not the empty text.
    content += "Name=" + escapeValue(shortcut.name.empty() ? fileStem(path) : shortcut.name) + '\n';
    content += "Exec=" + escapeValue(exec) + '\n';
    content += "Path=" + escapeValue(shortcut.workingDirectory) + '\n';
    content += "Icon=" + escapeValue(shortcut.iconPath.empty() ? shortcut.target : shortcut.iconPath) + '\n';
    content += "X-Kestrun-Target=" + escapeValue(shortcut.target) + '\n';
    content += "X-Kestrun-Arguments=" + escapeValue(shortcut.arguments) + '\n';
    // Cleared so that a failure which sets no errno is reported as EIO and not as some older
    // error. On success *error is left alone.
    errno = 0;
    const bool written = detail::writeFileAtomically(path, content);
    if (!written && error)
        *error = errno ? errno : EIO;
    return written;
}

std::optional<Shortcut> readShortcut(const std::string &path)
{
    std::string content;
    if (detail::readFile(path, &content) != detail::ReadResult::Ok)
        return std::nullopt;
    std::map<std::string, std::string> values;
    bool inGroup = false;
    for (std::string line : detail::split(content, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inGroup = line == kGroup;
            continue;
        }
        const std::size_t equals = line.find('=');
        // emplace keeps the first of repeated keys. Keys are not trimmed, so "Name =x" is stored
        // under "Name " and not found below. Finding an equals sign also proves the line is not
        // empty, which line[0] needs.
        if (inGroup && equals != std::string::npos && line[0] != '#')
            values.emplace(line.substr(0, equals), unescapeValue(line.substr(equals + 1)));
    }
    // The target key must be present, though it may be empty; the other keys read as empty text
    // when absent.
    if (!values.count("X-Kestrun-Target"))
        return std::nullopt;
    Shortcut shortcut;
    shortcut.target = values["X-Kestrun-Target"];
    shortcut.arguments = values["X-Kestrun-Arguments"];
    shortcut.workingDirectory = values["Path"];
    shortcut.iconPath = values["Icon"];
    shortcut.name = values["Name"];
    return shortcut;
}

std::string commonProgramsDir()
{
    return stateRoot() + "/ProgramData/Microsoft/Windows/Start Menu/Programs";
}

std::string publicDesktopDir()
{
    return stateRoot() + "/Users/Public/Desktop";
}

} // namespace platform
