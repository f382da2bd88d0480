// A FIFO named like a picture, opened through the window's three ways in: it is refused at
// once, not waited on.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMimeData>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Diagnostics.h"
#include "resources/Resources.h"
#include "tests/ui/WindowFixture.h"

namespace {

class FifoWindow : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    fifo_ = folder_.filePath(QStringLiteral("photo.png")).toStdString();
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    // Should an open ever wait on the FIFO again, a writer comes by after a while and lets it
    // go on, so that the test fails instead of hanging.
    const std::vector<std::string> names = {fifo_, Tiff()};
    rescue_ = std::thread([this, names] {
      // Not before two seconds: the window's own look at the FIFO opens it for a moment too.
      for (int i = 0; i < 240 && !done_; ++i) {
        if (i < 40) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          continue;
        }
        for (const std::string& name : names) {
          const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) {
            ::close(fd);
            rescued_ = true;
            return;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  void TearDown() override {
    done_ = true;
    rescue_.join();
    WindowFixture::TearDown();
  }

  void ExpectRefused() {
    EXPECT_FALSE(rescued_) << "the open waited for a writer";
    EXPECT_EQ(prompts_.errors, std::vector<std::string>{"Cannot open file.\nIt is not a regular file."});
    EXPECT_EQ(TakeFailureReason(), "") << "the window leaves no reason behind for the next failure";
    EXPECT_EQ(Window().windowTitle(), QStringLiteral("Spindra by Morvane"));
    EXPECT_FALSE(state_.document.sourceBitmap);
  }

  std::string Tiff() const { return folder_.filePath(QStringLiteral("scan.tif")).toStdString(); }

  std::string fifo_;
  std::thread rescue_;
  std::atomic<bool> done_{false};
  std::atomic<bool> rescued_{false};
};

TEST_F(FifoWindow, CommandLineRefusesIt) {
  OpenAndWait(fifo_);
  Settle();
  ExpectRefused();
}

// The TIFF library opens the file by its name itself: the window's own check must come first.
TEST_F(FifoWindow, CommandLineRefusesItUnderATiffName) {
  ASSERT_EQ(rename(fifo_.c_str(), Tiff().c_str()), 0);
  OpenAndWait(Tiff());
  Settle();
  ExpectRefused();
}

TEST_F(FifoWindow, OpenDialogRefusesIt) {
  prompts_.pathAnswer = fifo_;
  Command(kCmdOpen);
  Settle();
  ExpectRefused();
}

TEST_F(FifoWindow, DropRefusesIt) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(fifo_))});
  const QPointF at(Window().width() / 2.0, Window().height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&Window(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&Window(), &drop);
  Settle();
  ExpectRefused();
}

}  // namespace
