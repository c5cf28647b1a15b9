/*
 * Checks a level's scene, texture index and page files and prints a line for each finding. Two
 * entry points build a Run and share checkFilesPresent and runChecks: verifyLevel reads the scene
 * from disk and prints everything, while verificationErrorsOnceSaved takes a scene already in
 * memory and keeps only the ERROR lines. Order matters in runChecks: checkInstances fills
 * Run::usedMeshes, which checkMeshes and usedTables then read, and the class counts are reported
 * after the used tables have been visited. isErrorLine recognises an error by its text, so the
 * first word of a message is part of its meaning.
 */
#include "verify/LevelVerification.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "level/LevelPaths.h"
#include "level/SceneFile.h"
#include "level/SceneReader.h"
#include "platform/ByteIO.h"
#include "platform/FileBytes.h"
#include "platform/FileSystem.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureId.h"

namespace pondrel {

namespace {

// The meshes of a scene, in scene order, that at least one instance places.
using MeshSet = std::unordered_set<const Mesh*>;

// The state of one verification. Apart from the printer, the used meshes and the note flag it
// holds references, so the level, the scene and the lists must outlive it. It is built by
// position, so a new field has to be added to both initialisers as well.
struct Run {
    const Level& level;
    const KnownValues& knownValues;
    const IgnoreTextures& ignoreTextures;
    PrintOperation print;
    const SceneFile& scene;
    // Empty until checkInstances has run. The pointers are compared by identity, so two meshes
    // with the same name stay distinct.
    MeshSet usedMeshes;
    // Set once the note about ignored textures is out, so that it appears at most once a run.
    bool ignoreNotePrinted = false;
};

void printHeader(const Run& run)
{
    const Level& level = run.level;
    printLine(run.print, "\nVerifying level...\n");
    printLine(run.print, "    Name: \"%s\"\n", level.name.c_str());
    printLine(run.print, "    SCN: \"%s\"\n", level.scnPath.c_str());
    printLine(run.print, "    GRF: \"%s\"\n", level.grfPath.c_str());
    printLine(run.print, "    PID: \"%s\"\n", level.pidPath.c_str());
    printLine(run.print, "    SWP: \"%s\"\n", level.swpPath.c_str());
    printLine(run.print, "    SPZ: \"%s\"\n", level.spzPath.c_str());
}

// False when the GRF is missing, which ends the run.
bool checkFilesPresent(const Run& run)
{
    // An empty path means that the level has no such file and is not reported. Only a GRF that is
    // named but absent returns false; a missing SCN, PID or SWP is an ERROR line and the remaining
    // checks still run.
    const Level& level = run.level;
    if (!level.scnPath.empty() && !fileExists(level.scnPath))
        printLine(run.print, "ERROR: SCN not found at \"%s\"\n", level.scnPath.c_str());
    if (!level.grfPath.empty() && !fileExists(level.grfPath)) {
        printLine(run.print, "ERROR: GRF not found at \"%s\"\n", level.grfPath.c_str());
        return false;
    }
    if (!level.pidPath.empty() && !fileExists(level.pidPath))
        printLine(run.print, "ERROR: PID not found at \"%s\"\n", level.pidPath.c_str());
    if (!level.swpPath.empty() && !fileExists(level.swpPath))
        printLine(run.print, "ERROR: SWP not found at \"%s\"\n", level.swpPath.c_str());
    return true;
}

void checkFileNames(const Run& run)
{
    const Level& level = run.level;
    // The GRF and PID names are compared even when their paths are empty, the SWP name only when
    // there is one. The first mismatch prints the single line and ends the check, so three wrong
    // names still give one message.
    std::vector<const std::string*> paths{&level.grfPath};
    if (!level.swpPath.empty())
        paths.push_back(&level.swpPath);
    paths.push_back(&level.pidPath);
    for (const std::string* path : paths) {
        if (levelNameOf(*path, LetterCase::AsWritten) != level.name) {
            printLine(run.print, "ERROR: GRF, PID and SWP names don't match.\n");
            return;
        }
    }
}

// An instance named after its mesh carries the mesh's name, optionally followed by "-" and a
// number: Tree-12 places Tree. The name is compared up to that "-".
std::string_view instanceBaseName(std::string_view name)
{
    // Steps back over the trailing digits. For "Tree-12" end stops at 5, the character before it
    // is "-", and the result is "Tree". "Tree12" has no "-" before its digits and is returned
    // whole.
    std::size_t end = name.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1])))
        --end;
    if (end < name.size() && end > 0 && name[end - 1] == '-')
        return name.substr(0, end - 1);
    // A "-" with no number after it is dropped too, so "Tree-" also gives "Tree".
    if (!name.empty() && name.back() == '-')
        return name.substr(0, name.size() - 1);
    return name;
}

