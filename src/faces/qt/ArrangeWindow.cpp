/*
 * Builds the arranging window and keeps its parts in step with the session. Buttons, shortcuts,
 * list and fields each call the session and then come back through refresh(), mostly by way of
 * afterChange(), which rereads title, list, panel, buttons and status; no widget holds the truth
 * itself. The selection travels both ways between list and session, so updatingList_ marks the
 * changes made by the code and keeps them from being taken for the user's. Text typed in the panel
 * lives only in its fields until applyFields() hands it over, and a refresh overwrites it.
 */
#include "faces/qt/ArrangeWindow.h"

#include <QAction>
#include <QComboBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStringListModel>
#include <QToolBar>
#include <QVBoxLayout>

#include "faces/qt/ArrangeCanvas.h"
#include "faces/qt/InstanceListModel.h"

namespace pondrel::qt {
namespace {

// Texts cross between the session and Qt as UTF-8: fromStdString here, toStdString on the way
// back.
QString text(const std::string& s) { return QString::fromStdString(s); }

// The window's own keys win over a text field's when the field would take them for itself (its
// undo, for one): the panel's Ctrl+Z undoes a change of the level, not the typing.
bool isWindowKey(const QKeyEvent& key)
{
    // Other modifier bits, such as the keypad's, are masked out before the comparison. The match
    // is then exact, so Ctrl+Alt+Z is not a window key.
    const Qt::KeyboardModifiers mods = key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (mods == Qt::ControlModifier)
        return key.key() == Qt::Key_Z || key.key() == Qt::Key_Y || key.key() == Qt::Key_S || key.key() == Qt::Key_D ||
               key.key() == Qt::Key_F;
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier))
        return key.key() == Qt::Key_Z;
    return false;
}

}  // namespace

ArrangeWindow::ArrangeWindow(ArrangeSession& session, QWidget* parent) : QWidget(parent, Qt::Window), session_(session)
{
    canvas_ = new ArrangeCanvas(session_, this);
    // A click or a finished drag in the canvas arrives here, so the list and the panel follow what
    // was done in the view.
    canvas_->onChanged = [this] { afterChange(); };

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(canvas_);
    splitter->addWidget(makeSidePanel());
    // Extra width goes to the canvas when the window grows; the panel keeps its size.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({760, 300});

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* help = new QLabel(QStringLiteral("Click: select (Ctrl: add)   Drag a selected model: move (Shift: up and down), "
                                           "Ctrl while dragging: no snapping   Drag: turn the view   Right drag: pan   "
                                           "Wheel: zoom   F: frame the selection   Home: whole level"),
                            this);
    help->setEnabled(false);
    help->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(makeToolBar());
    layout->addWidget(splitter, 1);
    layout->addWidget(status_);
    layout->addWidget(help);
    resize(1100, 760);
    addShortcuts();
    // This has to come last: refresh() writes to the list, the fields, the actions and status_,
    // which must all have been created by then.
    refresh();
}

// The widgets and the model have this window, or a widget inside it, as their parent, so Qt
// deletes them. The session is only referenced and has to outlive the window.
ArrangeWindow::~ArrangeWindow() = default;

