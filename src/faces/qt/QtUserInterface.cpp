#include "faces/qt/QtUserInterface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/FileSystem.h"
#include "faces/qt/ImportOptionsDialog.h"
#include "faces/qt/ArrangeWindow.h"
#include "faces/qt/LevelViewWindow.h"
#include "faces/qt/MessagesWindow.h"
#include "faces/qt/SelectActionDialog.h"
#include "faces/qt/TextPromptDialog.h"
#include "faces/qt/WindowSupport.h"

namespace pondrel::qt {

// Notices the window system's request to quit (a Quit event sent to the application) and keeps
// it for the next pumpMessages. The event is consumed: a quit request closes the messages window
// through the logic, it never ends the program by itself.
class QtUserInterface::QuitWatcher final : public QObject {
public:
    QuitWatcher()
    {
        QCoreApplication::instance()->installEventFilter(this);
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { requested = true; });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            requested = true;
            return true;
        }
        return false;
    }

    bool requested = false;
};

namespace {

struct ButtonChoice {
    QMessageBox::StandardButton button;
    Answer answer;
};

std::vector<ButtonChoice> buttonChoices(Buttons buttons)
{
    switch (buttons) {
    case Buttons::OkCancel:
        return {{QMessageBox::Ok, Answer::Ok}, {QMessageBox::Cancel, Answer::Cancel}};
    case Buttons::YesNo:
        return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
    case Buttons::SaveDiscardCancel:
        return {{QMessageBox::Save, Answer::Save}, {QMessageBox::Discard, Answer::Discard},
                {QMessageBox::Cancel, Answer::Cancel}};
    case Buttons::Ok:
        break;
    }
    return {{QMessageBox::Ok, Answer::Ok}};
}

// A box closed without a button (Escape, the frame) answers with its negative button.
Answer answerOf(const std::vector<ButtonChoice>& choices, QMessageBox::StandardButton clicked)
{
    for (const ButtonChoice& choice : choices)
        if (choice.button == clicked)
            return choice.answer;
    return choices.back().answer;
}

// A message box wraps its text at about half the screen's width, which breaks the program's own
// line layout (the disclaimer's lines are some 85 characters long). Widening its text to the
// longest line keeps each line whole, as long as that fits in two thirds of the screen.
void keepLinesWhole(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr)
        return;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : box.text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    int limit = widest;
    if (const QScreen* screen = box.screen())
        limit = screen->availableGeometry().width() * 2 / 3;
    label->setMinimumWidth(std::min(widest + metrics.averageCharWidth(), limit));
}

// Where the chooser starts: the folder the program chose for it (one that exists), with the preset
// file name matched there without regard to letter case.
QString startPath(const FileChooserRequest& request)
{
    namespace fs = std::filesystem;
    const fs::path directory = request.initialDirectory;
    if (request.initialFileName.empty())
        return toQString(directory.string());
    const fs::path file = directory.empty() ? fs::path(request.initialFileName)
                                            : resolveCase(directory / request.initialFileName);
    return toQString(file.lexically_normal().string());
}

// One filter entry "NAME (PATTERNS)": the chooser separates patterns with spaces, the program's
// filters with ";" as well.
QString filterEntry(const FileChooserRequest& request)
{
    QString patterns = toQString(request.filterPattern);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return toQString(request.filterName) + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
}

// Puts `dialog` next to `window` on the screen: to its right where there is room, else to its
// left, else below it; where none has room it stays where the window system puts it.
void placeBeside(QDialog& dialog, const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (screen == nullptr)
        return;
    const QRect room = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QSize size = dialog.frameGeometry().size();
    constexpr int kGap = 8;
    const int top = std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - size.height()));
    if (frame.right() + kGap + size.width() <= room.right())
        dialog.move(frame.right() + kGap, top);
    else if (frame.left() - kGap - size.width() >= room.left())
        dialog.move(frame.left() - kGap - size.width(), top);
    else if (frame.bottom() + kGap + size.height() <= room.bottom())
        dialog.move(std::max(room.left(), frame.left()), frame.bottom() + kGap);
}

