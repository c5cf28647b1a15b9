/*
 * Draws the scene in two stages each frame. First chooseInstances decides for each instance
 * whether it is drawn, as a box or with which level of detail, and sorts the resulting records
 * into groups; then drawMeshes and drawBoxes issue instanced calls that read those groups, and
 * drawOverlays adds the grid and landmarks. The group tables, the records and the index buffer are
 * the state these steps share, so a group number must mean the same in all of them. The
 * constructor makes no OpenGL calls of its own; initialise must succeed before draw does anything,
 * and release must run while the context is current.
 */
#include "view/SceneRenderer.h"

#include "view/InstanceBoxes.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace pondrel {

QVector3D sunDirection() { return QVector3D(0.35f, -0.45f, 0.82f).normalized(); }

float lightOn(const QVector3D& normal)
{
    // A normal this short gives no direction to light by, so the face shows its full colour.
    if (normal.lengthSquared() < 0.01f)
        return 1.0f;
    // A face turned away from the sun gets 0.45, one square to it 1. The mesh fragment shader
    // applies the same formula, so a change here belongs there too.
    return kAmbientLight + (1.0f - kAmbientLight) * std::max(0.0f, QVector3D::dotProduct(normal.normalized(), sunDirection()));
}

namespace {

// Each row's fourth number is the translation, reached because p ends in 1; the normal uses only
// the first three and so is turned but not moved. Attributes 3 to 7 come from an InstanceRecord
// and advance once per instance. The version line is missing here because buildProgram puts it in
// front.
const char* const kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aRow0;
layout(location = 4) in vec4 aRow1;
layout(location = 5) in vec4 aRow2;
layout(location = 6) in vec4 aTint;
layout(location = 7) in vec4 aColour;
uniform mat4 uViewProjection;
out vec3 vNormal;
out vec2 vUv;
out vec4 vTint;
out vec4 vColour;
void main()
{
    vec4 p = vec4(aPosition, 1.0);
    vec3 world = vec3(dot(aRow0, p), dot(aRow1, p), dot(aRow2, p));
    vNormal = vec3(dot(aRow0.xyz, aNormal), dot(aRow1.xyz, aNormal), dot(aRow2.xyz, aNormal));
    vUv = aUv;
    vTint = aTint;
    vColour = aColour;
    gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

// A texture wins over the instance's colour, and that over the mesh's. Texels less than half
// opaque are dropped and the rest written opaque, so meshes need no blending or sorting by depth.
// The tint is mixed in after the light, so a marked instance looks equally marked on its dark
// side.
const char* const kMeshFragment = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vTint;
in vec4 vColour;
uniform sampler2D uTexture;
uniform bool uTextured;
uniform bool uInstanceColour;
uniform vec4 uColour;
uniform vec3 uSun;
uniform float uAmbient;
out vec4 fragColour;
void main()
{
    vec4 base = uTextured ? texture(uTexture, vUv) : uInstanceColour ? vColour : uColour;
    if (base.a < 0.5)
        discard;
    float light = 1.0;
    if (dot(vNormal, vNormal) > 1e-8)
        light = uAmbient + (1.0 - uAmbient) * max(dot(normalize(vNormal), uSun), 0.0);
    fragColour = vec4(mix(base.rgb * light, vTint.rgb, vTint.a), 1.0);
}
)";

// Used for the grid and the landmarks: colours come straight from the vertices, without light.
const char* const kFlatVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
uniform mat4 uMatrix;
out vec4 vColour;
void main()
{
    vColour = aColour;
    gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

const char* const kFlatFragment = R"(
in vec4 vColour;
out vec4 fragColour;
void main() { fragColour = vColour; }
)";

constexpr float kBackground[3] = {0.16f, 0.18f, 0.21f};

}  // namespace

// The OpenGL side of the renderer. It exists from a successful initialise until release, and a
// null gl_ is how draw and release know there is nothing to work with.
struct SceneRenderer::Gl {
    QOpenGLExtraFunctions* f = nullptr;
    QOpenGLShaderProgram meshProgram, flatProgram;
    GLuint meshVao = 0, flatVao = 0;
    GLuint vertexBuffer = 0, indexBuffer = 0, instanceBuffer = 0, flatBuffer = 0;
    // The index buffer: the scene's indices, the box's, then the levels of detail made so far
    // (lodUploaded of them), with room for lodRoom.
    std::size_t lodUploaded = 0, lodRoom = 0;
    // Longest side the context accepts for a texture; textureOf turns away larger pictures.
    GLint largestTexture = 0;
    // By texture slot: 0 before its first use, kNoTexture when it has none to show.
    std::vector<GLuint> textures;
    // Ranges of the flat buffer: the grid's lines, then each landmark's shape.
    GLint gridFirst = 0, gridCount = 0;
    // Indexed by a Landmark cast to int, so the values of those with a shape must stay below 4.
    GLint shapeFirst[4] = {}, shapeCount[4] = {};
};

