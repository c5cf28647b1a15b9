/*
 * Turns the textures named by a set of meshes into stored ones in two stages. Collecting walks the
 * materials, may rename their maps in place, and builds a map of requests keyed by texture
 * identifier; nothing is written to the PID or SWP at this stage. Those requests can then be given
 * to the verification preview, which treats them as already stored, and to the save, which opens a
 * database update, adds them one by one and either ends or abandons the update. The identifier
 * ties the stages together, so material names must not change between collecting and saving.
 */
#include "actions/TexturePhase.h"

#include <unordered_set>

#include "level/LevelPaths.h"
#include "platform/FileSystem.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureEncoding.h"
#include "textures/TextureId.h"
#include "textures/TextureSource.h"
#include "verify/LevelVerification.h"

namespace pondrel {

// Directories in the name are dropped: for a level named "pond", "Map\old\wall.bmp" becomes
// "Map\pond\wall.bmp". Two source names that differ only in their directory therefore end up as
// one name.
std::string normalizeTextureName(const std::string& name, const Level& level)
{
    // An empty name means the material has no such map. Prefixing it would give "Map\pond\", which
    // is no longer empty and would pass the empty check in collect as a texture to look for.
    if (name.empty())
        return name;
    return "Map\\" + level.name + "\\" + fileNamePart(name);
}

std::string normalizeImportedTextureName(const std::string& name, const Level& level)
{
    if (!isPictureName(name))
        return normalizeTextureName(name, level);
    const std::string file = fileNamePart(name);
    // Cuts at the last dot, so "wall.old.png" becomes "wall.old.bmp". Only the name changes here;
    // collect looks for the source under the name it had before.
    return normalizeTextureName(file.substr(0, file.rfind('.')) + ".bmp", level);
}

namespace {

// Mip levels are stored unless the mesh says "MipMap" = false; an animated texture ("Anim00")
// always has them.
bool wantsMipmaps(const Mesh& mesh)
{
    // The value must be present and false to turn mip levels off, so a mesh without "MipMap" gets
    // them. "Anim00" is tested afterwards because it overrides an explicit false.
    const Value* table = mesh.values.get();
    bool mipmapped = !isBoolValue(table, "MipMap", false);
    if (isStringValue(table, "Anim00"))
        mipmapped = true;
    return mipmapped;
}

}  // namespace

namespace {

// Clears the three maps together. With an empty colour map the material no longer refers to a
// texture identifier that the PID would lack.
void emptyNames(Material& material)
{
    material.colourMap.clear();
    material.opacityMap.clear();
    material.bumpMap.clear();
}

struct Counters {
    int added = 0, replaced = 0, skipped = 0;
};

// State of one collecting run, carried across meshes: the answer to the replace question, the
// identifiers already counted and the requests so far. It holds references to the context, level,
// directory and embedded textures, so these must outlive it.
class TextureCollection {
public:
    TextureCollection(AppContext& ctx, const Level& level, const std::string& directory, ReplacePolicy policy,
                      TextureNames names, const EmbeddedTextures& embedded)
        : ctx_(ctx), log_(ctx.log), level_(level), directory_(directory), policy_(policy), names_(names),
          embedded_(embedded)
    {
        TextureDatabase pid;
        // A PID that cannot be read counts as empty: every texture is then new.
        if (pid.readPid(level.pidPath))
            for (const TextureEntry& entry : pid.entries)
                existing_.insert(entry.textureId);
    }

    void collect(Mesh& mesh)
    {
        // Decided once per mesh and shared by its materials, since the setting belongs to the mesh
        // and not to the material.
        const bool mipmapped = wantsMipmaps(mesh);
        for (Material& material : mesh.materials)
            collect(mesh, material, mipmapped);
    }

