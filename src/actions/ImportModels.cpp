#include "actions/ImportModels.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "actions/ActionSettings.h"
#include "actions/Backups.h"
#include "actions/ChooserStart.h"
#include "actions/LevelSnapshot.h"
#include "actions/OptionDialogs.h"
#include "actions/TexturePhase.h"
#include "actions/ViewLevel.h"
#include "import/ImportRegistry.h"
#include "import/ModelFormats.h"
#include "level/LevelPaths.h"
#include "level/SceneCheck.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "platform/FileSystem.h"
#include "verify/LevelVerification.h"

namespace pondrel {

namespace {

// The import directory: the chosen path up to its last separator, lower-cased as the game's
// tools do (the platform's file lookups find the files whatever their case on disk).
std::string importDirectoryOf(const std::string& chosen)
{
    const auto cut = chosen.find_last_of("\\/");
    return toLowerAscii(cut == std::string::npos ? chosen : chosen.substr(0, cut + 1));
}

class ImportRun {
public:
    ImportRun(AppContext& ctx, const Level& level) : ctx_(ctx), log_(ctx.log), level_(level), registry_(ctx.log) {}

    ImportOutcome run(bool wholeDirectory);
    bool modelUnreadable() const { return modelUnreadable_; }
    bool verificationErrors() const { return verificationErrors_; }

private:
    bool chooseFile(bool wholeDirectory);
    void startLoading();
    bool readLevel();
    void loadModels(bool wholeDirectory);
    void mergeMeshes();
    void mergeMesh(std::unique_ptr<Mesh>& mesh, std::vector<std::string>& skipped);
    void setGeometryKind(Mesh& mesh);
    void mergeInstances();
    void mergeInstance(std::unique_ptr<Instance> instance);
    void offerInstancesForUnusedMeshes();
    bool canBeSaved();
    bool askBeforeSaving();
    ImportOutcome save();