// Moves `window` beside `keepClear` (a frame on the screen): into the largest room right of, left
// of, below or above it, shrunk to that room when `wanted` (its size without the window system's
// frame) is larger. A view smaller than kSmallest (or than the window can be) is of little use:
// where no room holds that much, the window gets that size in the largest room, moved back onto
// the screen where it would reach past its edge, and then covers part of `keepClear`.
void placeClear(QWidget& window, QSize wanted, const QRect& keepClear)
{
    const QScreen* screen = window.screen();
    if (screen == nullptr)
        return;
    const QRect room = screen->availableGeometry();
    constexpr int kGap = 8;
    constexpr QSize kSmallest(480, 360);
    const QRect sides[] = {
        QRect(QPoint(keepClear.right() + kGap, room.top()), room.bottomRight()),
        QRect(room.topLeft(), QPoint(keepClear.left() - kGap, room.bottom())),
        QRect(QPoint(room.left(), keepClear.bottom() + kGap), room.bottomRight()),
        QRect(room.topLeft(), QPoint(room.right(), keepClear.top() - kGap)),
    };
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    const QSize least = kSmallest.expandedTo(window.minimumSizeHint().expandedTo(window.minimumSize()) + frame);
    const auto area = [](QSize size) { return size.isEmpty() ? qint64(0) : qint64(size.width()) * size.height(); };
    const auto holds = [&least](QSize size) { return size.width() >= least.width() && size.height() >= least.height(); };
    QRect best;
    for (const QRect& side : sides) {
        const QSize fits = (wanted + frame).boundedTo(side.size());
        if (std::pair(holds(fits), area(fits)) > std::pair(holds(best.size()), area(best.size())))
            best = QRect(side.topLeft(), fits);
    }
    if (best.isEmpty())
        best = QRect(room.topLeft(), QSize());
    best.setSize(best.size().expandedTo(least).boundedTo(room.size()));
    best.moveLeft(std::min(best.left(), room.right() - best.width() + 1));
    best.moveTop(std::min(best.top(), room.bottom() - best.height() + 1));
    window.resize(best.size() - frame);
    window.move(best.topLeft());
}

}  // namespace

QtUserInterface::QtUserInterface()
    : quitWatcher_(std::make_unique<QuitWatcher>()), sincePump_(std::make_unique<QElapsedTimer>())
{
}

QtUserInterface::~QtUserInterface()
{
    for (const QPointer<QWidget>& window : levelViews_)
        delete window.data();
}

void QtUserInterface::showLevelView(std::unique_ptr<LevelViewLogic> view)
{
    auto* window = new qt::LevelViewWindow(std::move(view));
    window->setAttribute(Qt::WA_DeleteOnClose);
    std::erase_if(levelViews_, [](const QPointer<QWidget>& open) { return open.isNull(); });
    levelViews_.emplace_back(window);
    // Shown during an action, the view goes beside the messages window, whose lines it goes with.
    if (messages_ && messages_->isVisible()) {
        newViews_.push_back({window, window->size()});
        placeClear(*window, window->size(), messages_->frameGeometry());
    }
    window->show();
    window->raise();
}

void QtUserInterface::placeNewViews(const QRect& keepClear)
{
    for (const NewView& view : newViews_)
        if (!view.window.isNull())
            placeClear(*view.window, view.wanted, keepClear);
    newViews_.clear();
}

