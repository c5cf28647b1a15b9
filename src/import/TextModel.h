#pragma once
// Text models (".tpm"): meshes with their geometry and materials, skeletons (bones and skinned
// meshes) and placed instances in plain text. Two versions exist:
//   1.0.2  root-level blocks ("fileinfo", "material", "bone", "skin", "mesh", "instance"), each a
//          header line naming it and a body in braces; the mesh values come from the value file
//          beside the model ("name.values.txt", see values/ValueFile.h).
//   0.21   sections headed by a name in square brackets ("[file info]", "[joints]",
//          "[materials]", "[geometry]", "[objects]", "[values]"), with collision primitives
//          (sphere, diamond, box) among the objects and the values in the file itself.
// A file whose first line holds a "[" is read as 0.21. Problems are logged as NOTE and ERROR
// lines and set the log's problemsReported; reading goes on past every one of them.

#include <filesystem>
#include <memory>
#include <string>

#include "level/SceneFile.h"

namespace pondrel {

class MessageLog;

// Reads the text model at `path` into a new scene (its meshes in file order, its instances), the
// value tables bound to the meshes. Null when the file cannot be opened; nothing is logged then.
std::unique_ptr<SceneFile> readTextModel(const std::filesystem::path& path, MessageLog& log);

// The same for a model whose bytes are given; `path` names it in the messages and places the
// value file of a 1.0.2 model.
std::unique_ptr<SceneFile> readTextModelText(std::string text, const std::filesystem::path& path, MessageLog& log);

// The value file of a 1.0.2 model: the model path up to the last "." of its file name (the whole
// name when it has none), followed by ".values.txt".
std::filesystem::path textModelValueFilePath(const std::filesystem::path& modelPath);

}  // namespace pondrel
