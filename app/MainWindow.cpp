#include "app/MainWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>

#include "app/AboutBox.h"
#include "app/AngleInputDialog.h"
#include "app/ViewCommands.h"
#include "session/Flows.h"
#include "session/Render.h"
#include "resources/Resources.h"
#include "view/Canvas.h"

namespace {

Qt::Key QtKey(AccelKey key) {
  switch (key) {
    case AccelKey::O: return Qt::Key_O;
    case AccelKey::S: return Qt::Key_S;
    case AccelKey::A: return Qt::Key_A;
    case AccelKey::I: return Qt::Key_I;
    case AccelKey::U: return Qt::Key_U;
    case AccelKey::G: return Qt::Key_G;
    case AccelKey::B: return Qt::Key_B;
    case AccelKey::Left: return Qt::Key_Left;
    case AccelKey::Right: return Qt::Key_Right;
    case AccelKey::Up: return Qt::Key_Up;
    case AccelKey::Down: return Qt::Key_Down;
    case AccelKey::F1: return Qt::Key_F1;
  }
  return Qt::Key_unknown;
}

QKeySequence Shortcut(const Accelerator& accelerator) {
  Qt::KeyboardModifiers modifiers;
  if (accelerator.ctrl) modifiers |= Qt::ControlModifier;
  if (accelerator.shift) modifiers |= Qt::ShiftModifier;
  return QKeySequence(QKeyCombination(modifiers, QtKey(accelerator.key)));
}

QKeySequence ShortcutFor(int command) {
  for (const Accelerator& accelerator : AcceleratorTable())
    if (accelerator.command == command) return Shortcut(accelerator);
  return {};
}

bool IsZoomPreset(int id) { return id >= kCmdZoom25 && id <= kCmdZoom200; }

int ZoomPresetFor(int zoomPercent) {
  switch (zoomPercent) {
    case 25: return kCmdZoom25;
    case 50: return kCmdZoom50;
    case 100: return kCmdZoom100;
    case 150: return kCmdZoom150;
    case 200: return kCmdZoom200;
    default: return 0;
  }
}

}  // namespace

MainWindow::MainWindow(AppState& state, Prompts& prompts, QWidget* parent)
    : QMainWindow(parent), state_(state), prompts_(prompts) {
  state_.view = this;
  setWindowTitle(QString::fromStdString(LoadResString(StringId::AppTitle)));

  canvas_ = new Canvas(state_, this);
  canvas_->SetAngleCommittedHandler([this] {
    RequestRender();
    UpdateMenuStates();
  });
  canvas_->SetBeforeUseHandler([this] { FlushPendingRender(); });
  setCentralWidget(canvas_);

  status_ = new QLabel(QString::fromStdString(LoadResString(StringId::StatusReady)));
  // However long the text (a huge typed angle), it never widens the window.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->addWidget(status_, 1);

  BuildMenu();
  UpdateMenuStates();
  setAcceptDrops(true);
  resize(500, 350);
  canvas_->setFocus();
}

MainWindow::~MainWindow() {
  if (state_.view == this) state_.view = nullptr;
}

void MainWindow::BuildMenu() {
  auto* zoomGroup = new QActionGroup(this);
  zoomGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const MenuDropDown& dropDown : MainMenu()) {
    QMenu* menu = menuBar()->addMenu(QString::fromStdString(dropDown.text));
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateMenuStates);
    for (const MenuItem& item : dropDown.items) {
      if (item.id == 0) {
        menu->addSeparator();
        continue;
      }
      // The item's text carries its key text after a tab, as the menu shows it. Qt would add
      // the key text of a shortcut to an item that shows none, so such an item's key goes to
      // an action of its own below.
      QAction* action = menu->addAction(QString::fromStdString(item.text));
      if (item.text.find('\t') != std::string::npos) action->setShortcut(ShortcutFor(item.id));
      action->setShortcutContext(Qt::WindowShortcut);
      if (IsZoomPreset(item.id)) {
        action->setCheckable(true);
        zoomGroup->addAction(action);
      } else if (item.id == kCmdGrow || item.id == kCmdTransparent) {
        action->setCheckable(true);
      }
      const int id = item.id;
      connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
      actions_[id] = action;
    }
  }
  // Keys whose menu item shows no key text (F1 opens the About box) or that have no item; the
  // key is greyed with its item.
  for (const Accelerator& accelerator : AcceleratorTable()) {
    const int id = accelerator.command;
    QAction* item = Action(id);
    if (item && !item->shortcut().isEmpty()) continue;
    auto* action = new QAction(this);
    action->setShortcut(Shortcut(accelerator));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    addAction(action);
    if (item)
      connect(item, &QAction::enabledChanged, action, &QAction::setEnabled);
    else
      actions_[id] = action;
  }
}

