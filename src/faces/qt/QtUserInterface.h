#pragma once
// The desktop program's window system: Qt Widgets. Needs a QApplication that outlives it. The
// dialogs only draw and forward; what they show and what their buttons mean comes from the
// *Logic objects handed in.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/UserInterface.h"

namespace pondrel {
class ArrangeSession;
}

class QDialog;
class QElapsedTimer;
class QWidget;

namespace pondrel::qt {

class MessagesWindow;

class QtUserInterface final : public UserInterface {
public:
    QtUserInterface();
    ~QtUserInterface() override;
    QtUserInterface(const QtUserInterface&) = delete;
    QtUserInterface& operator=(const QtUserInterface&) = delete;

    Answer showMessageBox(const MessageBoxRequest& request) override;
    std::string chooseFile(const FileChooserRequest& request) override;
    int runSelectAction(SelectActionLogic& logic) override;
    bool runImportOptions(ImportOptionsLogic& logic) override;
    bool runTextPrompt(TextPromptLogic& logic) override;
    bool offersCompletions() const override { return true; }

    void openMessagesWindow(MessagesWindowLogic& logic) override;
    MessagesView* messagesView() override;
    void setMessagesCloseEnabled(bool enabled) override;
    void focusMessagesClose() override;
    void closeMessagesWindow() override;
    bool pumpMessages(bool wait = false) override;

    void setBusy(bool busy) override;
    void showProgress(const Progress& progress) override;
    void showProblemCounts(const ProblemCounts& counts) override;
    bool canShowLevelView() const override { return true; }
    void showLevelView(std::unique_ptr<LevelViewLogic> view) override;
    [[noreturn]] void exitProcess(int code) override;

    // The current messages window, or null (for the tests, which look inside it).
    QWidget* messagesWindow() const;
    // The View Level window that arranges `session`'s level, beside the messages window; returns
    // when the user has closed it (the session asks about changes that are not saved).
    void runArrangeWindow(ArrangeSession& session);

private:
    class NormalPointer;
    bool busy_ = false;
    class QuitWatcher;

    // Runs `dialog` modally; while it runs it owns the message boxes asked for with Owner::Dialog.
    int runModal(QDialog& dialog);
    // Runs a question of an action beside the messages window, which stays usable meanwhile: the
    // user can scroll through the lines the question asks to review.
    int runBesideMessages(QDialog& dialog);
    QWidget* owner(Owner owner) const;
    // Places the views of newViews_ clear of `keepClear` and forgets them.
    void placeNewViews(const QRect& keepClear);

    std::unique_ptr<MessagesWindow> messages_;
    std::vector<QDialog*> openDialogs_;  // innermost last
    std::unique_ptr<QuitWatcher> quitWatcher_;
    std::unique_ptr<QElapsedTimer> sincePump_;
    // The View Level windows still open; each deletes itself when closed.
    std::vector<QPointer<QWidget>> levelViews_;
    // Views shown while the messages window is up, placed clear of it; the next question of the
    // action moves them clear of itself too (a view shown before a question is shown beside it).
    struct NewView {
        QPointer<QWidget> window;
        QSize wanted;  // the size it was made with, which a placement shrinks at most to the room
    };
    std::vector<NewView> newViews_;
};

}  // namespace pondrel::qt
