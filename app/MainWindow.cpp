#include "app/MainWindow.h"

#include "platform/Diagnostics.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <optional>

#include "app/FolderPictures.h"
#include "app/Settings.h"
#include "app/ViewCommands.h"
#include "platform/Diagnostics.h"
#include "session/Flows.h"
#include "session/Render.h"
#include "session/UnsavedChanges.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"
#include "view/Canvas.h"
#include "view/CanvasGeometry.h"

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
    case AccelKey::F: return Qt::Key_F;
    case AccelKey::L: return Qt::Key_L;
    case AccelKey::E: return Qt::Key_E;
    case AccelKey::Left: return Qt::Key_Left;
    case AccelKey::Right: return Qt::Key_Right;
    case AccelKey::Up: return Qt::Key_Up;
    case AccelKey::Down: return Qt::Key_Down;
    case AccelKey::F1: return Qt::Key_F1;
    case AccelKey::Zero: return Qt::Key_0;
    case AccelKey::Z: return Qt::Key_Z;
    case AccelKey::Y: return Qt::Key_Y;
    case AccelKey::PageDown: return Qt::Key_PageDown;
    case AccelKey::PageUp: return Qt::Key_PageUp;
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

// How long the window stays quiet after a change before the whole rendering is made.
constexpr int kIdleRenderDelayMs = 150;

bool IsZoomPreset(int id) { return id >= kCmdZoom25 && id <= kCmdZoom200; }

const QString kGeometryKey = QStringLiteral("MainWindow/geometry");

}  // namespace

MainWindow::MainWindow(AppState& state, Prompts& prompts, QWidget* parent)
    : QMainWindow(parent), state_(state), prompts_(prompts) {
  state_.view = this;
  setWindowTitle(QString::fromStdString(LoadResString(StringId::AppTitle)));
  idleTimer_ = new QTimer(this);
  idleTimer_->setSingleShot(true);
  idleTimer_->setInterval(kIdleRenderDelayMs);
  connect(idleTimer_, &QTimer::timeout, this, [this] {
    state_.rendering.StartWhole([this] {
      QMetaObject::invokeMethod(this, [this] { state_.rendering.AcceptFinished(); }, Qt::QueuedConnection);
    });
  });

  // The one Esc of the window, wherever the focus is: it gives up what is under way, the most
  // recent first.
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, [this] { Escape(); }, Qt::WindowShortcut);

  canvas_ = new Canvas(state_, this);
  // Whatever changed the edit, the canvas follows and the menu's checks with it. The
  // background is laid under the rendering only on the screen, so it needs no new rendering.
  state_.edit.SetListener([this](const EditParams& before) {
    if (!replaying_) {
      // A held key's repeats of one command continue the step its first press began.
      const bool continuesLast = keyRepeating_ && runningCommand_ != 0 && runningCommand_ == lastRecordedCommand_;
      history_.Record(before, continuesLast);
      lastRecordedCommand_ = runningCommand_;
    }
    const EditParams& now = state_.edit.Params();
    if (now.angle != before.angle || now.sizeRule != before.sizeRule)
      RequestRender();
    else
      canvas_->viewport()->update();
    UpdateMenuStates();
  });
  canvas_->SetBeforeUseHandler([this] { FlushPendingRender(); });
  canvas_->SetWheelZoomHandler([this](bool zoomIn) { ZoomByWheel(zoomIn); });
  setCentralWidget(canvas_);

  status_ = new QLabel(QString::fromStdString(LoadResString(StringId::StatusReady)));
  // However long the text (a huge typed angle), it never widens the window.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->addWidget(status_, 1);

  // Shortcuts carry no word of a held key; the key event that precedes them does.
  qApp->installEventFilter(this);

  recent_.Load();
  state_.interpolation = StoredInterpolation();
  AddCommands();
  BuildMenu();
  UpdateMenuStates();
  setAcceptDrops(true);
  // Two thirds of the screen's room, until the size the user left it at is restored.
  const QScreen* shownOn = screen();
  resize(shownOn ? shownOn->availableGeometry().size() * 2 / 3 : QSize(500, 350));
  RestoreWindowGeometry();
  canvas_->setFocus();
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // The worker stops first, so that it never reports to a window being taken down.
  state_.rendering.Stop();
  state_.edit.SetListener({});
  if (state_.view == this) state_.view = nullptr;
}