// A tool bar, so that a narrow window (beside the messages window) keeps every button: what does
// not fit goes behind its arrow.
QWidget* ArrangeWindow::makeToolBar()
{
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The slot may take the checked state, as the Snap action's does, or nothing. triggered comes
    // from the user's activation and not from setChecked, so setting a button's state in code does
    // not run its slot.
    auto action = [&](const QString& label, const QString& tip, auto slot) {
        QAction* a = bar->addAction(label);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    save_ = action(QStringLiteral("Save"), QStringLiteral("Save the level (Ctrl+S)"), [this] {
        session_.save();
        afterChange();
    });
    undo_ = action(QStringLiteral("Undo"), QStringLiteral("Ctrl+Z"), [this] {
        session_.undo();
        afterChange();
    });
    redo_ = action(QStringLiteral("Redo"), QStringLiteral("Ctrl+Shift+Z"), [this] {
        session_.redo();
        afterChange();
    });
    bar->addSeparator();
    static constexpr DragKind kModes[] = {DragKind::Move, DragKind::Turn, DragKind::Scale};
    const QString labels[] = {QStringLiteral("Move"), QStringLiteral("Turn"), QStringLiteral("Scale")};
    const QString tips[] = {
        QStringLiteral("W: dragging a selected model moves it along the ground; with Shift, up and down"),
        QStringLiteral("E: dragging a selected model sideways turns the selection about its centre"),
        QStringLiteral("R: dragging a selected model up or down scales the selection")};
    // The position in modes_ ties an action to its mode, label and tip, so the three arrays here
    // and kModes in setMode() must keep the same order.
    for (std::size_t k = 0; k < modes_.size(); ++k) {
        // A click on the mode already chosen makes Qt uncheck its button; setMode() checks it
        // again, so one mode is always shown as chosen.
        modes_[k] = action(labels[k], tips[k], [this, k] { setMode(kModes[k]); });
        modes_[k]->setCheckable(true);
    }
    modes_[0]->setChecked(true);
    bar->addSeparator();
    snap_ = action(QStringLiteral("Snap"), QStringLiteral("Moves snap to the grid's step, turns to steps of 15 degrees; "
                                                          "hold Ctrl while dragging to place freely"),
                   [this](bool on) { session_.setSnapping(on); });
    snap_->setCheckable(true);
    snap_->setChecked(session_.snapping());
    // The step of a move: the ground grid's squares, or a part of them.
    grid_ = new QComboBox(bar);
    grid_->setToolTip(QStringLiteral("The grid's step: snapped moves go by it, a copy goes one step aside"));
    const float squares = session_.view().gridStep();
    // The whole square is stored as 0 and the other entries as real lengths. With squares of 10
    // the labels run 10, 5, 2, 1, 0.5, 0.2 and 0.1, and the first one carries the value 0.
    for (const float part : {1.0f, 0.5f, 0.2f, 0.1f, 0.05f, 0.02f, 0.01f})
        grid_->addItem(QStringLiteral("Grid %1").arg(QString::fromStdString(formatNumber(squares * part))),
                       part == 1.0f ? 0.0f : squares * part);
    const float step = session_.moveStep();
    // The session's step is looked up in the same coding, with a whole square as 0. A step that is
    // no listed part of the square, such as 3 with squares of 10, gets an entry of its own at the
    // end, so the box shows the step really in use.
    int current = grid_->findData(step == squares ? 0.0f : step);
    if (current < 0) {
        grid_->addItem(QStringLiteral("Grid %1").arg(QString::fromStdString(formatNumber(step))), step);
        current = grid_->count() - 1;
    }
    grid_->setCurrentIndex(current);
    // activated is sent for the user's choice only, so the setCurrentIndex above does not write
    // the step back to the session.
    connect(grid_, &QComboBox::activated, this, [this](int index) {
        session_.setMoveStep(grid_->itemData(index).toFloat());
        afterChange();
    });
    bar->addWidget(grid_);
    return bar;
}

QWidget* ArrangeWindow::makeSidePanel()
{
    auto* panel = new QWidget(this);
    // The view gets what a narrow window can spare; the panel keeps its fields readable.
    panel->setMaximumWidth(320);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);

    filter_ = new QLineEdit(panel);
    filter_->setPlaceholderText(QStringLiteral("Filter instances (Ctrl+F), Return selects"));
    filter_->setClearButtonEnabled(true);
    model_ = new InstanceListModel(session_.arrangement(), this);
    list_ = new QListView(panel);
    list_->setModel(model_);
    list_->setUniformItemSizes(true);  // a hundred thousand rows lay out at once
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Refiltering can drop selected rows from the list. Without the guard that could reach
    // listSelectionChanged() as if the user had deselected them, and the session would lose them.
    // Afterwards the rows that are listed again get their highlight back from the session.
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& typed) {
        updatingList_ = true;
        model_->setFilter(typed.toStdString());
        updatingList_ = false;
        showSelectionInList();
    });
    connect(filter_, &QLineEdit::returnPressed, this, &ArrangeWindow::selectTyped);
    // The connection has to follow setModel, because the view gets a new selection model with each
    // model it is given.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ArrangeWindow::listSelectionChanged);
    column->addWidget(filter_);
    column->addWidget(list_, 1);

    auto* box = new QGroupBox(QStringLiteral("Selected instance"), panel);
    auto* form = new QFormLayout(box);
    auto field = [&](QWidget* parentWidget) {
        auto* edit = new QLineEdit(parentWidget);
        // The filter sends Escape and the window's own keys through eventFilter() first. Only
        // fields made here have it; filter_ is created without it and handles its keys itself.
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::returnPressed, this, &ArrangeWindow::applyFields);
        return edit;
    };
    name_ = field(box);
    mesh_ = field(box);
    className_ = new QLabel(box);
    className_->setToolTip(QStringLiteral("The class is a value of the mesh, shared by all its instances"));
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("Mesh"), mesh_);
    form->addRow(QStringLiteral("Class"), className_);
    auto triple = [&](std::array<QLineEdit*, 3>& fields, const QString& label) {
        auto* row = new QWidget(box);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        static const char* const kAxes[] = {"x", "y", "z"};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // The row widget becomes the field's parent. showFields() relies on that when it sets
            // the tool tip of the whole position row through parentWidget().
            fields[axis] = field(row);
            fields[axis]->setAccessibleName(label + QStringLiteral(" ") + QLatin1String(kAxes[axis]));
            fields[axis]->setPlaceholderText(QLatin1String(kAxes[axis]));
            line->addWidget(fields[axis]);
        }
        form->addRow(label, row);
    };
    triple(position_, QStringLiteral("Position"));
    triple(rotation_, QStringLiteral("Rotation (°)"));
    scale_ = field(box);
    form->addRow(QStringLiteral("Scale"), scale_);
    apply_ = new QPushButton(QStringLiteral("&Apply"), box);
    apply_->setToolTip(QStringLiteral("Apply the panel's values as one change (Return)"));
    connect(apply_, &QPushButton::clicked, this, &ArrangeWindow::applyFields);
    copy_ = new QPushButton(QStringLiteral("&Copy"), box);
    copy_->setToolTip(QStringLiteral("Copy the selection one grid step aside (Ctrl+D)"));
    connect(copy_, &QPushButton::clicked, this, [this] {
        session_.copySelection();
        afterChange();
    });
    delete_ = new QPushButton(QStringLiteral("&Delete"), box);
    delete_->setToolTip(QStringLiteral("Delete the selected instances (Delete); their meshes stay in the level"));
    connect(delete_, &QPushButton::clicked, this, [this] {
        session_.deleteSelection();
        afterChange();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(apply_);
    buttons->addWidget(copy_);
    buttons->addWidget(delete_);
    form->addRow(buttons);
    column->addWidget(box);

    // Tab goes x, y, z, then the rotation's, then the scale.
    QWidget* order[] = {name_, mesh_, position_[0], position_[1], position_[2], rotation_[0], rotation_[1], rotation_[2],
                        scale_, apply_};
    // Each step links one neighbouring pair, so the ten widgets need nine links; the bound k + 1
    // keeps order[k + 1] inside the array.
    for (std::size_t k = 0; k + 1 < std::size(order); ++k)
        setTabOrder(order[k], order[k + 1]);

    // The mesh field offers the level's meshes as one types.
    QStringList meshes;
    for (const auto& mesh : session_.arrangement().scene().meshes)
        meshes << text(mesh->name);
    auto* completer = new QCompleter(meshes, mesh_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    mesh_->setCompleter(completer);
    return panel;
}

void ArrangeWindow::addShortcuts()
{
    auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        // The keys work wherever the focus is inside this window. A field that claims such a key
        // for itself would still win, which eventFilter() prevents for the panel.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        session_.save();
        afterChange();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] {
        session_.undo();
        afterChange();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] {
        session_.redo();
        afterChange();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), [this] {
        session_.redo();
        afterChange();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_D), [this] {
        session_.copySelection();
        afterChange();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        filter_->setFocus(Qt::ShortcutFocusReason);
        filter_->selectAll();
    });
    shortcut(QKeySequence(Qt::Key_F2), [this] {
        position_[0]->setFocus(Qt::ShortcutFocusReason);
        position_[0]->selectAll();
    });
    shortcut(QKeySequence(Qt::Key_Home), [this] {
        session_.view().frameAll();
        canvas_->update();
    });
}

