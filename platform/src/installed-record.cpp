#include "platform/installed-record.h"

#include "dir-handles.h"

namespace platform {

std::string cleanRelativeEntry(const std::string &path)
{
    std::string text = path;
    for (char &c : text) {
        if (c == '\\')
            c = '/';
    }
    if (text.empty() || text.front() == '/' || text.front() == ':')
        return {};
    std::vector<std::string> parts;
    if (!detail::cleanParts(text, &parts))
        return {};  // climbs out of the directory
    std::string clean;
    for (const std::string &part : parts) {
        if (!clean.empty())
            clean += '/';
        clean += part;
    }
    if (clean.size() > 1 && clean[1] == ':')
        return {};  // a drive
    return clean;
}

void InstalledRecord::add(const std::string &line)
{
    const bool isDirectory = !line.empty() && line.back() == '/';
    const std::string relative = isDirectory ? line.substr(0, line.size() - 1) : line;
    entries.push_back(line);
    if (isDirectory)
        dirs.insert(relative);
    else
        files.insert(relative);
    for (std::size_t at = relative.rfind('/'); at != std::string::npos && at > 0; at = relative.rfind('/', at - 1))
        dirs.insert(relative.substr(0, at));
}

bool parseInstalledRecord(const std::string &text, std::size_t maxEntries, InstalledRecord *record,
                          std::size_t *skipped)
{
    *record = InstalledRecord();
    *skipped = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line;
        for (std::size_t i = start; i < end; ++i) {
            if (text[i] != '\r')
                line += text[i];
        }
        start = end + 1;
        if (line.empty())
            continue;
        const std::string relative = cleanRelativeEntry(line);
        if (relative.empty()) {
            ++*skipped;
            continue;
        }
        if (record->entries.size() >= maxEntries) {
            *record = InstalledRecord();
            return false;
        }
        record->add(line.back() == '/' ? relative + '/' : relative);
    }
    return true;
}

} // namespace platform
