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
//    files the caller names; the kept folders (the configuration's reserved paths) stay
//    whole; everything else stays and is reported as not the game's.
//  - Everything is removed through handles relative to that open directory that never
//    follow a link and never enter another mount: a directory swapped for a link after the
//    check, or a folder mounted inside, is left alone and reported as not removed.
//  - A removal that leaves any of the game's files behind reports it: it is never a success.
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

    // The path to run the game's own program at `relative` by (the anti-cheat component's
    // uninstaller), or an empty text when it is not a regular file below this very directory
    // reached without a link, or when the path no longer leads to that file (a part of it was
    // swapped after the check): a program elsewhere is never run in the game's name.
    std::string programPath(const std::string &relative) const;

private:
    friend struct GameRemovalWalk;
    int m_fd = -1;
    int m_parentFd = -1;
    std::string m_name;
    std::string m_path;
    GameDirRefusal m_refusal = GameDirRefusal::Unreadable;
    int m_error = 0;
};

// The launcher's own files and directories at the top of a game directory, removed with
// the game: the package mark, the launcher's version for the game, the download cache.
inline const std::vector<std::string> kLauncherFilesInGameDir{"product.db", "productVersion.json"};
inline const std::vector<std::string> kLauncherDirsInGameDir{"DownloadCache"};

struct GameRemovalOptions
{
    // The kept folders, relative to the game directory: each one that is there (a directory,
    // or a link in its place) stays with everything in it. The first entry that is the
    // directory or lies below it (by text: "Saved" lies on the way to "Saved2") decides: the
    // directory is kept whole only when that entry names it exactly.
    std::vector<std::string> keptDirs;
    // The launcher's own files at the top of the game directory, removed with the game.
    std::vector<std::string> launcherFiles = kLauncherFilesInGameDir;
    // The launcher's own directories at the top of the game directory, removed whole.
    std::vector<std::string> launcherDirs = kLauncherDirsInGameDir;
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
// files and directories the options name), then the record, then the directories this left
// empty and, when nothing is left in it, the game directory. A directory whose refusal is
// not None is not touched (Incomplete, with the refusal as the reason).
GameRemovalReport removeGameFiles(const GameDirectory &directory, const InstalledRecord &record,
                                  const GameRemovalOptions &options);

} // namespace platform
