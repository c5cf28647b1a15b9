#pragma once
// What a scene must satisfy before it is written: every name and string ends at its first zero
// byte in the file, a name of the name table (a mesh, an instance, a texture) holds at most 255
// bytes, and every face index must lie inside its mesh, or the saved GRF would not
// read again (the reader refuses such a file whole) and the level would be lost at its next
// load. Checked before the first byte of a save is written.

#include <string>

#include "level/SceneFile.h"
#include "platform/Result.h"

namespace pondrel {

// Whether the scene can be written; if not, the first problem, naming the mesh, instance or
// value.
Result<> checkWritable(const SceneFile& scene);

}  // namespace pondrel
