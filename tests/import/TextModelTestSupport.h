#pragma once
// Reading a text model written by the test into a temporary folder, with the lines it logs.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "import/TextModel.h"
#include "support/CapturedLog.h"

namespace pondrel::test {

struct ModelRun {
    std::unique_ptr<SceneFile> scene;
    std::string lines;
    bool problemsReported = false;
};

class TextModelFiles {
public:
    // Writes the model as "model.tpm" and, unless none is given, its value file beside it.
    ModelRun read(const std::string& model, const std::optional<std::string>& values = std::string(),
                  bool verbose = false) const
    {
        if (values)
            folder.write("model.values.txt", *values);
        CapturedLog captured(verbose);
        ModelRun run;
        run.scene = readTextModel(folder.write("model.tpm", model), captured.log);
        run.lines = captured.lines();
        run.problemsReported = captured.log.problemsReported;
        return run;
    }

    std::string modelPath() const { return (folder.path() / "model.tpm").string(); }
    std::string valuesPath() const { return (folder.path() / "model.values.txt").string(); }

    TemporaryFolder folder;
};

inline const Mesh* meshNamed(const SceneFile& scene, const std::string& name)
{
    for (const auto& mesh : scene.meshes) {
        if (mesh->name == name)
            return mesh.get();
    }
    return nullptr;
}

inline const Instance* instanceNamed(const SceneFile& scene, const std::string& name)
{
    for (const auto& instance : scene.instances) {
        if (instance->name == name)
            return instance.get();
    }
    return nullptr;
}

inline std::vector<std::string> meshNames(const SceneFile& scene)
{
    std::vector<std::string> names;
    for (const auto& mesh : scene.meshes)
        names.push_back(mesh->name);
    return names;
}

inline std::vector<std::string> instanceNames(const SceneFile& scene)
{
    std::vector<std::string> names;
    for (const auto& instance : scene.instances)
        names.push_back(instance->name + ":" + instance->mesh->name);
    return names;
}

}  // namespace pondrel::test
