#pragma once

// The one policy for removing an installed game from the player's disk, for every program
// that does it: the launcher's "Clear Game Resources" and the installer plug-in's uninstall.
//
//  - The game directory is opened once, every part of its path without following a link,
//    and that open directory (its device and inode, not its path) is checked: the home
//    folder, the launcher root, the program's own directory, a folder holding any of them,
//    a folder inside the program's directory and a directory reached through a link are
//    refused; so is one without a usable record of installed files.
//  - What goes is what the record names (see installed-record.h) and the launcher's own
//    files the caller names; in the download cache, only the packages and the extraction
//    folders the record names (another program's files there stay, and so does the folder
//    then); the kept folders (kKeptGameDirs and the configuration's reserved paths) stay
//    whole; everything else stays and is reported as not the game's.
//  - Everything is removed through handles relative to that open directory that never
//    follow a link and never enter another mount: a directory swapped for a link after the
//    check, or a folder mounted inside, is left alone and reported as not removed.
//  - A removal that leaves any of the game's files behind reports it: it is never a success.
//    Every file the record names is looked for again once the walk is over (one moved away
//    while the walk ran and moved back is there again): one still there is left, and the
//    record is rewritten to name what is left of the game.
//
// The caller may run other programs between opening and removing (the anti-cheat
// component's own uninstall): the removal works on the directory that was checked, whatever
// its path names by then. Plain C++17, no Qt.

#include "platform/installed-record.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The places a game directory must never be.
struct ProtectedPlaces
{
    // Refused, and so is every folder holding it.
    std::string launcherRoot;
    // The running program's directory: refused, and so is every folder holding it or inside it.
    std::string programDir;
    // The home folder ($HOME, else the user database's) is always refused, and so is every
    // folder holding it.
};

enum class GameDirRefusal {
    None,
    Missing,         // nothing there
    NotAbsolute,     // empty or relative
    FileSystemRoot,
    ThroughLink,     // a link, or reached through one
    NotDirectory,
    Home,            // the home folder or a folder holding it
    LauncherRoot,    // the launcher root or a folder holding it
    ProgramDir,      // the program's directory, a folder holding it or a folder inside it
    Unreadable       // could not be opened or looked at (error() tells why)
};

// The refusal in words: "the home folder or a folder holding it", ...
const char *refusalText(GameDirRefusal refusal);

// A game directory, opened and checked.
class GameDirectory
{
public:
    static GameDirectory open(const std::string &path, const ProtectedPlaces &places);

    GameDirectory() = default;
    GameDirectory(GameDirectory &&other) noexcept;
    GameDirectory &operator=(GameDirectory &&other) noexcept;
    GameDirectory(const GameDirectory &) = delete;
    GameDirectory &operator=(const GameDirectory &) = delete;
    ~GameDirectory();

    // None when it may be removed (as far as the place goes: the record decides the rest).
    GameDirRefusal refusal() const { return m_refusal; }
    // The errno of an open that failed.
    int error() const { return m_error; }
    // The path it was opened by, cleaned.
    const std::string &path() const { return m_path; }

    // Reads its record of installed files through the handle: false, with the reason, when
    // there is none, it is no regular file (a link, a pipe), it is too large or names too
    // many entries. Lines that name no place below the directory are skipped and counted.
    bool readRecord(InstalledRecord *record, std::string *error, std::size_t *skipped = nullptr) const;

    // The game's own program at `relative` (the anti-cheat component's uninstaller), opened
    // for running it through that very handle (runProgramFile in processes.h): a regular file
    // below this very directory reached without a link. -1 (errno set) otherwise: a program
    // elsewhere is never run in the game's name, whatever is swapped in after this open. The
    // caller closes it.
    int openProgram(const std::string &relative) const;

private:
    friend struct GameRemovalWalk;
    int m_fd = -1;
    int m_parentFd = -1;
    std::string m_name;
    std::string m_path;
    GameDirRefusal m_refusal = GameDirRefusal::Unreadable;
    int m_error = 0;
};

// The launcher's own files at the top of a game directory, removed with the game: the
// package mark and the launcher's version for the game.
inline const std::vector<std::string> kLauncherFilesInGameDir{"product.db", "productVersion.json"};

// The folders of the player's that every removal of the game keeps, with everything in
// them, whatever the record names there (a save a package brought, then played): the saved
// games and the screenshots. The launcher's "Clear Game Resources" and the uninstaller keep
// the same; a configuration's reserved paths come on top (GameRemovalOptions).
inline const std::vector<std::string> kKeptGameDirs{"Q7Game/Saved", "Q7Game/ScreenShot"};

// The launcher's download cache in the game directory, and the prefix of the scratch
// folders its extractions make there ("DownloadCache/extract-XXXXXX"). A scratch folder the
// record names as a directory is the launcher's whole and goes whole.
inline constexpr const char *kDownloadCacheName = "DownloadCache";
inline constexpr const char *kExtractionFolderPrefix = "extract-";
// Whether the clean relative path names a scratch folder of an extraction by its place:
// "DownloadCache/extract-" and a name. Only the record says it is the launcher's.
bool isExtractionFolderPath(const std::string &relative);

struct GameRemovalOptions
{
    // The kept folders of the configuration, relative to the game directory: each one that
    // is there (a directory, or a link in its place) stays with everything in it. The first
    // entry that is the directory or lies below it (by text: "Saved" lies on the way to
    // "Saved2") decides: the directory is kept whole only when that entry names it exactly.
    std::vector<std::string> keptDirs;
    // The folders kept whole whatever keptDirs says (kKeptGameDirs); a directory on the way
    // to one of them is emptied of the game's files and stays.
    std::vector<std::string> alwaysKeptDirs = kKeptGameDirs;
    // The launcher's own files at the top of the game directory, removed with the game.
    std::vector<std::string> launcherFiles = kLauncherFilesInGameDir;
    // Told of every file or link the removal tried (path, gone), for a progress.
    std::function<void(const std::string &path, bool removed)> onFile;
    // How many paths the report lists of each kind (it counts them all).
    std::size_t listLimit = 50;
};

struct GameRemovalReport
{
    enum class Outcome {
        Removed,         // everything the record names is gone
        Incomplete,      // some of the game's files stay: a failure
        NothingRemoved   // nothing of the game was there to remove: a failure
    };
    Outcome outcome = Outcome::NothingRemoved;
    std::size_t removed = 0;        // files, links and directories removed
    std::size_t leftCount = 0;      // the game's entries that stay
    std::vector<std::string> left;  // "path: why", the first listLimit
    std::size_t foreignCount = 0;   // entries that are not the game's, kept
    std::vector<std::string> foreign;
    std::vector<std::string> kept;  // the kept folders met
    bool directoryRemoved = false;  // the game directory itself went (nothing was left in it)

    bool succeeded() const { return outcome == Outcome::Removed; }
};

// Removes what the record names below the open, checked directory (and the launcher's own
// files the options name), then the directories this left empty, then the record and, when
// nothing is left in it, the game directory. When some of the game's files are left the
// record stays, rewritten to name what is left. A directory whose refusal is not None is
// not touched (Incomplete, with the refusal as the reason).
GameRemovalReport removeGameFiles(const GameDirectory &directory, const InstalledRecord &record,
                                  const GameRemovalOptions &options);

} // namespace platform
