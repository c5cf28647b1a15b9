#pragma once
// The second wall around lib3ds: its reading of a 3DS file runs in a child process
// (platform/ChildProcess.h), so that a fault the check before it (ThreeDsCheck.h) did not foresee
// costs the file, not the program. What the child hands back is untrusted: ThreeDsStream.h checks
// every count and index in it.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/ByteIO.h"
#include "platform/ChildProcess.h"

namespace pondrel {

// The limits of the child that reads one 3DS file. lib3ds needs about twelve times the size of a
// file's face arrays in memory; the largest file read (64 MiB) stays well below the 2 GiB of
// address space allowed.
ChildLimits threeDsReaderLimits();

// `limits` with the output cut to what the meshes and nodes of a file of `fileBytes` can take:
// at most about ten times their bytes in the file (a face of 8 bytes becomes 44, a node of a few
// bytes two names and 13 floats).
ChildLimits limitsFor3dsFile(ChildLimits limits, std::size_t fileBytes);

// How the reader of a 3DS file ended, for its ERROR line: "lib3ds could not read it", "its reader
// was stopped by signal 11", ...
std::string describe3dsReaderEnd(const ChildResult& result, const ChildLimits& limits);

// A reader's test hook (tests make its child crash or hang with it) travels to the child as an
// address among its arguments: the child is a fork of this program, or of the reading host, itself
// one, where a function of the program has the same address. Null for none.
using ReaderHook = void (*)(const std::string& path);
// The start of a reading child's arguments: the hook, then the path of the model.
void writeReaderStart(ByteWriter& out, ReaderHook hook, const std::string& path);
// Reads them back in the child and runs the hook on the path; nothing when they are cut short.
std::optional<std::string> startReader(ByteReader& in);

}  // namespace pondrel
