#include "view/SceneRenderer.h"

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
    if (normal.lengthSquared() < 0.01f)
        return 1.0f;
    return kAmbientLight + (1.0f - kAmbientLight) * std::max(0.0f, QVector3D::dotProduct(normal.normalized(), sunDirection()));
}

namespace {

const char* const kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aRow0;
layout(location = 4) in vec4 aRow1;
layout(location = 5) in vec4 aRow2;
layout(location = 6) in vec4 aTint;
uniform mat4 uViewProjection;
out vec3 vNormal;
out vec2 vUv;
out vec4 vTint;
void main()
{
    vec4 p = vec4(aPosition, 1.0);
    vec3 world = vec3(dot(aRow0, p), dot(aRow1, p), dot(aRow2, p));
    vNormal = vec3(dot(aRow0.xyz, aNormal), dot(aRow1.xyz, aNormal), dot(aRow2.xyz, aNormal));
    vUv = aUv;
    vTint = aTint;
    gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

const char* const kMeshFragment = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vTint;
uniform sampler2D uTexture;
uniform bool uTextured;
uniform vec4 uColour;
uniform vec3 uSun;
uniform float uAmbient;
out vec4 fragColour;
void main()
{
    vec4 base = uTextured ? texture(uTexture, vUv) : uColour;
    if (base.a < 0.5)
        discard;
    float light = 1.0;
    if (dot(vNormal, vNormal) > 1e-8)
        light = uAmbient + (1.0 - uAmbient) * max(dot(normalize(vNormal), uSun), 0.0);
    fragColour = vec4(mix(base.rgb * light, vTint.rgb, vTint.a), 1.0);
}
)";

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

struct SceneRenderer::Gl {
    QOpenGLExtraFunctions* f = nullptr;
    QOpenGLShaderProgram meshProgram, flatProgram;
    GLuint meshVao = 0, flatVao = 0;
    GLuint vertexBuffer = 0, indexBuffer = 0, instanceBuffer = 0, flatBuffer = 0;
    std::vector<GLuint> textures;  // 0 where the level has no such texture
    // Ranges of the flat buffer: the grid's lines, then each landmark's shape.
    GLint gridFirst = 0, gridCount = 0;
    GLint shapeFirst[4] = {}, shapeCount[4] = {};
};

SceneRenderer::SceneRenderer(const ViewScene& scene, const std::vector<std::optional<DecodedTexture>>& textures)
    : scene_(scene), textures_(textures), grid_(groundGrid(scene.contentBounds()))
{
    orderInstancesByMesh();
    firstInstance_.assign(scene.meshes.size(), 0);
    instanceCount_.assign(scene.meshes.size(), 0);
}

// Instances by mesh, in level order within each mesh; made again when instances were put in or
// taken out (a move changes no order).
void SceneRenderer::orderInstancesByMesh()
{
    meshStart_.assign(scene_.meshes.size() + 1, 0);
    for (const ViewInstance& instance : scene_.instances)
        ++meshStart_[instance.mesh + 1];
    for (std::size_t m = 0; m < scene_.meshes.size(); ++m)
        meshStart_[m + 1] += meshStart_[m];
    instanceOrder_.resize(scene_.instances.size());
    std::vector<std::uint32_t> fill(meshStart_.begin(), meshStart_.end() - 1);
    for (std::size_t i = 0; i < scene_.instances.size(); ++i)
        instanceOrder_[fill[scene_.instances[i].mesh]++] = static_cast<std::uint32_t>(i);
    orderedVersion_ = scene_.layoutVersion();
}

SceneRenderer::~SceneRenderer() = default;

namespace {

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
    f.glGenerateMipmap(GL_TEXTURE_2D);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return id;
}

}  // namespace

