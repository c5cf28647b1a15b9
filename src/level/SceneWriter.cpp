/*
 * Turns a scene into a GRF file, and a GRF path into the one-section SCN file that points at it. A
 * GRF takes two passes: the first counts names and picks the instances, the second hands out
 * handles from those counts and then emits the sections. The order matters because sections refer
 * to names by handle, so the counts must be complete before the first section begins. Both kinds
 * of file go through a SafeSave, which is committed only after the output reports success.
 */
#include "level/SceneWriter.h"

#include <cerrno>
#include <unordered_set>

#include "level/SceneCheck.h"
#include "level/SceneWriting.h"
#include "platform/Registry.h"
#include "platform/SafeSave.h"

namespace pondrel {
namespace scenewriting {
namespace {

// Longest name a name-table entry holds: 256 bytes with its terminating zero.
bool nameFits(const std::string& name) { return name.size() + 1 <= kMaxNameLength; }

}  // namespace

// Counts every use of every name, and picks the instances that can be written.
Result<> GrfWriting::collectNames()
{
    if (Result<> writable = checkWritable(scene_); !writable)
        return writable;
    // Counts start at zero and add up across calls, so collecting twice on one object would double
    // them and list the instances twice.
    auto use = [this](const std::string& name) { ++names_[name]; };
    use(".header");
    use(".region");
    use(".valuetable");
    std::unordered_set<const Mesh*> written;
    for (const auto& mesh : scene_.meshes) {
        written.insert(mesh.get());
        use(".geometry");
        use(mesh->name);
        // Must be the same test that the mesh writer uses, since writeMaterials asks for a handle
        // for all three maps of each material, empty names included.
        if (writesMapping(*mesh)) {
            use(".mapping");
            use(".material");
            for (const Material& m : mesh->materials) {
                use(m.colourMap);
                use(m.opacityMap);
                use(m.bumpMap);
            }
        }
    }
    // An instance can only name a mesh of this file.
    for (const auto& instance : scene_.instances) {
        // An instance with no mesh, or with a mesh outside this scene, is left out without an
        // error, and its name is not counted.
        if (instance->mesh != nullptr && written.count(instance->mesh) != 0) {
            instances_.push_back(instance.get());
            use(instance->name);
        }
    }
    // Longer names would make entries that neither the game nor the reader accepts.
    for (const auto& [name, count] : names_) {
        if (!nameFits(name))
            return Error("the name '" + name.substr(0, 40) + "...' is longer than 255 bytes");
    }
    return {};
}

bool GrfWriting::write(std::FILE* file)
{
    // Three sections are fixed: header, region and value table. A mesh adds itself and its
    // geometry, plus mapping and material when writesMapping holds, so one mesh with materials and
    // one plain kind-2 mesh give 3 + 4 + 2 = 9.
    std::size_t sectionCount = 3;
    for (const auto& mesh : scene_.meshes)
        sectionCount += writesMapping(*mesh) ? 4 : 2;

    Output out(file);
    progress("Writing name table\n");
    out.assignHandles(names_);
    out.writePlaceholders(sectionCount);

    ByteWriter header;
    out.beginSection(".header", SectionType::Header);
    header.u32(kSceneMagic);
    header.u32(kHeaderSectionWord);
    out.endSection(header);

    // Taken before the section begins, so that writeInstances can be told where the region lies.
    // The zeros hold its place, sized by the instances that collectNames kept.
    const std::uint64_t regionOffset = out.position();
    out.beginSection(".region", SectionType::Region);
    ByteWriter region;
    region.zeros(4 + kInstanceRecordSize * instances_.size() + 4);
    out.endSection(region);

    progress("Writing meshes\n");
    for (const auto& mesh : scene_.meshes)
        writeMesh(out, *mesh);

    progress("Writing values\n");
    const std::uint32_t valueSectionId = out.nextId();
    writeValues(out);

    progress("Writing instances\n");
    writeInstances(out, regionOffset, valueSectionId);
    // No step above checks for a failed write; the single result is asked for after finish.
    out.finish();
    return out.ok();
}

}  // namespace scenewriting

using scenewriting::GrfWriting;
using scenewriting::NameCounts;
using scenewriting::Output;

namespace {

// A write into the save's temporary file that failed: with the system's reason when the file
// records an error.
Error writeFailure(std::FILE* file, const std::filesystem::path& path)
{
    // errno is passed on only when the stream has its error flag set; otherwise 0 stands for no
    // system reason.
    return Error("cannot write " + path.string(), file != nullptr && std::ferror(file) ? errno : 0, path);
}

}  // namespace

Result<> SceneWriter::write(SceneFile& scene, const std::filesystem::path& path)
{
    GrfWriting writing(scene, progress_);
    // Runs before the save is opened, so a scene refused here touches nothing on disk.
    if (Result<> collected = writing.collectNames(); !collected)
        return Error(collected.message(), 0, path);
    SafeSave save;
    if (Result<> opened = save.open(path); !opened)
        return opened;
    if (progress_ != nullptr)
        std::fprintf(progress_, "Saving: '%s'\n", path.c_str());
    if (!writing.write(save.file()))
        return writeFailure(save.file(), path);
    return save.commit();
}

Result<> SceneWriter::writeLevelScn(const std::filesystem::path& scnPath, const std::string& grfPath)
{
    // A path of exactly 1343 bytes fills the block: 1 + 3 + 1343 + 1 for the ending zero is 1348.
    // One byte more would make the unsigned padding size below wrap around.
    if (grfPath.size() > kMaxScnGrfPath)
        return Error("the GRF path is longer than the " + std::to_string(kMaxScnGrfPath) + " bytes an SCN file holds",
                     0, scnPath);
    SafeSave save;
    if (Result<> opened = save.open(scnPath); !opened)
        return opened;
    if (progress_ != nullptr) {
        std::fprintf(progress_, "Saving: '%s'\n", scnPath.c_str());
        std::fputs("Writing name table\n", progress_);
    }
    bool ok = false;
    {
        NameCounts names{{"Header", 1}};
        Output out(save.file());
        out.assignHandles(names);
        out.writePlaceholders(1);
        out.beginSection("Header", SectionType::SceneHeader);
        ByteWriter block;
        block.u8(22);
        block.zeros(3);
        block.cstring(grfPath);
        block.zeros(kScnBlockSize - block.size());
        out.endSection(block);
        out.finish();
        ok = out.ok();
    }
    if (!ok)
        return writeFailure(save.file(), scnPath);
    return save.commit();
}

Result<> writeLevelScnFor(const Level& level, const std::filesystem::path& winePrefix)
{
    SceneWriter writer;
    // A relative GRF path is resolved against the current directory first, because the conversion
    // depends on where the file lies relative to the prefix.
    const std::string grfAsGameSees = linuxToWindowsPath(std::filesystem::absolute(level.grfPath), winePrefix);
    return writer.writeLevelScn(level.scnPath, grfAsGameSees);
}

}  // namespace pondrel