namespace {

// Distinct from 0, so that a picture that could not be shown is not decoded again at each frame.
constexpr GLuint kNoTexture = ~GLuint{0};

// A level of detail rarely errs by less than this share of its mesh's radius: a mesh whose
// instances are all larger on the screen than that would allow is not simplified at all.
constexpr float kLodSmallestError = 0.01f;

// Groups of records: each mesh's levels (the mesh itself, then its MeshLods levels), then the
// boxes of shown meshes, then those of hidden ones.
constexpr std::size_t kLevelGroups = MeshLods::kMaxLevels + 1;

}  // namespace

// Prepares what depends on the meshes alone, once. These tables are indexed by mesh number and
// sized by the mesh count, which is why the scene's meshes must not change afterwards, while its
// instances may.
SceneRenderer::SceneRenderer(const ViewScene& scene, const ViewTextures& textures)
    : scene_(scene), textures_(textures), lods_(scene), grid_(groundGrid(scene.contentBounds()))
{
    boxColour_.reserve(scene.meshes.size());
    for (const ViewMesh& mesh : scene.meshes) {
        boxColour_.push_back(meanColourOf(mesh, textures));
        // The distance of the mesh from the start of the array is its index.
        for (std::uint32_t p = 0; p < mesh.parts.size(); ++p)
            partOrder_.emplace_back(static_cast<std::uint32_t>(&mesh - scene.meshes.data()), p);
    }
    // Parts of one picture one after another, so that each texture is bound once a frame; the
    // parts in their meshes' colours last.
    auto pictureOf = [&](const std::pair<std::uint32_t, std::uint32_t>& entry) {
        const std::int32_t slot = scene.meshes[entry.first].parts[entry.second].texture;
        const std::int32_t picture = slot >= 0 ? textures.pictureOf(static_cast<std::size_t>(slot)) : -1;
        // The largest unsigned value, so that parts without a picture sort behind all those with
        // one.
        return picture >= 0 ? static_cast<std::uint32_t>(picture) : ~0u;
    };
    // Stable, so that parts sharing a picture stay in mesh order.
    std::stable_sort(partOrder_.begin(), partOrder_.end(),
                     [&](const auto& a, const auto& b) { return pictureOf(a) < pictureOf(b); });
    // Mesh m has the kLevelGroups groups from m * kLevelGroups on, and two groups for boxes
    // follow. With four groups per mesh, two meshes would take groups 0 to 7 and the boxes 8 and
    // 9.
    const std::size_t groups = scene.meshes.size() * kLevelGroups + 2;
    groupFirst_.assign(groups, 0);
    groupCount_.assign(groups, 0);
}


// Defined here because unique_ptr needs Gl complete to destroy it. Buffers, vertex arrays and
// textures are held as plain numbers that no destructor deletes, so release has to come first.
SceneRenderer::~SceneRenderer() = default;

namespace {

// One shader text serves both desktop OpenGL and OpenGL ES; only the header differs, and it must
// stand before everything else in the source. The first step that fails ends the chain, and the
// program's log goes into the error.
Result<> buildProgram(QOpenGLShaderProgram& program, const char* vertex, const char* fragment)
{
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    const QByteArray header = context->isOpenGLES() ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, header + vertex) ||
        !program.addShaderFromSourceCode(QOpenGLShader::Fragment, header + fragment) || !program.link())
        return Error("the OpenGL programs of the view do not build: " + program.log().toStdString());
    return {};
}

GLuint uploadTexture(QOpenGLExtraFunctions& f, const DecodedTexture& texture)
{
    GLuint id = 0;
    f.glGenTextures(1, &id);
    f.glBindTexture(GL_TEXTURE_2D, id);
    f.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(texture.width), static_cast<GLsizei>(texture.height),
                   0, GL_RGBA, GL_UNSIGNED_BYTE, texture.rgba.data());
    // The minifying filter below reads the smaller levels; without them the texture would be
    // incomplete and not show its picture.
    f.glGenerateMipmap(GL_TEXTURE_2D);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The new texture is left bound to the active unit, and drawMeshes then binds it by name like
    // one uploaded earlier.
    return id;
}

template <class T>
GLsizeiptr bytesOf(std::size_t count)
{
    return static_cast<GLsizeiptr>(count * sizeof(T));
}

}  // namespace