// Besides its messages this records the mesh of each instance in usedMeshes, so it must run before
// anything that asks whether a mesh is used.
void checkInstances(Run& run)
{
    printLine(run.print, "  Verifying instances...\n");
    // How often each mesh stands in the mesh list, counted once rather than for every instance.
    std::unordered_map<const Mesh*, int> copies;
    for (const auto& mesh : run.scene.meshes)
        ++copies[mesh.get()];
    for (const auto& instance : run.scene.instances) {
        const std::string& name = instance->name;
        if (name.empty())
            printLine(run.print, "ERROR: Instance has no name\n");
        const Mesh* mesh = instance->mesh;
        if (mesh != nullptr) {
            const std::string_view base = instanceBaseName(name);
            // The mesh name only has to begin with the base name: instance "Tree-12" fits the
            // meshes "Tree" and "TreeBig", but not "Bush". An empty base fits every mesh.
            if (std::string_view(mesh->name).substr(0, base.size()) != base)
                printLine(run.print, "Instance name %s does not match its mesh name %s\n", name.c_str(),
                          mesh->name.c_str());
        }
        if (mesh == nullptr) {
            printLine(run.print, "Instance %s has no mesh\n", name.c_str());
        } else {
            // Inserted even when the mesh turns out not to be in the scene's list; the later
            // checks walk that list, so such an entry has no effect there.
            run.usedMeshes.insert(mesh);
            const auto found = copies.find(mesh);
            // Zero means that the instance points at a mesh outside the scene's list. A mesh
            // listed twice is reported again for each instance that places it.
            const int count = found == copies.end() ? 0 : found->second;
            if (count == 0)
                printLine(run.print, "Mesh of instance %s is not in meshes\n", name.c_str());
            else if (count > 1)
                printLine(run.print, "Mesh %s has multiple copies in meshes\n", mesh->name.c_str());
        }
        // Scales up to one millionth count as zero, so 0.000001 is reported and 0.001 is not.
        if (static_cast<double>(instance->scale) <= 0.000001)
            printLine(run.print, "WARNING: Instance %s has zero or negative scale.\n", name.c_str());
    }
}

bool endsWithIgnoringCase(std::string_view text, std::string_view ending)
{
    if (text.size() < ending.size())
        return false;
    return toLowerAscii(std::string(text.substr(text.size() - ending.size()))) == toLowerAscii(std::string(ending));
}

// Occluders are drawn by the game's occlusion pass, not as ordinary geometry.
bool isOccluder(const Mesh& mesh)
{
    if (mesh.materials.size() != 1)
        return false;
    const std::string& map = mesh.materials[0].colourMap;
    // The ending is 14 characters long, so the size test asks for at least one character before
    // it: the bare file name does not count as an occluder.
    return map.size() > 14 && endsWithIgnoringCase(map, "SOccludet2.bmp");
}

