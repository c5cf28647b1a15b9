#pragma once
// Every message box the program shows, each under an identifier: its title, its text (or the
// pattern of its text, where "{}" marks a part filled in when it is asked, such as a path), its
// buttons and which window it belongs to. The call sites build their box from here, and the faces
// that answer without a user (pondrel-cli, the tests' script) answer by identifier, so rewording a
// title never changes an answer. Plain notices with only OK are here too: every box has an id.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UserInterface.h"

namespace pondrel {

// In the order of the table (questions.cpp keeps one row per identifier, in this order).
enum class QuestionId {
    Disclaimer,              // shell: the greeting before the Select Action dialog
    ListNotFound,            // a list of the base directory is missing
    LevelFileNotFound,       // choosing a level
    LevelFileReadOnly,
    NotNamedLikeLevelScene,
    FolderTwinInLowerCase,
    NotSceneByExtension,
    NotLevelScene,
    PatchedVersionNotice,
    LevelFolderReadOnly,
    LevelInUse,              // another program holds the level's lock
    OptionsNotNumeric,       // Import Options: a field is no number
    AddUnusedInstances,      // Import: instances for the meshes nothing uses
    ReplaceExistingTextures,
    SaveImportedLevel,
    SaveSwpUpdate,           // Update SWP after problems were reported
    OutOfTextureSpace,
    InstanceNotFound,        // Extract Model
    NoBaseInstance,
    ReplaceModelFiles,       // Extract Model, export: the files of the model are there already
    RenameWarning,           // Rename Level
    KeepOriginalFiles,
    SaveArrangedLevel,       // View Level: closing with changes that are not saved
};

struct Question {
    QuestionId id;
    const char* name;  // the identifier as written, for messages of the tests and the console
    const char* title;
    const char* text;  // "{}" marks each part filled in when it is asked
    Buttons buttons = Buttons::Ok;
    int defaultButton = 0;
    Owner owner = Owner::None;
    // Whether pondrel-cli can meet this box; one with a choice then needs its answer there.
    bool askedInCli = false;
};

// The whole table, one row per QuestionId in the enum's order.
std::span<const Question> questionTable();
const Question& questionOf(QuestionId id);
// The box of `id` with its text's "{}" filled in by `parts`, in order.
MessageBoxRequest questionBox(QuestionId id, std::initializer_list<std::string_view> parts = {});

}  // namespace pondrel