// Uploads the fixed geometry and sets up the two vertex arrays. Textures wait for textureOf. Call
// release before calling this again, since a new Gl takes the place of the old one without
// deleting its buffers.
Result<> SceneRenderer::initialise()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr)
        return Error("no OpenGL context is current");
    const QSurfaceFormat format = context->format();
    // OpenGL ES passes from 3.0 on, desktop OpenGL only from 3.3: a desktop context of version 3.2
    // is refused although its major version is 3.
    if (format.majorVersion() < 3 || (!context->isOpenGLES() && format.version() < qMakePair(3, 3)))
        return Error("the view needs OpenGL 3.3 or OpenGL ES 3.0; this context has " +
                     std::to_string(format.majorVersion()) + "." + std::to_string(format.minorVersion()));
    gl_ = std::make_unique<Gl>();
    Gl& gl = *gl_;
    gl.f = context->extraFunctions();
    QOpenGLExtraFunctions& f = *gl.f;
    Result<> built = buildProgram(gl.meshProgram, kMeshVertex, kMeshFragment);
    if (built)
        built = buildProgram(gl.flatProgram, kFlatVertex, kFlatFragment);
    if (!built) {
        // Dropping Gl here leaves the renderer as before the call, so that a later draw returns at
        // once.
        gl_.reset();
        return built;
    }

    // The level's meshes, and the box after them.
    const BoxShape& box = theBox();
    const std::size_t vertexCount = scene_.vertices.size() + box.vertices.size();
    f.glGenVertexArrays(1, &gl.meshVao);
    f.glBindVertexArray(gl.meshVao);
    f.glGenBuffers(1, &gl.vertexBuffer);
    f.glBindBuffer(GL_ARRAY_BUFFER, gl.vertexBuffer);
    // Space for both is reserved first and then filled in two pieces, which saves joining the
    // vertices in memory.
    f.glBufferData(GL_ARRAY_BUFFER, bytesOf<ViewVertex>(vertexCount), nullptr, GL_STATIC_DRAW);
    f.glBufferSubData(GL_ARRAY_BUFFER, 0, bytesOf<ViewVertex>(scene_.vertices.size()), scene_.vertices.data());
    f.glBufferSubData(GL_ARRAY_BUFFER, bytesOf<ViewVertex>(scene_.vertices.size()), bytesOf<ViewVertex>(box.vertices.size()),
                      box.vertices.data());
    f.glEnableVertexAttribArray(0);
    f.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ViewVertex),
                            reinterpret_cast<void*>(offsetof(ViewVertex, position)));
    f.glEnableVertexAttribArray(1);
    // Normals are stored as signed bytes and reach the shader scaled to -1 to 1.
    f.glVertexAttribPointer(1, 3, GL_BYTE, GL_TRUE, sizeof(ViewVertex), reinterpret_cast<void*>(offsetof(ViewVertex, normal)));
    f.glEnableVertexAttribArray(2);
    f.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(ViewVertex), reinterpret_cast<void*>(offsetof(ViewVertex, uv)));
    f.glGenBuffers(1, &gl.indexBuffer);
    // The vertex array remembers this binding, so it must be made while meshVao is bound.
    f.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.indexBuffer);
    // No room at all makes uploadNewLevels allocate the buffer and send the fixed indices.
    gl.lodUploaded = 0;
    gl.lodRoom = 0;
    uploadNewLevels();
    f.glGenBuffers(1, &gl.instanceBuffer);
    f.glBindBuffer(GL_ARRAY_BUFFER, gl.instanceBuffer);
    // A divisor of 1 moves these attributes on once per instance instead of once per vertex. Their
    // pointers are left to setInstanceAttributes, because each draw call starts at another record.
    for (GLuint attribute = 3; attribute <= 7; ++attribute) {
        f.glEnableVertexAttribArray(attribute);
        f.glVertexAttribDivisor(attribute, 1);
    }
    f.glBindVertexArray(0);

    // The grid and the landmarks' shapes, one after another.
    std::vector<FlatVertex> flat = grid_.lines;
    // The grid comes first in the buffer, so gridFirst stays 0.
    gl.gridCount = static_cast<GLint>(flat.size());
    for (Landmark landmark : {Landmark::Sky, Landmark::TerrainPlacement, Landmark::PlayerStart}) {
        const std::vector<FlatVertex>& shape = landmarkShape(landmark);
        // The shape starts where the buffer ends so far, so this has to be noted before the
        // insertion below.
        gl.shapeFirst[static_cast<int>(landmark)] = static_cast<GLint>(flat.size());
        gl.shapeCount[static_cast<int>(landmark)] = static_cast<GLint>(shape.size());
        flat.insert(flat.end(), shape.begin(), shape.end());
    }
    f.glGenVertexArrays(1, &gl.flatVao);
    f.glBindVertexArray(gl.flatVao);
    f.glGenBuffers(1, &gl.flatBuffer);
    f.glBindBuffer(GL_ARRAY_BUFFER, gl.flatBuffer);
    f.glBufferData(GL_ARRAY_BUFFER, bytesOf<FlatVertex>(flat.size()), flat.data(), GL_STATIC_DRAW);
    f.glEnableVertexAttribArray(0);
    f.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<void*>(offsetof(FlatVertex, position)));
    f.glEnableVertexAttribArray(1);
    f.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(FlatVertex),
                            reinterpret_cast<void*>(offsetof(FlatVertex, colour)));
    f.glBindVertexArray(0);

    f.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl.largestTexture);
    // All zero: each picture is decoded and uploaded when a part first asks for it.
    gl.textures.assign(textures_.named(), 0);
    return {};
}