void checkMeshes(const Run& run)
{
    printLine(run.print, "  Verifying meshes...\n");
    for (const auto& owned : run.scene.meshes) {
        const Mesh& mesh = *owned;
        // Null for a mesh without values. The value helpers below are handed the pointer as it is.
        const ValueTable* table = mesh.values.get();
        if (!run.usedMeshes.contains(&mesh))
            printLine(run.print, "Mesh %s is not used\n", mesh.name.c_str());
        if (mesh.name.empty())
            printLine(run.print, "ERROR: Mesh has no name\n");
        if (table != nullptr && table->name != mesh.name)
            printLine(run.print, "NOTE: By convention, mesh name \"%s\" should match it's value name \"%s\"\n",
                      mesh.name.c_str(), table->name.c_str());
        // The type-1 error needs all of its conditions together. A "$" name, "bool Visible =
        // false", a Mesh value of any kind or the occluder texture each exempts the mesh, as does
        // a class other than CInstance, CGun or none.
        const std::string cls = getMeshClassName(mesh);
        // Type-1 geometry is collision geometry; the game cannot draw it.
        if ((cls == "CInstance" || cls == "CGun" || cls.empty()) && mesh.geometryKind == 1 &&
            (mesh.name.empty() || mesh.name[0] != '$') && !isBoolValue(table, "Visible", false) &&
            !hasValue(table, "Mesh") && !isOccluder(mesh))
            printLine(run.print,
                      "ERROR: Type1 geometry \"%s\" can't be visible (make it a '$' object or set \"bool Visible = "
                      "false\")\n",
                      mesh.name.c_str());
        if (cls == "CTerrainObj") {
            // One material without a colour map is enough, and a mesh with no materials at all
            // counts as missing them too. Either way the mesh gets one line.
            bool missing = mesh.materials.empty();
            for (const Material& material : mesh.materials)
                missing = missing || material.colourMap.empty();
            if (missing)
                printLine(run.print, "WARNING: CTerrainObj \"%s\" is missing some textures\n", mesh.name.c_str());
        }
        verifyMeshLimits(mesh, run.print);
    }
}

// The used meshes that carry values, in scene order so that the report reads the same each time.
std::vector<const ValueTable*> usedTables(const Run& run)
{
    // The pointers belong to the meshes of the scene, so the list is valid only while the scene is
    // left unchanged. Walking the mesh list instead of usedMeshes matters because an unordered set
    // of pointers has no stable order.
    std::vector<const ValueTable*> tables;
    for (const auto& mesh : run.scene.meshes)
        if (mesh->values != nullptr && run.usedMeshes.contains(mesh.get()))
            tables.push_back(mesh->values.get());
    return tables;
}

void checkClassCounts(const Run& run, const ValueCheckContext& context)
{
    // Expects the counters to be complete, that is, checkClassValues to have run over each used
    // table. A missing class is an ERROR in all three cases; a repeated one is only a NOTE for
    // CSky and a WARNING for the others.
    if (context.skyCount == 0)
        printLine(run.print, "ERROR: No class CSky found\n");
    else if (context.skyCount > 1)
        printLine(run.print, "NOTE: Multiple classes CSky found\n");
    if (context.terrainPlacementCount == 0)
        printLine(run.print, "ERROR: No class TerrainPlacement found\n");
    else if (context.terrainPlacementCount > 1)
        printLine(run.print, "WARNING: Multiple classes TerrainPlacement found\n");
    if (context.playerCount == 0)
        printLine(run.print, "ERROR: No class Player found\n");
    else if (context.playerCount > 1)
        printLine(run.print, "WARNING: Multiple classes Player found\n");
}

// Meshes the game does not draw need no textures.
bool needsTextures(const Mesh& mesh)
{
    const ValueTable* table = mesh.values.get();
    // Only a string value Mesh exempts the mesh here, whereas the type-1 test in checkMeshes
    // accepts a Mesh value of any kind.
    return !isBoolValue(table, "Visible", false) && !isStringValue(table, "Mesh") && getClassName(table) != "CMagnet" &&
           (mesh.name.empty() || mesh.name[0] != '$');
}