QAction* MainWindow::Action(int id) const {
  const auto found = actions_.find(id);
  return found == actions_.end() ? nullptr : found->second;
}

void MainWindow::UpdateMenuStates() {
  const int preset = ZoomPresetFor(state_.zoomPercent);
  for (int id = kCmdZoom25; id <= kCmdZoom200; ++id)
    if (QAction* action = Action(id)) action->setChecked(id == preset);
  const bool open = !state_.filePath.empty();
  if (QAction* action = Action(kCmdSave)) action->setEnabled(open);
  if (QAction* action = Action(kCmdSaveAs)) action->setEnabled(open);
  if (QAction* action = Action(kCmdGrow)) action->setChecked(state_.grow != 0);
  if (QAction* action = Action(kCmdTransparent)) action->setChecked(state_.backgroundColor == kNoColor);
  if (QAction* action = Action(kCmdZoomIn)) action->setEnabled(state_.zoomPercent < kMaxZoomPercent);
  if (QAction* action = Action(kCmdZoomOut)) action->setEnabled(state_.zoomPercent > kMinZoomPercent);
}

int MainWindow::RunModal(QDialog& dialog) {
  if (modalRunner_) return modalRunner_(dialog);
  return dialog.exec();
}

void MainWindow::RequestRender() {
  if (renderPending_) return;
  renderPending_ = true;
  QTimer::singleShot(0, this, &MainWindow::FlushPendingRender);
}

void MainWindow::FlushPendingRender() {
  if (!renderPending_) return;
  renderPending_ = false;
  UpdateRotatedImage(state_);
}

void MainWindow::ExecuteCommand(int id) {
  if (ApplyViewCommand(state_, id)) {
    RequestRender();
    UpdateMenuStates();
    return;
  }
  // Everything else reads the rendering or opens a dialog: bring the view up to date first.
  FlushPendingRender();
  switch (id) {
    case kCmdOpen: ShowOpenDialog(state_, prompts_); break;
    case kCmdSave: SaveCurrentFile(state_, prompts_); break;
    case kCmdSaveAs: ShowSaveAsDialog(state_, prompts_); break;
    case kCmdExit: QTimer::singleShot(0, this, [this] { close(); }); break;
    case kCmdRotateByAngle: {
      AngleInputDialog dialog(state_, [this] { RequestRender(); }, this);
      RunModal(dialog);
      RequestRender();
      break;
    }
    case kCmdBackgroundColor:
      if (PickColor(state_, prompts_, &state_.backgroundColor, LoadResString(StringId::BackgroundColorTitle)))
        RequestRender();
      else
        canvas_->viewport()->update();  // cancelled: the background is transparent now
      break;
    case kCmdAbout: {
      AboutBox box(this);
      RunModal(box);
      break;
    }
    default: break;
  }
  UpdateMenuStates();
}

void MainWindow::OpenPath(const std::string& path) {
  FlushPendingRender();
  OpenImageFile(state_, prompts_, path);
  UpdateMenuStates();
}

QString MainWindow::StatusText() const { return status_->text(); }

void MainWindow::SetStatusText(const std::string& text) { status_->setText(QString::fromStdString(text)); }

void MainWindow::CanvasLayoutChanged() { canvas_->LayoutChanged(); }

void MainWindow::SetWindowTitle(const std::string& title) {
  // Qt takes "[*]" for the place of its modified mark and drops it; doubled, it shows as typed.
  QString text = QString::fromStdString(title);
  text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(text);
}

void MainWindow::BeginBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void MainWindow::EndBusy() { QApplication::restoreOverrideCursor(); }

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  // Opened once the drop has finished, so that the file manager is not held up by an error
  // message.
  const std::string path = QFile::encodeName(urls.first().toLocalFile()).toStdString();
  QTimer::singleShot(0, this, [this, path] { OpenPath(path); });
}
