// A user at the desktop program: linked with the program's own main.cpp and exactly the libraries
// the program links, it starts with the QApplication and works through a script of steps, each
// waiting for the window it needs and then using that window as a person would: buttons are
// clicked, paths typed into the file chooser, texts into the prompt.
//
// The script is the file $PONDREL_DRIVER_SCRIPT, one step a line (words separated by tabs):
//   box TITLE BUTTON          a message box titled TITLE: press BUTTON (OK, Cancel, Yes, No)
//   select ID                 the Select Action dialog: press the button with control id ID
//   choose PATH               the file chooser: type PATH and accept
//   options                   the Import Options dialog: OK
//   options-then-close        the Import Options dialog: OK, then close the messages window from
//                             its frame while the action runs
//   prompt TEXT [CHOICE]      the text prompt: type TEXT, choose the entry CHOICE of its choice
//                             (when given), OK
//   prompt-cancel             the text prompt: Cancel
//   finished                  wait until the action has finished (Close enabled); the messages
//                             window's text is written to $PONDREL_DRIVER_OUT/messages-N.txt
//   close                     press Close
//   gone                      wait until no messages window is open
//   shot NAME [TITLE]         a picture of the screen in $PONDREL_DRIVER_OUT/NAME.png (with TITLE:
//                             once the window titled TITLE is shown and drawn)
//   beside TITLE              a message box titled TITLE: writes to $PONDREL_DRIVER_OUT/beside.txt
//                             whether it blocks the other windows and whether it covers the
//                             messages window (the box stays up for the next step)
//   view NAME [TITLE]         once a window titled TITLE is up (without TITLE: once a View Level
//                             window is), writes to $PONDREL_DRIVER_OUT/NAME.txt how many View
//                             Level windows are open and, for the first, its title, why it could
//                             not draw (nothing when it could), how many colours its picture has
//                             and whether it covers the messages window or the window TITLE; its
//                             picture goes to NAME.png
//   close-view                closes the View Level windows, as from their frames (a window
//                             that arranges a level asks about changes that are not saved)
//   keys KEY...               presses each key (Qt's names: "Ctrl+F", "Return", "Tab", "F2") in
//                             the View Level window that arranges a level, once it has the
//                             keyboard, as a person at the keyboard would: shortcuts first, then
//                             the widget with the focus
//   type TEXT                 types TEXT into the widget with the focus there
//   status NAME               once a View Level window that arranges a level is up, writes its
//                             title and status line to $PONDREL_DRIVER_OUT/NAME.txt
// A step that does not find its window in time writes what is on the screen and ends the process
// with status 2, so the test fails with a picture instead of hanging.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include <QKeySequence>
#include <QLabel>
#include <QTest>

#include "faces/qt/ArrangeCanvas.h"
#include "faces/qt/ArrangeWindow.h"
#include "faces/qt/LevelViewCanvas.h"
#include "faces/qt/LevelViewWindow.h"

namespace {

struct Step {
    QStringList words;
    QString text() const { return words.join(QLatin1Char(' ')); }
};

QString outFolder()
{
    return qEnvironmentVariable("PONDREL_DRIVER_OUT");
}

void writeFile(const QString& name, const QString& text)
{
    QFile file(outFolder() + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream out(&file);
        out << text;
    }
}

void takeShot(const QString& name)
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(outFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The visible top-level window of type T whose title is `title` (any title when empty).
template <class T>
T* visibleWindow(const QString& title = {})
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<T*>(widget);
        if (window && window->isVisible() && (title.isEmpty() || window->windowTitle() == title))
            return window;
    }
    return nullptr;
}

// The messages window: the one top-level dialog with the read-only text view (control 1020).
QDialog* messagesWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->findChild<QPlainTextEdit*>(QStringLiteral("1020")))
            return dialog;
    }
    return nullptr;
}

// A View Level window: one that shows a level (the preview of an import), or one that arranges it.
struct ViewWindow {
    QWidget* window = nullptr;
    pondrel::qt::LevelViewCanvas* canvas = nullptr;
};

// The visible View Level windows, first opened first.
std::vector<ViewWindow> levelViews()
{
    std::vector<ViewWindow> views;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        if (auto* view = dynamic_cast<pondrel::qt::LevelViewWindow*>(widget))
            views.push_back({view, &view->canvas()});
        else if (auto* arranging = dynamic_cast<pondrel::qt::ArrangeWindow*>(widget))
            views.push_back({arranging, &arranging->canvas()});
    }
    return views;
}