// The levels of detail made since the last upload go after those already there; when they do not
// fit, the buffer is made anew, twice as roomy, with everything in it. The meshes' own indices
// and the box's go first, once.
void SceneRenderer::uploadNewLevels()
{
    // Needs meshVao bound, because binding an index buffer changes whichever vertex array is
    // current.
    Gl& gl = *gl_;
    QOpenGLExtraFunctions& f = *gl.f;
    const std::vector<std::uint32_t>& levels = lods_.indices();
    const std::size_t fixed = scene_.indices.size() + theBox().indices.size();
    // Room is checked as well because on the first call there may be no levels yet: 0 would equal
    // 0 and the fixed indices would never be sent.
    if (gl.lodUploaded == levels.size() && gl.lodRoom > 0)
        return;
    f.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.indexBuffer);
    if (levels.size() > gl.lodRoom || gl.lodRoom == 0) {
        // With 30000 scene indices and no levels, this makes room for 15000; once the levels hold
        // 16000, the next allocation makes room for 32000. The 4096 keeps a small scene from
        // reallocating at each new level.
        gl.lodRoom = std::max<std::size_t>({levels.size() * 2, scene_.indices.size() / 2, 4096});
        f.glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytesOf<std::uint32_t>(fixed + gl.lodRoom), nullptr, GL_STATIC_DRAW);
        f.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, bytesOf<std::uint32_t>(scene_.indices.size()), scene_.indices.data());
        std::vector<std::uint32_t> box = theBox().indices;
        // The box's indices count from its own first vertex, but its vertices lie behind the
        // scene's: with 1000 scene vertices, index 5 becomes 1005.
        for (std::uint32_t& index : box)
            index += static_cast<std::uint32_t>(scene_.vertices.size());
        f.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, bytesOf<std::uint32_t>(scene_.indices.size()),
                          bytesOf<std::uint32_t>(box.size()), box.data());
        // The new allocation has lost the levels sent before, so all of them go up again below.
        gl.lodUploaded = 0;
    }
    // Sends only the tail that is not there yet. This relies on lods_ adding indices at the end
    // and leaving earlier ones where they are.
    f.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, bytesOf<std::uint32_t>(fixed + gl.lodUploaded),
                      bytesOf<std::uint32_t>(levels.size() - gl.lodUploaded), levels.data() + gl.lodUploaded);
    gl.lodUploaded = levels.size();
}

// A call without a successful initialise, or a second call, returns at once.
void SceneRenderer::release()
{
    if (!gl_)
        return;
    Gl& gl = *gl_;
    QOpenGLExtraFunctions& f = *gl.f;
    const GLuint buffers[] = {gl.vertexBuffer, gl.indexBuffer, gl.instanceBuffer, gl.flatBuffer};
    f.glDeleteBuffers(4, buffers);
    const GLuint arrays[] = {gl.meshVao, gl.flatVao};
    f.glDeleteVertexArrays(2, arrays);
    // Entries of 0 or kNoTexture are markers rather than names of textures.
    for (GLuint texture : gl.textures)
        if (texture != 0 && texture != kNoTexture)
            f.glDeleteTextures(1, &texture);
    // The two programs are destroyed along with Gl, which is another reason for the context to be
    // current.
    gl_.reset();
}

