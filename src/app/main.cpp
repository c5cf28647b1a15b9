// Pondrel, the desktop program: no command line, no main window; the shell runs the disclaimer
// and the action loop over the Qt window system.

#include <QApplication>
#include <filesystem>

#include "platform/Registry.h"
#include "platform/qt/QtUserInterface.h"
#include "shell/ActionLoop.h"
#include "actions/AppContext.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pondrel"));
    // Between two actions no window is open; the program ends only through Exit.
    QApplication::setQuitOnLastWindowClosed(false);

    pondrel::QtUserInterface ui;
    pondrel::AppContext ctx(ui);
    ctx.workingDirectory = std::filesystem::current_path();
    ctx.winePrefix = pondrel::winePrefix();
    return pondrel::runPondrel(ctx);
}