template <class T>
T* child(QWidget& window, int id)
{
    return window.findChild<T*>(QString::number(id));
}

bool clickId(QWidget& window, int id)
{
    auto* button = child<QAbstractButton>(window, id);
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

QMessageBox::StandardButton buttonNamed(const QString& name)
{
    if (name == QLatin1String("Cancel"))
        return QMessageBox::Cancel;
    if (name == QLatin1String("Yes"))
        return QMessageBox::Yes;
    if (name == QLatin1String("No"))
        return QMessageBox::No;
    return QMessageBox::Ok;
}

class Driver final : public QObject {
public:
    explicit Driver(std::vector<Step> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(25);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
        stepClock_.start();
    }

private:
    // Tries the current step; a step that finds its window does its work and the next one starts.
    void poll()
    {
        if (busy_ || deferred_ > 0)
            return;
        if (next_ >= steps_.size()) {
            timer_.stop();
            return;
        }
        const Step& step = steps_[next_];
        busy_ = true;  // a step may open a nested event loop (a click on a modal dialog's button)
        const bool done = tryStep(step);
        busy_ = false;
        if (done) {
            ++next_;
            stepClock_.restart();
        } else if (stepClock_.elapsed() > patience_) {
            giveUp(step);
        }
    }

    // A safety net, not a measure: a window that has not come in this long will not come
    // ($PONDREL_DRIVER_PATIENCE seconds, 300 unless set).
    const qint64 patience_ = 1000 * (qEnvironmentVariableIsSet("PONDREL_DRIVER_PATIENCE")
                                         ? qEnvironmentVariableIntValue("PONDREL_DRIVER_PATIENCE")
                                         : 300);

    [[noreturn]] void giveUp(const Step& step)
    {
        QString open;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                open += QStringLiteral(" \"") + widget->windowTitle() + QLatin1Char('"');
        std::fprintf(stderr, "driver: step %zu (%s) found no window; open:%s\n", next_ + 1,
                     qPrintable(step.text()), qPrintable(open));
        takeShot(QStringLiteral("failed-step"));
        if (QDialog* messages = messagesWindow())
            writeFile(QStringLiteral("messages-failed.txt"),
                      child<QPlainTextEdit>(*messages, 1020)->toPlainText());
        std::fflush(nullptr);
        std::_Exit(2);
    }

    bool tryStep(const Step& step)
    {
        const QString& verb = step.words.value(0);
        const QString arg = step.words.value(1);
        if (verb == QLatin1String("box"))
            return answerBox(arg, step.words.value(2));
        if (verb == QLatin1String("select")) {
            QDialog* dialog = visibleWindow<QDialog>(QStringLiteral("Pondrel - Select Action"));
            return dialog && dialog == QApplication::activeModalWidget() && later([dialog, id = arg.toInt()] { clickId(*dialog, id); });
        }
        if (verb == QLatin1String("choose"))
            return choose(arg);
        if (verb == QLatin1String("options") || verb == QLatin1String("options-then-close"))
            return confirmOptions(verb == QLatin1String("options-then-close"));
        if (verb == QLatin1String("prompt") || verb == QLatin1String("prompt-cancel"))
            return answerPrompt(verb == QLatin1String("prompt") ? arg : QString(), verb == QLatin1String("prompt"),
                                step.words.value(2));
        if (verb == QLatin1String("finished"))
            return finished();
        if (verb == QLatin1String("close")) {
            QDialog* messages = messagesWindow();
            return messages && later([messages] { clickId(*messages, 1); });
        }
        if (verb == QLatin1String("gone"))
            return messagesWindow() == nullptr;
        if (verb == QLatin1String("shot")) {
            // With a title, the picture waits until that window is shown and has been drawn (two
            // polls after the window system has exposed it).
            if (const QString title = step.words.value(2); !title.isEmpty()) {
                QWidget* window = visibleWindow<QWidget>(title);
                if (!window || !window->windowHandle() || !window->windowHandle()->isExposed()) {
                    exposedPolls_ = 0;
                    return false;
                }
                if (++exposedPolls_ < 3)
                    return false;
            }
            takeShot(arg);
            return true;
        }
        if (verb == QLatin1String("beside"))
            return beside(arg);
        if (verb == QLatin1String("view"))
            return describeView(arg, step.words.value(2));
        if (verb == QLatin1String("close-view")) {
            const std::vector<ViewWindow> views = levelViews();
            for (const ViewWindow& view : views)
                later([window = QPointer<QWidget>(view.window)] {
                    if (window)
                        window->close();
                });
            return !views.empty();
        }
        if (verb == QLatin1String("keys"))
            return pressKeys(step.words.mid(1));
        if (verb == QLatin1String("type"))
            return typeText(arg);
        if (verb == QLatin1String("status"))
            return arrangingStatus(arg);
        std::fprintf(stderr, "driver: unknown step \"%s\"\n", qPrintable(step.text()));
        std::_Exit(2);
    }

    // Clicks run from the event loop, not from inside this poll: a click that opens a modal
    // dialog runs that dialog's loop, in which the next steps are polled.
    // Does `action` once the event loop runs again. The next step waits until it has started: under
    // load the poll could otherwise come first and find the window this step acts on still up.
    bool later(std::function<void()> action)
    {
        ++deferred_;
        QTimer::singleShot(0, this, [this, action = std::move(action)] {
            --deferred_;
            action();
        });
        return true;
    }
    int deferred_ = 0;
    int exposedPolls_ = 0;

    bool answerBox(const QString& title, const QString& buttonName)
    {
        auto* box = visibleWindow<QMessageBox>(title);
        if (!box)
            return false;
        QAbstractButton* button = box->button(buttonNamed(buttonName));
        if (!button) {
            std::fprintf(stderr, "driver: box \"%s\" has no %s button\n", qPrintable(title), qPrintable(buttonName));
            std::_Exit(2);
        }
        return later([button] { button->click(); });
    }

    bool choose(const QString& path)
    {
        auto* dialog = visibleWindow<QFileDialog>();
        if (!dialog)
            return false;
        if (!dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            return false;
        // As a click on the file in the chooser's list: the chooser goes to its folder and selects
        // it (the file name field then shows it), and Open accepts it once the selection holds:
        // the chooser's own first selection (the last file chosen) may arrive after ours, with the
        // folder's listing.
        dialog->selectFile(path);
        ++deferred_;
        acceptWhenSelected(dialog, path, 0);
        return true;
    }

    void acceptWhenSelected(QPointer<QFileDialog> dialog, const QString& path, int tries)
    {
        QTimer::singleShot(20, this, [this, dialog, path, tries] {
            if (!dialog || !dialog->isVisible()) {
                --deferred_;
                return;
            }
            const QString wanted = QFileInfo(path).absoluteFilePath();
            const QStringList selected = dialog->selectedFiles();
            if (tries < 100 && (selected.size() != 1 || QFileInfo(selected[0]).absoluteFilePath() != wanted)) {
                dialog->selectFile(path);
                acceptWhenSelected(dialog, path, tries + 1);
                return;
            }
            --deferred_;
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }

    bool confirmOptions(bool thenClose)
    {
        QDialog* dialog = visibleWindow<QDialog>(QStringLiteral("Import Options"));
        if (!dialog)
            return false;
        return later([dialog, thenClose] {
            clickId(*dialog, 1);
            if (thenClose) {
                // As a frame close from the window system: a close event to the window.
                if (QDialog* messages = messagesWindow())
                    QTimer::singleShot(0, messages, [messages] { messages->close(); });
            }
        });
    }

    bool answerPrompt(const QString& text, bool ok, const QString& choice)
    {
        QDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* candidate = qobject_cast<QDialog*>(widget);
            if (candidate && candidate->isVisible() && child<QLineEdit>(*candidate, 1006) &&
                candidate->windowTitle() == QLatin1String("Pondrel"))
                dialog = candidate;
        }
        if (!dialog)
            return false;
        if (ok) {
            if (!choice.isEmpty()) {
                auto* choices = child<QComboBox>(*dialog, 1007);
                if (!choices || choices->findText(choice) < 0)
                    return false;
                choices->setCurrentIndex(choices->findText(choice));
            }
            QLineEdit* field = child<QLineEdit>(*dialog, 1006);
            field->setText(text);
            return later([dialog] { clickId(*dialog, 1); });
        }
        return later([dialog] { clickId(*dialog, 2); });
    }

    bool finished()
    {
        QDialog* messages = messagesWindow();
        if (!messages)
            return false;
        auto* close = child<QPushButton>(*messages, 1);
        if (!close || !close->isEnabled())
            return false;
        writeFile(QStringLiteral("messages-%1.txt").arg(++finishedCount_),
                  child<QPlainTextEdit>(*messages, 1020)->toPlainText());
        return true;
    }

    static bool beside(const QString& title)
    {
        auto* box = visibleWindow<QMessageBox>(title);
        QDialog* messages = messagesWindow();
        if (!box || !messages)
            return false;
        const bool blocks = QApplication::activeModalWidget() != nullptr;
        const bool covers = box->frameGeometry().intersects(messages->frameGeometry());
        writeFile(QStringLiteral("beside.txt"), QStringLiteral("blocks=%1 covers=%2\n").arg(int(blocks)).arg(int(covers)));
        return true;
    }

    // The widget that has the keyboard in the View Level window that arranges a level, once that
    // window is up and active.
    static QWidget* keyboardTarget()
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !focus->isVisible() || !focus->window()->isActiveWindow() ||
            !dynamic_cast<pondrel::qt::ArrangeWindow*>(focus->window()))
            return nullptr;
        return focus;
    }

    bool pressKeys(const QStringList& names)
    {
        if (!keyboardTarget())
            return false;
        // The next step waits until every key has been handled: a key's work (a save) may process
        // events, and with them the next poll, before it has finished.
        ++deferred_;
        return later([this, names] {
            const struct Done {
                int& deferred;
                ~Done() { --deferred; }
            } done{deferred_};
            for (const QString& name : names) {
                const QKeySequence sequence(name);
                if (sequence.isEmpty()) {
                    std::fprintf(stderr, "driver: no key named \"%s\"\n", qPrintable(name));
                    std::_Exit(2);
                }
                // The focus may move with each key (Tab, a shortcut): each goes where it is now.
                if (QWidget* target = keyboardTarget()) {
                    const QKeyCombination key = sequence[0];
                    QTest::keyClick(target, key.key(), key.keyboardModifiers());
                }
            }
        });
    }

    bool typeText(const QString& text)
    {
        QWidget* target = keyboardTarget();
        if (!target)
            return false;
        ++deferred_;
        return later([this, target = QPointer<QWidget>(target), text] {
            if (target)
                QTest::keyClicks(target, text);
            --deferred_;
        });
    }

    static bool arrangingStatus(const QString& name)
    {
        for (const ViewWindow& view : levelViews()) {
            auto* arranging = dynamic_cast<pondrel::qt::ArrangeWindow*>(view.window);
            if (!arranging)
                continue;
            writeFile(name + QStringLiteral(".txt"),
                      QStringLiteral("title=%1\nstatus=%2\n").arg(arranging->windowTitle(), arranging->statusText()));
            return true;
        }
        return false;
    }

    static bool describeView(const QString& name, const QString& title)
    {
        QWidget* other = title.isEmpty() ? nullptr : visibleWindow<QWidget>(title);
        if (!title.isEmpty() && !other)
            return false;
        const std::vector<ViewWindow> views = levelViews();
        if (title.isEmpty() && views.empty())
            return false;
        QString text = QStringLiteral("windows=%1\n").arg(views.size());
        if (!views.empty()) {
            QWidget& view = *views.front().window;
            pondrel::qt::LevelViewCanvas& canvas = *views.front().canvas;
            if (!canvas.isValid() || !view.windowHandle() || !view.windowHandle()->isExposed())
                return false;  // not drawn yet
            const QImage picture = canvas.grabFramebuffer();
            std::set<QRgb> colours;
            for (int y = 0; y < picture.height(); y += 2)
                for (int x = 0; x < picture.width(); x += 2)
                    colours.insert(picture.pixel(x, y));
            view.grab().save(outFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
            const QDialog* messages = messagesWindow();
            const QRect frame = view.frameGeometry();
            text += QStringLiteral("title=%1\n").arg(view.windowTitle());
            text += QStringLiteral("failure=%1\n").arg(QString::fromStdString(canvas.failure()));
            text += QStringLiteral("colours=%1\n").arg(colours.size());
            text += QStringLiteral("covers-messages=%1\n").arg(int(messages && frame.intersects(messages->frameGeometry())));
            text += QStringLiteral("covers-other=%1\n").arg(int(other && frame.intersects(other->frameGeometry())));
        }
        writeFile(name + QStringLiteral(".txt"), text);
        return true;
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool busy_ = false;
    int finishedCount_ = 0;
    QTimer timer_;
    QElapsedTimer stepClock_;
};

std::vector<Step> readScript()
{
    std::vector<Step> steps;
    QFile file(qEnvironmentVariable("PONDREL_DRIVER_SCRIPT"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "driver: no script in $PONDREL_DRIVER_SCRIPT\n");
        std::_Exit(2);
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#')))
            steps.push_back({line.split(QLatin1Char('\t'))});
    }
    return steps;
}

// Runs when the program makes its QApplication, before its main goes on.
void startDriver()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Owned by the application, so that it goes with it.
    (new Driver(readScript()))->setParent(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
