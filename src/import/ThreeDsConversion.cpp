/*
 * Turns a 3DS file into meshes and placed instances, with the lib3ds work done in a child process.
 * convert3dsFile has the bytes checked, packs them behind the path and test hook, and runs
 * readInChild on that block; the child parses them and sends a record per mesh, a record per node
 * and an end record. The parent rebuilds a ThreeDsContent from the output before it runs a
 * callback, so a failure up to that point delivers nothing. Meshes go before nodes throughout: the
 * stream reader refuses the reverse, and load3dsScene finds a node's mesh among those already
 * kept.
 */
#include "import/ThreeDsConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/vector.h>

#include "import/ThreeDsCheck.h"
#include "import/ThreeDsChild.h"
#include "import/ThreeDsNormals.h"
#include "import/ThreeDsStream.h"

namespace pondrel {
namespace {

// ---- lib3ds reading from memory ----

// The bytes that passed the check are the bytes lib3ds reads: the file is not opened a second
// time, so it cannot change in between. A read past the end fails and fills with zeros (lib3ds
// uses what it asked for even when a read falls short), and the failure stays: lib3ds then gives
// up at its next check of the stream.
struct MemorySource {
    std::span<const std::uint8_t> bytes;
    // Stays within 0 to bytes.size(): sourceSeek refuses targets outside that range and sourceRead
    // advances by what it copied. The subtraction in sourceRead relies on this and would wrap
    // otherwise.
    std::size_t position = 0;
    bool failed = false;
};

Lib3dsBool sourceFailed(void* self) { return static_cast<MemorySource*>(self)->failed ? LIB3DS_TRUE : LIB3DS_FALSE; }

long sourceSeek(void* self, long offset, Lib3dsIoSeek origin)
{
    auto& source = *static_cast<MemorySource*>(self);
    // An origin that is neither SET nor CUR counts from the end, so an offset of -6 in 100 bytes
    // lands on 94.
    const long base = origin == LIB3DS_SEEK_SET   ? 0
                      : origin == LIB3DS_SEEK_CUR ? static_cast<long>(source.position)
                                                  : static_cast<long>(source.bytes.size());
    const long target = base + offset;
    // The end itself is a valid target. In 100 bytes at position 90, an offset of 10 from the
    // current position gives 100 and succeeds; 11 gives 101, sets `failed` and leaves the position
    // at 90.
    if (target < 0 || static_cast<std::size_t>(target) > source.bytes.size()) {
        source.failed = true;
        return -1;
    }
    source.position = static_cast<std::size_t>(target);
    return 0;
}

long sourceTell(void* self) { return static_cast<long>(static_cast<MemorySource*>(self)->position); }

std::size_t sourceRead(void* self, void* buffer, std::size_t size)
{
    auto& source = *static_cast<MemorySource*>(self);
    const std::size_t got = std::min(size, source.bytes.size() - source.position);
    // An empty span may have a null data pointer, which memcpy must not be given even for a size
    // of 0.
    if (got > 0)
        std::memcpy(buffer, source.bytes.data() + source.position, got);
    source.position += got;
    if (got < size) {
        std::memset(static_cast<std::uint8_t*>(buffer) + got, 0, size - got);
        source.failed = true;
    }
    return got;
}

// lib3ds_io_new takes a write function too; this source is for reading, so it reports that nothing
// was written.
std::size_t sourceWrite(void*, const void*, std::size_t) { return 0; }

// ---- meshes ----

// A name from one of lib3ds' fixed buffers.
template <std::size_t N>
std::string nameOf(const char (&field)[N])
{
    // A name that fills its field has no terminating zero, so the search for one stops after N
    // characters.
    return std::string(field, strnlen(field, N));
}

// Step 2: points into object coordinates, then into a box of half-size 1 around the origin.
void convertPositions(Lib3dsMesh& source, Mesh& mesh)
{
    if (source.points > 0) {
        Lib3dsMatrix toObject;
        // lib3ds_matrix_inv overwrites its argument, so it works on a copy and the source mesh
        // keeps its matrix.
        lib3ds_matrix_copy(toObject, source.matrix);
        lib3ds_matrix_inv(toObject);  // a matrix that cannot be inverted is used as the inversion left it
        mesh.positions.reserve(source.points);
        for (std::uint32_t i = 0; i < source.points; ++i) {
            Lib3dsVector p;
            lib3ds_vector_transform(p, toObject, source.pointL[i].pos);
            mesh.positions.push_back({p[0], p[1], p[2]});
        }
    }
    // Also reached by a mesh without points, so normaliseIntoUnitBox has to accept an empty
    // position list.
    normaliseIntoUnitBox(mesh);
}

// Material numbers of one mesh: "Default" and names the file does not define are 0; every other
// name gets the next number the first time a face uses it.
class MaterialTable {
public:
    MaterialTable(Lib3dsFile& file, Mesh& mesh) : file_(file), mesh_(mesh) {}