Result<> SceneRenderer::initialise()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr)
        return Error("no OpenGL context is current");
    const QSurfaceFormat format = context->format();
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
        gl_.reset();
        return built;
    }

    // The level's meshes.
    f.glGenVertexArrays(1, &gl.meshVao);
    f.glBindVertexArray(gl.meshVao);
    f.glGenBuffers(1, &gl.vertexBuffer);
    f.glBindBuffer(GL_ARRAY_BUFFER, gl.vertexBuffer);
    f.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scene_.vertices.size() * sizeof(ViewVertex)),
                   scene_.vertices.data(), GL_STATIC_DRAW);
    f.glEnableVertexAttribArray(0);
    f.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ViewVertex),
                            reinterpret_cast<void*>(offsetof(ViewVertex, position)));
    f.glEnableVertexAttribArray(1);
    f.glVertexAttribPointer(1, 3, GL_BYTE, GL_TRUE, sizeof(ViewVertex), reinterpret_cast<void*>(offsetof(ViewVertex, normal)));
    f.glEnableVertexAttribArray(2);
    f.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(ViewVertex), reinterpret_cast<void*>(offsetof(ViewVertex, uv)));
    f.glGenBuffers(1, &gl.indexBuffer);
    f.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.indexBuffer);
    f.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(scene_.indices.size() * sizeof(std::uint32_t)),
                   scene_.indices.data(), GL_STATIC_DRAW);
    f.glGenBuffers(1, &gl.instanceBuffer);
    f.glBindBuffer(GL_ARRAY_BUFFER, gl.instanceBuffer);
    for (GLuint attribute = 3; attribute <= 6; ++attribute) {
        f.glEnableVertexAttribArray(attribute);
        f.glVertexAttribDivisor(attribute, 1);
    }
    f.glBindVertexArray(0);

    // The grid and the landmarks' shapes, one after another.
    std::vector<FlatVertex> flat = grid_.lines;
    gl.gridCount = static_cast<GLint>(flat.size());
    for (Landmark landmark : {Landmark::Sky, Landmark::TerrainPlacement, Landmark::PlayerStart}) {
        const std::vector<FlatVertex>& shape = landmarkShape(landmark);
        gl.shapeFirst[static_cast<int>(landmark)] = static_cast<GLint>(flat.size());
        gl.shapeCount[static_cast<int>(landmark)] = static_cast<GLint>(shape.size());
        flat.insert(flat.end(), shape.begin(), shape.end());
    }
    f.glGenVertexArrays(1, &gl.flatVao);
    f.glBindVertexArray(gl.flatVao);
    f.glGenBuffers(1, &gl.flatBuffer);
    f.glBindBuffer(GL_ARRAY_BUFFER, gl.flatBuffer);
    f.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(flat.size() * sizeof(FlatVertex)), flat.data(), GL_STATIC_DRAW);
    f.glEnableVertexAttribArray(0);
    f.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<void*>(offsetof(FlatVertex, position)));
    f.glEnableVertexAttribArray(1);
    f.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(FlatVertex),
                            reinterpret_cast<void*>(offsetof(FlatVertex, colour)));
    f.glBindVertexArray(0);

    GLint largest = 0;
    f.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    gl.textures.assign(textures_.size(), 0);
    for (std::size_t i = 0; i < textures_.size(); ++i) {
        const std::optional<DecodedTexture>& texture = textures_[i];
        if (texture && texture->width <= static_cast<std::uint32_t>(largest) &&
            texture->height <= static_cast<std::uint32_t>(largest))
            gl.textures[i] = uploadTexture(f, *texture);
    }
    return {};
}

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
    for (GLuint texture : gl.textures)
        if (texture != 0)
            f.glDeleteTextures(1, &texture);
    gl_.reset();
}

namespace {

// The six planes of the picture's frustum, each (a, b, c, d) with a x + b y + c z + d >= 0 inside.
std::array<QVector4D, 6> frustumPlanes(const QMatrix4x4& m)
{
    const QVector4D x = m.row(0), y = m.row(1), z = m.row(2), w = m.row(3);
    return {w + x, w - x, w + y, w - y, w + z, w - z};
}

bool outside(const std::array<QVector4D, 6>& planes, const QVector3D& centre, float radius)
{
    for (const QVector4D& p : planes)
        if (p.x() * centre.x() + p.y() * centre.y() + p.z() * centre.z() + p.w() < -radius * p.toVector3D().length())
            return true;
    return false;
}

}  // namespace

// The instances in the picture, each mesh's together: those outside it, and those smaller than a
// fraction of a pixel, are not sent, so that a view that shows a corner of a large level or the
// whole of it from afar draws only what can be seen.
void SceneRenderer::uploadInstances(const DrawOptions& options, const OrbitCamera& camera,
                                    const QMatrix4x4& viewProjection, int height)
{
    if (orderedVersion_ != scene_.layoutVersion())
        orderInstancesByMesh();
    const bool dimOthers = scene_.anyHighlighted();
    const std::array<QVector4D, 6> planes = frustumPlanes(viewProjection);
    records_.clear();
    for (std::size_t m = 0; m < scene_.meshes.size(); ++m) {
        firstInstance_[m] = static_cast<std::uint32_t>(records_.size());
        const bool shown = scene_.meshes[m].role == MeshRole::Shown;
        if (scene_.meshes[m].indexCount == 0 || (!shown && !options.showHidden)) {
            instanceCount_[m] = 0;
            continue;
        }
        for (std::uint32_t k = meshStart_[m]; k < meshStart_[m + 1]; ++k) {
            const std::size_t index = instanceOrder_[k];
            const ViewInstance& instance = scene_.instances[index];
            const QVector3D centre = instance.bounds.centre();
            const float radius = instance.bounds.radius();
            if (outside(planes, centre, radius) || radius < 0.2f * camera.unitsPerPixel(centre, height))
                continue;
            InstanceRecord& record = records_.emplace_back();
            std::memcpy(record.rows, instance.placement.data(), sizeof record.rows);
            static constexpr std::uint8_t kPicked[4] = {0, 200, 255, 110}, kHighlighted[4] = {255, 200, 0, 90},
                                          kDimmed[4] = {40, 44, 52, 130}, kHidden[4] = {255, 255, 255, 140},
                                          kNone[4] = {0, 0, 0, 0};
            const std::uint8_t* tint = kNone;
            if (options.picked == index || instance.selected)
                tint = kPicked;
            else if (instance.highlighted)
                tint = kHighlighted;
            else if (dimOthers)
                tint = kDimmed;
            else if (!shown)
                tint = kHidden;
            std::memcpy(record.tint, tint, 4);
        }
        instanceCount_[m] = static_cast<std::uint32_t>(records_.size()) - firstInstance_[m];
    }
    QOpenGLExtraFunctions& f = *gl_->f;
    f.glBindBuffer(GL_ARRAY_BUFFER, gl_->instanceBuffer);
    f.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(records_.size() * sizeof(InstanceRecord)), records_.data(),
                   GL_STREAM_DRAW);
}

