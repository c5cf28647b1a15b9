/*
 * Turns a loaded scene into flat drawing arrays and then keeps the instance list consistent while
 * it is edited. The constructor runs in a fixed order: addMesh appends the vertices, indices and
 * parts of each mesh, a second pass turns the parts' provisional texture numbers into shared
 * slots, and only then are instances placed, because placeInstance reads the finished bounds of
 * their mesh. Later edits that place an instance go through the same placeInstance, which refuses
 * a non-finite matrix before it writes anything. Successful edits raise generation_, and
 * allBounds_ only grows, so moving or removing an instance does not shrink it.
 */
#include "view/ViewScene.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "textures/TextureId.h"

namespace pondrel {

// An empty box has low at 1e30 and high at -1e30, so the first ordinary point becomes both
// corners. The argument order matters for NaN: std::min and std::max return their first argument
// when the comparison fails, so a NaN coordinate leaves the bound as it was.
void Box::add(const QVector3D& point)
{
    low = QVector3D(std::min(low.x(), point.x()), std::min(low.y(), point.y()), std::min(low.z(), point.z()));
    high = QVector3D(std::max(high.x(), point.x()), std::max(high.y(), point.y()), std::max(high.z(), point.z()));
}

// The corners of an empty box are its inverted start values; adding them as points would stretch
// this box to 1e30 in every direction, hence the test.
void Box::add(const Box& box)
{
    if (!box.empty()) {
        add(box.low);
        add(box.high);
    }
}

// Only the 3 x 3 part is scaled; the position goes unscaled into entries 3, 7 and 11 of the
// row-major array. For example, a quarter turn about z with scale 2 and position (10, 0, 0) takes
// the point (1, 0, 0) to (0, 2, 0) and then to (10, 2, 0).
Placement placementOf(const Vec3& position, const Vec3& rotation, float scale)
{
    const double ca = std::cos(rotation.x), sa = std::sin(rotation.x);
    const double cb = std::cos(rotation.y), sb = std::sin(rotation.y);
    const double cc = std::cos(rotation.z), sc = std::sin(rotation.z);
    // Rz(c) x Ry(b) x Rx(a), scaled.
    const double r[3][3] = {{cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa},
                            {sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa},
                            {-sb, cb * sa, cb * ca}};
    const float t[3] = {position.x, position.y, position.z};
    Placement p{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            p[static_cast<std::size_t>(row * 4 + column)] = static_cast<float>(r[row][column] * scale);
        p[static_cast<std::size_t>(row * 4 + 3)] = t[row];
    }
    return p;
}

QVector3D place(const Placement& p, const QVector3D& v)
{
    return {p[0] * v.x() + p[1] * v.y() + p[2] * v.z() + p[3], p[4] * v.x() + p[5] * v.y() + p[6] * v.z() + p[7],
            p[8] * v.x() + p[9] * v.y() + p[10] * v.z() + p[11]};
}

namespace {

QVector3D vec(const Vec3& v) { return {v.x, v.y, v.z}; }

std::int8_t normalByte(float component)
{
    return static_cast<std::int8_t>(component * 127.0f + (component < 0 ? -0.5f : 0.5f));
}

// Accepts a vector of any length. A zero, NaN or infinite one is stored as the zero normal rather
// than divided; the negated comparison is what catches NaN. A vector already within the tolerance
// of unit length skips the square root and division.
void packNormal(ViewVertex& vertex, QVector3D normal)
{
    const float squared = normal.lengthSquared();
    if (!(squared > 1e-24f) || !std::isfinite(squared))
        normal = QVector3D();
    else if (std::fabs(squared - 1.0f) > 1e-4f)
        normal /= std::sqrt(squared);
    vertex.normal[0] = normalByte(normal.x());
    vertex.normal[1] = normalByte(normal.y());
    vertex.normal[2] = normalByte(normal.z());
    vertex.normal[3] = 0;
}

ViewVertex vertexOf(const Vec3& position, const QVector3D& normal, const Vec2& uv)
{
    ViewVertex v{};
    v.position[0] = position.x;
    v.position[1] = position.y;
    v.position[2] = position.z;
    packNormal(v, normal);
    v.uv[0] = uv.u;
    v.uv[1] = uv.v;
    return v;
}

bool inRange(std::int32_t index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

bool finite(const Placement& p)
{
    for (float f : p)
        if (!std::isfinite(f))
            return false;
    return true;
}

// Boxes the eight transformed corners of the local box, so the result encloses the placed mesh but
// can be larger than the tightest fit once it is rotated. Bits 0, 1 and 2 of `corner` choose high
// or low for x, y and z: corner 5 is high x, low y, high z. A mesh without bounds yields the
// instance's position as a single point, so the box is not left empty.
Box placedBounds(const Placement& p, const Box& local, const QVector3D& position)
{
    Box box;
    if (local.empty()) {
        box.add(position);
        return box;
    }
    for (int corner = 0; corner < 8; ++corner)
        box.add(place(p, {(corner & 1) != 0 ? local.high.x() : local.low.x(),
                          (corner & 2) != 0 ? local.high.y() : local.low.y(),
                          (corner & 4) != 0 ? local.high.z() : local.low.z()}));
    return box;
}

}  // namespace

ViewScene::ViewScene(const SceneFile& scene)
{
    std::unordered_map<const Mesh*, std::uint32_t> meshIndex;
    std::unordered_map<std::uint32_t, std::int32_t> textureSlots;
    std::vector<std::uint32_t> slotsOfIds;
    // Room for every corner of every face, so that the arrays grow once.
    std::size_t corners = 0;
    for (const auto& mesh : scene.meshes)
        corners += 3 * mesh->faces.size();
    vertices.reserve(corners);
    indices.reserve(corners);
    meshes.reserve(scene.meshes.size());
    for (const auto& mesh : scene.meshes) {
        // The index is read before addMesh runs, which relies on addMesh appending exactly one
        // entry to `meshes` on each call, even for a mesh without usable faces.
        meshIndex.emplace(mesh.get(), static_cast<std::uint32_t>(meshes.size()));
        addMesh(*mesh, slotsOfIds);
    }
    // Every part named its texture identifier in `texture`; each identifier gets one slot.
    for (ViewMesh& mesh : meshes) {
        for (ViewPart& part : mesh.parts) {
            if (part.texture < 0)
                continue;
            const std::uint32_t id = slotsOfIds[static_cast<std::size_t>(part.texture)];
            // For parts that name identifiers A, B, A, addMesh left the numbers 0, 1, 2; this pass
            // rewrites them to 0, 1, 0 and leaves textureIds as A, B. The new slot number equals
            // the size before the push, so the push must happen exactly when the entry was added.
            const auto [slot, added] = textureSlots.emplace(id, static_cast<std::int32_t>(textureIds.size()));
            if (added)
                textureIds.push_back(id);
            part.texture = slot->second;
        }
    }
    instances.reserve(scene.instances.size());
    for (const auto& instance : scene.instances) {
        // Instances refer to their mesh by pointer, so one whose mesh is not in the scene's own
        // list has no index here and is dropped.
        const auto found = meshIndex.find(instance->mesh);
        if (found == meshIndex.end())
            continue;
        ViewInstance out;
        out.name = instance->name;
        out.mesh = found->second;
        if (placeInstance(out, instance->position, instance->rotation, instance->scale))
            instances.push_back(std::move(out));
    }
}

// Expects instance.mesh to be a valid index already. Everything derived from the placement is
// written here together, and a refused placement leaves the instance untouched, which setPlacement
// depends on.
bool ViewScene::placeInstance(ViewInstance& instance, const Vec3& position, const Vec3& rotation, float scale)
{
    const Placement placement = placementOf(position, rotation, scale);
    if (!finite(placement))
        return false;
    const ViewMesh& mesh = meshes[instance.mesh];
    instance.position = vec(position);
    instance.placement = placement;
    instance.bounds = placedBounds(placement, mesh.bounds, instance.position);
    // A negative scale mirrors the mesh through the matrix, but a radius must stay positive, so
    // the magnitude is kept for it.
    instance.scale = std::fabs(scale);
    instance.centre = place(placement, mesh.sphereCentre);
    instance.radius = mesh.sphereRadius * instance.scale;
    // Far beyond any level, a radius is no longer a number the culling can use.
    if (!std::isfinite(instance.radius) || !std::isfinite(instance.centre.lengthSquared()))
        instance.radius = std::numeric_limits<float>::max();
    allBounds_.add(instance.bounds);
    return true;
}

void ViewScene::setPlacement(std::size_t instance, const Vec3& position, const Vec3& rotation, float scale)
{
    if (instance >= instances.size())
        return;
    if (placeInstance(instances[instance], position, rotation, scale))
        ++generation_;
}

std::size_t ViewScene::addInstance(std::string name, std::uint32_t mesh, const Vec3& position, const Vec3& rotation,
                                   float scale)
{
    return insertInstance(instances.size(), std::move(name), mesh, position, rotation, scale);
}

// An `at` equal to the number of instances appends. The placement is tried before the insertion,
// so a refusal changes neither the list nor the generation. Insertion can move the elements in
// memory, so references into `instances` must not be kept across it. The new instance starts
// without a highlight, whatever names were highlighted before.
std::size_t ViewScene::insertInstance(std::size_t at, std::string name, std::uint32_t mesh, const Vec3& position,
                                      const Vec3& rotation, float scale)
{
    if (mesh >= meshes.size() || at > instances.size())
        return kNoInstance;
    ViewInstance out;
    out.name = std::move(name);
    out.mesh = mesh;
    if (!placeInstance(out, position, rotation, scale))
        return kNoInstance;
    instances.insert(instances.begin() + static_cast<std::ptrdiff_t>(at), std::move(out));
    ++generation_;
    return at;
}

void ViewScene::removeInstance(std::size_t instance)
{
    if (instance >= instances.size())
        return;
    instances.erase(instances.begin() + static_cast<std::ptrdiff_t>(instance));
    ++generation_;
}

// `textureSlots` collects the identifier of each textured part, the part keeping its position
// in the list until the constructor gives identifiers their slots.
void ViewScene::addMesh(const Mesh& mesh, std::vector<std::uint32_t>& textureSlots)
{
    // Works in two passes over the faces: the first counts them by material and decides whether
    // the mesh's own vertices can be used, the second sorts them. Indices are then written
    // material by material, so that each part is one unbroken range.
    ViewMesh out;
    out.name = mesh.name;
    out.className = getMeshClassName(mesh);
    out.role = meshRole(mesh);
    out.landmark = landmarkOf(mesh);
    out.colour = {mesh.colour.red, mesh.colour.green, mesh.colour.blue};

    const std::size_t positions = mesh.positions.size();
    // Faces by material (counted, then laid out material after material in `faceOrder_`); faces
    // of a material the mesh does not have come last, in its colour.
    const std::size_t slotCount = mesh.materials.size() + 1;
    std::vector<std::uint32_t>& start = slotStart_;
    // One entry more than there are slots, so that start[slot] and start[slot + 1] bracket the
    // faces of a slot, the last one included.
    start.assign(slotCount + 1, 0);
    // When every corner uses one index for its position, texture coordinate and normal, and
    // every position has a normal, the mesh's own vertices are drawn as they are.
    bool shared = mesh.normals.size() >= positions;
    // Gives a face its material's slot, the extra last slot when its material is out of range, or
    // slotCount when a position index is out of range. Both passes must get the same answer for a
    // face, or the sorted list would not match the counts.
    auto slotOf = [&](const Face& face) -> std::size_t {
        if (!inRange(face.position[0], positions) || !inRange(face.position[1], positions) ||
            !inRange(face.position[2], positions))
            return slotCount;  // left out
        return inRange(face.material, mesh.materials.size()) ? static_cast<std::size_t>(face.material) : slotCount - 1;
    };
    for (const Face& face : mesh.faces) {
        const std::size_t slot = slotOf(face);
        if (slot == slotCount)
            continue;
        // Comes after the skip, so a left-out face does not spoil sharing for the rest of the
        // mesh.
        shared = shared && face.texCoord == face.position && face.normal == face.position;
        ++start[slot + 1];
    }
    // Running sums turn counts into starting places: counts of 4, 0 and 2 are held as 0, 4, 0, 2
    // and become 0, 4, 4, 6. Slot 1 then begins and ends at 4, which marks it as empty.
    for (std::size_t slot = 0; slot < slotCount; ++slot)
        start[slot + 1] += start[slot];
    faceOrder_.resize(start[slotCount]);
    // A separate cursor for each slot, as `start` is still needed unchanged to delimit the parts
    // below. Faces of one material keep the order they have in the mesh.
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const std::size_t slot = slotOf(mesh.faces[f]);
        if (slot != slotCount)
            faceOrder_[next[slot]++] = static_cast<std::uint32_t>(f);
    }

