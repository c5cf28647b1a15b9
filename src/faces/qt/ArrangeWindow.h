#pragma once
// The View Level window of the desktop program, where a level is looked at and arranged: the
// level drawn (ArrangeCanvas), the list of its instances with a filter, the properties panel of
// the selection, and the buttons of the changes (save, undo, redo, copy, delete, the drag's mode
// and snapping). Everything it does goes through the session (actions/ArrangeSession); the
// window only shows and forwards.
//
// The keyboard reaches all of it: Ctrl+F the filter (Return selects the instance typed and frames
// it), F2 the position's x (Tab goes on through y, z, the rotation and the scale; Return applies
// the panel as one change), Ctrl+S saves, Ctrl+Z undoes, Ctrl+Shift+Z redoes, Ctrl+D copies,
// Delete deletes, Escape clears the selection, W/E/R choose moving, turning or scaling.

#include <QWidget>

#include <array>
#include <cstdint>

#include "actions/ArrangeSession.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace pondrel::qt {

class ArrangeCanvas;
class InstanceListModel;

class ArrangeWindow final : public QWidget {
public:
    explicit ArrangeWindow(ArrangeSession& session, QWidget* parent = nullptr);
    ~ArrangeWindow() override;

    // For the tests: the parts a user reaches.
    ArrangeCanvas& canvas() { return *canvas_; }
    QLineEdit& filterField() { return *filter_; }
    QListView& instanceList() { return *list_; }
    QLineEdit& positionField(int axis) { return *position_[static_cast<std::size_t>(axis)]; }
    QString statusText() const;

    // Shows what the session holds now (title, list, panel, buttons, status).
    void refresh();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeSidePanel();
    QWidget* makeToolBar();
    void addShortcuts();
    void showSelectionInList();
    void showFields();
    void applyFields();
    void selectTyped();
    void listSelectionChanged();
    void setMode(DragKind mode);
    void afterChange();

    ArrangeSession& session_;
    ArrangeCanvas* canvas_ = nullptr;
    InstanceListModel* model_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QListView* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* mesh_ = nullptr;
    QLabel* className_ = nullptr;
    std::array<QLineEdit*, 3> position_{}, rotation_{};
    QLineEdit* scale_ = nullptr;
    QPushButton *copy_ = nullptr, *delete_ = nullptr, *apply_ = nullptr;
    QAction *save_ = nullptr, *undo_ = nullptr, *redo_ = nullptr, *snap_ = nullptr;
    std::array<QAction*, 3> modes_{};
    QComboBox* grid_ = nullptr;
    QLabel* status_ = nullptr;
    ArrangeFields shown_;            // the panel's texts as last filled in
    std::uint64_t shownVersion_ = 0;  // the arrangement's version the list shows
    std::size_t listedCount_ = 0;
    bool updatingList_ = false;
};

}  // namespace pondrel::qt
