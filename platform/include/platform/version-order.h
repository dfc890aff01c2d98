#pragma once

// Which directory names of the launcher root are versions, and which of them is the newest:
// the one comparison the bootstrapper, kestrun and the installer plug-in all use, so that
// the version kestrun's self-update expects is the one the bootstrapper starts, and the
// uninstaller removes exactly the directories they take for versions. Plain C++17, no Qt,
// no files: pure functions over names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcherversion {

using Numbers = std::array<std::int32_t, 3>;

// The numbers of a version name: three non-empty runs of ASCII digits separated by single
// dots, and nothing else, each run a number that fits a signed 32-bit integer ("01.2.5"
// is 1, 2, 5). nullopt for anything else: "1.2", "1.2.5-beta", " 1.2.5", "1..5" and
// "2.4294967296.0" are no versions. Checked by hand: the text may be of any length.
inline std::optional<Numbers> parseVersionName(std::string_view name) noexcept
{
    Numbers numbers{};
    std::size_t index = 0;
    std::size_t digits = 0;
    std::int64_t value = 0;
    for (const char ch : name) {
        if (ch >= '0' && ch <= '9') {
            value = value * 10 + (ch - '0');
            if (value > INT32_MAX)
                return std::nullopt;
            ++digits;
        } else if (ch == '.' && digits > 0 && index < 2) {
            numbers[index++] = static_cast<std::int32_t>(value);
            value = 0;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    if (index != 2 || digits == 0)
        return std::nullopt;
    numbers[2] = static_cast<std::int32_t>(value);
    return numbers;
}

inline bool isVersionName(std::string_view name) noexcept
{
    return parseVersionName(name).has_value();
}

// The position of the newest version among the names, the earlier one among equal
// versions ("1.2.5" and "01.2.5"); names that are no versions take no part. nullopt when
// none is a version.
inline std::optional<std::size_t> newestVersionIndex(const std::vector<std::string> &names)
{
    std::optional<std::size_t> best;
    Numbers bestNumbers{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::optional<Numbers> numbers = parseVersionName(names[i]);
        if (numbers && (!best || bestNumbers < *numbers)) {
            best = i;
            bestNumbers = *numbers;
        }
    }
    return best;
}

} // namespace launcherversion
