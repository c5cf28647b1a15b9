// Pondrel, the desktop program: no command line, no main window; the shell runs the disclaimer
// and the action loop over the Qt window system, in the program's working folder.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/ProgramFiles.h"
#include "platform/ReadingHost.h"
#include "platform/Registry.h"
#include "faces/qt/QtUserInterface.h"
#include "shell/ActionLoop.h"
#include "actions/AppContext.h"

int main(int argc, char* argv[])
{
    // The children that read models are forked from a small host started here, before Qt is up:
    // forking this process once its windows are open costs about twice as much. Without a host,
    // they are forked from this process.
    pondrel::startReadingHost();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pondrel"));
    // Between two actions no window is open; the program ends only through Exit.
    QApplication::setQuitOnLastWindowClosed(false);

    // The working folder ($PONDREL_HOME, else ~/Pondrel) holds the settings, the log, the lists
    // and the extracted models; the lists shipped with the program are copied there when missing.
    // Should it be unusable, the program works in the folder it was started in.
    const std::filesystem::path home = pondrel::homeDirectory();
    const std::filesystem::path folder = pondrel::workingFolder(std::getenv("PONDREL_HOME"), home);
    pondrel::Result<> entered = pondrel::provideWorkingFolder(folder, pondrel::shippedFilesDirectory(pondrel::executablePath()));
    if (entered)
        entered = pondrel::enterFolder(folder);
    if (!entered)
        std::fprintf(stderr, "pondrel: %s; working in the current folder\n", entered.message().c_str());

    pondrel::qt::QtUserInterface ui;
    pondrel::AppContext ctx(ui);
    ctx.workingDirectory = std::filesystem::current_path();
    ctx.winePrefix = pondrel::winePrefix();
    ctx.homeDirectory = home;
    ctx.arrangeWindow = [&ui](pondrel::ArrangeSession& session) { ui.runArrangeWindow(session); };
    return pondrel::runPondrel(ctx);
}