// Keys that no field or list took: Delete, Escape and the modes' letters.
void ArrangeWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Delete:
        session_.deleteSelection();
        afterChange();
        return;
    case Qt::Key_Escape:
        // Escape undoes the nearest thing first: a running drag is cancelled and the selection
        // kept, and only without a drag is the selection cleared.
        if (session_.dragging())
            session_.cancelDrag();
        else
            session_.clearSelection();
        afterChange();
        return;
    case Qt::Key_W: setMode(DragKind::Move); return;
    case Qt::Key_E: setMode(DragKind::Turn); return;
    case Qt::Key_R: setMode(DragKind::Scale); return;
    default: QWidget::keyPressEvent(event);
    }
}

bool ArrangeWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Qt asks the focused widget with ShortcutOverride whether it wants a key before any shortcut
    // runs. Returning true hides the question from the line edit, and the ignored event tells Qt
    // that nobody claimed the key, so the window's shortcut fires.
    if (event->type() == QEvent::ShortcutOverride && isWindowKey(*static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    // Escape in a field of the panel puts back what it showed, and gives the keys to the view.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        showFields();
        canvas_->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ArrangeWindow::closeEvent(QCloseEvent* event)
{
    // mayClose() decides alone. After a refusal the window stays open, and it is refreshed to show
    // whatever state the session was left in.
    if (session_.mayClose())
        event->accept();
    else {
        event->ignore();
        afterChange();
    }
}

// The canvas and the buttons are set together here, so that keys and tool bar cannot disagree. The
// canvas reads the mode when a press starts a drag, so a change made during a drag counts from the
// next one.
void ArrangeWindow::setMode(DragKind mode)
{
    canvas_->mode = mode;
    static constexpr DragKind kModes[] = {DragKind::Move, DragKind::Turn, DragKind::Scale};
    for (std::size_t k = 0; k < modes_.size(); ++k)
        modes_[k]->setChecked(kModes[k] == mode);
}

QString ArrangeWindow::statusText() const { return status_->text(); }

// The usual end of an action on the session. refresh() covers the widgets only, so the canvas is
// asked to repaint separately.
void ArrangeWindow::afterChange()
{
    refresh();
    canvas_->update();
}

void ArrangeWindow::refresh()
{
    setWindowTitle(text(session_.windowTitle()));
    const Arrangement& arrangement = session_.arrangement();
    // The list is touched only when the arrangement's version has moved on since it was last
    // shown. That spares a long list the work when only the selection or the status differs.
    if (arrangement.version() != shownVersion_) {
        // A different count, or a touch of a kind other than Changed, means that rows may have
        // come, gone or shifted, and the model is rebuilt. If the touches are all Changed, the
        // existing rows are still right and only those touched are announced; an instance hidden
        // by the filter has no row and is passed over.
        bool listChanged = arrangement.size() != listedCount_;
        for (const InstanceTouch& touch : arrangement.touches())
            listChanged = listChanged || touch.kind != InstanceTouch::Kind::Changed;
        updatingList_ = true;
        if (listChanged) {
            model_->refresh();
        } else {
            for (const InstanceTouch& touch : arrangement.touches())
                if (const std::optional<int> row = model_->rowOf(touch.index))
                    emit model_->dataChanged(model_->index(*row), model_->index(*row));
        }
        updatingList_ = false;
        shownVersion_ = arrangement.version();
        listedCount_ = arrangement.size();
    }
    showSelectionInList();
    showFields();
    const bool any = !session_.selection().empty();
    undo_->setEnabled(arrangement.canUndo());
    undo_->setToolTip(text("Undo " + arrangement.undoText() + " (Ctrl+Z)"));
    redo_->setEnabled(arrangement.canRedo());
    redo_->setToolTip(text("Redo " + arrangement.redoText() + " (Ctrl+Shift+Z)"));
    save_->setEnabled(arrangement.modified());
    copy_->setEnabled(any);
    delete_->setEnabled(any);
    std::string status = session_.status();
    // The first text that is not empty wins: the session's own message, then the reason for being
    // read-only, then the count, such as "3 selected", or the hint when nothing is selected.
    if (status.empty())
        status = session_.readOnlyReason();
    if (status.empty())
        status = any ? std::to_string(session_.selection().size()) + " selected" : "Click a model, or pick one in the list.";
    status_->setText(text(status));
}

// Copies the session's selection to the list. Selected instances that the filter hides get no
// highlight but stay selected in the session. updatingList_ is a plain flag that is false on
// return, so this must not be called from inside another guarded stretch that still needs it.
void ArrangeWindow::showSelectionInList()
{
    updatingList_ = true;
    QItemSelection chosen;
    for (std::size_t index : session_.selection())
        if (const std::optional<int> row = model_->rowOf(index))
            chosen.select(model_->index(*row), model_->index(*row));
    // The rows are gathered first and set in one call, which replaces the old highlight in a
    // single step.
    list_->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    if (!session_.selection().empty())
        if (const std::optional<int> row = model_->rowOf(session_.selection().back())) {
            // The last selected instance becomes the current row and is scrolled into view.
            // NoUpdate moves the current row alone; the highlight set above stays as it is.
            list_->selectionModel()->setCurrentIndex(model_->index(*row), QItemSelectionModel::NoUpdate);
            list_->scrollTo(model_->index(*row));
        }
    updatingList_ = false;
}

// Carries the user's choice in the list to the session, replacing its whole selection with the
// highlighted rows, and frames it in the view. Changes made by the window itself are turned away
// by the flag, which also stops the refresh() below from leading back here.
void ArrangeWindow::listSelectionChanged()
{
    if (updatingList_)
        return;
    std::vector<std::size_t> chosen;
    for (const QModelIndex& index : list_->selectionModel()->selectedIndexes())
        chosen.push_back(model_->instanceOf(index.row()));
    // The one the user clicked last is the one the panel shows.
    const QModelIndex current = list_->selectionModel()->currentIndex();
    // The order matters because the last entry counts as the leading one. With instances 3, 5 and
    // 7 chosen and 3 current, the result is 5, 7, 3. A row just taken out with Ctrl can still be
    // current, so isSelected keeps it from being added again.
    if (current.isValid() && list_->selectionModel()->isSelected(current)) {
        const std::size_t last = model_->instanceOf(current.row());
        std::erase(chosen, last);
        chosen.push_back(last);
    }
    session_.setSelection(std::move(chosen));
    session_.frameSelection();
    showFields();
    refresh();
    canvas_->update();
}

// Return in the filter: the instance of exactly that name, else the first one listed.
void ArrangeWindow::selectTyped()
{
    const std::string typed = filter_->text().trimmed().toStdString();
    if (!session_.selectNamed(typed)) {
        // With no row listed there is nothing to fall back on. The message goes straight to the
        // label, and the early return keeps it there, since a refresh would replace it with the
        // session's status.
        if (model_->rowCount() == 0) {
            status_->setText(text("No instance is named like \"" + typed + "\"."));
            return;
        }
        session_.select(model_->instanceOf(0));
        session_.frameSelection();
    }
    afterChange();
}

// Fills the panel from the session and drops whatever was typed but not applied. Name and mesh can
// be edited for exactly one instance; position, rotation and scale for one or more. With nothing
// selected the fields and the Apply button are disabled.
void ArrangeWindow::showFields()
{
    const ArrangeFields fields = session_.fields();
    // This copy is the base that applyFields() starts from, so it has to match what the fields
    // show.
    shown_ = fields;
    const bool one = fields.selected == 1, any = fields.selected > 0;
    name_->setText(text(fields.name));
    name_->setEnabled(one);
    mesh_->setText(text(fields.mesh));
    mesh_->setEnabled(one);
    // A selection without a class shows "(none)", while no selection at all leaves the label
    // blank.
    className_->setText(any ? (fields.className.empty() ? QStringLiteral("(none)") : text(fields.className)) : QString());
    for (std::size_t axis = 0; axis < 3; ++axis) {
        position_[axis]->setText(text(fields.position[axis]));
        rotation_[axis]->setText(text(fields.rotation[axis]));
        position_[axis]->setEnabled(any);
        rotation_[axis]->setEnabled(any);
    }
    scale_->setText(text(fields.scale));
    scale_->setEnabled(any);
    apply_->setEnabled(any);
    position_[0]->parentWidget()->setToolTip(fields.selected > 1 ? QStringLiteral("The centre of the selection")
                                                                 : QString());
}

void ArrangeWindow::applyFields()
{
    // Starting from shown_ carries along the values that have no field to type in, such as the
    // count of selected instances and the class name.
    ArrangeFields typed = shown_;
    typed.name = name_->text().toStdString();
    typed.mesh = mesh_->text().toStdString();
    for (std::size_t axis = 0; axis < 3; ++axis) {
        typed.position[axis] = position_[axis]->text().toStdString();
        typed.rotation[axis] = rotation_[axis]->text().toStdString();
    }
    typed.scale = scale_->text().toStdString();
    // Noted before the refresh, which sets and enables the fields anew, so that the focus can be
    // given back to the same widget at the end.
    QWidget* focused = focusWidget();
    if (session_.applyFields(typed)) {
        afterChange();
    } else {
        // The panel keeps what was typed, so that it can be mended.
        refresh();
        // refresh() has just put the session's values into the fields and into shown_, so the
        // typed texts can only be restored after it. shown_ keeps the session's values, and the
        // next attempt reads the fields again.
        name_->setText(text(typed.name));
        mesh_->setText(text(typed.mesh));
        for (std::size_t axis = 0; axis < 3; ++axis) {
            position_[axis]->setText(text(typed.position[axis]));
            rotation_[axis]->setText(text(typed.rotation[axis]));
        }
        scale_->setText(text(typed.scale));
    }
    if (focused != nullptr)
        focused->setFocus(Qt::OtherFocusReason);
}

}  // namespace pondrel::qt
