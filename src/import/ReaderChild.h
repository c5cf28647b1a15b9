#pragma once
// What the two model readers that run in a child process share: lib3ds for 3DS files
// (ThreeDsConversion.h) and Assimp for glTF, OBJ, FBX and Collada files (AssimpModel.h). Each
// reader's child is a job (platform/ChildProcess.h) whose arguments start with the path of the
// model, whose end is told in the ERROR line that names the model, and which tests may replace.

#include <optional>
#include <string>

#include "platform/ByteIO.h"
#include "platform/ChildProcess.h"

namespace pondrel {

// The start of a reading child's arguments: the path of the model, as it is on disk.
void writeReaderStart(ByteWriter& out, const std::string& path);
// Reads it back in the child; nothing when the arguments are cut short.
std::optional<std::string> startReader(ByteReader& in);

// How a reader runs its child. Its end is told in the reader's ERROR line with describeChildEnd,
// alike for every reader ("its reader ran out of memory", "... was stopped by signal 11").
struct ReaderChildOptions {
    explicit ReaderChildOptions(const ChildLimits& readerLimits) : limits(readerLimits) {}

    ChildLimits limits;
    // For tests: a job run in the reader's place, with the reader's arguments, limits and
    // sandbox (making the child crash, hang or try what its sandbox forbids). Null, as the
    // programs run it: the reader's own job. Nothing of it travels to the child but the job the
    // child runs, as for any job.
    ChildJob testJob = nullptr;

    ChildJob jobOr(ChildJob reader) const { return testJob != nullptr ? testJob : reader; }
};

}  // namespace pondrel
