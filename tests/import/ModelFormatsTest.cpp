// The table of model formats: the order Import Directory loads them in, which format a file is
// by its first bytes and by its name, and the lists the file chooser and the action descriptions
// are made from.

#include <gtest/gtest.h>

#include <string>

#include "support/Files.h"
#include "import/ModelFormats.h"

namespace pondrel {
namespace {

TEST(ModelFormats, KeepTheImportsOrderWithTheNewFormatsAfterIt)
{
    std::vector<std::string> names;
    for (const ModelFormat& format : modelFormats())
        names.push_back(format.name);
    EXPECT_EQ(names, (std::vector<std::string>{"GRF", "3DS", "text model", "glTF", "OBJ", "FBX", "Collada"}));
    EXPECT_EQ(modelFileExtensions(), ".grf;.3ds;.tpm;.gltf;.glb;.obj;.fbx;.dae");
    EXPECT_EQ(modelFilePatterns(), "*.grf;*.3ds;*.tpm;*.gltf;*.glb;*.obj;*.fbx;*.dae");
    EXPECT_EQ(modelFormats().front().view, ModelFormat::View::LevelFile);
}

TEST(ModelFormats, AreFoundByTheFileNameWithoutRegardToCase)
{
    EXPECT_EQ(findModelFormat("C:\\models\\Tree.GLB")->name, "glTF");
    EXPECT_EQ(findModelFormat("/models/tree.Obj")->name, "OBJ");
    EXPECT_EQ(findModelFormat("level.GRF")->name, "GRF");
    EXPECT_EQ(findModelFormat("/models.dae/tree.pid"), nullptr);
}

struct ContentCase {
    const char* file;
    std::string bytes;
    const char* format;  // null: refused
};

class ModelFormatOfFile : public testing::TestWithParam<ContentCase> {};

// The first bytes decide; the name only where they show no format; neither gives no format.
TEST_P(ModelFormatOfFile, IsItsContentsThenItsNames)
{
    const test::TemporaryFolder folder;
    const std::string path = folder.write(GetParam().file, GetParam().bytes).string();
    const ModelFormat* format = modelFormatOf(path);
    if (GetParam().format == nullptr) {
        EXPECT_EQ(format, nullptr) << format->name;
    } else {
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->name, GetParam().format);
    }
}

std::string bytesOf(std::initializer_list<unsigned> values)
{
    std::string bytes;
    for (unsigned value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelFormatOfFile,
    testing::Values(
        ContentCase{"level.grf", bytesOf({0xBE, 0xBA, 0xCE, 0x0A, 0x30, 0, 0, 0}), "GRF"},
        ContentCase{"crate.dat", bytesOf({0x4D, 0x4D, 0x20, 0, 0, 0, 0x02, 0}), "3DS"},
        ContentCase{"truck.obj", "glTF\x02\0\0\0", "glTF"},
        ContentCase{"truck.json", "\xEF\xBB\xBF {\n  \"asset\": {\"version\": \"2.0\"}}", "glTF"},
        ContentCase{"duck.xml", "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"x\" version=\"1.4.1\">", "Collada"},
        ContentCase{"engine.bin", std::string("Kaydara FBX Binary  \0\x1a\0", 23), "FBX"},
        ContentCase{"engine.txt", "; FBX 7.4.0 project file\n", "FBX"},
        // Formats without a mark of their own, and marks that are not whole, go by the name.
        ContentCase{"tree.TPM", "fileinfo\n{\n", "text model"},
        ContentCase{"tree.obj", "v 0 0 0\nv 1 0 0\n", "OBJ"},
        ContentCase{"short.3ds", "MM", "3DS"},
        ContentCase{"empty.gltf", "", "glTF"},
        ContentCase{"notes.json", "{\"name\": \"not a model\"}", nullptr},
        // What the import once read as a text model for want of a better guess is refused now.
        ContentCase{"tree.txt", "fileinfo\n{\n", nullptr},
        ContentCase{"photo.jpg", bytesOf({0xFF, 0xD8, 0xFF, 0xE0}), nullptr}),
    [](const testing::TestParamInfo<ContentCase>& caseInfo) {
        std::string name = caseInfo.param.file;
        for (char& c : name)
            if (c == '.')
                c = '_';
        return name;
    });

}  // namespace
}  // namespace pondrel
