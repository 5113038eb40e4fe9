#pragma once
// Every notification the program posts or observes. Posters and observers name them only
// through these constants.
#include "Foundation/NotificationCenter.h"

// ---- The render driver and the effects.
// A render of an effect ended (userInfo carries the result); its progress; its cancel.
inline constexpr NotificationName kEndProcessNotification{"EndProcess"};
inline constexpr NotificationName kProgressChangedNotification{"progressChanged"};
inline constexpr NotificationName kProcessCancelledNotification{"ProcessCancelled"};
// An effect's thumbnail or favourite state changed (sender: the effect).
inline constexpr NotificationName kPostProcessPreviewImageDidChangeNotification{
    "PostProcessPreviewImageDidChangeNotification"};
inline constexpr NotificationName kPostProcessFavoriteStateDidChange{"PostProcessFavoriteStateDidChange"};

// ---- The render service.
inline constexpr NotificationName kPostProcessesManagerHideMaskDidChange{"PostProcessesManagerHideMaskDidChange"};
inline constexpr NotificationName kUndoManagerStackChanged{"UndoManagerStackChanged"};

// ---- Presets (sender: the manager or the preset).
inline constexpr NotificationName CustomPresetsManagerPresetsDidChangeNotification{
    "CustomPresetsManagerPresetsDidChangeNotification"};
inline constexpr NotificationName CustomPresetNameDidChangeNotification{"CustomPresetNameDidChangeNotification"};
inline constexpr NotificationName CustomPresetImageDidChangeNotification{"CustomPresetImageDidChangeNotification"};
// The preset list or the history could not be written (a full disk, for one); userInfo "reason"
// says why. Posted once until a write succeeds again.
inline constexpr NotificationName CustomPresetsManagerSaveDidFailNotification{
    "CustomPresetsManagerSaveDidFailNotification"};

// ---- The editor window.
// A new picture is installed (userInfo "image": the picture without its frame).
inline constexpr NotificationName kQuillmereOriginalImageDidChange{"QuillmereOriginalImageDidChange"};
inline constexpr NotificationName kAngleDegreesChanged{"kAngleDegreesChanged"};
// The effect panel was collapsed or expanded (object: the new collapsed state).
inline constexpr NotificationName kEffectsSidebarStateWasChanged{"effectsSidebarStateWasChanged"};
inline constexpr NotificationName kWindowDidResize{"kWindowDidResize"};
// The user cancelled a full-size render; the progress dialog has ended, cancelled or not.
inline constexpr NotificationName kProcessingAreCanceled{"processingAreCanceled"};
inline constexpr NotificationName kProcessingCancelingAreFinished{"processingCancelingAreFinished"};
// Leaving the crop tool without applying its changes.
inline constexpr NotificationName kCancelChangesForRotationTab{"CancelChangesForRotationTab"};
inline constexpr NotificationName kQDApplicationShouldTerminate{"QDApplicationShouldTerminate"};

// ---- Controls.
// A numeric text field committed a value (sender: the field).
inline constexpr NotificationName kLVTextViewStartIntValueUserDidChange{"LVTextViewStartIntValueUserDidChange"};
inline constexpr NotificationName kResignFirstResponderFromNotification{"resignFirstResponderFromNotification"};
