/*
 * Moves, copies, adds and deletes instances of a level as a script asks. A request names one
 * instance or carries the rows that readPlacementRows made from a file. placeInstances reads the
 * GRF into a scene, lets PlaceRun make the changes there through an Arrangement, and hands the
 * scene to the save. The save is reached only when no change was refused, so a refusal just
 * discards the scene in memory.
 */
#include "actions/PlaceInstances.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "actions/ArrangeSession.h"
#include "actions/GeometrySave.h"
#include "actions/LevelSnapshot.h"
#include "level/SceneReader.h"

namespace pondrel {
namespace {

constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

// Placings hold radians while requests and rows give degrees: 90 becomes about 1.5708.
Vec3 radiansOf(const Vec3& degrees)
{
    return {degrees.x * kRadiansPerDegree, degrees.y * kRadiansPerDegree, degrees.z * kRadiansPerDegree};
}

// Cuts at each comma and trims blanks and tabs, so there is one more field than there are commas:
// "a, b,," gives "a", "b" and two empty fields. There is no quoting, so a name in a row cannot
// hold a comma.
std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        std::string field = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t first = field.find_first_not_of(" \t");
        field = first == std::string::npos ? std::string() : field.substr(first, field.find_last_not_of(" \t") - first + 1);
        fields.push_back(std::move(field));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

std::string describe(const Placing& placing)
{
    return "(" + formatNumber(placing.position.x) + ", " + formatNumber(placing.position.y) + ", " +
           formatNumber(placing.position.z) + "), rotation (" + formatDegrees(placing.rotation.x) + ", " +
           formatDegrees(placing.rotation.y) + ", " + formatDegrees(placing.rotation.z) + ") degrees, scale " +
           formatNumber(placing.scale);
}

// Applies one request to the scene in memory. The log and the scene must outlive it, as the
// changes go into the caller's scene. added_ counts only instances that rows created, not copies.
class PlaceRun {
public:
    PlaceRun(AppContext& ctx, SceneFile& scene) : log_(ctx.log), arrangement_(scene) {}

    // Each change is made in memory, or refused with a line; true when none was refused.
    bool makeChanges(const PlaceRequest& request)
    {
        // Rows take precedence: when there are some, the request's single instance and its options
        // are ignored.
        if (!request.rows.empty()) {
            bool allMade = true;
            // placeRow stands left of the &&, so it still runs after a refusal and one run reports
            // every bad row. The rows that succeeded stay changed in memory, so the caller must
            // not save the scene after a false.
            for (const PlacementRow& row : request.rows)
                allMade = placeRow(row) && allMade;
            return allMade;
        }
        return placeOne(request);
    }

    const Arrangement& arrangement() const { return arrangement_; }
    std::size_t added() const { return added_; }

private:
    bool refuse(const std::string& why)
    {
        log_.problemsReported = true;
        log_.logMessage("ERROR: %s.\n", why.c_str());
        return false;
    }

    // Starts from the instance's present state and overwrites only what the request gives, so a
    // request with just a scale keeps position and rotation. Deletion is looked at first: with
    // `remove` set, the placing and copyAs have no effect.
    bool placeOne(const PlaceRequest& request)
    {
        const std::optional<std::size_t> index = arrangement_.find(request.instance);
        if (!index)
            return refuse("the level has no instance named \"" + request.instance + "\"");
        InstanceState state = arrangement_.stateOf(*index);
        if (request.remove) {
            if (const Result<> done = arrangement_.remove(std::vector<std::size_t>{*index}); !done)
                return refuse(done.message());
            log_.logMessage("Deleted instance %s (its mesh %s stays in the level).\n", request.instance.c_str(),
                            state.mesh->name.c_str());
            return true;
        }
        if (request.position)
            state.placing.position = *request.position;
        if (request.rotationDegrees)
            state.placing.rotation = radiansOf(*request.rotationDegrees);
        if (request.scale)
            state.placing.scale = *request.scale;
        // `state` is a local copy, so the source instance keeps its own name and placing; the new
        // one refers to the same mesh.
        if (request.copyAs) {
            state.name = *request.copyAs;
            const Result<std::vector<std::size_t>> added =
                arrangement_.add(std::vector<InstanceState>{state}, "copy " + request.instance);
            if (!added)
                return refuse("instance \"" + request.instance + "\" was not copied: " + added.message());
            log_.logMessage("Copied instance %s as %s at %s.\n", request.instance.c_str(), state.name.c_str(),
                            describe(state.placing).c_str());
            return true;
        }
        if (const Result<> done = arrangement_.update(*index, state, "move " + request.instance); !done)
            return refuse(done.message());
        log_.logMessage("Placed instance %s at %s.\n", request.instance.c_str(), describe(state.placing).c_str());
        return true;
    }