void checkMissingTextures(Run& run, const TextureRecords& records)
{
    // Goes over all meshes of the scene, including those that no instance places.
    for (const auto& owned : run.scene.meshes) {
        const Mesh& mesh = *owned;
        if (!needsTextures(mesh))
            continue;
        // The payload of the first Diffuse is taken as a float whatever its kind.
        const Value* diffuse = findValue(mesh.values.get(), "Diffuse");
        // The factor is part of the texture id together with both map names. The same bitmap under
        // another Diffuse is therefore looked up as another record.
        const float factor = diffuse != nullptr ? diffuse->floatValue() : 1.0f;
        for (const Material& material : mesh.materials) {
            // Any record with the id will do here, with or without mipmaps; only animated textures
            // are asked for mipmaps, in checkAnimatedTexture.
            if (material.colourMap.empty() ||
                records.find(textureIdOf(factor, material.colourMap, material.bumpMap)) != TextureRecords::Found::None)
                continue;
            // The list holds colour map names, so an ignored name covers that map with every bump
            // map and factor.
            if (run.ignoreTextures.contains(material.colourMap)) {
                if (!run.ignoreNotePrinted)
                    printLine(run.print, "NOTE: Some textures known to cause verification problems were ignored. "
                                         "(see file \"Pondrel.ignoretextures.txt\")\n");
                run.ignoreNotePrinted = true;
            } else if (material.bumpMap.empty()) {
                printLine(run.print, "WARNING: PID might be missing texture \"%s\" in mesh %s\n",
                          material.colourMap.c_str(), mesh.name.c_str());
            } else {
                printLine(run.print, "WARNING: PID might be missing texture \"%s\" (bumpmap \"%s\") in mesh %s\n",
                          material.colourMap.c_str(), material.bumpMap.c_str(), mesh.name.c_str());
            }
        }
    }
}

void checkPid(Run& run, const TextureDatabase& database, const TextureRecords& records)
{
    printLine(run.print, "  Verifying PID...\n");
    // The sizes are shown in decimal megabytes: 5500000 prints as 5.5MB.
    printLine(run.print, "    Used %.1fMB of %.1fMB available primary texture space\n",
              static_cast<double>(database.usedPrimary) * 0.000001,
              static_cast<double>(database.availablePrimary) * 0.000001);
    printLine(run.print, "    Used %d of %d available palettes\n", static_cast<int>(database.palettes.size()), 98);
    for (std::size_t i = 0; i < database.entries.size(); ++i) {
        const std::uint32_t occlusion = database.entries[i].occlusion;
        if (occlusion != 0 && occlusion != 0x2000000)
            printLine(run.print, "WARNING: Unexpected PID occlusion value in entry %d.\n", static_cast<int>(i));
    }
    checkMissingTextures(run, records);
}

// The first little-endian word of the SPZ: the length the game expands its pages to. A file
// shorter than a word reads as 0.
std::optional<std::uint32_t> spzSizeWord(const std::string& path)
{
    std::optional<std::vector<std::uint8_t>> bytes = readFileStart(path, 4);
    if (!bytes)
        return std::nullopt;
    // Guarantees the four bytes that u32 reads, since a short file can yield fewer. The bytes 00
    // 10 00 00 give 4096.
    bytes->resize(4);
    return ByteReader(*bytes).u32();
}

void checkPageSizes(const Run& run, const TextureDatabase& database)
{
    const Level& level = run.level;
    printLine(run.print, "  Verifying SWP and SPZ...\n");
    const bool spzPresent = !level.spzPath.empty() && fileExists(level.spzPath);
    // Without a size for the SWP there is nothing to compare, and the check ends silently even
    // when an SPZ exists.
    const auto swpLength = regularFileSize(level.swpPath);
    if (!swpLength)
        return;
    std::uint64_t size = *swpLength;
    // When an SPZ is present its size word replaces the length of the SWP as the limit for the
    // records, because the game expands the SPZ over that file.
    if (spzPresent) {
        const auto word = spzSizeWord(level.spzPath);
        if (!word)
            return;
        if (*word != *swpLength)
            printLine(run.print, "WARNING: SWP file will be overwritten.\n         (Size at beginning of SPZ does not "
                                 "match size of SWP file)\n");
        size = *word;
    }
    // With a size of zero the record check is skipped, so an empty page file does not report each
    // entry.
    if (size == 0)
        return;
    int pastEnd = 0;
    for (const TextureEntry& entry : database.entries) {
        // Computed in 64 bits: a record whose rows reach past 4 GiB lies past the end, it does not
        // wrap around to the start.
        const std::uint64_t rows = entry.height > 0 ? entry.height - 1u : 0u;
        // The last row counts only for its visible width, not for the full pitch. Offset 1000,
        // height 4, pitch 256, width 128 and 16 bits give 1000 + 3 * 256 + 2 * 128 = 2024. A
        // record that ends exactly at the size still fits.
        const std::uint64_t end = std::uint64_t{entry.swpOffset} + rows * entry.pitch +
                                  std::uint64_t{entry.bitsPerPixel / 8} * entry.width;
        if (end > size)
            ++pastEnd;
    }
    if (pastEnd > 0)
        printLine(run.print, "ERROR: %d PID entries extended past end of %s\n", pastEnd, spzPresent ? "SPZ" : "SWP");
}

