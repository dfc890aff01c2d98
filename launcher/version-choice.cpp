#include "version-choice.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace bootstrap {

namespace {

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The dot-separated runs of a text that passed isVersionString.
std::vector<std::string_view> pieces(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        result.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return result;
        start = dot + 1;
    }
}

} // namespace

// Checked by hand rather than with std::regex: the text may come from a file of any size,
// and the standard library's matcher recurses once per character.
bool isVersionString(std::string_view text)
{
    int runs = 0;
    bool inRun = false;
    for (const char ch : text) {
        if (isDigit(ch)) {
            if (!inRun)
                ++runs;
            inRun = true;
        } else if (ch == '.' && inRun && runs < 3) {
            inRun = false;
        } else {
            return false;
        }
    }
    return runs == 3 && inRun;
}

std::optional<std::vector<int>> splitVersion(std::string_view text)
{
    if (!isVersionString(text))
        return std::nullopt;
    std::vector<int> numbers;
    for (const std::string_view piece : pieces(text)) {
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (error != std::errc() || end != piece.data() + piece.size())
            return std::nullopt;  // out of range
        numbers.push_back(value);
    }
    return numbers;
}

bool versionNotOlder(const std::string &current, const std::string &candidate)
{
    const std::optional<std::vector<int>> theirs = splitVersion(candidate);
    if (!theirs)
        return true;
    const std::vector<int> ours = splitVersion(current).value_or(std::vector<int>());
    const std::size_t length = std::max(ours.size(), theirs->size());
    for (std::size_t i = 0; i < length; ++i) {
        const int a = i < ours.size() ? ours[i] : 0;
        const int b = i < theirs->size() ? (*theirs)[i] : 0;
        if (a != b)
            return a > b;
    }
    return true;
}

Choice chooseVersion(const std::vector<std::string> &versionDirs, const std::optional<std::string> &pinContent)
{
    Choice choice;
    if (pinContent && isVersionString(*pinContent)) {
        choice.version = *pinContent;
        choice.pinned = true;
    } else {
        for (const std::string &name : versionDirs) {
            if (!versionNotOlder(choice.version, name))
                choice.version = name;
        }
    }
    // Names compare as text: "01.2.5" is another directory than "1.2.5".
    for (const std::string &name : versionDirs) {
        if (name != choice.version)
            choice.removals.push_back(name);
    }
    return choice;
}

Arguments parseArguments(const std::vector<std::string> &arguments)
{
    Arguments result;
    for (const std::string &argument : arguments) {
        if (argument == kRestartArgument)
            result.restart = true;
        else
            result.passedOn.push_back(argument);
    }
    return result;
}

} // namespace bootstrap
