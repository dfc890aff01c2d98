/*
 * Turns the text list of installed files into cleaned relative paths and writes such a list back
 * out. parseInstalledRecord checks the mark on the first line, passes every later non-blank line
 * through cleanRelativeEntry, and hands the accepted ones to InstalledRecord::add. A trailing
 * slash is what marks a directory in the entries.
 */
#include "platform/installed-record.h"

#include "dir-handles.h"

namespace platform {

// Returns the path with forward slashes, or an empty string when it is refused, so callers must
// treat empty as a rejection.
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
    // Tested on the joined result, because cleaning can change which character stands second.
    if (clean.size() > 1 && clean[1] == ':')
        return {};  // a drive
    return clean;
}

// Expects a cleaned path. "data/maps/a.txt" goes into files, and its parents "data/maps" and
// "data" go into dirs, though no line named them.
void InstalledRecord::add(const std::string &line)
{
    const bool isDirectory = !line.empty() && line.back() == '/';
    const std::string relative = isDirectory ? line.substr(0, line.size() - 1) : line;
    entries.push_back(line);
    if (isDirectory)
        dirs.insert(relative);
    else
        files.insert(relative);
    // The test at > 0 keeps at - 1 from wrapping around to npos.
    for (std::size_t at = relative.rfind('/'); at != std::string::npos && at > 0; at = relative.rfind('/', at - 1))
        dirs.insert(relative.substr(0, at));
}

// *record is filled only on Ok; the other results leave it empty. Refused lines do not stop the
// parse but are counted in *skipped.
RecordParse parseInstalledRecord(const std::string &text, std::size_t maxEntries, InstalledRecord *record,
                                 std::size_t *skipped)
{
    *record = InstalledRecord();
    *skipped = 0;
    bool marked = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line;
        for (std::size_t i = start; i < end; ++i) {
            // Carriage returns are dropped, so files with Windows line ends parse alike.
            if (text[i] != '\r')
                line += text[i] == '\\' ? '/' : text[i];
        }
        const bool first = start == 0;
        start = end + 1;
        if (first) {
            if (line != kInstalledRecordMark)
                return RecordParse::NotMarked;
            marked = true;
            continue;
        }
        if (line.empty())
            continue;
        const std::string relative = cleanRelativeEntry(line);
        if (relative.empty()) {
            ++*skipped;
            continue;
        }
        // "mine.txt/." and "mine.txt/" name the directory mine.txt, whatever stands there.
        const std::size_t lastSlash = line.rfind('/');
        const std::string last = lastSlash == std::string::npos ? line : line.substr(lastSlash + 1);
        // Decided from the raw line, since the cleaned path no longer shows how it ended.
        const bool isDirectory = last.empty() || last == "." || last == "..";
        // Exactly maxEntries entries are accepted; one more valid line discards everything.
        if (record->entries.size() >= maxEntries) {
            *record = InstalledRecord();
            return RecordParse::TooManyEntries;
        }
        record->add(isDirectory ? relative + '/' : relative);
    }
    // Empty text never enters the loop and so ends here unmarked.
    return marked ? RecordParse::Ok : RecordParse::NotMarked;
}

// Entries must keep their trailing slash and hold no line break, or parsing will read them
// differently.
std::string installedRecordText(const std::vector<std::string> &entries)
{
    std::string text = std::string(kInstalledRecordMark) + '\n';
    for (const std::string &entry : entries)
        text += entry + '\n';
    return text;
}

const char *recordParseText(RecordParse result)
{
    switch (result) {
    case RecordParse::Ok: return "the launcher's record of the installed files";
    case RecordParse::NotMarked: return "a list of installed files without the launcher's mark, not the game's record";
    case RecordParse::TooManyEntries: return "a record of the installed files that names too many entries";
    }
    // Reached only for a value outside the listed results.
    return "no record of the installed files";
}

} // namespace platform