bool isErrorLine(std::string_view text)
{
    // Leading blanks and line breaks are skipped, because some messages begin with "\n" or an
    // indent. A text of nothing but white space is no error.
    const auto start = text.find_first_not_of(" \t\n");
    return start != std::string_view::npos && text.substr(start).starts_with("ERROR");
}

}  // namespace

// Looks at the mesh alone, with no Run, so it can be called outside a verification. A mesh with no
// vertices and no faces gets both the vertex and the triangle line.
void verifyMeshLimits(const Mesh& mesh, const PrintOperation& print)
{
    const auto vertices = static_cast<std::int64_t>(mesh.positions.size());
    const auto triangles = static_cast<std::int64_t>(mesh.faces.size());
    const auto materials = static_cast<std::int64_t>(mesh.materials.size());
    const std::string label = "mesh " + mesh.name;
    // Too many vertices are reported only while the triangle count is within its limit. A mesh
    // with 7000 vertices and 3000 triangles gets the triangle line alone.
    if (vertices == 0 || (triangles <= 2048 && vertices > 6144))
        printLine(print, "ERROR: %lld vertices in %s (can't be more than 6144)\n", static_cast<long long>(vertices),
                  label.c_str());
    if (triangles == 0 || triangles > 2048)
        printLine(print, "ERROR: %lld triangles in %s (can't be more than 2048)\n",
                  static_cast<long long>(triangles), label.c_str());

    // Each face adds at most one to each counter, however many of its corners are wrong, but one
    // face can raise all three.
    long long badVertices = 0, degenerate = 0, badMaterials = 0;
    for (const Face& face : mesh.faces) {
        const auto& p = face.position;
        if (p[0] < 0 || p[0] >= vertices || p[1] < 0 || p[1] >= vertices || p[2] < 0 || p[2] >= vertices)
            ++badVertices;
        // Compares indices, not coordinates: two different vertices at the same place do not make
        // a face degenerate.
        if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2])
            ++degenerate;
        // With three materials the indices 0 to 2 are valid. A mesh without materials may still
        // use index 0.
        if (face.material < 0 || (materials == 0 && face.material != 0) || (materials > 0 && face.material >= materials))
            ++badMaterials;
    }
    if (badVertices > 0)
        printLine(print, "ERROR: %lld invalid vertex indices in %s\n", badVertices, label.c_str());
    if (degenerate > 0)
        printLine(print, "ERROR: %lld degenerate triangles in %s\n", degenerate, label.c_str());
    if (badMaterials > 0)
        printLine(print, "ERROR: %lld invalid material indices in %s\n", badMaterials, label.c_str());
}

