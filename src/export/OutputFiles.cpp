/*
 * Holds the table of output formats, finds a format by word or extension, and saves a scene in the
 * chosen one. A text or picture is built whole in memory and then saved, while a binary glTF is
 * streamed piece by piece into a SafeSave. For an OBJ the order is pictures, material library,
 * model, and the first failure ends the writing.
 */
#include "export/OutputFiles.h"

#include <array>
#include <cerrno>
#include <cstdio>

#include "export/GltfExport.h"
#include "export/ObjExport.h"
#include "platform/FileSystem.h"
#include "platform/SafeSave.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

// GRF has to stay first, since outputFormatInfo falls back on the front entry. Words and
// extensions must be lower case, because the lookups lower only what they are given.
constexpr std::array<OutputFormatInfo, 4> kFormats = {{
    {OutputFormat::Grf, "grf", ".grf", "GRF (for Import File)", "use Import File"},
    {OutputFormat::Glb, "glb", ".glb", "glTF binary (.glb)", "in Blender: File > Import > glTF 2.0 (.glb/.gltf)"},
    {OutputFormat::Gltf, "gltf", ".gltf", "glTF text (.gltf)", "in Blender: File > Import > glTF 2.0 (.glb/.gltf)"},
    {OutputFormat::Obj, "obj", ".obj", "OBJ (.obj, .mtl and pictures)", "in Blender: File > Import > Wavefront (.obj)"},
}};

// Replaces only the last extension: "house.v2.obj" gives "house.v2.mtl".
fs::path materialLibraryOf(const fs::path& target)
{
    fs::path library = target;
    library.replace_extension(".mtl");
    return library;
}

Result<> saveText(const fs::path& path, const std::string& text) { return saveFileWhole(path, text.data(), text.size()); }

Result<> saveGlb(const ExportScene& scene, const fs::path& target)
{
    SafeSave save;
    if (Result<> opened = save.open(target); !opened)
        return opened;
    // Tells a failed disk write from a failure of the glTF writer itself: it stays 0 unless a
    // piece was cut short. errno is copied at once, as later calls, such as those of abandon(),
    // may change it.
    int error = 0;
    const Result<> written = writeGlb(scene, [&save, &error](std::span<const std::uint8_t> piece) {
        if (std::fwrite(piece.data(), 1, piece.size(), save.file()) == piece.size())
            return true;
        error = errno;
        return false;
    });
    if (!written) {
        save.abandon();
        return error != 0 ? Error("cannot write " + target.string(), error, target) : written.error().within(target.string());
    }
    return save.commit();
}

}  // namespace

std::span<const OutputFormatInfo> outputFormats() { return kFormats; }

const OutputFormatInfo& outputFormatInfo(OutputFormat format)
{
    for (const OutputFormatInfo& info : kFormats)
        if (info.format == format)
            return info;
    return kFormats.front();
}

std::optional<OutputFormat> outputFormatNamed(std::string_view word)
{
    const std::string lower = toLowerAscii(std::string(word));
    for (const OutputFormatInfo& info : kFormats)
        if (info.word == lower)
            return info.format;
    return std::nullopt;
}

// The extension keeps its dot, so "HOUSE.GLB" is looked up as ".glb"; a path without an extension
// matches no format.
std::optional<OutputFormat> outputFormatOfPath(const fs::path& path)
{
    const std::string extension = toLowerAscii(path.extension().string());
    for (const OutputFormatInfo& info : kFormats)
        if (info.extension == extension)
            return info.format;
    return std::nullopt;
}

// Must list the same files in the same order as writeOutputFiles saves them.
std::vector<fs::path> outputFilePaths(const ExportScene& scene, OutputFormat format, const fs::path& target)
{
    std::vector<fs::path> paths;
    if (format == OutputFormat::Obj) {
        for (const ExportImage& image : scene.images)
            paths.push_back(target.parent_path() / image.name);
        paths.push_back(materialLibraryOf(target));
    }
    paths.push_back(target);
    return paths;
}

Result<> writeOutputFiles(const ExportScene& scene, OutputFormat format, const fs::path& target)
{
    switch (format) {
    case OutputFormat::Glb: return saveGlb(scene, target);
    case OutputFormat::Gltf: return saveText(target, gltfFile(scene));
    case OutputFormat::Obj: {
        for (const ExportImage& image : scene.images)
            if (Result<> saved = saveFileWhole(target.parent_path() / image.name, image.png.data(), image.png.size()); !saved)
                return saved;
        // Only the file name goes into the OBJ, not the folder, so the files can be moved
        // together.
        const ObjFiles files = objFiles(scene, materialLibraryOf(target).filename().string());
        if (Result<> saved = saveText(materialLibraryOf(target), files.mtl); !saved)
            return saved;
        return saveText(target, files.obj);
    }
    case OutputFormat::Grf: break;
    }
    return Error("a GRF is written by the level's scene writer");
}

}  // namespace pondrel
