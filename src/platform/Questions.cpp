/*
 * Holds the wording and the behaviour of the program's message boxes in one constant table and
 * builds a ready box from a row. A caller gives questionBox() an identifier and the parts of the
 * text; it fetches the row through questionOf(), which uses the identifier's number as the index,
 * and fills the marks from left to right. The table is never written after it is set up, so calls
 * share no changing state. A mismatch between table and enum, or between marks and parts, is a
 * programming error and throws std::logic_error instead of showing a wrong box.
 */
#include "platform/Questions.h"

#include <array>
#include <stdexcept>

namespace pondrel {
namespace {

using enum QuestionId;
// Short name for the owner that the rows below repeat; the rows that name Owner::None or
// Owner::Dialog differ from it on purpose of their own box.
constexpr Owner kWindow = Owner::MessagesWindow;

// The position of a row is its key: a new identifier needs its row at the same place here as in
// the enum. The array takes its size from the rows, so a forgotten row does not stop the build; it
// shows when questionOf() is called for an identifier at or after the gap. The values after the
// text are the buttons, the default button counted from 0 (1 with YesNo is No), the owner and
// whether pondrel-cli can meet the box. Each "{}" in a text is one part the call site must pass,
// so adding or removing one means changing those calls too.
const std::array kQuestions{
    Question{Disclaimer, "Disclaimer", "Pondrel Technology Preview",
             "IMPORTANT NOTES:\n"
             " - Before a save replaces a level's files, Pondrel keeps the files it replaces as a\n"
             "   backup in the folder LEVEL.pondrel-backups beside the level; \"pondrel-cli undo\"\n"
             "   puts the last one back. Keep your own copy of a level you cannot lose all the same.\n"
             " - This is a technology preview, don't blame me if it breaks your install of\n"
             "   Harrowmoor (or anything else as well).\n"
             "\n"
             "WHAT IT DOES:\n"
             " - Loads .3ds/.grf files, adding meshes and instances to the level.\n"
             "   Bitmaps (in .bmp format) must be in this directory too.\n"
             " - The HScript for a mesh in <filename>.3ds must be in the <filename>.values.txt\n"
             "   file in the same directory. The group name must be the same as the name of the\n"
             "   mesh (case sensitive).\n"
             "\n"
             "FOR USE WITH DEMO VERSION:\n"
             " - All files must be in the Demo\\data directory\n"
             "\n"
             "FOR USE WITH THE FULL VERSION:\n"
             " - All files must be in the \"data\" directory, except for the SWP which\n"
             "   must be in the \"Harrowmoor\" directory\n"
             "   This means you must have copied the CD to your harddrive and installed\n"
             "   it from there (because Pondrel can't write to a CD), and you can\n"
             "   not have installed the full patch.",
             Buttons::OkCancel, 0, Owner::None, false},
    Question{ListNotFound, "ListNotFound", "Message", "Couldn't locate file \"{}\"\n", Buttons::Ok, 0, Owner::None,
             true},
    Question{LevelFileNotFound, "LevelFileNotFound", "File Not Found",
             "File \"{}\"\ndoes not exist, cannot load level.", Buttons::Ok, 0, Owner::None, true},
    Question{LevelFileReadOnly, "LevelFileReadOnly", "Read-Only File", "File \"{}\"\nis read-only, cannot save level.",
             Buttons::Ok, 0, Owner::None, true},
    Question{NotNamedLikeLevelScene, "NotNamedLikeLevelScene", "Not A Level's Scene File",
             "File \"{}\"\nis not named like a level's scene file: a level's name is the file name up to its last "
             "\"-\",\nso it would load level \"{}\" (\"{}\"), cannot load level.",
             Buttons::Ok, 0, Owner::None, true},
    Question{FolderTwinInLowerCase, "FolderTwinInLowerCase", "Folder Names Differ Only In Case",
             "Folder \"{}\"\nhas a twin named in lower case, \"{}\",\nwhich is the folder Pondrel would change, cannot "
             "load level.",
             Buttons::Ok, 0, Owner::None, true},
    Question{NotSceneByExtension, "NotSceneByExtension", "Not a Level",
             "File \"{}\"\nis not a level scene file: its name does not end in \".scn\".", Buttons::Ok, 0, Owner::None,
             true},
    Question{NotLevelScene, "NotLevelScene", "Not a Level", "File \"{}\"\nis not a level scene file: {}.", Buttons::Ok,
             0, Owner::None, true},
    Question{PatchedVersionNotice, "PatchedVersionNotice", "Notice about Harrowmoor Patched version",
             "To use Pondrel with the patched version of Harrowmoor: After saving a level you\nmust manually copy the "
             "level's GRF and SCN files from \"{}\" to\nthe Harrowmoor\\patch directory \"{}\".",
             Buttons::Ok, 0, Owner::None, true},
    Question{LevelFolderReadOnly, "LevelFolderReadOnly", "Read-Only Folder",
             "Folder \"{}\"\nis read-only, cannot save level.", Buttons::Ok, 0, Owner::None, true},
    // pondrel-cli waits as long as its --wait says and never asks.
    Question{LevelInUse, "LevelInUse", "Level In Use",
             "The level \"{}\" is being changed by {}.\n\nWait until it has finished? (No leaves the level as it is.)",
             Buttons::YesNo, 0, kWindow, false},
    Question{OptionsNotNumeric, "OptionsNotNumeric", "Pondrel", "Please enter numeric values", Buttons::Ok, 0,
             Owner::Dialog, true},
    Question{AddUnusedInstances, "AddUnusedInstances", "Confirm",
             "Some meshes are not used in the level, would you like to add instances\nfor them? (The instances will "
             "appear at position <0,0,0>)",
             Buttons::YesNo, 0, kWindow, true},
    // No is the default: replacing a level's textures changes what the level's own meshes show.
    Question{ReplaceExistingTextures, "ReplaceExistingTextures", "Pondrel",
             "Some textures already exist in level, replace them?", Buttons::YesNo, 1, kWindow, true},
    // The first part says whether problems were reported.
    Question{SaveImportedLevel, "SaveImportedLevel", "Confirm Save Level",
             "{}\n\nDo you want to continue with level save?", Buttons::YesNo, 0, kWindow, true},
    Question{SaveSwpUpdate, "SaveSwpUpdate", "Confirm Save Level",
             "Some textures were not found, however Pondrel can't accurately determine which\ntextures are already in "
             "a level, so it may be safe to ignore this warning.\n\nDo you want to continue and update the PID and SWP?",
             Buttons::YesNo, 0, kWindow, true},
    // The part names the packer that ran out.
    Question{OutOfTextureSpace, "OutOfTextureSpace", "ERROR",
             "Ran out of texture space ({}).\nPlease start again with original copies of swp and pid,\nand run the SWP "
             "Update option\n\nNothing was saved: the level's files are as they were. Pondrel now ends (exit status 3).",
             Buttons::Ok, 0, kWindow, true},
    Question{InstanceNotFound, "InstanceNotFound", "Pondrel", "Could not find instance with that name.",
             Buttons::OkCancel, 0, Owner::None, true},
    Question{NoBaseInstance, "NoBaseInstance", "Pondrel", "Could not find base instance.", Buttons::OkCancel, 0,
             Owner::None, true},
    // The part lists the files, one a line.
    Question{ReplaceModelFiles, "ReplaceModelFiles", "Pondrel", "These files are there already:\n{}\n\nReplace them?",
             Buttons::YesNo, 1, kWindow, true},
    Question{RenameWarning, "RenameWarning", "Rename Level",
             "IMPORTANT: The original Harrowmoor levels may not work when renamed.\nLevels created from scratch (for "
             "example minilev) should work fine.\n\nDo you wish to continue?",
             Buttons::YesNo, 0, kWindow, true},
    Question{KeepOriginalFiles, "KeepOriginalFiles", "Message",
             "Keep original files? (ie. copy to new name instead of move)", Buttons::YesNo, 0, kWindow, true},
    Question{SaveArrangedLevel, "SaveArrangedLevel", "View Level",
             "The level \"{}\" has changes that are not saved.\n\nSave them before the window closes?",
             Buttons::SaveDiscardCancel, 0, Owner::None, false},
};

}  // namespace

// The span refers to the constant table itself, so it stays valid while the program runs and
// nothing is copied.
std::span<const Question> questionTable()
{
    return kQuestions;
}

// Looks the row up by position rather than by search. The reference is to the table's own row, so
// it may be kept.
const Question& questionOf(QuestionId id)
{
    const auto index = static_cast<std::size_t>(id);
    // The size is tested first, so that the second test never reads past the end. That second test
    // catches rows that were swapped or left out: ListNotFound is number 1, and if row 1 held
    // another identifier, its caller would otherwise get the wrong text and buttons.
    if (index >= kQuestions.size() || kQuestions[index].id != id)
        throw std::logic_error("the question table is out of order");
    return kQuestions[index];
}

// Filled in one pass, so a part that itself holds "{}" (a path may) is left as it is.
MessageBoxRequest questionBox(QuestionId id, std::initializer_list<std::string_view> parts)
{
    // Throws before any text is built when the table has no proper row for the identifier.
    const Question& question = questionOf(id);
    const std::string_view pattern = question.text;
    std::string text;
    auto part = parts.begin();
    // The position advances by 2 over a mark and by 1 over any other character. For LevelInUse
    // with the parts "minilev" and "pondrel-cli", the text begins: The level "minilev" is being
    // changed by pondrel-cli.
    for (std::size_t at = 0; at < pattern.size();) {
        // At the last character compare() sees only that one character, which cannot equal the two
        // of the mark, so nothing past the end is read. A lone brace is ordinary text.
        if (pattern.compare(at, 2, "{}") == 0) {
            // Must come before the dereference below, as reading at the end of the list is
            // undefined. LevelFileNotFound asked without a part ends here.
            if (part == parts.end())
                throw std::logic_error(std::string("too few parts for question ") + question.name);
            // Copies the characters, so the finished text does not depend on the caller's strings.
            // An empty part just removes its mark.
            text += *part++;
            at += 2;
        } else {
            text += pattern[at++];
        }
    }
    // A part left over means the caller and the row disagree, for example one part given for
    // InstanceNotFound, whose text has no mark.
    if (part != parts.end())
        throw std::logic_error(std::string("too many parts for question ") + question.name);
    // Only the text is filled in; a "{}" in a title would stay as written. The identifier travels
    // with the box, so an answer can be chosen by it instead of by the wording.
    return {question.title, std::move(text), question.buttons, question.defaultButton, question.owner, id};
}

}  // namespace pondrel