// A result of 0 tells drawMeshes to use the mesh's colour. The work is done at most once per
// picture, since both success and failure are remembered in gl.textures.
GLuint SceneRenderer::textureOf(std::int32_t slot)
{
    if (slot < 0)
        return 0;
    const std::int32_t picture = textures_.pictureOf(static_cast<std::size_t>(slot));
    if (picture < 0)
        return 0;
    Gl& gl = *gl_;
    // Looked up by picture rather than by slot, so slots with the same picture share one upload.
    // It is a reference, so the assignment below is what remembers the outcome.
    GLuint& texture = gl.textures[static_cast<std::size_t>(picture)];
    if (texture == 0) {
        // Decoded only now, and let go as soon as the graphics card has it.
        const std::optional<DecodedTexture> decoded = textures_.decode(static_cast<std::size_t>(picture));
        const auto largest = static_cast<std::uint32_t>(gl.largestTexture);
        // A picture that does not decode or is too large for the context is marked here and not
        // tried again until the next initialise.
        texture = decoded && decoded->width <= largest && decoded->height <= largest ? uploadTexture(*gl.f, *decoded)
                                                                                       : kNoTexture;
    }
    return texture == kNoTexture ? 0 : texture;
}

namespace {

// The six planes of the picture's frustum, each (a, b, c, d) with a x + b y + c z + d >= 0 inside,
// made of length 1 so that a distance compares with a radius.
std::array<QVector4D, 6> frustumPlanes(const QMatrix4x4& m)
{
    // After projection a point is in the picture when x, y and z each lie between -w and w. Each
    // half of such a condition, like w + x >= 0, is linear in the point, so adding or subtracting
    // rows of the matrix gives the plane directly.
    const QVector4D x = m.row(0), y = m.row(1), z = m.row(2), w = m.row(3);
    std::array<QVector4D, 6> planes = {w + x, w - x, w + y, w - y, w + z, w - z};
    for (QVector4D& p : planes) {
        const float length = p.toVector3D().length();
        // A plane without a direction cannot be scaled, and dividing by its length would fill it
        // with invalid numbers.
        if (length > 0)
            p /= length;
    }
    return planes;
}

// True only if the whole sphere lies behind one plane: with radius 2, a centre 3 behind is
// outside, one 1 behind still reaches in. A sphere beyond a corner may pass all six tests; it is
// then drawn for nothing, but no visible one is lost.
bool outside(const std::array<QVector4D, 6>& planes, const QVector3D& centre, float radius)
{
    for (const QVector4D& p : planes)
        if (p.x() * centre.x() + p.y() * centre.y() + p.z() * centre.z() + p.w() < -radius)
            return true;
    return false;
}

}  // namespace