    const auto base = static_cast<std::uint32_t>(vertices.size());
    out.firstVertex = base;
    // All positions are copied in order, even those no face uses, so that a position index plus
    // `base` is the final vertex index. Missing texture coordinates become zero.
    if (shared) {
        for (std::size_t i = 0; i < positions; ++i) {
            const Vec2 uv = i < mesh.texCoords.size() ? mesh.texCoords[i] : Vec2{};
            vertices.push_back(vertexOf(mesh.positions[i], vec(mesh.normals[i]), uv));
            out.bounds.add(vec(mesh.positions[i]));
        }
    }
    // Keys hold position numbers of one mesh only; entries left from the previous mesh would lead
    // corners to that mesh's vertices.
    cornerVertex_.clear();
    // The factor goes into the texture identifier together with both map names; a mesh without the
    // value counts as 1.
    const Value* diffuse = findValue(mesh.values.get(), "Diffuse");
    const float factor = diffuse != nullptr ? diffuse->floatValue() : 1.0f;
    out.firstIndex = static_cast<std::uint32_t>(indices.size());
    for (std::size_t material = 0; material < slotCount; ++material) {
        if (start[material] == start[material + 1])
            continue;
        ViewPart part;
        part.firstIndex = static_cast<std::uint32_t>(indices.size());
        for (std::uint32_t k = start[material]; k < start[material + 1]; ++k) {
            const Face* face = &mesh.faces[faceOrder_[k]];
            if (shared) {
                for (std::int32_t corner : face->position)
                    indices.push_back(base + static_cast<std::uint32_t>(corner));
                continue;
            }
            const QVector3D a = vec(mesh.positions[static_cast<std::size_t>(face->position[0])]);
            const QVector3D b = vec(mesh.positions[static_cast<std::size_t>(face->position[1])]);
            const QVector3D c = vec(mesh.positions[static_cast<std::size_t>(face->position[2])]);
            // Not normalised here, since packNormal does that. A triangle without area gives a
            // zero vector, which stays a zero normal.
            const QVector3D faceNormal = QVector3D::crossProduct(b - a, c - a);
            for (int k3 = 0; k3 < 3; ++k3) {
                const auto corner = static_cast<std::size_t>(face->position[static_cast<std::size_t>(k3)]);
                const std::int32_t n = face->normal[static_cast<std::size_t>(k3)];
                const std::int32_t t = face->texCoord[static_cast<std::size_t>(k3)];
                QVector3D normal = inRange(n, mesh.normals.size()) ? vec(mesh.normals[static_cast<std::size_t>(n)])
                                                                    : QVector3D();
                // Written as a negation so that a NaN normal also falls back to the face's.
                if (!(normal.lengthSquared() > 1e-12f))
                    normal = faceNormal;
                const bool hasUv = inRange(t, mesh.texCoords.size());
                const ViewVertex vertex = vertexOf(mesh.positions[corner], normal,
                                                   hasUv ? mesh.texCoords[static_cast<std::size_t>(t)] : Vec2{});
                // Corners of one position and texture coordinate with the same normal share a
                // vertex (the first encoding stores a normal for every corner of every face),
                // so that each is transformed once an instance.
                const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(corner)} << 32) |
                                          (hasUv ? static_cast<std::uint32_t>(t) + 1u : 0u);
                // Position 5 with texture coordinate 2 has 5 in the upper half of the key and 3 in
                // the lower; 0 there means no texture coordinate, which is why one is added. The
                // map keeps the first vertex of a key. A corner whose packed normal differs from
                // that one gets a vertex of its own, so hard edges stay hard.
                const auto [found, added] = cornerVertex_.try_emplace(key, static_cast<std::uint32_t>(vertices.size()));
                if (!added && std::memcmp(vertices[found->second].normal, vertex.normal, sizeof vertex.normal) == 0) {
                    indices.push_back(found->second);
                    continue;
                }
                indices.push_back(static_cast<std::uint32_t>(vertices.size()));
                vertices.push_back(vertex);
                // A reused vertex needs no such step, as its position entered the bounds when it
                // was first stored.
                out.bounds.add(vec(mesh.positions[corner]));
            }
        }
        part.indexCount = static_cast<std::uint32_t>(indices.size()) - part.firstIndex;
        // The last slot has no material behind it, so the size test must come first. Parts of that
        // slot, and those with an empty colour map, keep texture -1.
        if (material < mesh.materials.size() && !mesh.materials[material].colourMap.empty()) {
            const Material& m = mesh.materials[material];
            // A position in the list of identifiers, not yet a slot; the constructor replaces it
            // once all meshes are in.
            part.texture = static_cast<std::int32_t>(textureSlots.size());
            textureSlots.push_back(textureIdOf(factor, m.colourMap, m.bumpMap));
        }
        out.parts.push_back(part);
    }
    out.indexCount = static_cast<std::uint32_t>(indices.size()) - out.firstIndex;
    out.vertexCount = static_cast<std::uint32_t>(vertices.size()) - base;
    // The sphere passes through the corners of the box. A mesh that stored no vertex gets radius 0
    // at the origin.
    out.sphereCentre = out.bounds.empty() ? QVector3D() : out.bounds.centre();
    out.sphereRadius = out.bounds.radius();
    meshes.push_back(std::move(out));
}

