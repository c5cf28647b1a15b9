/*
 * Turns a scene container, from a file or from memory, into a SceneFile or a LevelScn. The public
 * functions clear their result, wrap the input in a ByteSource and pass it to one of two helpers.
 * Each helper runs a Reading over that source and turns an allocation failure into an ordinary
 * error text. Both kinds of read begin with header, name table and directory; a scene then goes on
 * to meshes, values and instances, while a level's SCN needs just one more section. The first step
 * that fails ends the read, and its text travels back in the Result.
 */
#include "level/SceneReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "level/FileStream.h"
#include "level/SceneReading.h"

namespace pondrel {
namespace scenereading {

// The order matters: instances look up meshes by directory index and value tables by id, so both
// must have been read by then.
bool Reading::run(SceneFileLayout* layout)
{
    if (!readHeader() || !readNameTable() || !readDirectory())
        return false;
    // Copied before the meshes are read, so a caller still gets the layout of a file that fails
    // further on. If one of the three steps above fails, the caller's layout is left untouched.
    if (layout != nullptr) {
        layout->header = header_;
        layout->sections = directory_;
        layout->names = nameEntries_;
    }
    // Runs ahead of the section checks below, so a file without a value table or region still
    // leaves its meshes in the scene.
    if (!readMeshes())
        return false;

    // If several entries have the type, the last one in the directory counts.
    const DirectoryEntry* values = nullptr;
    const DirectoryEntry* region = nullptr;
    for (const DirectoryEntry& entry : directory_) {
        if (entry.type == SectionType::ValueTable)
            values = &entry;
        else if (entry.type == SectionType::Region)
            region = &entry;
    }
    if (values == nullptr)
        return fail(kFileHeaderSize, "the file has no .valuetable section");
    if (region == nullptr)
        return fail(kFileHeaderSize, "the file has no .region section");
    progress("Reading values\n");
    if (!readValues(*values))
        return false;
    progress("Reading instances\n");
    return readInstances(*region);
}

bool Reading::runLevelScn(LevelScn& scn)
{
    if (!readHeader() || !readNameTable() || !readDirectory())
        return false;
    // Stored before the Header section is looked for, so the layout is filled in even when the
    // file turns out to be no level's SCN.
    scn.layout = {header_, directory_, nameEntries_};
    // As with the GRF's sections, the last Header section in the directory counts.
    const auto header = std::find_if(directory_.rbegin(), directory_.rend(), [](const DirectoryEntry& entry) {
        return entry.type == SectionType::SceneHeader;
    });
    if (header == directory_.rend())
        return fail(kFileHeaderSize, "the file has no Header section, so it is no level's SCN");
    std::vector<std::uint8_t> block;
    if (!sectionBytes(*header, block))
        return false;
    // The length test keeps the search from starting past the end of a short block. A block of
    // exactly 4 bytes gives an empty search range and fails as well.
    constexpr std::size_t kPathStart = 4;
    const auto pathEnd = block.size() < kPathStart
                             ? block.end()
                             : std::find(block.begin() + kPathStart, block.end(), std::uint8_t{0});
    if (pathEnd == block.end())
        return fail(header->offset, "the Header section of " + std::to_string(block.size()) +
                                        " bytes holds no GRF path that ends in a zero byte");
    // In range, because a zero found at byte 4 or later means at least 5 bytes. With exactly 5,
    // the path is empty and is accepted.
    scn.headerByte = block[0];
    scn.headerBlockSize = header->size;
    scn.grfPath.assign(block.begin() + kPathStart, pathEnd);
    return true;
}

}  // namespace scenereading

namespace {

using scenereading::ByteSource;
using scenereading::Reading;

// Keeps a reference to the stream, which must outlive it.
class StreamSource final : public ByteSource {
public:
    explicit StreamSource(ExpandingFileStream& stream) : stream_(stream) {}
    std::uint64_t length() const override { return static_cast<std::uint64_t>(stream_.contentLength()); }
    bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        // The limit is tested before the cast, since a larger offset would not survive the
        // narrowing to 32 bits.
        return offset <= INT32_MAX && stream_.seek(static_cast<std::int32_t>(offset)) &&
               stream_.readExactly(out.data(), out.size());
    }

private:
    ExpandingFileStream& stream_;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t length() const override { return size_; }
    bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        // Written as a subtraction so that no sum can wrap around. With 100 bytes and offset 90, a
        // read of 10 passes and one of 11 is refused.
        if (offset > size_ || out.size() > size_ - offset)
            return false;
        // An empty read succeeds without calling memcpy, which must not be given null pointers
        // even for zero bytes.
        if (!out.empty())
            std::memcpy(out.data(), data_ + offset, out.size());
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

bool runReading(ByteSource& source, SceneFile& scene, std::FILE* progress, std::string& error,
                SceneFileLayout* layout)
{
    // Every count is checked against the bytes of the file before it is used, but a large file
    // (or a sparse one, all zeros) can hold counts whose tables do not fit in memory: such a
    // file is refused like any other the program cannot read, and the scene is left empty.
    try {
        Reading reading(source, scene, progress);
        const bool ok = reading.run(layout);
        // Copied out while the Reading still exists, since it ends with this block.
        error = reading.error();
        return ok;
    } catch (const std::bad_alloc&) {
        scene.clear();
        error = "there is not enough memory to read the file (" + std::to_string(source.length()) + " bytes)";
        return false;
    }
}

// Unlike runReading, running out of memory clears nothing here: scn keeps whatever was stored
// before the failure.
bool runLevelScnReading(ByteSource& source, LevelScn& scn, std::FILE* progress, std::string& error)
{
    try {
        SceneFile noScene;  // an SCN holds no meshes or instances
        Reading reading(source, noScene, progress);
        const bool ok = reading.runLevelScn(scn);
        error = reading.error();
        return ok;
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory to read the file (" + std::to_string(source.length()) + " bytes)";
        return false;
    }
}

}  // namespace

Result<> SceneReader::read(SceneFile& scene, const std::filesystem::path& path, SceneFileLayout* layout)
{
    // Cleared before the file is opened, so a file that cannot be opened leaves an empty scene,
    // not the previous one.
    scene.clear();
    if (progress_ != nullptr)
        std::fprintf(progress_, "Loading: '%s'\n", path.c_str());
    ExpandingFileStream stream;
    if (!stream.open(path))
        return Error(stream.openError(), 0, path);
    StreamSource source(stream);
    std::string problem;
    if (!runReading(source, scene, progress_, problem, layout))
        return Error(problem, 0, path);
    return {};
}

// The bytes are not copied into the source, so data must stay valid until the call returns. No
// progress lines are printed.
Result<> readSceneBytes(SceneFile& scene, const std::uint8_t* data, std::size_t size, SceneFileLayout* layout)
{
    scene.clear();
    MemorySource source(data, size);
    std::string problem;
    if (!runReading(source, scene, nullptr, problem, layout))
        return Error(problem);
    return {};
}

bool isLevelScn(const SceneFileLayout& layout)
{
    bool header = false;
    for (const DirectoryEntry& entry : layout.sections) {
        // A value table decides at once, wherever it stands in the directory, even after a Header
        // section. An empty directory gives false.
        if (entry.type == SectionType::ValueTable)
            return false;
        header = header || entry.type == SectionType::SceneHeader;
    }
    return header;
}

Result<> SceneReader::readLevelScn(const std::filesystem::path& path, LevelScn& scn)
{
    // Drops the path and layout of an earlier read, so they cannot be mistaken for this file's
    // after a failure.
    scn = LevelScn{};
    if (progress_ != nullptr)
        std::fprintf(progress_, "Loading: '%s'\n", path.c_str());
    ExpandingFileStream stream;
    if (!stream.open(path))
        return Error(stream.openError(), 0, path);
    StreamSource source(stream);
    std::string problem;
    if (!runLevelScnReading(source, scn, progress_, problem))
        return Error(problem, 0, path);
    return {};
}

Result<> readLevelScnBytes(LevelScn& scn, const std::uint8_t* data, std::size_t size)
{
    scn = LevelScn{};
    MemorySource source(data, size);
    std::string problem;
    if (!runLevelScnReading(source, scn, nullptr, problem))
        return Error(problem);
    return {};
}

}  // namespace pondrel