// Goes through the instances once to choose a group and make a record for each, then sorts the
// records by group and sends them. Asking lods_ for levels can add indices, so draw runs this
// before uploadNewLevels.
void SceneRenderer::chooseInstances(const DrawOptions& options, const OrbitCamera& camera,
                                    const QMatrix4x4& viewProjection, int height)
{
    // As soon as something is highlighted, the instances that are not are dimmed to make it stand
    // out.
    const bool dimOthers = scene_.anyHighlighted();
    const std::array<QVector4D, 6> planes = frustumPlanes(viewProjection);
    const std::size_t shownBoxes = scene_.meshes.size() * kLevelGroups, hiddenBoxes = shownBoxes + 1;
    counts_ = {};
    chosen_.clear();
    for (std::size_t index = 0; index < scene_.instances.size(); ++index) {
        const ViewInstance& instance = scene_.instances[index];
        const ViewMesh& mesh = scene_.meshes[instance.mesh];
        const bool shown = mesh.role == MeshRole::Shown;
        // Skipped before the counting, so empty meshes and hidden ones that were not asked for do
        // not appear as culled.
        if (mesh.indexCount == 0 || (!shown && !options.showHidden))
            continue;
        if (outside(planes, instance.centre, instance.radius)) {
            ++counts_.culled;
            continue;
        }
        const float unitsPerPixel = camera.unitsPerPixel(instance.centre, height);
        // The radius as it appears on the screen: 5 units at 2 units per pixel make 2.5 pixels,
        // which is below kBoxPixels and gives a box.
        const float pixels = instance.radius / unitsPerPixel;
        if (pixels < kSmallestPixels) {
            ++counts_.culled;
            continue;
        }
        InstanceRecord record;
        static constexpr std::uint8_t kPicked[4] = {0, 200, 255, 110}, kHighlighted[4] = {255, 200, 0, 90},
                                      kDimmed[4] = {40, 44, 52, 130}, kHidden[4] = {255, 255, 255, 140},
                                      kNone[4] = {0, 0, 0, 0};
        const std::uint8_t* tint = kNone;
        // The first match wins, so a picked instance keeps its tint even when highlighted, and a
        // hidden one is dimmed like the others while there is a highlight. An empty options.picked
        // equals no index.
        if (options.picked == index || instance.selected)
            tint = kPicked;
        else if (instance.highlighted)
            tint = kHighlighted;
        else if (dimOthers)
            tint = kDimmed;
        else if (!shown)
            tint = kHidden;
        std::memcpy(record.tint, tint, 4);
        std::uint32_t group = 0;
        if (pixels < kBoxPixels) {
            // These rows take the place of the instance's own placement, because all boxes share
            // the vertices of theBox.
            boxRows(instance, mesh, record.rows);
            const std::array<std::uint8_t, 3>& colour = boxColour_[instance.mesh];
            record.colour[0] = colour[0], record.colour[1] = colour[1], record.colour[2] = colour[2], record.colour[3] = 255;
            group = static_cast<std::uint32_t>(shown ? shownBoxes : hiddenBoxes);
            ++counts_.boxes;
        } else {
            // The colour is cleared only to leave no undefined bytes in the buffer: the shader
            // does not read it for meshes.
            std::memcpy(record.rows, instance.placement.data(), sizeof record.rows);
            std::memset(record.colour, 0, sizeof record.colour);
            // The coarsest level whose error is less than a pixel here.
            std::size_t level = 0;
            // Errors and sphereRadius are in the mesh's own units, so the instance's scale belongs
            // in the conversion to pixels.
            const float pixelsPerUnit = instance.scale / unitsPerPixel;
            // A mesh of radius 100 at one pixel per unit gives 1, not below 0.75, so levels are
            // not asked for; at half a pixel per unit it gives 0.5 and they are. Levels made
            // already are considered either way.
            if (mesh.sphereRadius * pixelsPerUnit * kLodSmallestError < kLodErrorPixels || lods_.made(instance.mesh)) {
                const std::vector<ViewLod>& levels = lods_.of(instance.mesh);
                // Stops at the first level that errs too much, which supposes that errors grow
                // along the list. Errors of 0.2, 0.6 and 2 at one pixel per unit end with level 2.
                // Level 0 is the mesh itself, so level n is levels[n - 1].
                while (level < levels.size() && levels[level].error * pixelsPerUnit <= kLodErrorPixels)
                    ++level;
            }
            // The level must not exceed kMaxLevels, or the record would land in the next mesh's
            // groups.
            group = static_cast<std::uint32_t>(instance.mesh * kLevelGroups + level);
            ++counts_.instances;
        }
        chosen_.emplace_back(group, record);
    }
    // The records by group, in the order of the groups (a counting sort).
    std::fill(groupCount_.begin(), groupCount_.end(), 0);
    for (const auto& [group, record] : chosen_)
        ++groupCount_[group];
    // Each group starts where the one before it ends: counts of 2, 0 and 3 give starts of 0, 2 and
    // 2.
    std::uint32_t first = 0;
    for (std::size_t g = 0; g < groupFirst_.size(); ++g) {
        groupFirst_[g] = first;
        first += groupCount_[g];
    }
    records_.resize(chosen_.size());
    // A copy is advanced while the records are placed, because drawing still needs the starts in
    // groupFirst_. Keeping it as a member reuses its memory from frame to frame.
    std::vector<std::uint32_t>& next = scratchNext_;
    next = groupFirst_;
    for (const auto& [group, record] : chosen_)
        records_[next[group]++] = record;
    QOpenGLExtraFunctions& f = *gl_->f;
    f.glBindBuffer(GL_ARRAY_BUFFER, gl_->instanceBuffer);
    // Giving the buffer new storage each frame lets the driver keep the old one for drawing still
    // under way, instead of waiting for it.
    f.glBufferData(GL_ARRAY_BUFFER, bytesOf<InstanceRecord>(records_.size()), records_.data(), GL_STREAM_DRAW);
}

// Returns without drawing before initialise, after release, or for an empty picture, whose height
// would otherwise be a divisor of zero.
void SceneRenderer::draw(const OrbitCamera& camera, int width, int height, const DrawOptions& options)
{
    if (!gl_ || width <= 0 || height <= 0)
        return;
    QOpenGLExtraFunctions& f = *gl_->f;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const QMatrix4x4 viewProjection = camera.projection(aspect, scene_.allBounds()) * camera.view();
    chooseInstances(options, camera, viewProjection, height);
    // Bound before uploadNewLevels, which binds the index buffer into it, and after
    // chooseInstances, whose levels must be in the buffer when the calls below use them.
    f.glBindVertexArray(gl_->meshVao);
    uploadNewLevels();

    f.glViewport(0, 0, width, height);
    f.glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.0f);
    f.glClearDepthf(1.0f);
    // Clearing the depth buffer obeys this mask, so it has to be on first.
    f.glDepthMask(GL_TRUE);
    f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f.glEnable(GL_DEPTH_TEST);
    f.glDepthFunc(GL_LEQUAL);
    f.glDisable(GL_BLEND);
    drawMeshes(viewProjection, false);
    if (options.showHidden)
        drawMeshes(viewProjection, true);
    drawOverlays(camera, viewProjection, height);
    f.glBindVertexArray(0);
}