void MainWindow::BuildMenu() {
  auto* zoomGroup = new QActionGroup(this);
  zoomGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  auto* interpolationGroup = new QActionGroup(this);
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
      if (item.id == kCmdOpenRecent) {
        AddRecentMenu(menu, item);
        continue;
      }
      QAction* action = menu->addAction(QString::fromStdString(item.text));
      if (item.text.find('\t') != std::string::npos) action->setShortcut(ShortcutFor(item.id));
      action->setShortcutContext(Qt::WindowShortcut);
      const auto command = commands_.find(item.id);
      if (command != commands_.end() && command->second.checked) action->setCheckable(true);
      if (IsZoomPreset(item.id)) zoomGroup->addAction(action);
      if (item.id == kCmdBilinear || item.id == kCmdSharp) interpolationGroup->addAction(action);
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
    if (item && item->shortcut() == Shortcut(accelerator)) continue;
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

void MainWindow::AddRecentMenu(QMenu* menu, const MenuItem& item) {
  recentMenu_ = menu->addMenu(QString::fromStdString(item.text));
  connect(recentMenu_, &QMenu::aboutToShow, this, &MainWindow::FillRecentMenu);
  actions_[item.id] = recentMenu_->menuAction();
  FillRecentMenu();
}

void MainWindow::FillRecentMenu() {
  recentMenu_->clear();
  for (int i = 0; i < recent_.Count(); ++i) {
    QAction* action = recentMenu_->addAction(recent_.MenuText(i));
    action->setToolTip(QFile::decodeName(QByteArray::fromStdString(recent_.PathAt(i))));
    const int id = kCmdRecentFile1 + i;
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
  }
  if (recent_.Count() == 0) {
    QAction* empty = recentMenu_->addAction(QString::fromStdString(LoadResString(StringId::RecentFilesEmpty)));
    empty->setEnabled(false);
  }
  recentMenu_->addSeparator();
  QAction* clear = recentMenu_->addAction(QString::fromStdString(LoadResString(StringId::RecentFilesClear)));
  clear->setEnabled(recent_.Count() > 0);
  connect(clear, &QAction::triggered, this, [this] { ExecuteCommand(kCmdClearRecent); });
}

void MainWindow::OpenRecent(int index) {
  const std::string path = recent_.PathAt(index);
  if (path.empty()) return;
  if (!QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(path)))) {
    // Gone since it was listed: said as for any file that cannot be opened, and forgotten.
    recent_.Remove(path);
    FillRecentMenu();
    prompts_.ShowErrorWithReason(LoadResString(StringId::OpenFailed), LoadResString(StringId::ErrorNoSuchFile));
    return;
  }
  OpenPath(path);
}

bool MainWindow::WithOwnReason(const std::function<bool()>& step) {
  const bool done = step();
  (void)TakeFailureReason();  // the error box has said it
  return done;
}

void MainWindow::Remember(bool succeeded) {
  if (!succeeded || state_.document.filePath.empty()) return;
  recent_.Add(state_.document.filePath);
  FillRecentMenu();
}

int MainWindow::FittingZoom(std::int32_t width, std::int32_t height, int largest) const {
  const QSize available = canvas_->ClientSizeWithoutScrollBars();
  for (int z = largest; z > kMinZoomPercent; --z)
    if (ZoomedLength(width, z) <= available.width() && ZoomedLength(height, z) <= available.height()) return z;
  return kMinZoomPercent;
}

void MainWindow::OpenBeside(int step) {
  const QString path = QString::fromStdString(state_.document.filePath);
  const QString picture = PictureAfter(PicturesBeside(path), path, step);
  if (picture.isEmpty()) {
    QApplication::beep();  // the first or the last of the folder
    return;
  }
  OpenPath(picture.toStdString());
}

void MainWindow::FitToWindow() {
  if (!state_.document.sourceBitmap) return;
  canvas_->SetZoomPercent(FittingZoom(state_.rendering.Width(), state_.rendering.Height(), kMaxZoomPercent));
  RequestRender();
}

void MainWindow::ZoomByWheel(bool zoomIn) {
  ExecuteCommand(zoomIn ? kCmdZoomIn : kCmdZoomOut);
  // The canvas keeps the spot under the pointer in place on the laid-out rendering.
  FlushPendingRender();
}

void MainWindow::RestoreWindowGeometry() {
  const QByteArray geometry = OpenSettings()->value(kGeometryKey).toByteArray();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  FlushPendingRender();
  if (!ResolveUnsavedChanges(state_, prompts_)) {
    event->ignore();
    return;
  }
  const std::unique_ptr<QSettings> settings = OpenSettings();
  settings->setValue(kGeometryKey, saveGeometry());
  settings->sync();
  event->accept();
}

QAction* MainWindow::Action(int id) const {
  const auto found = actions_.find(id);
  return found == actions_.end() ? nullptr : found->second;
}

void MainWindow::UpdateMenuStates() {
  for (const auto& [id, command] : commands_) {
    QAction* action = Action(id);
    if (!action) continue;
    if (command.enabled) action->setEnabled(command.enabled());
    if (command.checked) action->setChecked(command.checked());
  }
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
  StartWholeWhenIdle();
}

bool MainWindow::MakeWholeRendering() {
  FlushPendingRender();
  BusyScope busy(this);
  return state_.rendering.Whole() != nullptr;
}

void MainWindow::StartWholeWhenIdle() {
  if (state_.rendering.State() == RenderingState::kPending && !state_.rendering.TooLarge()) idleTimer_->start();
}

void MainWindow::AdoptOpenedPicture(bool opened) {
  // A new picture's steps start afresh; after a failure the old picture keeps its own.
  if (opened) history_.Clear();
  // The open rendered its reset edit itself.
  renderPending_ = false;
  StartWholeWhenIdle();
}

