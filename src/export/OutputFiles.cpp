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

constexpr std::array<OutputFormatInfo, 4> kFormats = {{
    {OutputFormat::Grf, "grf", ".grf", "GRF (for Import File)", "use Import File"},
    {OutputFormat::Glb, "glb", ".glb", "glTF binary (.glb)", "in Blender: File > Import > glTF 2.0 (.glb/.gltf)"},
    {OutputFormat::Gltf, "gltf", ".gltf", "glTF text (.gltf)", "in Blender: File > Import > glTF 2.0 (.glb/.gltf)"},
    {OutputFormat::Obj, "obj", ".obj", "OBJ (.obj, .mtl and pictures)", "in Blender: File > Import > Wavefront (.obj)"},
}};

fs::path materialLibraryOf(const fs::path& target)
{
    fs::path library = target;
    library.replace_extension(".mtl");
    return library;
}

Result<> saveText(const fs::path& path, const std::string& text) { return saveFileWhole(path, text.data(), text.size()); }

Result<> saveGlb(const GlbParts& parts, const fs::path& target)
{
    if (!parts.fits)
        return Error("the model is larger than the 4 GB a .glb can hold; write it as .gltf", 0, target);
    SafeSave save;
    if (Result<> opened = save.open(target); !opened)
        return opened;
    const auto put = [&save](const void* data, std::size_t size) {
        return size == 0 || std::fwrite(data, 1, size, save.file()) == size;
    };
    if (!put(parts.start.data(), parts.start.size()) || !put(parts.json.data(), parts.json.size()) ||
        !put(parts.binaryStart.data(), parts.binaryStart.size()) || !put(parts.buffer.data(), parts.buffer.size())) {
        const int error = errno;
        save.abandon();
        return Error("cannot write " + target.string(), error, target);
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

std::optional<OutputFormat> outputFormatOfPath(const fs::path& path)
{
    const std::string extension = toLowerAscii(path.extension().string());
    for (const OutputFormatInfo& info : kFormats)
        if (info.extension == extension)
            return info.format;
    return std::nullopt;
}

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
    case OutputFormat::Glb: return saveGlb(glbParts(scene), target);
    case OutputFormat::Gltf: return saveText(target, gltfFile(scene));
    case OutputFormat::Obj: {
        for (const ExportImage& image : scene.images)
            if (Result<> saved = saveFileWhole(target.parent_path() / image.name, image.png.data(), image.png.size()); !saved)
                return saved;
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