// Makes the next instanced call begin at the given record. The OpenGL versions supported here have
// no draw call with a first instance, so the pointers are moved instead: record 10 starts at byte
// 560, with its rows at 560, 576 and 592, its tint at 608 and its colour at 612. The instance
// buffer must be bound to GL_ARRAY_BUFFER and meshVao must be current.
void SceneRenderer::setInstanceAttributes(std::uint32_t firstRecord)
{
    QOpenGLExtraFunctions& f = *gl_->f;
    const std::size_t base = std::size_t{firstRecord} * sizeof(InstanceRecord);
    for (GLuint row = 0; row < 3; ++row)
        f.glVertexAttribPointer(3 + row, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceRecord),
                                reinterpret_cast<void*>(base + row * 4 * sizeof(float)));
    f.glVertexAttribPointer(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(InstanceRecord),
                            reinterpret_cast<void*>(base + offsetof(InstanceRecord, tint)));
    f.glVertexAttribPointer(7, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(InstanceRecord),
                            reinterpret_cast<void*>(base + offsetof(InstanceRecord, colour)));
}

// Draws the groups of one pass, shown or hidden meshes, part by part in the order of partOrder_,
// then the boxes of the same pass. It reads the groups that chooseInstances left and adds to its
// counts.
void SceneRenderer::drawMeshes(const QMatrix4x4& viewProjection, bool hiddenPass)
{
    Gl& gl = *gl_;
    QOpenGLExtraFunctions& f = *gl.f;
    // The game draws a triangle from the side its corners wind counter-clockwise; the sky dome
    // is wound to face its inside. Hidden meshes are shown from both sides.
    if (hiddenPass) {
        f.glDisable(GL_CULL_FACE);
    } else {
        f.glEnable(GL_CULL_FACE);
        f.glCullFace(GL_BACK);
        f.glFrontFace(GL_CCW);
    }
    gl.meshProgram.bind();
    gl.meshProgram.setUniformValue("uViewProjection", viewProjection);
    gl.meshProgram.setUniformValue("uSun", sunDirection());
    gl.meshProgram.setUniformValue("uAmbient", kAmbientLight);
    gl.meshProgram.setUniformValue("uTexture", 0);
    // Needed at each pass, as drawBoxes leaves it true in the program.
    gl.meshProgram.setUniformValue("uInstanceColour", false);
    f.glActiveTexture(GL_TEXTURE0);
    f.glBindBuffer(GL_ARRAY_BUFFER, gl.instanceBuffer);
    const int textured = gl.meshProgram.uniformLocation("uTextured");
    const int colour = gl.meshProgram.uniformLocation("uColour");
    // Levels of detail lie behind the scene's and the box's indices, as uploadNewLevels puts them
    // there.
    const std::size_t lodBase = scene_.indices.size() + theBox().indices.size();
    // What the program and the texture unit are set to now, so that calls repeating the state do
    // not set it again. The uniform is set to match texturedNow before the loop.
    GLuint bound = 0;
    bool texturedNow = false;
    gl.meshProgram.setUniformValue(textured, false);
    for (const auto& [m, p] : partOrder_) {
        const ViewMesh& mesh = scene_.meshes[m];
        if ((mesh.role != MeshRole::Shown) != hiddenPass)
            continue;
        const std::size_t firstGroup = std::size_t{m} * kLevelGroups;
        for (std::size_t level = 0; level < kLevelGroups; ++level) {
            const std::uint32_t count = groupCount_[firstGroup + level];
            if (count == 0)
                continue;
            // A level has the same parts in the same order as its mesh, which is why p serves for
            // both and the texture below is taken from the mesh's part.
            const ViewPart& part = level == 0 ? mesh.parts[p] : lods_.of(m)[level - 1].parts[p];
            // Simplifying may leave a part of a level without triangles.
            if (part.indexCount == 0)
                continue;
            const GLuint texture = textureOf(mesh.parts[p].texture);
            if (texture != 0 && texture != bound)
                f.glBindTexture(GL_TEXTURE_2D, bound = texture);
            if ((texture != 0) != texturedNow)
                gl.meshProgram.setUniformValue(textured, texturedNow = texture != 0);
            if (texture == 0)
                gl.meshProgram.setUniformValue(colour, mesh.colour[0] / 255.0f, mesh.colour[1] / 255.0f,
                                               mesh.colour[2] / 255.0f, 1.0f);
            setInstanceAttributes(groupFirst_[firstGroup + level]);
            // A level's firstIndex counts from the start of the levels: with lodBase 30036, a
            // firstIndex of 600 becomes 30636, at byte 122544.
            const std::size_t firstIndex = (level == 0 ? 0 : lodBase) + part.firstIndex;
            f.glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(part.indexCount), GL_UNSIGNED_INT,
                                      reinterpret_cast<void*>(firstIndex * sizeof(std::uint32_t)),
                                      static_cast<GLsizei>(count));
            ++counts_.drawCalls;
            // A part of 300 indices drawn for 5 instances adds 500 triangles.
            counts_.triangles += std::size_t{part.indexCount} / 3 * count;
        }
    }
    // Comes last and relies on the program, instance buffer and culling set up above.
    drawBoxes(hiddenPass);
}

