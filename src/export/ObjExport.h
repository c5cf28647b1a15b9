#pragma once
// Scenes written as Wavefront OBJ, the oldest format every modelling tool opens, with its
// material library (.mtl) and the pictures beside it as PNG files. OBJ has no tree of nodes: each
// node that shows a mesh becomes an object ("o") of its own, its points already placed where the
// node puts them; a mesh that several nodes show is written once for each. Texture coordinates
// start at the bottom left of the picture, as the level's do.
//
// Names are written as UTF-8; a blank or control character in a name, which would end the name
// in an OBJ or MTL line, becomes "_". Materials of one name are told apart with "-2", "-3", ...

#include <string>

#include "export/ExportScene.h"

namespace pondrel {

struct ObjFiles {
    std::string obj;
    std::string mtl;
};

// The OBJ text and its material library; the OBJ names the library `mtlFileName`, and the library
// names each picture by its file name (ExportImage::name), for files beside them.
ObjFiles objFiles(const ExportScene& scene, const std::string& mtlFileName);

}  // namespace pondrel