    // Ends the run: the requests are moved out, so the collection should not be used for more
    // meshes afterwards. The counters are handed out as a pointer into this object and are valid
    // only while it lives.
    TextureRequests take(const Counters*& counters)
    {
        counters = &counters_;
        return std::move(requests_);
    }

private:
    void collect(const Mesh& mesh, Material& material, bool mipmapped)
    {
        // The sources are found by the names the model gave, before normalising renames them.
        const std::string fileName = fileNamePart(material.colourMap);
        const std::string opacityName = fileNamePart(material.opacityMap);
        if (names_ == TextureNames::Normalize) {
            material.colourMap = normalizeImportedTextureName(material.colourMap, level_);
            material.opacityMap = normalizeImportedTextureName(material.opacityMap, level_);
            material.bumpMap = normalizeImportedTextureName(material.bumpMap, level_);
        }
        // Without a colour map there is no texture to store, even when an opacity or bump map is
        // named.
        if (material.colourMap.empty())
            return;
        // Computed after normalising, so that the identifier belongs to the name the material
        // keeps. It also depends on the mesh, so one texture name used by two meshes can give two
        // requests.
        const std::uint32_t id = materialTextureId(mesh, material);
        // Tested against the PID as it was at the start. A texture requested earlier in this run
        // does not count as existing, so a second material naming it does not bring up the
        // question.
        const bool exists = existing_.contains(id);
        if (exists && policy_ == ReplacePolicy::AskOnce) {
            const Answer answer = ctx_.ui.showMessageBox(questionBox(QuestionId::ReplaceExistingTextures));
            // The answer overwrites the policy, so later existing textures follow it without
            // another question. Any answer other than Yes means skip.
            policy_ = answer == Answer::Yes ? ReplacePolicy::Replace : ReplacePolicy::Skip;
        }
        const TextureSource source = sourceOf(fileName);
        const std::string& bmpPath = source.path;
        const TextureSource opacity = opacityName.empty() ? TextureSource{} : sourceOf(opacityName);
        const std::string& opacityPath = opacity.path;
        // Comes before the source is checked: a texture that stays as it is in the PID needs no
        // source, so a missing file gives no warning here.
        if (exists && policy_ == ReplacePolicy::Skip) {
            if (counted_.insert(id).second)
                ++counters_.skipped;
            if (log_.verbose)
                log_.logMessage("  Skipped existing texture: %s\n", material.colourMap.c_str());
            return;
        }
        // Carried bytes need no file; for them the path is just the name the model uses, so only a
        // source without bytes is looked up on disk.
        if (source.bytes == nullptr && !fileExists(bmpPath)) {
            reportMissing(material, fileName, exists);
            return;
        }
        if (!checks_.check(log_, source)) {
            // The check has logged the start of its ERROR line.
            if (exists) {
                // The material keeps its names here, because the PID still holds a texture under
                // this identifier.
                log_.logMessage(", keeping original texture");
            } else {
                log_.logMessage(", texture set to empty");
                emptyNames(material);
            }
            log_.logMessage(".\n");
            return;
        }
        const bool occluding = toLowerAscii(fileName) == "soccludet2.bmp";
        // Materials sharing an identifier share one request, and the last one overwrites it. If
        // two meshes with the same identifier differ in "MipMap", the later mesh decides.
        TextureRequest& request = requests_[id];
        request = {bmpPath, opacityPath, material.colourMap, exists, mipmapped, occluding, source.bytes, opacity.bytes};
        if (log_.verbose) {
            log_.logMessage("  Texture: %s %s %s\n", bmpPath.c_str(), mipmapped ? "" : "[Mipmaps=false]",
                            occluding ? "[Occlusion=true]" : "");
            if (!opacityPath.empty()) {
                if (opacity.bytes != nullptr || fileExists(opacityPath))
                    log_.logMessage("  Opacity: %s\n", opacityPath.c_str());
                else
                    log_.logMessage("  Opacity (file not found): %s\n", opacityPath.c_str());
            }
        }
        // A texture that several materials name is one texture: counted once.
        if (!counted_.insert(id).second)
            return;
        if (exists)
            ++counters_.replaced;
        else
            ++counters_.added;
    }

