#pragma once
// Level verification: reads a level's geometry, texture index and page sizes and reports, one
// line each, what is known to break the game (names, counts, mesh limits, classes and their
// values, references between objects, textures missing from the index, records past the end of
// the texture pages). It never changes a file and never sets the problems-reported flag; the
// printed lines are the whole result for the user.

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "level/Level.h"
#include "level/SceneFile.h"
#include "textures/TextureDatabase.h"
#include "values/KnownValues.h"
#include "verify/ValueChecks.h"

namespace pondrel {

struct VerificationOutcome {
    bool levelRead = false;     // the GRF was found and read as a scene file
    bool errorPrinted = false;  // some printed line was an ERROR line
};

// Runs every check in its order, printing through `print`. The scene reader's progress lines go
// to `progress` (standard output in the program; null prints none). A GRF that is missing ends the
// run after its ERROR line; one that cannot be read is reported and verified as an empty scene.
VerificationOutcome verifyLevel(const Level& level, const KnownValues& knownValues,
                                const IgnoreTextures& ignoreTextures, const PrintOperation& print,
                                std::FILE* progress = stdout);

// The ERROR lines the verification will print once `scene` is saved as the level's GRF and the
// texture records `newTextures` have joined its PID, without writing anything: a save asks about
// them before it writes, rather than saving a level that fails the verification after it.
std::vector<std::string> verificationErrorsOnceSaved(const Level& level, const SceneFile& scene,
                                                     std::span<const TextureEntry> newTextures,
                                                     const KnownValues& knownValues,
                                                     const IgnoreTextures& ignoreTextures);

// The limits of the game's mesh buffers (6144 vertices, 2048 triangles) and the face indices
// that must lie inside the mesh; one line for each kind of problem, with its count.
void verifyMeshLimits(const Mesh& mesh, const PrintOperation& print);

}  // namespace pondrel
