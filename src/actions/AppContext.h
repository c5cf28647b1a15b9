#pragma once
// The program's services for one run: created at start-up and handed by reference to every
// action. What lives here lasts the whole run: the face (UserInterface) and the log, the state of
// the messages window, who the program is and how long it waits for a locked level, its folders,
// its settings and the lists read at start-up.
//
// What one action works on is not here but in the action, and ends with it: the level's scene it
// read, the registry where an import's models wait, the import options the dialog accepted, the
// answer to a prompt. An action hands them on as values to what needs them.
//
// Nothing of it is global, so independent runs can live side by side (the tests run many in one
// process).

#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "import/ValueNameIndex.h"
#include "platform/ProfileFile.h"
#include "platform/Questions.h"
#include "platform/UserInterface.h"
#include "platform/MessageLog.h"
#include "values/KnownValues.h"

namespace pondrel {

class ArrangeSession;

// The messages window as the action loop and the actions share it.
struct WindowState {
    bool closeRequested = false;
    bool closePending = false;  // the messages window was closed from its frame while an action ran
    bool confirmationBoxUp = false;  // while an action's "Confirm Save Level" box is shown
    MessagesWindowLogic* messagesLogic = nullptr;  // what the messages windows of this run report to
};

struct AppContext {
    explicit AppContext(UserInterface& userInterface) : ui(userInterface), log(userInterface) {}

    UserInterface& ui;
    MessageLog log;  // with the verbose flag and ProblemsReported
    WindowState window;

    // Who this program is, as it tells other programs that find a level it changes locked.
    std::string programName = "pondrel";
    // How long to wait for a level another program is changing: pondrel-cli's --wait. Nothing
    // means "ask": the window asks whether to wait, and waits until the level is free or the
    // user stops it.
    std::optional<std::chrono::milliseconds> lockWait;

    // The program's own files (settings, lists, extracted models) live here.
    std::filesystem::path baseDirectory;
    // Where the log file "Pondrel_log.txt" is written (the current directory at start-up).
    std::filesystem::path workingDirectory;
    // The Wine prefix whose registry names the game's installation.
    std::filesystem::path winePrefix;
    // The user's home folder, where a file chooser starts when nothing better is known.
    std::filesystem::path homeDirectory;
    std::unique_ptr<ProfileFile> settings;  // base directory + "Pondrel.ini", once known

    // The lists read at start-up from the base directory.
    IgnoreTextures ignoreTextures;
    KnownValues knownValues;
    // The known values' spellings, built from `knownValues` once they are read.
    ValueNameIndex valueNameIndex;

    // The window that arranges a level (View Level), where the face has one: it shows the
    // session and returns once the user has closed it. The desktop program sets it; without it
    // View Level shows the level for looking only, where the face shows views at all.
    std::function<void(ArrangeSession&)> arrangeWindow;
};

}  // namespace pondrel