    // A texture the models carry, else the file in the texture directory.
    TextureSource sourceOf(const std::string& fileName) const
    {
        // The key is lower-cased to match how the carried textures are keyed. Non-null bytes in
        // the result are what marks a texture as carried in the later steps.
        if (const auto carried = embedded_.find(toLowerAscii(fileName)); carried != embedded_.end())
            return {fileName, carried->second};
        return {findTextureFile(directory_, fileName), nullptr};
    }

    void reportMissing(Material& material, const std::string& fileName, bool exists)
    {
        // An ignored texture keeps its names even when the PID lacks it, unlike other missing
        // ones. The name compared is the one after any normalising, and the NOTE appears once per
        // run however many materials match.
        if (ctx_.ignoreTextures.contains(material.colourMap)) {
            // A NOTE is a problem the save question counts, as every NOTE, WARNING and ERROR is.
            log_.problemsReported = true;
            if (!ignoreNotePrinted_) {
                log_.logMessage("NOTE: Some textures known to cause verification problems were ignored. (see file "
                                "\"Pondrel.ignoretextures.txt\")\n");
                ignoreNotePrinted_ = true;
            }
            return;
        }
        log_.problemsReported = true;
        log_.logMessage("      WARNING: could not find \"%s\" in texture path \"%s\"", fileName.c_str(), directory_.c_str());
        if (!exists) {
            log_.logMessage(", texture set to empty");
            emptyNames(material);
        }
        log_.logMessage(".\n");
    }