// Both indices are checked before anything is written, so a bad one leaves the old name too. The
// generation rises even when only the name changes.
void ViewScene::setMeshAndName(std::size_t index, std::uint32_t mesh, std::string name)
{
    if (index >= instances.size() || mesh >= meshes.size())
        return;
    ViewInstance& instance = instances[index];
    instance.name = std::move(name);
    if (instance.mesh != mesh) {
        instance.mesh = mesh;
        // The placement stays; only the bounds and sphere follow the new mesh.
        const Placement placement = instance.placement;
        const ViewMesh& shown = meshes[mesh];
        instance.bounds = placedBounds(placement, shown.bounds, instance.position);
        instance.centre = place(placement, shown.sphereCentre);
        instance.radius = shown.sphereRadius * instance.scale;
        allBounds_.add(instance.bounds);
    }
    ++generation_;
}

// Searches in scene order, so the first of several meshes with the same name is the one returned.
std::optional<std::uint32_t> ViewScene::meshNamed(const std::string& name) const
{
    for (std::size_t m = 0; m < meshes.size(); ++m)
        if (meshes[m].name == name)
            return static_cast<std::uint32_t>(m);
    return std::nullopt;
}

Box ViewScene::contentBounds(bool withHidden) const
{
    Box box;
    for (const ViewInstance& instance : instances) {
        const ViewMesh& mesh = meshes[instance.mesh];
        if (mesh.landmark == Landmark::Sky)
            continue;
        // A landmark counts by its position alone, so the size of its mesh does not widen the
        // frame, and it counts whether or not its mesh is hidden.
        if (mesh.landmark != Landmark::None)
            box.add(instance.position);
        else if (mesh.role == MeshRole::Shown || withHidden)
            box.add(instance.bounds);
    }
    // Falls back in steps: first to the bounds of everything placed so far, then, with no instance
    // at all, to a flat square 256 units wide around the origin.
    if (box.empty())
        box = allBounds_;
    if (box.empty()) {
        box.add(QVector3D(-128, -128, 0));
        box.add(QVector3D(128, 128, 0));
    }
    // A single landmark gives a box of radius 0, which has no extent for a camera to frame, so
    // very small boxes are widened.
    if (box.radius() < 1.0f) {
        box.add(box.centre() - QVector3D(1, 1, 1));
        box.add(box.centre() + QVector3D(1, 1, 1));
    }
    return box;
}