    // A row gives a full placing, so unlike placeOne this replaces position, rotation and scale
    // together. Messages of refusals start with the row's line in the file.
    bool placeRow(const PlacementRow& row)
    {
        const std::string where = "line " + std::to_string(row.line) + ": ";
        const Placing placing{row.position, radiansOf(row.rotationDegrees), row.scale};
        if (const std::optional<std::size_t> index = arrangement_.find(row.instance)) {
            InstanceState state = arrangement_.stateOf(*index);
            // A row cannot give an existing instance another mesh; a different mesh name refuses
            // the row.
            if (state.mesh->name != row.mesh)
                return refuse(where + "instance \"" + row.instance + "\" is of mesh \"" + state.mesh->name + "\", not \"" +
                              row.mesh + "\"");
            state.placing = placing;
            if (const Result<> done = arrangement_.update(*index, state, "move " + row.instance); !done)
                return refuse(where + done.message());
            log_.logMessage("Placed instance %s at %s.\n", row.instance.c_str(), describe(placing).c_str());
            return true;
        }
        Mesh* mesh = arrangement_.meshNamed(row.mesh);
        if (mesh == nullptr)
            return refuse(where + "the level has no mesh named \"" + row.mesh + "\" for new instance \"" + row.instance + "\"");
        const Result<std::vector<std::size_t>> added =
            arrangement_.add(std::vector<InstanceState>{{row.instance, mesh, placing}}, "add " + row.instance);
        if (!added)
            return refuse(where + added.message());
        // Additions are listed one by one only in verbose mode; placeInstances logs their total
        // either way.
        if (log_.verbose)
            log_.logMessage("Added instance %s of mesh %s at %s.\n", row.instance.c_str(), row.mesh.c_str(),
                            describe(placing).c_str());
        ++added_;
        return true;
    }

    MessageLog& log_;
    Arrangement arrangement_;
    std::size_t added_ = 0;
};

}  // namespace

Result<std::vector<PlacementRow>> readPlacementRows(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Error("cannot be opened", errno, path);
    std::vector<PlacementRow> rows;
    std::string line;
    for (std::size_t number = 1; std::getline(file, line); ++number) {
        // Binary mode leaves the carriage return of a CRLF line in place. It would end up in the
        // scale field, since splitFields trims only blanks and tabs.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The "#" counts only as the very first character; after a blank the line is read as a
        // row. The first test also keeps front() from being called on an empty line.
        if (line.find_first_not_of(" \t") == std::string::npos || line.front() == '#')
            continue;
        if (rows.empty() && number == 1 && line.rfind("instance,", 0) == 0)
            continue;
        const std::string at = "line " + std::to_string(number);
        const std::vector<std::string> fields = splitFields(line);
        // Must come before the indexing below, which reaches up to fields[8].
        if (fields.size() != 9)
            return Error(at + ": " + std::to_string(fields.size()) + " fields, where a row has 9 "
                              "(instance,mesh,x,y,z,rx,ry,rz,scale)", 0, path);
        PlacementRow row;
        row.line = number;
        row.instance = fields[0];
        row.mesh = fields[1];
        float numbers[7];
        static constexpr const char* kNames[] = {"x", "y", "z", "rx", "ry", "rz", "scale"};
        for (std::size_t k = 0; k < 7; ++k) {
            // The two names come first, so number k is in field k + 2: for k = 3 that is field 5,
            // rx.
            const std::optional<float> value = parseNumber(fields[k + 2]);
            if (!value)
                return Error(at + ": " + kNames[k] + " \"" + fields[k + 2] + "\" is not a number", 0, path);
            numbers[k] = *value;
        }
        row.position = {numbers[0], numbers[1], numbers[2]};
        row.rotationDegrees = {numbers[3], numbers[4], numbers[5]};
        row.scale = numbers[6];
        rows.push_back(std::move(row));
    }
    // getline ends the loop at the end of the file and on a read error alike; without this test a
    // failed read would pass for a shorter file.
    if (file.bad())
        return Error("cannot be read", errno, path);
    return rows;
}

PlaceResult placeInstances(AppContext& ctx, const Level& level, const PlaceRequest& request)
{
    MessageLog& log = ctx.log;
    log.logMessage("Loading level...\n");
    log.logMessage("File: \"%s\"\n", level.scnPath.c_str());
    // Taken before the read, so that a change made while the GRF is being read is noticed at the
    // save too.
    const LevelSnapshot snapshot = LevelSnapshot::of(level);
    SceneFile scene;
    SceneReader reader;
    if (const Result<> read = reader.read(scene, level.grfPath); !read) {
        log.problemsReported = true;
        log.logMessage("ERROR: could not read the level's GRF \"%s\": %s\nThe level is unchanged.\n", level.grfPath.c_str(),
                       read.message().c_str());
        return {PlaceOutcome::LevelUnreadable, false};
    }
    PlaceRun run(ctx, scene);
    if (!run.makeChanges(request)) {
        log.logMessage("Nothing was saved: the level is unchanged.\n");
        return {PlaceOutcome::Refused, false};
    }
    if (run.added() > 0)
        log.logMessage("Added %zu new instances.\n", run.added());
    if (!run.arrangement().modified()) {
        log.logMessage("\nLevel is unchanged, nothing to save.\n");
        return {PlaceOutcome::Unchanged, false};
    }
    // Comes after the changes were made in memory, so a dry run refuses the same rows and logs the
    // same lines as a real one. When nothing would change, the outcome is Unchanged even for a dry
    // run.
    if (request.dryRun) {
        log.logMessage("\nDry run: nothing was saved.\n");
        return {PlaceOutcome::DryRun, false};
    }
    const GeometrySave saved = saveLevelGeometry(ctx, level, scene, snapshot, "pondrel-cli place");
    if (saved.outcome != GeometrySaveOutcome::Saved)
        return {PlaceOutcome::SaveFailed, false};
    // A save with verification errors still counts as Saved, so a caller has to look at the flag
    // as well as the outcome.
    return {PlaceOutcome::Saved, saved.verificationErrors};
}

}  // namespace pondrel
