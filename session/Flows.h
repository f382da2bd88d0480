#pragma once
// The open and save flows, without Qt. They change `AppState`, ask the window through
// `state.view` and talk to the user only through `Prompts`.

#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "formats/Signature.h"
#include "session/AppState.h"
#include "session/Prompts.h"

// The filter pairs of the Open and the Save As dialogs, in the order of the string table.
std::vector<FileFilter> BuildOpenFilters();
std::vector<FileFilter> BuildSaveFilters();
// Fills state.openFilter and state.saveFilter; start-up calls it once.
void BuildFileFilters(AppState& state);

// True when the picture was opened; false when not (the error has been shown).
[[nodiscard]] bool OpenImageFile(AppState& state, Prompts& prompts, const std::string& path);
// The two halves of it, for a window that reads on a worker: the file read (anywhere, touching
// no state), then the picture taken as the open one, or refused with the message shown.
struct PictureFileRead {
  LoadedPicture picture;
  std::optional<OpenFormat> format;  // by the first bytes; none when no format knows them
  std::string firstBytes;            // their hex, for the refusal's reason
};
PictureFileRead ReadPictureFile(const std::string& path);
[[nodiscard]] bool AdoptPicture(AppState& state, Prompts& prompts, const std::string& path, PictureFileRead read);
// True when the file was written; false when not (a failure has been shown, except after No
// to the GIF question). With no picture open it fails at once and touches nothing.
[[nodiscard]] bool SaveImageFile(AppState& state, Prompts& prompts, const std::string& path);
// The window's commands: the same results, false also when a dialog was cancelled. The user
// has been told of every failure, so a command may ignore them.
bool ShowOpenDialog(AppState& state, Prompts& prompts);
bool ShowSaveAsDialog(AppState& state, Prompts& prompts);
bool SaveCurrentFile(AppState& state, Prompts& prompts);

void SetFilePath(AppState& state, const std::string& path);
// The window title for the open file (or none), and setting it on the window.
std::string WindowTitleText(const AppState& state);
// The same with the picture's place among the `count` pictures of its folder (from 1).
std::string WindowTitleText(const AppState& state, int place, int count);
void UpdateWindowTitle(AppState& state);
// Cuts the extension off the last path component, in place.
void RemoveExtension(std::string& path);
// The colour chooser on `*target` with `title`, starting from its current value; true when
// confirmed, false (and *target = kNoColor) when cancelled. A scripted answer of kNoColor
// counts as confirming "no colour".
[[nodiscard]] bool PickColor(AppState& state, Prompts& prompts, ColorRef* target, const std::string& title);
