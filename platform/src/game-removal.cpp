#include "platform/game-removal.h"

#include "platform/record-files.h"
#include "platform/remove-tree.h"
#include "platform/stop-points.h"

#include "dir-handles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using detail::PlaceIdentity;

namespace {

// Deeper than any real folder; a chain of ".." longer than this is not followed further.
constexpr int kMaxDepth = 4096;

std::string homePath()
{
    const char *home = std::getenv("HOME");
    if (home && *home)
        return home;
    struct passwd entry {};
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// The identities of the directory at `path` (links followed: the real place) and of every
// directory holding it, up to the file-system root. Empty when it cannot be opened.
std::vector<PlaceIdentity> placeAndHolders(const std::string &path)
{
    std::vector<PlaceIdentity> chain;
    if (path.empty())
        return chain;
    int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; fd >= 0 && depth < kMaxDepth; ++depth) {
        PlaceIdentity identity;
        if (!detail::identityOf(fd, &identity))
            break;
        if (!chain.empty() && chain.back().samePlace(identity))
            break;  // ".." of the root is the root
        chain.push_back(identity);
        const int parent = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
    }
    if (fd >= 0)
        ::close(fd);
    return chain;
}

bool contains(const std::vector<PlaceIdentity> &chain, const PlaceIdentity &place)
{
    return std::any_of(chain.begin(), chain.end(), [&](const PlaceIdentity &p) { return p.samePlace(place); });
}

bool oneOf(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether `path` is `folder` or lies below it.
bool atOrBelow(const std::string &path, const std::string &folder)
{
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

bool isExtractionFolderPath(const std::string &relative)
{
    const std::string prefix = std::string(kDownloadCacheName) + '/' + kExtractionFolderPrefix;
    return relative.size() > prefix.size() && relative.compare(0, prefix.size(), prefix) == 0
           && relative.find('/', prefix.size()) == std::string::npos;
}

const char *refusalText(GameDirRefusal refusal)
{
    switch (refusal) {
    case GameDirRefusal::None: return "a game directory that may be removed";
    case GameDirRefusal::Missing: return "not there";
    case GameDirRefusal::NotAbsolute: return "an empty or relative path";
    case GameDirRefusal::FileSystemRoot: return "the file-system root";
    case GameDirRefusal::ThroughLink: return "a link, or reached through one";
    case GameDirRefusal::NotDirectory: return "not a directory";
    case GameDirRefusal::Home: return "the home folder or a folder holding it";
    case GameDirRefusal::LauncherRoot: return "the launcher root or a folder holding it";
    case GameDirRefusal::ProgramDir: return "the program's directory, a folder holding it or a folder inside it";
    case GameDirRefusal::Unreadable: return "a directory that cannot be opened";
    }
    return "refused";
}

// --- GameDirectory --------------------------------------------------------------------------

GameDirectory GameDirectory::open(const std::string &path, const ProtectedPlaces &places)
{
    GameDirectory directory;
    directory.m_path = detail::cleanAbsolutePath(path);
    if (directory.m_path.empty()) {
        directory.m_refusal = GameDirRefusal::NotAbsolute;
        return directory;
    }
    if (directory.m_path == "/") {
        directory.m_refusal = GameDirRefusal::FileSystemRoot;
        return directory;
    }
    directory.m_fd = detail::openPathNoFollow(directory.m_path, &directory.m_parentFd, &directory.m_name);
    if (directory.m_fd < 0) {
        directory.m_error = errno;
        switch (directory.m_error) {
        case ELOOP: directory.m_refusal = GameDirRefusal::ThroughLink; break;
        case ENOENT: directory.m_refusal = GameDirRefusal::Missing; break;
        case ENOTDIR: directory.m_refusal = GameDirRefusal::NotDirectory; break;
        default: directory.m_refusal = GameDirRefusal::Unreadable; break;
        }
        return directory;
    }

    // From here on the open directory is what is checked, whatever the path names later.
    PlaceIdentity self;
    PlaceIdentity above;
    if (!detail::identityOf(directory.m_fd, &self) || !detail::identityAt(directory.m_fd, "..", &above)) {
        directory.m_error = errno;
        directory.m_refusal = GameDirRefusal::Unreadable;
        return directory;
    }
    if (self.samePlace(above)) {
        directory.m_refusal = GameDirRefusal::FileSystemRoot;
        return directory;
    }
    if (contains(placeAndHolders(homePath()), self)) {
        directory.m_refusal = GameDirRefusal::Home;
        return directory;
    }
    if (contains(placeAndHolders(places.launcherRoot), self)) {
        directory.m_refusal = GameDirRefusal::LauncherRoot;
        return directory;
    }
    const std::vector<PlaceIdentity> program = placeAndHolders(places.programDir);
    if (!program.empty()) {
        // The program's directory itself or a folder holding it; or a folder inside it: the
        // program's directory is one of the folders holding the game directory.
        bool inside = contains(program, self);
        int fd = ::openat(directory.m_fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        PlaceIdentity previous = self;
        for (int depth = 0; !inside && fd >= 0 && depth < kMaxDepth; ++depth) {
            PlaceIdentity holder;
            if (!detail::identityOf(fd, &holder) || holder.samePlace(previous))
                break;
            inside = holder.samePlace(program.front());
            previous = holder;
            const int parent = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = parent;
        }
        if (fd >= 0)
            ::close(fd);
        if (inside) {
            directory.m_refusal = GameDirRefusal::ProgramDir;
            return directory;
        }
    }
    directory.m_refusal = GameDirRefusal::None;
    return directory;
}

GameDirectory::GameDirectory(GameDirectory &&other) noexcept
{
    *this = std::move(other);
}

GameDirectory &GameDirectory::operator=(GameDirectory &&other) noexcept
{
    if (this == &other)
        return *this;
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_parentFd >= 0)
        ::close(m_parentFd);
    m_fd = other.m_fd;
    m_parentFd = other.m_parentFd;
    m_name = std::move(other.m_name);
    m_path = std::move(other.m_path);
    m_refusal = other.m_refusal;
    m_error = other.m_error;
    other.m_fd = -1;
    other.m_parentFd = -1;
    other.m_refusal = GameDirRefusal::Unreadable;
    return *this;
}

GameDirectory::~GameDirectory()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_parentFd >= 0)
        ::close(m_parentFd);
}

bool GameDirectory::readRecord(InstalledRecord *record, std::string *error, std::size_t *skipped) const
{
    *record = InstalledRecord();
    std::size_t ignored = 0;
    if (!skipped)
        skipped = &ignored;
    *skipped = 0;
    if (m_fd < 0) {
        *error = std::string("the game directory is ") + refusalText(m_refusal);
        return false;
    }
    std::string content;
    switch (readRecordFileAt(m_fd, kInstalledRecordName, kInstalledRecordMaxBytes, &content)) {
    case RecordRead::Ok:
        break;
    case RecordRead::Missing:
        *error = "no record of the installed files";
        return false;
    case RecordRead::NotRegular:
        *error = "the record of the installed files is no regular file";
        return false;
    case RecordRead::TooLarge:
        *error = "the record of the installed files is larger than " + std::to_string(kInstalledRecordMaxBytes)
                 + " bytes";
        return false;
    case RecordRead::Failed:
        *error = std::string("the record of the installed files cannot be read: ") + std::strerror(errno);
        return false;
    }
    switch (parseInstalledRecord(content, kInstalledRecordMaxEntries, record, skipped)) {
    case RecordParse::Ok:
        return true;
    case RecordParse::NotMarked:
        *error = std::string("no record of the installed files: ") + recordParseText(RecordParse::NotMarked);
        return false;
    case RecordParse::TooManyEntries:
        *error = "the record of the installed files names more than " + std::to_string(kInstalledRecordMaxEntries)
                 + " entries";
        return false;
    }
    return false;
}

int GameDirectory::openProgram(const std::string &relative) const
{
    std::vector<std::string> parts;
    if (m_fd < 0 || relative.empty() || relative.front() == '/' || !detail::cleanParts(relative, &parts) || parts.empty()) {
        errno = EINVAL;
        return -1;
    }
    int dirFd = ::dup(m_fd);
    for (std::size_t i = 0; dirFd >= 0 && i + 1 < parts.size(); ++i) {
        const int next = detail::openDirectoryNoFollow(dirFd, parts[i].c_str());
        const int saved = errno;
        ::close(dirFd);
        dirFd = next;
        errno = saved;
    }
    if (dirFd < 0)
        return -1;
    // O_NONBLOCK: a FIFO put there is not waited on; it is refused below as no regular file.
    const int fd = ::openat(dirFd, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int saved = errno;
    ::close(dirFd);
    if (fd < 0) {
        errno = saved;
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// --- the removal ----------------------------------------------------------------------------

struct GameRemovalWalk
{
    const GameDirectory &directory;
    const InstalledRecord &record;
    const GameRemovalOptions &options;
    PlaceIdentity top;
    std::vector<std::string> keptDirs;        // the configuration's kept folders that are there, in order
    std::vector<std::string> alwaysKeptDirs;  // the folders every removal keeps, that are there
    // The launcher's extraction folders the record names: removed whole.
    std::unordered_set<std::string> extractionFolders;
    // What the walk left (relative): looked at no further once the walk is over.
    std::unordered_set<std::string> leftPaths;
    GameRemovalReport report;

    std::string pathOf(const std::string &relative) const { return directory.m_path + '/' + relative; }

    void leave(const std::string &relative, const std::string &why)
    {
        leftPaths.insert(relative);
        if (report.left.size() < options.listLimit)
            report.left.push_back(pathOf(relative) + ": " + why);
        ++report.leftCount;
    }

    void keepForeign(const std::string &relative)
    {
        if (report.foreign.size() < options.listLimit)
            report.foreign.push_back(pathOf(relative));
        ++report.foreignCount;
    }

    void told(const std::string &path, bool removed) const
    {
        if (options.onFile)
            options.onFile(path, removed);
    }

    // Whether the kept folder at `relative` is there: a directory, or a link in its place,
    // reached from the game directory without following a link on the way.
    bool keptFolderThere(const std::string &relative) const
    {
        int current = ::openat(directory.m_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        std::size_t start = 0;
        for (std::size_t slash = relative.find('/'); current >= 0 && slash != std::string::npos;
             slash = relative.find('/', start)) {
            const std::string part = relative.substr(start, slash - start);
            const int next = ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(current);
            current = next;
            start = slash + 1;
        }
        if (current < 0)
            return false;
        PlaceIdentity identity;
        const bool there = detail::identityAt(current, relative.substr(start).c_str(), &identity)
                           && (identity.isDirectory || identity.isLink);
        ::close(current);
        return there;
    }

    enum class Kept { No, Exactly, OnTheWay };

    // What the kept folders say of the directory at `relative`: kept whole when one of the
    // folders every removal keeps names it; else the first of the configuration's that is it
    // or lies below it (by text) decides; else on the way when one of the folders every
    // removal keeps lies below it.
    Kept keptFolder(const std::string &relative) const
    {
        for (const std::string &kept : alwaysKeptDirs) {
            if (kept == relative)
                return Kept::Exactly;
        }
        for (const std::string &kept : keptDirs) {
            if (kept == relative)
                return Kept::Exactly;
            if (kept.compare(0, relative.size(), relative) == 0)
                return Kept::OnTheWay;
        }
        for (const std::string &kept : alwaysKeptDirs) {
            if (atOrBelow(kept, relative))
                return Kept::OnTheWay;
        }
        return Kept::No;
    }

    bool inKeptFolder(const std::string &relative) const
    {
        const auto below = [&](const std::string &kept) { return atOrBelow(relative, kept); };
        return std::any_of(keptDirs.begin(), keptDirs.end(), below)
               || std::any_of(alwaysKeptDirs.begin(), alwaysKeptDirs.end(), below);
    }

    void walk(int dirFd, const std::string &prefix)
    {
        int error = 0;
        const std::vector<std::string> names = detail::listNames(dirFd, &error);
        if (error != 0)
            leave(prefix.empty() ? std::string(".") : prefix, std::string("cannot be listed: ") + std::strerror(error));
        if (prefix.empty())
            stepPoint("game-removal-listed");
        for (const std::string &name : names) {
            const std::string relative = prefix + name;
            if (prefix.empty() && name == kInstalledRecordName)
                continue;  // the last to go
            PlaceIdentity entry;
            if (!detail::identityAt(dirFd, name.c_str(), &entry)) {
                // Gone (or moved away for now: looked for again at the end).
                if (errno != ENOENT)
                    leave(relative, std::strerror(errno));
                continue;
            }
            if (entry.isDirectory)
                directoryEntry(dirFd, name, relative, entry);
            else
                fileEntry(dirFd, name, relative, entry);
        }
    }

    void directoryEntry(int dirFd, const std::string &name, const std::string &relative, const PlaceIdentity &entry)
    {
        const Kept kept = keptFolder(relative);
        if (kept == Kept::Exactly) {
            report.kept.push_back(pathOf(relative));
            return;
        }
        const bool extraction = kept == Kept::No && extractionFolders.count(relative) != 0;
        if (kept == Kept::No && record.dirs.count(relative) == 0) {
            keepForeign(relative);
            return;
        }
        if (!entry.sameMount(top)) {
            // A folder mounted here is never emptied through the game directory.
            leave(relative, "another mount, not entered");
            told(pathOf(relative), false);
            return;
        }
        if (extraction) {
            // A scratch folder of the launcher's extraction: everything in it is what 7-Zip
            // wrote for the launcher.
            int treeError = 0;
            if (removeDirectoryTreeAt(dirFd, name, pathOf(relative), &treeError,
                                      [this](const std::string &path, bool removed) { told(path, removed); }))
                ++report.removed;
            else
                leave(relative, std::string("not removed whole: ") + std::strerror(treeError));
            return;
        }
        const int child = detail::openDirectoryNoFollow(dirFd, name.c_str());
        PlaceIdentity opened;
        if (child < 0 || !detail::identityOf(child, &opened) || !opened.sameMount(top)) {
            // Swapped for a link or a mount since it was looked at (or moved away: gone).
            const int why = errno;
            if (child >= 0)
                leave(relative, "another mount, not entered");
            else if (why != ENOENT)
                leave(relative, std::strerror(why));
            if (child >= 0)
                ::close(child);
            return;
        }
        walk(child, relative + '/');
        ::close(child);
        if (kept == Kept::OnTheWay) {
            // On the way to a kept folder: emptied of the game's files, and it stays.
            report.kept.push_back(pathOf(relative));
            return;
        }
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0)
            ++report.removed;
        else if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT)
            leave(relative, std::strerror(errno));
        // Not empty: it holds what is not the game's.
    }

    void fileEntry(int dirFd, const std::string &name, const std::string &relative, const PlaceIdentity &entry)
    {
        if (entry.isLink && keptFolder(relative) == Kept::Exactly) {
            report.kept.push_back(pathOf(relative));
            return;
        }
        const bool launcherFile = relative == name && oneOf(options.launcherFiles, name);
        if (entry.isLink && record.dirs.count(relative) != 0 && record.files.count(relative) == 0) {
            // The game's directory is a link now: what the record names below it is not
            // reached, and the link stays as it is.
            leave(relative, "a link in place of the game's directory, not followed");
            return;
        }
        if (!launcherFile && record.files.count(relative) == 0) {
            keepForeign(relative);
            return;
        }
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
            keepForeign(relative);  // a socket, a pipe, a device: never the game's
            return;
        }
        // A link goes as a link, whatever it points at.
        if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) {
            ++report.removed;
            told(pathOf(relative), true);
        } else {
            leave(relative, std::strerror(errno));
            told(pathOf(relative), false);
        }
    }

    enum class Found { Gone, There, Unknown };

    // Where the record's entry stands now, looked up from the game directory through
    // handles that follow no link and stay on its mount. `cache` holds the last directory
    // reached ("" for the game directory itself).
    Found lookUp(const std::string &relative, bool wantDirectory, std::pair<std::string, int> *cache) const
    {
        const std::size_t slash = relative.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
        const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        if (cache->second < 0 || cache->first != folder) {
            if (cache->second >= 0)
                ::close(cache->second);
            cache->first = folder;
            cache->second = ::openat(directory.m_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
            std::vector<std::string> parts;
            detail::cleanParts(folder, &parts);
            for (const std::string &part : parts) {
                if (cache->second < 0)
                    break;
                const int next = ::openat(cache->second, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                const int why = errno;
                PlaceIdentity identity;
                // Gone only when nothing, or a file, is there: a link in the directory's place
                // leaves what lies below it unknown.
                const bool gone = next < 0
                                  && (why == ENOENT
                                      || (why == ENOTDIR && detail::identityAt(cache->second, part.c_str(), &identity)
                                          && !identity.isLink));
                ::close(cache->second);
                cache->second = next;
                if (next < 0) {
                    cache->second = gone ? -ENOENT : -1;
                } else if (!detail::identityOf(next, &identity) || !identity.sameMount(top)) {
                    ::close(next);
                    cache->second = -1;
                }
            }
        }
        if (cache->second == -ENOENT)
            return Found::Gone;
        if (cache->second < 0)
            return Found::Unknown;
        PlaceIdentity identity;
        if (!detail::identityAt(cache->second, name.c_str(), &identity))
            return errno == ENOENT ? Found::Gone : Found::Unknown;
        if (wantDirectory && !identity.isDirectory)
            return Found::Unknown;  // something else in its place: not the game's directory
        return Found::There;
    }

    // After the walk: every file the record names that is still there, not in a kept folder
    // and not left by the walk already, is left now (moved away while the walk ran and back).
    // Returns the entries of the record that are not known to be gone.
    std::vector<std::string> lookForWhatIsLeft()
    {
        std::vector<std::string> remaining;
        std::pair<std::string, int> cache{std::string(), -1};
        for (const std::string &entry : record.entries) {
            const bool isDirectory = !entry.empty() && entry.back() == '/';
            const std::string relative = isDirectory ? entry.substr(0, entry.size() - 1) : entry;
            const Found found = lookUp(relative, isDirectory, &cache);
            if (found == Found::Gone)
                continue;
            remaining.push_back(entry);
            if (found != Found::There || isDirectory || inKeptFolder(relative))
                continue;
            bool alreadyLeft = false;
            for (std::size_t at = relative.size(); !alreadyLeft && at != std::string::npos && at > 0;
                 at = relative.rfind('/', at - 1))
                alreadyLeft = leftPaths.count(relative.substr(0, at)) != 0;
            if (!alreadyLeft)
                leave(relative, "still there after the walk");
        }
        if (cache.second >= 0)
            ::close(cache.second);
        return remaining;
    }

    static GameRemovalReport run(const GameDirectory &directory, const InstalledRecord &record,
                                 const GameRemovalOptions &options)
    {
        GameRemovalWalk walk{directory, record, options, {}, {}, {}, {}, {}, {}};
        if (directory.m_fd < 0 || directory.m_refusal != GameDirRefusal::None
            || !detail::identityOf(directory.m_fd, &walk.top)) {
            walk.report.outcome = GameRemovalReport::Outcome::Incomplete;
            walk.leave(".", refusalText(directory.m_refusal));
            return walk.report;
        }
        for (const std::string &entry : options.keptDirs) {
            const std::string relative = cleanRelativeEntry(entry);
            if (!relative.empty() && walk.keptFolderThere(relative))
                walk.keptDirs.push_back(relative);
        }
        for (const std::string &entry : options.alwaysKeptDirs) {
            const std::string relative = cleanRelativeEntry(entry);
            if (!relative.empty() && walk.keptFolderThere(relative))
                walk.alwaysKeptDirs.push_back(relative);
        }
        for (const std::string &entry : record.entries) {
            if (entry.size() > 1 && entry.back() == '/' && isExtractionFolderPath(entry.substr(0, entry.size() - 1)))
                walk.extractionFolders.insert(entry.substr(0, entry.size() - 1));
        }

        walk.walk(directory.m_fd, std::string());
        stepPoint("game-removal-walked");
        const std::vector<std::string> remaining = walk.lookForWhatIsLeft();

        GameRemovalReport &report = walk.report;
        if (report.leftCount == 0) {
            // The record goes once nothing it names is left; then the game directory itself,
            // when nothing is left in it and it is still the one that was checked.
            if (::unlinkat(directory.m_fd, kInstalledRecordName, 0) != 0 && errno != ENOENT)
                walk.leave(kInstalledRecordName, std::strerror(errno));
            PlaceIdentity there;
            if (report.leftCount == 0 && detail::identityAt(directory.m_parentFd, directory.m_name.c_str(), &there)
                && there.samePlace(walk.top) && ::unlinkat(directory.m_parentFd, directory.m_name.c_str(), AT_REMOVEDIR) == 0)
                report.directoryRemoved = true;
        } else if (remaining.size() != record.entries.size()) {
            // The record names what is left of the game, so that a later removal takes it;
            // written through the open directory, never through a link at its name.
            const std::string recordPath = "/proc/self/fd/" + std::to_string(directory.m_fd) + '/' + kInstalledRecordName;
            if (!writeRecordFile(recordPath, installedRecordText(remaining)))
                walk.leave(kInstalledRecordName, "not rewritten to name what is left");
        }
        if (report.leftCount > 0)
            report.outcome = GameRemovalReport::Outcome::Incomplete;
        else if (report.removed == 0)
            report.outcome = GameRemovalReport::Outcome::NothingRemoved;
        else
            report.outcome = GameRemovalReport::Outcome::Removed;
        return report;
    }
};

GameRemovalReport removeGameFiles(const GameDirectory &directory, const InstalledRecord &record,
                                  const GameRemovalOptions &options)
{
    return GameRemovalWalk::run(directory, record, options);
}

} // namespace platform