    AppContext& ctx_;
    MessageLog& log_;
    const Level& level_;
    ImportOptions options_;  // as the dialog accepted them
    ImportRegistry registry_;  // where the models wait until they are merged into the level
    SceneFile scene_;  // the level's geometry, into which the models are merged
    LevelSnapshot snapshot_;  // the level's files as the run read them
    std::string chosen_;
    std::string importDirectory_;
    bool wholeDirectory_ = false;
    bool levelChanged_ = false;
    bool modelUnreadable_ = false;
    bool verificationErrors_ = false;
    int added_ = 0, replaced_ = 0, skipped_ = 0;
    // The level's meshes and instances by name: the first of each name, as the merge finds them.
    std::unordered_map<std::string_view, std::size_t> meshAt_;
    std::unordered_map<std::string_view, std::size_t> instanceAt_;
    // The meshes skipped by the mesh merge, destroyed once no imported instance can refer to them.
    std::vector<std::unique_ptr<Mesh>> skippedMeshes_;
    // Which instances place a mesh, made at the first need: the level's (for a replaced mesh)
    // and the imported ones (for a skipped mesh). The merge of meshes adds no instance.
    using Users = std::unordered_map<const Mesh*, std::vector<Instance*>>;
    static const std::vector<Instance*>& usersOf(std::optional<Users>& users,
                                                 const std::vector<std::unique_ptr<Instance>>& instances, const Mesh* mesh)
    {
        if (!users) {
            users.emplace();
            for (const auto& instance : instances)
                (*users)[instance->mesh].push_back(instance.get());
        }
        static const std::vector<Instance*> none;
        const auto found = users->find(mesh);
        return found == users->end() ? none : found->second;
    }
    std::optional<Users> levelUsers_, importedUsers_;
    // The meshes that reached the level (added or replacing), in the registry's order.
    std::vector<Mesh*> merged_;
    EmbeddedTextures embeddedTextures_;
    // The names of what the import brought into the level: the merged meshes, the instances added
    // or replaced, the instances made for unused meshes. The preview before the save shows them.
    std::vector<std::string> changedNames_;
    TextureRequests textures_;
};

ImportOutcome ImportRun::run(bool wholeDirectory)
{
    wholeDirectory_ = wholeDirectory;
    if (!chooseFile(wholeDirectory))
        return ImportOutcome::Aborted;
    const std::optional<ImportOptions> options = editImportOptions(ctx_);
    if (!options) {
        log_.logMessage("Load aborted.\n");
        return ImportOutcome::Aborted;
    }
    options_ = *options;
    registry_.overLimits = options_.SimplifyOverLimits ? OverLimits::Simplify : OverLimits::Split;
    startLoading();
    // The models are loaded before the level's geometry is read, which the window does not show:
    // each 3DS file is read in a process of its own, and starting one from a program that holds a
    // large level costs far more than reading the file.
    loadModels(wholeDirectory);
    if (!readLevel())
        return ImportOutcome::LevelUnreadable;
    mergeMeshes();
    mergeInstances();
    offerInstancesForUnusedMeshes();

    std::string textureDirectory = importDirectory_;
    if (!textureDirectory.empty() && textureDirectory.back() != '\\' && textureDirectory.back() != '/')
        textureDirectory += '\\';
    textures_ = collectTextures(ctx_, level_, merged_, textureDirectory, ReplacePolicy::AskOnce,
                                options_.NormalizeTextureNames ? TextureNames::Normalize : TextureNames::Keep,
                                embeddedTextures_);

    if (!levelChanged_) {
        log_.logMessage("\nLevel is unchanged, nothing to save.\n");
        return ImportOutcome::Unchanged;
    }
    if (!canBeSaved())
        return ImportOutcome::SaveFailed;
    reportVerificationErrorsOnceSaved(ctx_, level_, scene_, textures_);
    if (!askBeforeSaving()) {
        log_.logMessage("Save level canceled.\n");
        return ImportOutcome::Declined;
    }
    return save();
}

bool ImportRun::chooseFile(bool wholeDirectory)
{
    const ChooserStart start = chooserStart(ctx_, kImportModelsPath, directoryOf(level_.scnPath));
    chosen_ = ctx_.ui.chooseFile({start.directory, start.fileName,
                                  wholeDirectory ? "Select any file from import directory" : "Select import file",
                                  "Object files (" + modelFileExtensions() + ")", modelFilePatterns()});
    if (chosen_.empty()) {
        log_.logMessage("Load aborted.\n");
        return false;
    }
    importDirectory_ = importDirectoryOf(chosen_);
    rememberPath(ctx_, kImportModelsPath, chosen_);
    return true;
}

void ImportRun::startLoading()
{
    log_.logMessage("Loading level...\n");
    log_.logMessage("File: \"%s\"\n", level_.scnPath.c_str());
    log_.problemsReported = false;
    // What earlier actions freed (a level's geometry) goes back to the system before the models'
    // reading processes are started.
    ::malloc_trim(0);
}

bool ImportRun::readLevel()
{
    ctx_.ui.showProgress({"Reading the level"});
    snapshot_ = LevelSnapshot::of(level_);
    SceneReader reader;
    if (const Result<> read = reader.read(scene_, level_.grfPath); !read) {
        // Merging into what could be read of a broken level and saving it would lose the rest.
        scene_.clear();
        log_.problemsReported = true;
        log_.logMessage("ERROR: could not read the level's GRF \"%s\": %s\nNothing was imported, the level is unchanged.\n",
                        level_.grfPath.c_str(), read.message().c_str());
        return false;
    }
    for (std::size_t i = 0; i < scene_.meshes.size(); ++i)
        meshAt_.try_emplace(scene_.meshes[i]->name, i);
    for (std::size_t i = 0; i < scene_.instances.size(); ++i)
        instanceAt_.try_emplace(scene_.instances[i]->name, i);
    return true;
}

void ImportRun::loadModels(bool wholeDirectory)
{
    log_.logMessage("\nLoading object import files...\n");
    ctx_.ui.showProgress({"Loading models", 0, wholeDirectory ? 0u : 1u});
    auto loaded = [this](bool read) {
        if (!read)
            modelUnreadable_ = true;
    };
    if (!wholeDirectory) {
        if (const ModelFormat* format = modelFormatOf(chosen_)) {
            loaded(format->load(registry_, chosen_));
        } else {
            log_.problemsReported = true;
            log_.logMessage("ERROR: \"%s\" is no model file Pondrel can read: its first bytes are of no model format "
                            "it knows, and its name ends in none of %s.\n",
                            chosen_.c_str(), modelFileExtensions().c_str());
            loaded(false);
        }
    } else {
        // The folder's model files (those whose names are a format's), each read as the format its
        // first bytes show (else its name's); all files of one format, then those of the next, in
        // the order of the table of formats.
        std::vector<std::pair<const ModelFormat*, std::string>> files;
        for (const ModelFormat& format : modelFormats())
            for (const std::string& pattern : format.patterns)
                for (const std::string& name : listFiles(importDirectory_, pattern))
                    files.emplace_back(modelFormatOf(importDirectory_ + name), name);
        std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::size_t done = 0;
        for (const auto& [format, name] : files) {
            loaded(format->load(registry_, importDirectory_ + name));
            ctx_.ui.showProgress({"Loading models", ++done, files.size()});
        }
    }
    // The textures the models carry outlive the registry's meshes, which the merge hands over.
    embeddedTextures_ = std::move(registry_.embeddedTextures);
    registry_.embeddedTextures.clear();
}

void ImportRun::mergeMeshes()
{
    ctx_.ui.showProgress({"Merging"});
    log_.logMessage("\nImporting meshes...\n");
    added_ = replaced_ = skipped_ = 0;
    std::vector<std::string> skipped;
    for (auto& [name, mesh] : registry_.meshes)
        mergeMesh(mesh, skipped);
    for (const std::string& name : skipped)
        registry_.meshes.erase(name);
    log_.logMessage("Added %d new meshes, replaced %d meshes, skipped %d existing meshes.\n", added_, replaced_, skipped_);
}

void ImportRun::setGeometryKind(Mesh& mesh)
{
    // Only a mesh built by a converter is given a kind; one read from a GRF keeps its encoding.
    if (mesh.readFromFile)
        return;
    mesh.geometryKind = 2;
    const Value* type = findValue(mesh.values.get(), "ext_GeometryType");
    if (type == nullptr || type->kind != ValueType::Int)
        return;
    const std::int32_t kind = type->intValue();
    if (kind == 1 || kind == 2) {
        mesh.geometryKind = kind;
        return;
    }
    log_.problemsReported = true;
    log_.logMessage("  NOTE: Invalid ext_GeometryType value \"%d\" in mesh %s (must be 1 or 2).\n", kind, mesh.name.c_str());
}

void ImportRun::mergeMesh(std::unique_ptr<Mesh>& mesh, std::vector<std::string>& skipped)
{
    ctx_.valueNameIndex.normalizeValueNames(mesh->values.get());
    setGeometryKind(*mesh);
    const char* hasValues = mesh->values != nullptr ? ", hasValues" : "";
    const auto found = meshAt_.find(mesh->name);
    if (found == meshAt_.end()) {
        merged_.push_back(mesh.get());
        scene_.meshes.push_back(std::move(mesh));
        Mesh& added = *scene_.meshes.back();
        meshAt_.emplace(added.name, scene_.meshes.size() - 1);
        changedNames_.push_back(added.name);
        ++added_;
        levelChanged_ = true;
        if (log_.verbose)
            log_.logMessage("  Added mesh: %s, type%d%s\n", added.name.c_str(), added.geometryKind, hasValues);
        return;
    }
    const std::size_t at = found->second;
    std::unique_ptr<Mesh>& old = scene_.meshes[at];
    if (!options_.ReplaceMeshes) {
        // The level keeps its mesh; the imported instances of this one place the level's.
        for (Instance* instance : usersOf(importedUsers_, registry_.instances, mesh.get()))
            instance->mesh = old.get();
        ++skipped_;
        if (log_.verbose)
            log_.logMessage("  Did not replace existing mesh: %s\n", mesh->name.c_str());
        skipped.push_back(mesh->name);
        skippedMeshes_.push_back(std::move(mesh));
        return;
    }
    for (Instance* instance : usersOf(levelUsers_, scene_.instances, old.get()))
        instance->mesh = mesh.get();
    if (options_.UseExtImportScale && hasValue(old->values.get(), "ext_ImportScale") &&
        !hasValue(mesh->values.get(), "ext_ImportScale"))
        setMeshFloatValue(*mesh, "ext_ImportScale", getFloatValue(old->values.get(), "ext_ImportScale", 1.0f));
    merged_.push_back(mesh.get());
    meshAt_.erase(found);  // its key is the old mesh's name
    old = std::move(mesh);  // destroys the old mesh; the new one takes its place in the list
    meshAt_.emplace(old->name, at);
    changedNames_.push_back(old->name);
    ++replaced_;
    levelChanged_ = true;
    if (log_.verbose)
        log_.logMessage("  Replaced mesh: %s, type%d%s\n", old->name.c_str(), old->geometryKind, hasValues);
}

void ImportRun::mergeInstances()
{
    log_.logMessage("\nImporting instances...\n");
    added_ = replaced_ = skipped_ = 0;
    std::vector<std::unique_ptr<Instance>> instances = std::move(registry_.instances);
    registry_.instances.clear();
    for (auto& instance : instances)
        mergeInstance(std::move(instance));
    log_.logMessage("Added %d new instances, replaced %d instances, skipped %d existing instances.\n", added_, replaced_,
                    skipped_);
    registry_.clear();
    // The registry's meshes are now the level's: it names them no more, so only merged_ does.
    skippedMeshes_.clear();
}

void ImportRun::mergeInstance(std::unique_ptr<Instance> instance)
{
    const auto found = instanceAt_.find(instance->name);
    if (found != instanceAt_.end() && !options_.ReplaceInstances) {
        ++skipped_;
        if (log_.verbose)
            log_.logMessage("  Did not replace existing instance: %s\n", instance->name.c_str());
        return;
    }
    Mesh& mesh = *instance->mesh;
    const bool hasOwnScale = isFloatValue(mesh.values.get(), "ext_ImportScale");
    float scale = std::fabs(getFloatValue(mesh.values.get(), "ext_ImportScale", options_.Scale));
    if (scale < 1e-8f)
        scale = 1.0f;
    if (options_.AddExtImportScale)
        setMeshFloatValue(mesh, "ext_ImportScale", scale);

    instance->position.x = instance->position.x * scale + options_.XOffset;
    instance->position.y = instance->position.y * scale + options_.YOffset;
    instance->position.z = instance->position.z * scale + options_.ZOffset;
    instance->scale = std::fabs(instance->scale * scale);
    if (instance->scale < 1e-8f)
        instance->scale = 1.0f;

    const std::string name = instance->name;
    changedNames_.push_back(name);
    if (found != instanceAt_.end()) {
        const std::size_t at = found->second;
        instanceAt_.erase(found);  // its key is the old instance's name
        scene_.instances[at] = std::move(instance);
        instanceAt_.emplace(scene_.instances[at]->name, at);
        ++replaced_;
        if (log_.verbose)
            log_.logMessage("  Replaced instance: %s", name.c_str());
    } else {
        scene_.instances.push_back(std::move(instance));
        instanceAt_.emplace(scene_.instances.back()->name, scene_.instances.size() - 1);
        ++added_;
        if (log_.verbose)
            log_.logMessage("  Added instance: %s", name.c_str());
    }
    levelChanged_ = true;
    if (log_.verbose) {
        if (hasOwnScale)
            log_.logMessage("  (ImportScale=%g)", static_cast<double>(scale));
        log_.logMessage("\n");
    }
}

void ImportRun::offerInstancesForUnusedMeshes()
{
    std::unordered_set<const Mesh*> used;
    for (const auto& instance : scene_.instances)
        used.insert(instance->mesh);
    std::vector<Mesh*> unused;
    for (const auto& mesh : scene_.meshes)
        if (!used.contains(mesh.get()))
            unused.push_back(mesh.get());
    if (unused.empty())
        return;
    const Answer answer = ctx_.ui.showMessageBox(questionBox(QuestionId::AddUnusedInstances));
    if (answer != Answer::Yes)
        return;
    for (Mesh* mesh : unused) {
        auto instance = std::make_unique<Instance>();
        instance->name = mesh->name;
        instance->mesh = mesh;
        instance->scale = mesh->defaultInstanceScale;
        scene_.instances.push_back(std::move(instance));
        instanceAt_.try_emplace(scene_.instances.back()->name, scene_.instances.size() - 1);
        changedNames_.push_back(mesh->name);
        if (log_.verbose)
            log_.logMessage("  Created instance %s for unused mesh %s\n", mesh->name.c_str(), mesh->name.c_str());
    }
}

// A scene that the writer would refuse (a name of more than 255 bytes, a zero byte in a name, a
// face index outside its mesh) is refused before the question: answered Yes, its save would stop
// at the GRF, after the texture index had already been replaced.
bool ImportRun::canBeSaved()
{
    const Result<> writable = checkWritable(scene_);
    if (writable)
        return true;
    log_.problemsReported = true;
    log_.logMessage("\nERROR: the level cannot be saved: %s.\nNothing was saved.\n", writable.message().c_str());
    return false;
}

bool ImportRun::askBeforeSaving()
{
    const char* lead = nullptr;
    if (log_.problemsReported) {
        log_.logMessage("\nThere were NOTEs, WARNINGs, or ERRORs.\nPlease review the above messages and then select an "
                        "option from the message box.\n");
        lead = "The level may not behave as expected. Please review the messages window.";
    } else {
        log_.logMessage("\nContinue with level save?\n");
        lead = "The import appears to have worked, but you may like to review the messages window.";
    }
    // The level as the save would write it, beside the question; the answer does not wait for it.
    showSavePreview(ctx_, level_, scene_, changedNames_);
    ctx_.window.confirmationBoxUp = true;
    const Answer answer = ctx_.ui.showMessageBox(questionBox(QuestionId::SaveImportedLevel, {lead}));
    ctx_.window.confirmationBoxUp = false;
    return answer == Answer::Yes;
}

// What a stop (a crash, a kill, a full disk) can leave, step by step; each is a level the game
// loads:
//   1. the backup generation is made under a temporary name: the old level, untouched;
//   2. new pixels go to free pages of the SWP, its size word to the SPZ: the old level (its index
//      uses none of that space);
//   3. the texture index is replaced whole: the old scene with new textures that nothing uses yet;
//   4. the GRF is replaced whole: the new level (its SCN names the same GRF path as before);
//   5. the SCN is replaced whole: the new level.
// Every file replaced whole is written beside the old one and renamed over it once it is on the
// disk, so no file is ever half written.
ImportOutcome ImportRun::save()
{
    if (!checkLevelUnchanged(ctx_, snapshot_))
        return ImportOutcome::SaveFailed;
    std::filesystem::path backup;
    if (!backUpBeforeSaving(ctx_, level_, (wholeDirectory_ ? "Import Directory: " : "Import File: ") + chosen_, &backup))
        return ImportOutcome::SaveFailed;
    const TexturesSaved saved = saveTextures(ctx_, level_, textures_, keptTextureLevels(level_));
    if (saved != TexturesSaved::Saved) {
        log_.logMessage("ERROR: the level was not saved: its textures could not be stored. The GRF and SCN are "
                        "unchanged.\n");
        discardBackup(ctx_, backup);
        return saved == TexturesSaved::OutOfSpace ? ImportOutcome::OutOfTextureSpace : ImportOutcome::SaveFailed;
    }
    ctx_.ui.showProgress({"Saving"});
    log_.logMessage("Saving GRF \"%s\"...\n", level_.grfPath.c_str());
    SceneWriter writer;
    if (const Result<> done = writer.write(scene_, level_.grfPath); !done) {
        log_.problemsReported = true;
        log_.logMessage("ERROR: could not save \"%s\": %s\nThe GRF and SCN are unchanged.\n", level_.grfPath.c_str(),
                        done.message().c_str());
        // The backup holds the texture index that new textures replaced; without them it only
        // repeats the files in place.
        if (textures_.empty())
            discardBackup(ctx_, backup);
        return ImportOutcome::SaveFailed;
    }
    log_.logMessage("Saving SCN \"%s\"...\n", level_.scnPath.c_str());
    if (const Result<> written = writeLevelScnFor(level_, ctx_.winePrefix); !written) {
        log_.problemsReported = true;
        log_.logMessage("ERROR: could not save \"%s\": %s\nThe GRF has been saved; the SCN is unchanged.\n",
                        level_.scnPath.c_str(), written.message().c_str());
        return ImportOutcome::SaveFailed;
    }
    pruneBackups(ctx_, level_);
    log_.logMessage("done.\n");
    ctx_.ui.showProgress({"Verifying"});
    verificationErrors_ = verifyLevel(level_, ctx_.knownValues, ctx_.ignoreTextures, printTo(log_)).errorPrinted;
    return ImportOutcome::Saved;
}

}  // namespace

ImportResult importModels(AppContext& ctx, const Level& level, bool wholeDirectory)
{
    ImportRun run(ctx, level);
    ImportResult result;
    result.outcome = run.run(wholeDirectory);
    result.modelUnreadable = run.modelUnreadable();
    result.verificationErrors = run.verificationErrors();
    return result;
}

}  // namespace pondrel
