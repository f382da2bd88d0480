#pragma once
// A shown main window over its own AppState and recording prompts, with pictures written to a
// temporary folder for it to open.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <ostream>
#include <string>

#include "app/MainWindow.h"
#include "app/Settings.h"
#include "platform/Diagnostics.h"
#include "session/AppState.h"
#include "session/ScriptedPrompts.h"
#include "view/Canvas.h"

// A failed comparison of window texts prints them as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// The four quarters of the test pictures, split at (splitX, splitY).
inline constexpr QRgb kTopLeft = 0xFF1E90FF;
inline constexpr QRgb kTopRight = 0xFFFF8C00;
inline constexpr QRgb kBottomLeft = 0xFF228B22;
inline constexpr QRgb kBottomRight = 0xFFDC143C;

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // Each test starts as a program of its own would, also when one process runs them all: no
    // settings (recent files, size) and no failure reason left by the test before.
    QFile::remove(SettingsFilePath());
    (void)TakeFailureReason();
    window_ = std::make_unique<MainWindow>(state_, prompts_);
    window_->resize(500, 350);  // the room the tests' pictures and points are laid out for
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  void TearDown() override { window_.reset(); }

  MainWindow& Window() { return *window_; }
  Canvas& View() { return *window_->CanvasView(); }
  QScrollBar& HorizontalBar() { return *View().horizontalScrollBar(); }
  QScrollBar& VerticalBar() { return *View().verticalScrollBar(); }

  // A PNG of four opaque quarters, split at (splitX, splitY) counted from the top-left.
  std::string WritePicture(const QString& name, int width, int height, int splitX = -1, int splitY = -1) {
    if (splitX < 0) splitX = width / 2;
    if (splitY < 0) splitY = height / 2;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        image.setPixel(x, y, y < splitY ? (x < splitX ? kTopLeft : kTopRight) : (x < splitX ? kBottomLeft : kBottomRight));
    const QString path = folder_.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path.toStdString();
  }

  std::string WriteText(const QString& name) {
    const QString path = folder_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    return path.toStdString();
  }

  // Opens `path` as the window does, on its worker, and waits until the opening is over.
  void OpenAndWait(const std::string& path) {
    Window().OpenPath(path);
    WaitForOpening();
  }
  void WaitForOpening() {
    // However long the machine takes: the limit is only there to end a hung test.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Window().OpeningInProgress(); }, 120000));
  }
  void Open(int width, int height, int splitX = -1, int splitY = -1) {
    OpenAndWait(WritePicture(QStringLiteral("photo.png"), width, height, splitX, splitY));
    Settle();
    ASSERT_EQ(state_.rendering.Width(), width);
    ASSERT_EQ(state_.rendering.Height(), height);
  }

  // Lets queued work (the put-off render, a deferred drop, an opening) run.
  void Settle() {
    QCoreApplication::processEvents();
    WaitForOpening();
    Window().FlushPendingRender();
    QCoreApplication::processEvents();
  }

  // Resizes the window until the canvas's client area (scroll bars excluded) has `size`.
  void SetClientSize(QSize size) {
    for (int round = 0; round < 6 && View().viewport()->size() != size; ++round) {
      Window().resize(Window().size() + size - View().viewport()->size());
      QCoreApplication::processEvents();
    }
    ASSERT_EQ(View().viewport()->size(), size);
  }

  QImage Screen() { return View().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  void Command(int id, int times = 1) {
    // A command that opens a picture (Open, a recent file) is over once it is read.
    for (int i = 0; i < times; ++i) {
      Window().ExecuteCommand(id);
      WaitForOpening();
    }
  }

  AppState state_;
  ScriptedPrompts prompts_;
  QTemporaryDir folder_;
  std::unique_ptr<MainWindow> window_;
};