    AppContext& ctx_;
    MessageLog& log_;
    const Level& level_;
    const std::string& directory_;
    ReplacePolicy policy_;
    TextureNames names_;
    const EmbeddedTextures& embedded_;
    TextureSourceChecks checks_;
    std::unordered_set<std::uint32_t> existing_;  // identifiers the PID holds
    TextureRequests requests_;
    Counters counters_;
    std::unordered_set<std::uint32_t> counted_;  // the textures counted so far
    bool ignoreNotePrinted_ = false;
};

}  // namespace

TextureRequests collectTextures(AppContext& ctx, const Level& level, const std::vector<Mesh*>& meshes,
                                const std::string& textureDirectory, ReplacePolicy policy, TextureNames names,
                                const EmbeddedTextures& embedded)
{
    ctx.log.logMessage("\nLoading textures...\n");
    TextureCollection collection(ctx, level, textureDirectory, policy, names, embedded);
    // The order of the meshes matters: it decides which material brings up the question and which
    // one wins a shared identifier.
    for (Mesh* mesh : meshes)
        collection.collect(*mesh);
    const Counters* counters = nullptr;
    TextureRequests requests = collection.take(counters);
    // The counters count distinct textures: many materials naming one texture store it once.
    ctx.log.logMessage("Added %d new textures, replaced %d textures, skipped %d existing textures.\n", counters->added,
                       counters->replaced, counters->skipped);
    return requests;
}

bool reportVerificationErrorsOnceSaved(AppContext& ctx, const Level& level, const SceneFile& scene,
                                       const TextureRequests& requests)
{
    std::vector<TextureEntry> newTextures;
    for (const auto& [id, request] : requests) {
        TextureEntry entry;
        entry.textureId = id;
        // A request without mip levels is entered as 8 bits, one with them as 16. Apart from the
        // identifier, the other fields keep their defaults.
        entry.bitsPerPixel = request.mipmapped ? 16 : 8;  // as the verification tells mip levels
        newTextures.push_back(entry);
    }
    const std::vector<std::string> errors =
        verificationErrorsOnceSaved(level, scene, newTextures, ctx.knownValues, ctx.ignoreTextures);
    if (errors.empty())
        return false;
    ctx.log.problemsReported = true;
    ctx.log.logMessage("\nThe verification of the saved level would report:\n");
    for (const std::string& line : errors)
        ctx.log.logText(line);
    return true;
}

namespace {

// Ends an update that stored not every texture, with the lines saying why; nothing is replaced.
TexturesSaved abandonTextures(MessageLog& log, TextureDatabase& db, const TextureRequest& request,
                              TextureStored stored)
{
    using Failure = TextureStored::Failure;
    const std::string swp = db.swpPath;
    log.problemsReported = true;
    log.logMessage("      ERROR: failed to add texture: %s\n", request.bmpPath.c_str());
    if (stored.failure == Failure::NotWritten)
        log.logMessage("ERROR: cannot write the texture pages \"%s\": %s.\n", swp.c_str(),
                       stored.notWritten ? stored.notWritten->message().c_str() : "it failed");
    log.logMessage(stored.failure == Failure::OutOfSpace
                       ? "FATAL ERROR: Ran out of texture space; the PID and SWP were not saved.\n"
                       : "FATAL ERROR: a texture could not be stored; the PID and SWP were not saved.\n");
    // Runs after the reason has been logged. If abandoning fails too, that adds a line but does
    // not change the result, which still tells of the first failure.
    if (const Result<> done = db.abandonUpdate(); !done)
        log.logMessage("ERROR: %s\n", done.message().c_str());
    return stored.failure == Failure::OutOfSpace ? TexturesSaved::OutOfSpace : TexturesSaved::Failed;
}

}  // namespace

TexturesSaved saveTextures(AppContext& ctx, const Level& level, const TextureRequests& requests,
                           std::span<const TextureEntry> keepClear)
{
    MessageLog& log = ctx.log;
    // Returns before the database is opened, so a run without new textures leaves the PID and SWP
    // untouched and counts as saved.
    if (requests.empty()) {
        log.logMessage("\nNo new textures, no need to save PID and SWP.\n");
        return TexturesSaved::Saved;
    }
    log.logMessage("\nSaving PID and SWP...\n");
    TextureDatabase db;
    // Space that the indexes of the level's backups use is not written: put back, they stay true.
    if (const Result<> done = db.BeginPidUpdate(level.pidPath, level.swpPath, keepClear); !done) {
        log.problemsReported = true;
        log.logMessage("FATAL ERROR: could not open pid & swp for writing (BeginPidUpdate).\n");
        log.logMessage("ERROR: %s\n", done.message().c_str());
        return TexturesSaved::Failed;
    }
    std::size_t storedCount = 0;
    for (const auto& [id, request] : requests) {
        // Reports the number finished before this texture: with three requests the calls show 0, 1
        // and 2 of 3.
        ctx.ui.showProgress({"Textures", storedCount++, requests.size()});
        const TextureStored stored =
            addTexture(db, ctx.ui, TextureSource{request.bmpPath, request.embedded}, id,
                       TextureSource{request.opacityPath, request.embeddedOpacity}, request.mipmapped,
                       request.occluding);
        // A scene must never name a texture the saved index lacks: one that is not stored stops
        // the save before the index is written.
        if (!stored)
            return abandonTextures(log, db, request, stored);
        if (!log.verbose)
            continue;
        log.logMessage(request.replace ? "  Replaced Texture: %s" : "  Added Texture: %s", request.name.c_str());
        log.logMessage(" %s %s\n", request.mipmapped ? "" : "[Mipmaps=false]", request.occluding ? "[Occlusion=true]" : "");
        if (!request.opacityPath.empty()) {
            if (request.embeddedOpacity != nullptr || fileExists(request.opacityPath))
                log.logMessage("  Used Opacity Map: %s\n", request.opacityPath.c_str());
            else
                log.logMessage("  Used transparent palette entry zero (Opacity map was not found)\n");
        }
    }
    // Reached only when every request was stored. The scene may be saved only after this succeeds,
    // since the update is not complete before it.
    if (const Result<> done = db.EndPidUpdate(level.spzPath); !done) {
        log.problemsReported = true;
        log.logMessage("FATAL ERROR: could not open spz (EndPidUpdate).\n");
        // The fixed line above names the compressed pages whatever failed; this one says what did.
        log.logMessage("ERROR: %s\n", done.message().c_str());
        return TexturesSaved::Failed;
    }
    return TexturesSaved::Saved;
}

}  // namespace pondrel