    int indexOf(const std::string& name)
    {
        // Faces of one material mostly follow each other.
        if (haveLast_ && name == lastName_)
            return lastIndex_;
        haveLast_ = true;
        lastName_ = name;
        lastIndex_ = lookUp(name);
        return lastIndex_;
    }

private:
    int lookUp(const std::string& name)
    {
        if (name == "Default")
            return 0;
        if (const auto found = numbers_.find(name); found != numbers_.end())
            return found->second;
        // lib3ds would give the same answer for an unknown name at every face; it is asked once.
        if (unknown_.contains(name))
            return 0;
        Lib3dsMaterial* material = lib3ds_file_material_by_name(&file_, name.c_str());
        if (material == nullptr) {
            unknown_.insert(name);
            return 0;
        }
        // The size before the push is the new entry's index: with 3 materials in the list, the new
        // one is number 3.
        const int index = static_cast<int>(mesh_.materials.size());
        mesh_.materials.push_back({nameOf(material->texture1_map.name), nameOf(material->opacity_map.name),
                                   nameOf(material->bump_map.name)});
        numbers_.emplace(name, index);
        return index;
    }

    Lib3dsFile& file_;
    Mesh& mesh_;
    // Tells an unused cache from a remembered empty name: lastName_ starts out empty, so without
    // this flag a first face with an empty material name would match before any lookup.
    bool haveLast_ = false;
    std::string lastName_;
    int lastIndex_ = 0;
    std::unordered_map<std::string, int> numbers_;
    std::unordered_set<std::string> unknown_;
};

void convertFaces(Lib3dsFile& file, Lib3dsMesh& source, Mesh& mesh)
{
    // A new table for each mesh, because its numbers index that mesh's own material list and mean
    // nothing in another.
    MaterialTable materials(file, mesh);
    mesh.faces.resize(source.faces);
    for (std::uint32_t i = 0; i < source.faces; ++i) {
        const Lib3dsFace& from = source.faceL[i];
        Face& face = mesh.faces[i];
        face.position = {from.points[0], from.points[1], from.points[2]};
        // Texture coordinates and normals are stored per point like the positions, so one triple
        // serves all three: corners at points 4, 7 and 9 give {4, 7, 9} each time.
        face.texCoord = face.position;
        face.normal = face.position;
        face.flags = 4;
        face.material = materials.indexOf(nameOf(from.material));
    }
}

std::unique_ptr<Mesh> convertMesh(Lib3dsFile& file, Lib3dsMesh& source)
{
    auto mesh = std::make_unique<Mesh>();
    mesh->name = nameOf(source.name);
    convertPositions(source, *mesh);
    // A mesh can have fewer texels than points, so a face's texCoord index may lie beyond this
    // list; code that uses the index has to allow for that.
    mesh->texCoords.reserve(source.texels);
    for (std::uint32_t i = 0; i < source.texels; ++i)
        mesh->texCoords.push_back({source.texelL[i][0], source.texelL[i][1]});
    convertFaces(file, source, *mesh);
    // Gives one normal per point, used or not, so the point indices in face.normal fit this list.
    // It works from the lib3ds mesh, whose points convertPositions left alone, and not from the
    // rescaled positions.
    mesh->normals = pointNormals(source);
    mesh->setColour(100, 100, 100);
    return mesh;
}

// ---- the child's work ----

// Reads the checked bytes with lib3ds and sends each mesh and node as soon as it is made.
bool sendContent(std::span<const std::uint8_t> bytes, const std::string& path, ChildPipe& pipe)
{
    Lib3dsFilePtr file = load3dsBytes(bytes);
    if (!file)
        return false;
    ByteWriter out;
    bool sent = true;
    convertMeshes(*file, path, [&](std::unique_ptr<Mesh> mesh, const std::string&) {
        out.clear();
        writeMeshRecord(out, *mesh);
        // Testing `sent` first means that nothing more is sent after a failed send, though the
        // remaining meshes are still converted.
        sent = sent && pipe.send(out.bytes());
    });
    for (const NodePlacement& node : readNodePlacements(*file)) {
        out.clear();
        writeNodeRecord(out, node);
        sent = sent && pipe.send(out.bytes());
    }
    out.clear();
    writeEndRecord(out);
    // The end record goes out only when all records before it did. Without it readContentStream
    // refuses the stream, so a broken-off one cannot pass for a smaller file.
    return sent && pipe.send(out.bytes());
}

// The arguments of the reading child: the test hook of the options (a function of the program,
// found at the same address in any fork of it; 0 for none), the file's path, then the bytes that
// passed the check.
std::vector<std::uint8_t> readerArguments(const std::string& path, std::span<const std::uint8_t> bytes,
                                          const ThreeDsReadOptions& options)
{
    ByteWriter out;
    // Reserved in one go so that appending a large file need not regrow the buffer: a 20-character
    // path and 1000 bytes of file reserve 8 + 20 + 1 + 1000 = 1029.
    out.reserve(8 + path.size() + 1 + bytes.size());
    writeReaderStart(out, options.inChild, path);
    out.raw(bytes);
    return std::move(out.bytes());
}

// The reading child's job over readerArguments.
bool readInChild(std::span<const std::uint8_t> arguments, ChildPipe& pipe)
{
    ByteReader in(arguments);
    const std::optional<std::string> path = startReader(in);
    if (!path)
        return false;
    // startReader has consumed the hook and the path by now, so what remains is the file's bytes.
    // This depends on readerArguments writing them last.
    return sendContent(in.take(in.remaining()), *path, pipe);
}

// Sets problemsReported itself, so callers just return. An empty reason leaves out the colon and
// the text after it; convert3dsFile passes one when it got neither bytes nor a fault.
void reportUnreadable(MessageLog& log, const std::string& path, const std::string& reason)
{
    log.problemsReported = true;
    if (reason.empty())
        log.logMessage("      ERROR: could not read 3DS file \"%s\". (skipping)\n", path.c_str());
    else
        log.logMessage("      ERROR: could not read 3DS file \"%s\": %s. (skipping)\n", path.c_str(), reason.c_str());
}

}  // namespace

void Lib3dsFileDeleter::operator()(Lib3dsFile* file) const { lib3ds_file_free(file); }

Lib3dsFilePtr load3dsBytes(std::span<const std::uint8_t> bytes)
{
    MemorySource source{bytes};
    Lib3dsIo* io = lib3ds_io_new(&source, sourceFailed, sourceSeek, sourceTell, sourceRead, sourceWrite);
    if (io == nullptr)
        return nullptr;
    Lib3dsFilePtr file(lib3ds_file_new());
    // A failed allocation counts as a failed read. A file that lib3ds gave up on halfway is freed
    // by its unique_ptr on return.
    const bool read = file != nullptr && lib3ds_file_read(file.get(), io) == LIB3DS_TRUE;
    // Freed before the outcome is looked at, so success and failure both release it. The io points
    // at the local `source` and must not outlive this call.
    lib3ds_io_free(io);
    return read ? std::move(file) : nullptr;
}

void convertMeshes(Lib3dsFile& file, const std::string& path, const MeshCallback& meshCallback)
{
    // Each mesh is handed over before the next is made, so sendContent holds one converted mesh at
    // a time, however many the file has.
    for (Lib3dsMesh* source = file.meshes; source != nullptr; source = source->next)
        meshCallback(convertMesh(file, *source), path);
}

std::vector<NodePlacement> readNodePlacements(Lib3dsFile& file)
{
    std::vector<NodePlacement> nodes;
    for (Lib3dsNode* node = file.nodes; node != nullptr; node = node->next) {
        // The type test guards the read of data.object below: `data` is a union, and that member
        // is valid for object nodes only.
        if (node->type != LIB3DS_OBJECT_NODE || nameOf(node->name) == "$$$DUMMY")
            continue;
        // Has to come before the reads below: it works out pos, rot and scl from the node's
        // keyframe tracks and stores them in the node.
        lib3ds_node_eval(node, 0);
        const Lib3dsObjectData& data = node->data.object;
        NodePlacement placement;
        placement.meshName = nameOf(node->name);
        // A node "chair" with the instance name "left" becomes instance "left" of mesh "chair";
        // without an instance name both are "chair".
        placement.instanceName = data.instance[0] != 0 ? nameOf(data.instance) : placement.meshName;
        placement.position = {data.pos[0], data.pos[1], data.pos[2]};
        placement.rotation = {data.rot[0], data.rot[1], data.rot[2], data.rot[3]};
        placement.scale = {data.scl[0], data.scl[1], data.scl[2]};
        placement.pivot = {data.pivot[0], data.pivot[1], data.pivot[2]};
        nodes.push_back(std::move(placement));
    }
    return nodes;
}

void convertNodes(Lib3dsFile& file, const std::string& path, const InstanceCallback& instanceCallback)
{
    placeInstances(readNodePlacements(file), path, instanceCallback);
}

std::optional<ThreeDsContent> read3dsContent(std::span<const std::uint8_t> bytes)
{
    Lib3dsFilePtr file = load3dsBytes(bytes);
    if (!file)
        return std::nullopt;
    ThreeDsContent content;
    convertMeshes(*file, "", [&content](std::unique_ptr<Mesh> mesh, const std::string&) {
        content.meshes.push_back(std::move(mesh));
    });
    // The content outlives `file`, which is freed on return. That works because convertMesh and
    // readNodePlacements copy names and numbers and keep no pointer into lib3ds' data.
    content.nodes = readNodePlacements(*file);
    return content;
}

void deliver3dsContent(ThreeDsContent& content, const std::string& path, const MeshCallback& meshCallback,
                       const InstanceCallback& instanceCallback)
{
    for (auto& mesh : content.meshes)
        meshCallback(std::move(mesh), path);
    // The loop moved the meshes out and left null pointers behind; they are dropped so that
    // nothing later dereferences one. Content is therefore good for one delivery.
    content.meshes.clear();
    placeInstances(content.nodes, path, instanceCallback);
}

bool convert3dsFile(const std::string& path, const MeshCallback& meshCallback,
                    const InstanceCallback& instanceCallback, MessageLog& log, const ThreeDsReadOptions& options)
{
    std::optional<ThreeDsFault> fault;
    std::optional<std::vector<std::uint8_t>> bytes = readChecked3dsFile(path, fault);
    if (!bytes) {
        if (fault) {
            log.problemsReported = true;
            log.logMessage("      ERROR: 3DS file \"%s\" refused at byte %zu: %s. (skipping)\n", path.c_str(),
                           fault->offset, fault->what.c_str());
        } else {
            reportUnreadable(log, path, "");
        }
        return false;
    }
    // The limits depend on the file's size, so they are worked out before `bytes` is given up.
    const ChildLimits limits = limitsFor3dsFile(options.limits, bytes->size());
    std::vector<std::uint8_t> arguments = readerArguments(path, *bytes, options);
    bytes.reset();  // the arguments hold them now
    ChildResult result = runJobInChild(readInChild, arguments, limits);
    // Swapping with an empty temporary releases the memory at once, where clear() would keep the
    // capacity.
    std::vector<std::uint8_t>().swap(arguments);
    std::optional<ThreeDsContent> content;
    // Output of a child that ended in another way is not parsed at all, even if it holds whole
    // meshes.
    if (result.end == ChildEnd::Finished)
        content = readContentStream(result.output);
    if (!content) {
        reportUnreadable(log, path,
                         result.end == ChildEnd::Finished ? "its reader sent malformed data"
                                                          : describe3dsReaderEnd(result, limits));
        return false;
    }
    std::vector<std::uint8_t>().swap(result.output);
    deliver3dsContent(*content, path, meshCallback, instanceCallback);
    return true;
}

std::unique_ptr<SceneFile> load3dsScene(const std::string& path, MessageLog& log, const ThreeDsReadOptions& options)
{
    auto scene = std::make_unique<SceneFile>();
    const auto keepMesh = [&scene](std::unique_ptr<Mesh> mesh, const std::string&) {
        scene->meshes.push_back(std::move(mesh));
    };
    const auto keepInstance = [&scene](std::unique_ptr<Instance> instance, const std::string& meshName,
                                       const std::string&) -> Mesh* {
        // Works because deliver3dsContent hands over the meshes first. Of two meshes named
        // "wheel", nodes of that name get the first.
        const auto found = std::find_if(scene->meshes.begin(), scene->meshes.end(),
                                        [&meshName](const auto& mesh) { return mesh->name == meshName; });
        // The instance is owned by the parameter, so returning here destroys it and the scene
        // holds no instance without a mesh.
        if (found == scene->meshes.end())
            return nullptr;
        // A plain pointer to a mesh the scene owns. It stays valid when the `meshes` vector grows
        // or the scene pointer is returned, since the Mesh objects themselves do not move.
        instance->mesh = found->get();
        scene->instances.push_back(std::move(instance));
        return found->get();
    };
    if (!convert3dsFile(path, keepMesh, keepInstance, log, options))
        return nullptr;
    return scene;
}

}  // namespace pondrel
