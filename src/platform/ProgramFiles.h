#pragma once
// Where the programs find the files they are shipped with, and the desktop program's working
// folder.
//
// An installation keeps the shipped lists (Pondrel.knownvalues.txt, Pondrel.ignoretextures.txt)
// in share/pondrel beside the folder of the executables (/usr/bin/pondrel and
// /usr/share/pondrel/). A program run from its build tree takes them from the share/ folder of the
// source tree the build was made from, as the build tree's CMakeCache.txt names it. No path is
// built into the programs: they look from where their executable is.

#include <filesystem>
#include <string>

#include "platform/Result.h"

namespace pondrel {

// The running program's executable (/proc/self/exe); empty when the system does not say.
std::filesystem::path executablePath();

// The folder of the shipped lists for a program whose executable is `executable`: the installed
// folder (`PONDREL_SHARE_FROM_BIN` from the executable's folder, "../share/pondrel") when it holds
// the known-values list; else, when the executable lies in a build tree, the share/ folder of its
// source tree when that holds it; else empty.
std::filesystem::path shippedFilesDirectory(const std::filesystem::path& executable);

// The user's home folder: $HOME, else the password database's entry; empty when neither says.
std::filesystem::path homeDirectory();

// The desktop program's working folder, where its settings, log, lists and extracted models
// live: `pondrelHome` ($PONDREL_HOME) when set and not empty, else `home`/Pondrel.
std::filesystem::path workingFolder(const char* pondrelHome, const std::filesystem::path& home);

// Makes `folder` (with its parents) when it is missing and copies into it each shipped file of
// `shipped` that it lacks; a file already there, the user's own copy, is never replaced. An empty
// `shipped` copies nothing. Fails when the folder cannot be made or a file cannot be copied.
Result<> provideWorkingFolder(const std::filesystem::path& folder, const std::filesystem::path& shipped);

// Makes `folder` the current directory.
Result<> enterFolder(const std::filesystem::path& folder);

}  // namespace pondrel