void SceneRenderer::draw(const OrbitCamera& camera, int width, int height, const DrawOptions& options)
{
    if (!gl_ || width <= 0 || height <= 0)
        return;
    QOpenGLExtraFunctions& f = *gl_->f;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const QMatrix4x4 viewProjection = camera.projection(aspect, scene_.allBounds()) * camera.view();
    uploadInstances(options, camera, viewProjection, height);

    f.glViewport(0, 0, width, height);
    f.glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.0f);
    f.glClearDepthf(1.0f);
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
    f.glActiveTexture(GL_TEXTURE0);
    f.glBindVertexArray(gl.meshVao);
    f.glBindBuffer(GL_ARRAY_BUFFER, gl.instanceBuffer);
    const int textured = gl.meshProgram.uniformLocation("uTextured");
    const int colour = gl.meshProgram.uniformLocation("uColour");
    for (std::size_t m = 0; m < scene_.meshes.size(); ++m) {
        const ViewMesh& mesh = scene_.meshes[m];
        if (instanceCount_[m] == 0 || mesh.indexCount == 0 || (mesh.role != MeshRole::Shown) != hiddenPass)
            continue;
        const std::size_t base = std::size_t{firstInstance_[m]} * sizeof(InstanceRecord);
        for (GLuint row = 0; row < 3; ++row)
            f.glVertexAttribPointer(3 + row, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceRecord),
                                    reinterpret_cast<void*>(base + row * 4 * sizeof(float)));
        f.glVertexAttribPointer(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(InstanceRecord),
                                reinterpret_cast<void*>(base + offsetof(InstanceRecord, tint)));
        for (const ViewPart& part : mesh.parts) {
            const GLuint texture = part.texture >= 0 ? gl.textures[static_cast<std::size_t>(part.texture)] : 0;
            gl.meshProgram.setUniformValue(textured, texture != 0 ? 1 : 0);
            if (texture != 0)
                f.glBindTexture(GL_TEXTURE_2D, texture);
            else
                gl.meshProgram.setUniformValue(colour, mesh.colour[0] / 255.0f, mesh.colour[1] / 255.0f,
                                               mesh.colour[2] / 255.0f, 1.0f);
            f.glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(part.indexCount), GL_UNSIGNED_INT,
                                      reinterpret_cast<void*>(std::size_t{part.firstIndex} * sizeof(std::uint32_t)),
                                      static_cast<GLsizei>(instanceCount_[m]));
        }
    }
}

void SceneRenderer::drawOverlays(const OrbitCamera& camera, const QMatrix4x4& viewProjection, int height)
{
    Gl& gl = *gl_;
    QOpenGLExtraFunctions& f = *gl.f;
    f.glDisable(GL_CULL_FACE);
    f.glBindVertexArray(gl.flatVao);
    gl.flatProgram.bind();

    // The grid lies two pixels below the ground plane: the level's own ground, and everything on it,
    // covers it, so that the level's colours are its own; it shows around and between them.
    QMatrix4x4 lowered;
    lowered.translate(0, 0, -2 * camera.unitsPerPixel(camera.target, height));
    gl.flatProgram.setUniformValue("uMatrix", viewProjection * lowered);
    f.glEnable(GL_BLEND);
    f.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    f.glDepthMask(GL_FALSE);
    f.glDrawArrays(GL_LINES, gl.gridFirst, gl.gridCount);
    f.glDepthMask(GL_TRUE);
    f.glDisable(GL_BLEND);

    // The landmarks stand over everything: they are often inside or under the level's models.
    f.glClear(GL_DEPTH_BUFFER_BIT);
    for (const ViewInstance& instance : scene_.instances) {
        const Landmark landmark = scene_.meshes[instance.mesh].landmark;
        if (landmark == Landmark::None)
            continue;
        QMatrix4x4 model;
        model.translate(instance.position);
        model.scale(kLandmarkPixels * camera.unitsPerPixel(instance.position, height));
        gl.flatProgram.setUniformValue("uMatrix", viewProjection * model);
        f.glDrawArrays(GL_TRIANGLES, gl.shapeFirst[static_cast<int>(landmark)], gl.shapeCount[static_cast<int>(landmark)]);
    }
}

}  // namespace pondrel
