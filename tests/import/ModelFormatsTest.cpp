// The table of model formats: the order Import Directory loads them in, which format a file name
// is, and the lists the file chooser and the action descriptions are made from.

#include <gtest/gtest.h>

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
    // Import File reads a file of any other name as a text model, as it always has.
    EXPECT_EQ(importFormatOf("tree.TPM").name, "text model");
    EXPECT_EQ(importFormatOf("tree.txt").name, "text model");
    EXPECT_EQ(importFormatOf("tree.fbx").name, "FBX");
}

}  // namespace
}  // namespace pondrel
