// Writes the seed corpus of fuzz_assimp_file: the glTF sample model read by Assimp and written
// again by Assimp's own exporters in each format the import reads through it, each one file that
// stands alone (the fuzzer reads bytes, nothing beside them):
//   fuzz_make_assimp_seeds examples/models/lantern.gltf fuzz/corpus/assimp_file
// gives lantern.glb, lantern.obj, lantern.dae, lantern.fbx (binary) and lantern-ascii.fbx.

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_make_assimp_seeds MODEL FOLDER\n");
        return 2;
    }
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(argv[1], aiProcess_Triangulate);
    if (scene == nullptr) {
        std::fprintf(stderr, "fuzz_make_assimp_seeds: cannot read '%s': %s\n", argv[1], importer.GetErrorString());
        return 1;
    }
    const std::filesystem::path folder(argv[2]);
    const std::pair<const char*, const char*> formats[] = {
        {"glb2", "lantern.glb"}, {"obj", "lantern.obj"}, {"collada", "lantern.dae"}, {"fbx", "lantern.fbx"},
        {"fbxa", "lantern-ascii.fbx"}};
    Assimp::Exporter exporter;
    for (const auto& [format, file] : formats) {
        const aiExportDataBlob* blob = exporter.ExportToBlob(scene, format);
        if (blob == nullptr) {
            std::fprintf(stderr, "fuzz_make_assimp_seeds: cannot write %s: %s\n", format, exporter.GetErrorString());
            return 1;
        }
        std::ofstream out(folder / file, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(blob->data), static_cast<std::streamsize>(blob->size));
        if (!out) {
            std::fprintf(stderr, "fuzz_make_assimp_seeds: cannot write '%s'\n", (folder / file).c_str());
            return 1;
        }
    }
    return 0;
}
