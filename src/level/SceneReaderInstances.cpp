// Instances: the records of the .region section, each placing a mesh, and the value tables
// they attach to the meshes.

#include "level/SceneReading.h"

namespace pondrel::scenereading {

bool Reading::readInstances(const DirectoryEntry& section)
{
    std::vector<std::uint8_t> bytes;
    if (!sectionBytes(section, bytes))
        return false;
    ByteReader in(bytes, section.offset);
    const std::uint32_t count = in.u32();
    if (!in.fits(count, kInstanceRecordSize))
        return fail(section.offset, "the instance count " + std::to_string(count) + " is more than the .region section holds");


    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t meshRef = in.u32();
        const std::uint32_t nameHandle = in.u32();
        const Vec3 position{in.f32(), in.f32(), in.f32()};
        const Vec3 rotation{in.f32(), in.f32(), in.f32()};
        const float scale = in.f32();
        const std::uint32_t valueId = in.u32();
        const std::uint32_t hasValues = in.u32();

        const std::uint32_t meshIndex = meshRef & kSectionIndexMask;
        Mesh* mesh = meshIndex < meshAtIndex_.size() ? meshAtIndex_[meshIndex] : nullptr;
        const std::string* name = findName(nameHandle);
        if (mesh == nullptr || name == nullptr)
            continue;  // an instance whose mesh or name is unknown is left out
        auto instance = std::make_unique<Instance>();
        instance->name = *name;
        instance->mesh = mesh;
        instance->position = position;
        instance->rotation = rotation;
        instance->scale = scale;
        if (hasValues != 0) {
            if (auto root = rootById_.find(valueId); root != rootById_.end()) {
                // A table that instances of several meshes name is copied for each further mesh,
                // since every mesh owns its tree. The copies may together hold no more values
                // than the file itself, so that a small file cannot ask for endless copies.
                if (mesh->values == nullptr && rootOwners_[root->second.owner] == nullptr) {
                    copiedValues_ += root->second.values;
                    if (copiedValues_ > valueRecords_)
                        return fail(section.offset, "value tables are shared by more meshes than the file can hold");
                }
                instance->attachValues(root->second.value, rootOwners_[root->second.owner]);
            }
        }
        scene_.instances.push_back(std::move(instance));
    }
    return true;
}

}  // namespace pondrel::scenereading
