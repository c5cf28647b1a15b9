/*
 * Works out where a program's files are from the place of its executable, and prepares the folder
 * it works in. The path from executablePath() is what shippedFilesDirectory() searches from, and
 * homeDirectory() supplies the fallback for workingFolder(). Both results then fit
 * provideWorkingFolder(), which has to come before enterFolder(), as the latter creates nothing.
 * Nothing is remembered between calls.
 */
#include "platform/ProgramFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/FileSystem.h"

#ifndef PONDREL_SHARE_FROM_BIN
#define PONDREL_SHARE_FROM_BIN "../share/pondrel"
#endif

namespace pondrel {

namespace fs = std::filesystem;

namespace {

// The list every shipped folder holds; a folder without it is not one.
constexpr const char* kShippedMark = "Pondrel.knownvalues.txt";

bool holdsShippedFiles(const fs::path& folder)
{
    return !folder.empty() && fileExists(folder / kShippedMark);
}

// The source tree of the build tree that holds `folder`: the nearest CMakeCache.txt above it
// names it in its Pondrel_SOURCE_DIR entry. Empty outside a build tree.
fs::path sourceTreeOfBuild(const fs::path& folder)
{
    const std::string key = "Pondrel_SOURCE_DIR:STATIC=";
    // From /w/build/bin this tries /w/build/bin, /w/build, /w and / in turn; a relative folder
    // runs out at the empty path instead.
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        std::ifstream cache(at / "CMakeCache.txt");
        for (std::string line; cache && std::getline(cache, line);) {
            if (line.starts_with(key))
                return line.substr(key.size());
        }
        // The nearest cache ends the search even when it lacks the entry. The root has to end it
        // too: its parent_path() is the root again, so the path would never become empty.
        if (cache.is_open() || at == at.root_path())
            break;
    }
    return {};
}

}  // namespace

fs::path executablePath()
{
    std::error_code ec;
    const fs::path path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : path;
}

fs::path shippedFilesDirectory(const fs::path& executable)
{
    if (executable.empty())
        return {};
    const fs::path folder = executable.parent_path();
    // Normalised as text, without looking at the disk: /usr/bin/../share/pondrel becomes
    // /usr/share/pondrel.
    const fs::path installed = (folder / PONDREL_SHARE_FROM_BIN).lexically_normal();
    if (holdsShippedFiles(installed))
        return installed;
    const fs::path source = sourceTreeOfBuild(folder);
    if (!source.empty() && holdsShippedFiles(source / "share"))
        return source / "share";
    return {};
}

fs::path homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0)
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
        return user->pw_dir;
    return {};
}

fs::path workingFolder(const char* pondrelHome, const fs::path& home)
{
    if (pondrelHome != nullptr && *pondrelHome != 0)
        return pondrelHome;
    return home / "Pondrel";
}

Result<> provideWorkingFolder(const fs::path& folder, const fs::path& shipped)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        return Error("cannot make the folder '" + folder.string() + "': " + (ec ? ec.message() : "it is a file"), 0,
                     folder);
    if (shipped.empty())
        return {};
    // A failure to open or advance sets ec and ends the loop just as the last entry does; only the
    // check of ec after the loop tells the two apart.
    for (fs::directory_iterator it(shipped, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        const fs::path target = folder / it->path().filename();
        // symlink_status() does not follow a link, so even a link whose target is gone counts as
        // present and is kept.
        if (fs::exists(fs::symlink_status(target)))
            continue;  // the user's own copy
        std::error_code copyError;
        fs::copy_file(it->path(), target, fs::copy_options::skip_existing, copyError);
        if (copyError)
            return Error("cannot copy '" + it->path().string() + "' to '" + folder.string() + "': " + copyError.message(),
                         0, target);
    }
    if (ec)
        return Error("cannot list '" + shipped.string() + "': " + ec.message(), 0, shipped);
    return {};
}

Result<> enterFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::current_path(folder, ec);
    if (ec)
        return Error("cannot enter the folder '" + folder.string() + "': " + ec.message(), 0, folder);
    return {};
}

}  // namespace pondrel