// While an action runs the pointer shows that the program is busy; a question or dialog of the
// action gets the normal pointer while it is up.
class QtUserInterface::NormalPointer {
public:
    explicit NormalPointer(bool busy) : busy_(busy)
    {
        if (busy_)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalPointer()
    {
        if (busy_)
            QApplication::restoreOverrideCursor();
    }
    NormalPointer(const NormalPointer&) = delete;
    NormalPointer& operator=(const NormalPointer&) = delete;

private:
    bool busy_;
};

void QtUserInterface::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

Answer QtUserInterface::showMessageBox(const MessageBoxRequest& request)
{
    const NormalPointer pointer(busy_);
    QMessageBox box(owner(request.owner));
    box.setWindowTitle(toQString(request.title));
    box.setTextFormat(Qt::PlainText);
    box.setText(toQString(request.text));
    keepLinesWhole(box);
    const std::vector<ButtonChoice> choices = buttonChoices(request.buttons);
    for (const ButtonChoice& choice : choices)
        box.addButton(choice.button);
    const std::size_t defaultIndex =
        std::min(static_cast<std::size_t>(std::max(request.defaultButton, 0)), choices.size() - 1);
    box.setDefaultButton(choices[defaultIndex].button);
    if (request.owner == Owner::MessagesWindow && messages_ && messages_->isVisible())
        runBesideMessages(box);
    else
        box.exec();
    return answerOf(choices, box.standardButton(box.clickedButton()));
}

std::string QtUserInterface::chooseFile(const FileChooserRequest& request)
{
    const NormalPointer pointer(busy_);
    // Qt's own chooser on every desktop, with its detail view's columns wide enough to read.
    QFileDialog dialog(owner(Owner::MessagesWindow), toQString(request.title), QString(), filterEntry(request));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setViewMode(QFileDialog::Detail);
    const QString start = startPath(request);
    if (!request.initialFileName.empty())
        dialog.selectFile(start);
    else
        dialog.setDirectory(start);
    if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    dialog.resize(900, 520);
    if (runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return toStdString(dialog.selectedFiles().front());
}

int QtUserInterface::runSelectAction(SelectActionLogic& logic)
{
    SelectActionDialog dialog(logic);
    return runModal(dialog);
}

bool QtUserInterface::runImportOptions(ImportOptionsLogic& logic)
{
    const NormalPointer pointer(busy_);
    ImportOptionsDialog dialog(logic, owner(Owner::MessagesWindow));
    return runModal(dialog) == QDialog::Accepted;
}

bool QtUserInterface::runTextPrompt(TextPromptLogic& logic)
{
    const NormalPointer pointer(busy_);
    TextPromptDialog dialog(logic, owner(Owner::MessagesWindow));
    return runModal(dialog) == QDialog::Accepted;
}

int QtUserInterface::runModal(QDialog& dialog)
{
    openDialogs_.push_back(&dialog);
    struct Pop {
        std::vector<QDialog*>& dialogs;
        ~Pop() { dialogs.pop_back(); }
    } pop{openDialogs_};
    return dialog.exec();
}

int QtUserInterface::runBesideMessages(QDialog& dialog)
{
    dialog.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, [&loop](int result) { loop.exit(result); });
    // Placed once shown: a dialog that is shown centres itself over its owner first.
    dialog.show();
    placeBeside(dialog, *messages_);
    placeNewViews(messages_->frameGeometry().united(dialog.frameGeometry()));
    dialog.raise();
    dialog.activateWindow();
    return loop.exec();
}

QWidget* QtUserInterface::owner(Owner owner) const
{
    switch (owner) {
    case Owner::Dialog:
        if (!openDialogs_.empty())
            return openDialogs_.back();
        return QApplication::activeModalWidget();
    case Owner::MessagesWindow:
        return messages_.get();
    case Owner::None:
        break;
    }
    return nullptr;
}

void QtUserInterface::openMessagesWindow(MessagesWindowLogic& logic)
{
    messages_ = std::make_unique<MessagesWindow>(logic);
    messages_->show();
    messages_->raise();
    messages_->activateWindow();
}

MessagesView* QtUserInterface::messagesView()
{
    return messages_ ? &messages_->view() : nullptr;
}

void QtUserInterface::setMessagesCloseEnabled(bool enabled)
{
    if (messages_)
        messages_->setCloseEnabled(enabled);
}

void QtUserInterface::focusMessagesClose()
{
    if (messages_)
        messages_->focusClose();
}

void QtUserInterface::closeMessagesWindow()
{
    newViews_.clear();
    messages_.reset();
}

QWidget* QtUserInterface::messagesWindow() const
{
    return messages_.get();
}

// The message log asks after every line. Processing the window's events (and so repainting it) that
// often made a long import several times slower than without a window, while the eye sees no
// more than some fifty pictures a second: events are processed when a fiftieth of a second has
// passed since the last time, and always when asked to wait.
bool QtUserInterface::pumpMessages(bool wait)
{
    constexpr qint64 kInterval = 20;
    if (wait) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } else if (sincePump_->isValid() && sincePump_->elapsed() < kInterval) {
        return !std::exchange(quitWatcher_->requested, false);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sincePump_->start();
    return !std::exchange(quitWatcher_->requested, false);
}

void QtUserInterface::showProgress(const Progress& progress)
{
    if (messages_)
        messages_->showProgress(progress);
}

void QtUserInterface::showProblemCounts(const ProblemCounts& counts)
{
    if (messages_)
        messages_->showProblemCounts(counts);
}

void QtUserInterface::exitProcess(int code)
{
    std::fflush(nullptr);
    std::exit(code);
}

void QtUserInterface::runArrangeWindow(ArrangeSession& session)
{
    // The action that runs the window keeps the busy pointer; the window is for the user's hands.
    const NormalPointer pointer(busy_);
    ArrangeWindow window(session);
    if (messages_ && messages_->isVisible())
        placeClear(window, window.size(), messages_->frameGeometry());
    window.show();
    window.raise();
    window.activateWindow();
    while (window.isVisible()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // A request to quit closes the window the way its frame does: changes are asked about.
        if (std::exchange(quitWatcher_->requested, false))
            window.close();
    }
}

}  // namespace pondrel::qt
