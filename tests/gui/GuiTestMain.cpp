// The Qt window tests need a QApplication; without a display they draw off screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

namespace {

QtMessageHandler standardHandler = nullptr;

// The off-screen platform warns about window operations it leaves out (raising a window, size
// hints); those say nothing about the code under test.
void dropPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    standardHandler(type, context, message);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    standardHandler = qInstallMessageHandler(dropPlatformNotices);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