// Stays empty when nothing is highlighted, so callers should test empty() before using its
// corners.
Box ViewScene::highlightedBounds() const
{
    Box box;
    for (const ViewInstance& instance : instances)
        if (instance.highlighted)
            box.add(instance.bounds);
    return box;
}

// Replaces the previous highlight instead of adding to it: an empty list clears every flag. An
// instance name and its mesh's name are recorded separately, so one instance can account for two
// of the wanted names. The returned names keep their order in `names`, repeats included.
std::vector<std::string> ViewScene::highlight(const std::vector<std::string>& names)
{
    const std::unordered_set<std::string> wanted(names.begin(), names.end());
    std::unordered_set<std::string> matched;
    ++generation_;
    for (ViewInstance& instance : instances) {
        const std::string& meshName = meshes[instance.mesh].name;
        instance.highlighted = wanted.contains(instance.name) || wanted.contains(meshName);
        if (wanted.contains(instance.name))
            matched.insert(instance.name);
        if (wanted.contains(meshName))
            matched.insert(meshName);
    }
    std::vector<std::string> unmatched;
    for (const std::string& name : names)
        if (!matched.contains(name))
            unmatched.push_back(name);
    return unmatched;
}

bool ViewScene::anyHighlighted() const
{
    for (const ViewInstance& instance : instances)
        if (instance.highlighted)
            return true;
    return false;
}

}  // namespace pondrel