// Every box of the frame in one call, lit like the meshes, in its own colour.
void SceneRenderer::drawBoxes(bool hiddenPass)
{
    Gl& gl = *gl_;
    // The two groups behind those of the meshes, numbered as in chooseInstances.
    const std::size_t group = scene_.meshes.size() * kLevelGroups + (hiddenPass ? 1 : 0);
    if (groupCount_[group] == 0)
        return;
    gl.meshProgram.setUniformValue("uTextured", false);
    gl.meshProgram.setUniformValue("uInstanceColour", true);
    setInstanceAttributes(groupFirst_[group]);
    const std::size_t boxIndices = theBox().indices.size();
    // The box's indices follow the scene's and were already shifted to its vertices, so only the
    // offset into the index buffer is needed.
    gl.f->glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(boxIndices), GL_UNSIGNED_INT,
                                  reinterpret_cast<void*>(scene_.indices.size() * sizeof(std::uint32_t)),
                                  static_cast<GLsizei>(groupCount_[group]));
    ++counts_.drawCalls;
    counts_.triangles += boxIndices / 3 * groupCount_[group];
}

// Runs after the meshes, because the grid is tested against their depth and the landmarks then
// clear it. It leaves flatVao bound, which draw undoes.
void SceneRenderer::drawOverlays(const OrbitCamera& camera, const QMatrix4x4& viewProjection, int height)
{
    Gl& gl = *gl_;
    QOpenGLExtraFunctions& f = *gl.f;
    // The pass for shown meshes leaves culling on, which would drop landmark triangles seen from
    // behind.
    f.glDisable(GL_CULL_FACE);
    f.glBindVertexArray(gl.flatVao);
    gl.flatProgram.bind();

    // The grid lies two pixels below the ground plane: the level's own ground, and everything on it,
    // covers it, so that the level's colours are its own; it shows around and between them.
    QMatrix4x4 lowered;
    // The step is measured at the camera's target, so it stays about two pixels there at each
    // zoom: at 0.5 units per pixel the grid is lowered by 1 unit.
    lowered.translate(0, 0, -2 * camera.unitsPerPixel(camera.target, height));
    gl.flatProgram.setUniformValue("uMatrix", viewProjection * lowered);
    f.glEnable(GL_BLEND);
    f.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Blended lines are hidden by what is in front but leave no depth of their own.
    f.glDepthMask(GL_FALSE);
    f.glDrawArrays(GL_LINES, gl.gridFirst, gl.gridCount);
    // Has to be on again before the clearing below, which would otherwise leave the depth buffer
    // as it was.
    f.glDepthMask(GL_TRUE);
    f.glDisable(GL_BLEND);

    // The landmarks stand over everything: they are often inside or under the level's models.
    f.glClear(GL_DEPTH_BUFFER_BIT);
    // Goes through all instances and not the chosen ones, so a landmark shows even if its instance
    // was culled or its mesh is hidden. With the depth test still on, landmarks cover one another
    // correctly.
    for (const ViewInstance& instance : scene_.instances) {
        const Landmark landmark = scene_.meshes[instance.mesh].landmark;
        if (landmark == Landmark::None)
            continue;
        QMatrix4x4 model;
        model.translate(instance.position);
        // Scaling by the units per pixel at the landmark cancels the distance: one unit of the
        // shape covers about kLandmarkPixels pixels, near or far.
        model.scale(kLandmarkPixels * camera.unitsPerPixel(instance.position, height));
        gl.flatProgram.setUniformValue("uMatrix", viewProjection * model);
        f.glDrawArrays(GL_TRIANGLES, gl.shapeFirst[static_cast<int>(landmark)], gl.shapeCount[static_cast<int>(landmark)]);
    }
}

}  // namespace pondrel
