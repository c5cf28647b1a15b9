#pragma once
// Placing instances without a window (pondrel-cli place): the changes of the arranging window,
// for scripts. One instance is moved, turned or scaled, copied under a new name, or deleted; or a
// file of rows "instance,mesh,x,y,z,rx,ry,rz,scale" moves the instances it names and adds those
// it does not (of a mesh the level has). Every change is checked before anything is written: an
// unknown instance or mesh, a name that is taken or cannot be stored, a number that is not finite
// or out of the level's bounds, is refused with a line that names it, and then nothing is saved.
// The save is an arranging window's (GeometrySave.h).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actions/AppContext.h"
#include "actions/Arrangement.h"
#include "level/Level.h"
#include "platform/Result.h"

namespace pondrel {

// One row of a placement file. Rotation in degrees, as the text model formats write it.
struct PlacementRow {
    std::size_t line = 0;  // in the file, from 1
    std::string instance, mesh;
    Vec3 position, rotationDegrees;
    float scale = 1.0f;
};

// Reads a placement file: one row a line, nine fields separated by commas (blanks around a field
// are dropped); empty lines and lines starting with "#" are skipped, and so is a first line that
// starts with "instance," (a header). The first row that is not nine fields, or whose numbers are
// not numbers, is refused with its line.
Result<std::vector<PlacementRow>> readPlacementRows(const std::filesystem::path& path);

struct PlaceRequest {
    // One instance...
    std::string instance;
    std::optional<Vec3> position, rotationDegrees;
    std::optional<float> scale;
    std::optional<std::string> copyAs;  // a copy of `instance` under this name, the options applied to it
    bool remove = false;
    // ...or the rows of a placement file.
    std::vector<PlacementRow> rows;
    bool dryRun = false;  // everything up to the save, which is not made
};

enum class PlaceOutcome {
    Saved,
    Unchanged,        // nothing would change
    DryRun,           // the changes were checked and listed; nothing was written
    Refused,          // a change was refused: nothing was written
    LevelUnreadable,  // the level's GRF could not be read
    SaveFailed,       // the save was refused or failed: the level's files are as they were
};

struct PlaceResult {
    PlaceOutcome outcome = PlaceOutcome::Refused;
    bool verificationErrors = false;
};

// Reads the level, makes the changes asked for, and saves them. The caller holds the lock.
PlaceResult placeInstances(AppContext& ctx, const Level& level, const PlaceRequest& request);

}  // namespace pondrel