namespace {

// Every check after the header and the file checks, over `run.scene` and the PID `database`
// (null when it could not be read).
void runChecks(Run& run, const KnownValues& knownValues, const TextureDatabase* database)
{
    ValueCheckContext context;
    prepareValueChecks(context, knownValues);
    context.print = run.print;
    checkFileNames(run);
    checkInstances(run);
    checkMeshes(run);

    printLine(run.print, "  Verifying values...\n");
    // Built before the reference pass, which looks up every instance name in it, and used again
    // for the mesh references of the class rules.
    context.scene = SceneNames(run.scene);
    const std::vector<const ValueTable*> tables = usedTables(run);
    for (const ValueTable* table : tables)
        checkValueReferences(context.scene, table, "", run.print);

    // checkClassValues only ever adds to these, so they must start from zero.
    context.skyCount = context.terrainPlacementCount = context.playerCount = 0;
    if (database != nullptr) {
        // Left unset when there is no PID. checkAnimatedTexture then prints a NOTE instead of
        // searching, and the PID checks below are skipped under the same condition.
        context.textures.emplace(*database);
        context.levelName = run.level.name;
    }
    for (const ValueTable* table : tables)
        checkClassValues(context, table);
    checkClassCounts(run, context);

    if (database != nullptr)
        checkPid(run, *database, *context.textures);
    // Stands in for an unread PID: with no entries, checkPageSizes still compares the SWP and SPZ
    // sizes but finds no record past the end.
    const TextureDatabase none;
    if (!run.level.swpPath.empty())
        checkPageSizes(run, database != nullptr ? *database : none);
}

}  // namespace

VerificationOutcome verifyLevel(const Level& level, const KnownValues& knownValues,
                                const IgnoreTextures& ignoreTextures, const PrintOperation& print, std::FILE* progress)
{
    VerificationOutcome outcome;
    // Captures outcome by reference, so it is valid only during this call. Errors are noted even
    // when the caller passed an empty printer.
    const PrintOperation watched = [&](const std::string& text) {
        if (isErrorLine(text))
            outcome.errorPrinted = true;
        if (print)
            print(text);
    };
    SceneFile scene;
    Run run{level, knownValues, ignoreTextures, watched, scene, {}, false};

    printLine(watched, "\nLoading level for verification...");
    // The reader's progress lines start on a line of their own where they share a stream with
    // the messages (pondrel-cli's standard output).
    if (progress != nullptr) {
        std::fputc('\n', progress);
        std::fflush(progress);
    }
    // Reading comes before the header, so the reader's progress lines stand above the level's
    // paths. A missing GRF also fails here, but the message for it comes from checkFilesPresent.
    SceneReader reader(progress);
    const Result<> sceneRead = reader.read(scene, level.grfPath);
    // The run refers to this same object and so sees the cleared scene. An empty scene then also
    // brings the errors for the missing CSky, TerrainPlacement and Player.
    if (!sceneRead)
        scene.clear();  // a file that cannot be trusted is verified as an empty scene

    printHeader(run);
    if (!checkFilesPresent(run))
        return outcome;
    if (!sceneRead)
        printLine(watched, "ERROR: GRF could not be read: %s\n", sceneRead.message().c_str());
    // Says only that the file was read; errors found by the checks are kept apart in errorPrinted.
    outcome.levelRead = sceneRead.ok();
    TextureDatabase database;
    // The error of a failed read is not printed. It reaches runChecks as a null database.
    const bool pidRead = database.readPid(level.pidPath).ok();
    runChecks(run, knownValues, pidRead ? &database : nullptr);
    printLine(watched, "Finished verification.\n\n");
    return outcome;
}

std::vector<std::string> verificationErrorsOnceSaved(const Level& level, const SceneFile& scene,
                                                     std::span<const TextureEntry> newTextures,
                                                     const KnownValues& knownValues,
                                                     const IgnoreTextures& ignoreTextures)
{
    std::vector<std::string> errors;
    // Everything that is not an ERROR line is dropped, notes and warnings included, and the kept
    // texts retain their line breaks.
    const PrintOperation keepErrors = [&](const std::string& text) {
        if (isErrorLine(text))
            errors.push_back(text);
    };
    Run run{level, knownValues, ignoreTextures, keepErrors, scene, {}, false};
    // Looks at the files on disk, so a level whose GRF path names no existing file returns with
    // that one error and the scene is not checked.
    if (!checkFilesPresent(run))
        return errors;
    TextureDatabase database;
    const bool pidRead = database.readPid(level.pidPath).ok();
    // Must come before runChecks, which builds its texture lookup from these entries. When the PID
    // could not be read, the joined records go unused because null is passed.
    database.entries.insert(database.entries.end(), newTextures.begin(), newTextures.end());
    runChecks(run, knownValues, pidRead ? &database : nullptr);
    return errors;
}

}  // namespace pondrel
