#pragma once
// What the game does with a mesh: draws it, or not (and why not), and which of the level's
// landmarks its instances are. The view hides what the game does not draw unless asked, and
// marks the sky, the terrain placement and the player start.

#include <string_view>

#include "level/SceneFile.h"

namespace pondrel {

enum class MeshRole {
    Shown,      // drawn by the game
    Empty,      // no face that can be drawn
    Invisible,  // bool Visible = false
    Helper,     // a '$' object: placed for its values, never drawn
    Reference,  // its string value "Mesh" names the mesh that is drawn in its place
    Occluder,   // drawn only by the game's occlusion pass
    Collision,  // the first geometry encoding: collision geometry the game cannot draw
};

enum class Landmark { None, Sky, TerrainPlacement, PlayerStart };

MeshRole meshRole(const Mesh& mesh);
Landmark landmarkOf(const Mesh& mesh);

// A name for each role, as the view and its tests print it.
std::string_view roleName(MeshRole role);

}  // namespace pondrel
