#pragma once
// The keys of the settings file that the actions read and write (see platform/Settings.h).
//
// Floats are stored as "%g" text; a value that does not start with a number reads as the default.

#include "platform/Settings.h"

namespace pondrel {

// The file each action's chooser chose last (ChooserStart.h).
inline constexpr Setting<std::string> kImportModelsPath{"Paths", "3dsImportPath", ""};
inline constexpr Setting<std::string> kUpdateSwpPath{"Paths", "BmpImportPath", ""};

// The Import Options dialog (OptionDialogs.h).
inline constexpr Setting<float> kImportXOffset{"Import3ds", "XOffset", 0.0f};
inline constexpr Setting<float> kImportYOffset{"Import3ds", "YOffset", 0.0f};
inline constexpr Setting<float> kImportZOffset{"Import3ds", "ZOffset", 0.0f};
inline constexpr Setting<float> kImportScale{"Import3ds", "Scale", 1.0f};
inline constexpr Setting<bool> kUseExtImportScale{"Import3ds", "UseExtImportScale", false};
inline constexpr Setting<bool> kAddExtImportScale{"Import3ds", "AddExtImportScale", false};
inline constexpr Setting<bool> kReplaceMeshes{"Import3ds", "ReplaceMeshes", false};
inline constexpr Setting<bool> kReplaceInstances{"Import3ds", "ReplaceInstances", false};
inline constexpr Setting<bool> kNormalizeTextureNames{"Import3ds", "NormalizeTextureNames", true};
inline constexpr Setting<bool> kSimplifyOverLimits{"Import3ds", "SimplifyOverLimits", false};

// The view of an import's result beside its save question (ViewLevel.h); 0 turns it off.
inline constexpr Setting<bool> kPreviewBeforeSave{"View", "PreviewBeforeSave", true};

// Arranging a level in its view (ArrangeSession.h): whether moves and turns snap, the step of a
// move (0: the ground grid's squares, which the view shows) and of a turn, in degrees.
inline constexpr Setting<bool> kArrangeSnap{"Arrange", "Snap", true};
inline constexpr Setting<float> kArrangeMoveStep{"Arrange", "MoveStep", 0.0f};
inline constexpr Setting<float> kArrangeTurnStep{"Arrange", "TurnStep", 15.0f};

// How many generations of backups are kept (Backups.h); 0 (or less) for none.
inline constexpr Setting<int> kBackupGenerations{"Backups", "Generations", 5};

float readSetting(const ProfileFile& settings, const Setting<float>& setting);
bool writeSetting(ProfileFile& settings, const Setting<float>& setting, float value);

inline constexpr SettingName kActionSettingNames[] = {
    nameOf(kImportModelsPath),  nameOf(kUpdateSwpPath),         nameOf(kImportXOffset),
    nameOf(kImportYOffset),     nameOf(kImportZOffset),         nameOf(kImportScale),
    nameOf(kUseExtImportScale), nameOf(kAddExtImportScale),     nameOf(kReplaceMeshes),
    nameOf(kReplaceInstances),  nameOf(kNormalizeTextureNames), nameOf(kPreviewBeforeSave),
    nameOf(kBackupGenerations), nameOf(kArrangeSnap),           nameOf(kArrangeMoveStep),
    nameOf(kArrangeTurnStep),   nameOf(kSimplifyOverLimits),
};

}  // namespace pondrel