void MainWindow::ExecuteCommand(int id) {
  const auto found = commands_.find(id);
  if (found == commands_.end()) return;
  const WindowCommand& command = found->second;
  // Everything but a step reads the rendering or opens a dialog: bring the view up to date first.
  if (!command.step) FlushPendingRender();
  runningCommand_ = id;
  command.run();
  runningCommand_ = 0;
  keyRepeating_ = false;
  if (command.step) RequestRender();
  UpdateMenuStates();
}

void MainWindow::OpenPath(const std::string& path) {
  FlushPendingRender();
  if (!ResolveUnsavedChanges(state_, prompts_)) return;
  if (!openingShown_) {
    statusBeforeOpening_ = status_->text();
    BeginBusy();
    openingShown_ = true;
  }
  const std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  SetStatusText(FormatResText(LoadResString(StringId::StatusOpening), {name}));
  opening_.Start(path, [this] { QMetaObject::invokeMethod(this, [this] { FinishOpening(); }, Qt::QueuedConnection); });
}

bool MainWindow::Escape() {
  if (CancelOpening()) return true;
  // The line waiting on the canvas, then Straighten by Line itself.
  return canvas_->CancelLine();
}

bool MainWindow::CancelOpening() {
  if (!opening_.Cancel()) return false;
  EndOpeningDisplay();
  status_->setText(statusBeforeOpening_);
  return true;
}

void MainWindow::EndOpeningDisplay() {
  if (!openingShown_) return;
  openingShown_ = false;
  EndBusy();
}

void MainWindow::FinishOpening() {
  const std::string path = opening_.Path();
  // The reason of an earlier failure, long shown, must not stand for this opening's.
  (void)TakeFailureReason();
  std::optional<PictureFileRead> picture = opening_.Take();
  if (!picture) return;  // given up, or a newer opening is under way
  EndOpeningDisplay();
  status_->setText(statusBeforeOpening_);
  // A failure has been shown to the user; the window carries on with what it had.
  const bool opened = AdoptPicture(state_, prompts_, path, std::move(*picture));
  (void)TakeFailureReason();  // the error box has said it
  Remember(opened);
  AdoptOpenedPicture(opened);
  UpdateMenuStates();
}

QString MainWindow::StatusText() const { return status_->text(); }

void MainWindow::SetStatusText(const std::string& text) { status_->setText(QString::fromStdString(text)); }

// Long enough to read a sentence; the angle and zoom come back by themselves afterwards.
constexpr int kNoticeMilliseconds = 6000;

void MainWindow::ShowNotice(const std::string& text) {
  statusBar()->showMessage(QString::fromStdString(text), kNoticeMilliseconds);
}

void MainWindow::CanvasLayoutChanged() { canvas_->LayoutChanged(); }

int MainWindow::ZoomPercent() const { return canvas_->ZoomPercent(); }

void MainWindow::ResetZoom() {
  // A picture larger than the canvas opens fitted, as Fit to Window does; others at 100 %. The
  // picture just opened is not turned yet: its rendering has the source's size.
  canvas_->SetZoomPercent(FittingZoom(state_.document.sourceWidth, state_.document.sourceHeight, 100));
}

void MainWindow::SetWindowTitle(const std::string& title) {
  // The picture's place among those of its folder, where it is one of them.
  std::string shown = title;
  if (!state_.document.filePath.empty()) {
    const QString path = QString::fromStdString(state_.document.filePath);
    const FolderPlace place = PlaceAmong(PicturesBeside(path), path);
    if (place.index >= 0) shown = WindowTitleText(state_, place.index + 1, place.count);
  }
  // Qt takes "[*]" for the place of its modified mark and drops it; doubled, it shows as typed.
  QString text = QString::fromStdString(shown);
  text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(text);
}

void MainWindow::Replay(std::optional<EditParams> (EditHistory::*step)(const EditParams&)) {
  const std::optional<EditParams> target = (history_.*step)(state_.edit.Params());
  if (!target) return;
  replaying_ = true;
  (void)state_.edit.Apply(*target);
  replaying_ = false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
    keyRepeating_ = static_cast<QKeyEvent*>(event)->isAutoRepeat();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::BeginBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void MainWindow::EndBusy() { QApplication::restoreOverrideCursor(); }

namespace {

// The first dropped URL that names a local file, or nothing. While a dialog is open the window
// takes no drop: the dialog is waiting for its answer.
std::optional<QString> DroppedLocalFile(const QMimeData* data) {
  if (QApplication::activeModalWidget() != nullptr || !data->hasUrls()) return std::nullopt;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return std::nullopt;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedLocalFile(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const std::optional<QString> file = DroppedLocalFile(event->mimeData());
  if (!file) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Opened once the drop has finished, so that the file manager is not held up by an error
  // message.
  const std::string path = QFile::encodeName(*file).toStdString();
  QTimer::singleShot(0, this, [this, path] { OpenPath(path); });
}
