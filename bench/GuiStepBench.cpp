// From a key step to the repainted canvas for a 40-megapixel photo at 100 %: the step, its
// rendering, laying the rendering over its backdrop and painting what the window shows. The
// window is real, on Qt's offscreen platform. Beside the whole step, each stage alone.

#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <QApplication>
#include <QScrollBar>
#include <clocale>
#include <memory>

#include "app/MainWindow.h"
#include "session/ScriptedPrompts.h"
#include "imaging/BitmapOps.h"
#include "session/Render.h"
#include "resources/Resources.h"
#include "view/Canvas.h"
#include "view/ComposedPicture.h"
#include "view/DisplayColour.h"

namespace {

constexpr std::int32_t kWidth = 7744;   // 7744 x 5165: 40.0 million pixels, 3:2 like a camera's
constexpr std::int32_t kHeight = 5165;

// A photo-like 24-bit picture: smooth gradients, as a camera's JPEG would load.
BitmapPtr MakePhoto() {
  BitmapPtr photo = CreateBitmap(kWidth, kHeight, 24, PixelBuffer::Init::Uninitialized);
  if (!photo) return nullptr;
  for (std::int32_t y = 0; y < kHeight; ++y) {
    std::uint8_t* row = photo->MemoryRow(y);
    for (std::int32_t x = 0; x < kWidth; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x >> 5);
      row[3 * x + 1] = static_cast<std::uint8_t>(y >> 5);
      row[3 * x + 2] = static_cast<std::uint8_t>((x + y) >> 6);
    }
  }
  return photo;
}

struct Session {
  AppState state;
  ScriptedPrompts prompts{false};
  std::unique_ptr<MainWindow> window;

  bool Start() {
    BitmapPtr photo = MakePhoto();
    if (!photo) return false;
    window = std::make_unique<MainWindow>(state, prompts);
    window->resize(1280, 800);
    window->show();
    // What a successful open leaves behind.
    state.sourceWidth = photo->width;
    state.sourceHeight = photo->height;
    state.rotatedBitmap = CopyBitmap(*photo);
    state.rotatedWidth = photo->width;
    state.rotatedHeight = photo->height;
    state.sourceBitmap = std::move(photo);
    state.filePath = "photo.jpg";
    UpdateRotatedImage(state);
    window->CanvasView()->viewport()->repaint();
    QCoreApplication::processEvents();
    return state.rotatedBitmap != nullptr;
  }
};

Session& Shared() {
  static Session session;
  static const bool started = session.Start();
  if (!started) std::abort();
  return session;
}

void BM_KeyStepToRepaintedCanvas(benchmark::State& bench) {
  Session& s = Shared();
  for (auto _ : bench) {
    s.window->ExecuteCommand(kCmdRotatePlus1);
    s.window->FlushPendingRender();
    s.window->CanvasView()->viewport()->repaint();
  }
  bench.counters["zoom%"] = s.state.zoomPercent;
}
BENCHMARK(BM_KeyStepToRepaintedCanvas)->Unit(benchmark::kMillisecond)->UseRealTime();

// An Adobe RGB (1998) like profile, as a camera embeds it.
std::vector<std::uint8_t> WideGamutProfile() {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(gamma);
  return bytes;
}

// The key step without (0) and with (1) an embedded profile, which the canvas converts for
// the screen where it shows the picture. Each run starts from the upright picture and takes
// the same steps, so both turn pictures of the same sizes.
void BM_KeyStepProfileCost(benchmark::State& bench) {
  Session& s = Shared();
  if (bench.range(0) != 0) s.state.metadata.icc = WideGamutProfile();
  s.state.angle = 0.0;
  UpdateRotatedImage(s.state);
  s.window->CanvasView()->viewport()->repaint();
  for (auto _ : bench) {
    s.window->ExecuteCommand(kCmdRotatePlus1);
    s.window->FlushPendingRender();
    s.window->CanvasView()->viewport()->repaint();
  }
  s.state.metadata.icc.clear();
  bench.SetLabel(bench.range(0) != 0 ? "profile" : "none");
}
BENCHMARK(BM_KeyStepProfileCost)->Arg(0)->Arg(1)->Iterations(8)->Repetitions(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// Converting the part a 1280 x 800 window shows, as the canvas does once per rendering.
void BM_DisplayColourOnly(benchmark::State& bench) {
  Session& s = Shared();
  ComposedPicture picture;
  if (!picture.Compose(*s.state.rotatedBitmap, s.state.backgroundColor)) bench.SkipWithError("no picture");
  DisplayColour colour;
  colour.SetProfile(WideGamutProfile());
  for (auto _ : bench) {
    colour.Reset(picture.Image());
    colour.ConvertArea(picture.MutableImage(), QRect(0, 0, 1280, 800));
  }
}
BENCHMARK(BM_DisplayColourOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderOnly(benchmark::State& bench) {
  Session& s = Shared();
  for (auto _ : bench) UpdateRotatedImage(s.state);
}
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Laying the rendering over the checkerboard, into memory kept from the last time, as the
// canvas does once per rendering.
void BM_ComposeOnly(benchmark::State& bench) {
  Session& s = Shared();
  ComposedPicture picture;
  for (auto _ : bench) benchmark::DoNotOptimize(picture.Compose(*s.state.rotatedBitmap, s.state.backgroundColor));
}
BENCHMARK(BM_ComposeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A paint with the composed picture cached, as scrolling and dragging repaint.
void BM_RepaintCached(benchmark::State& bench) {
  Session& s = Shared();
  for (auto _ : bench) s.window->CanvasView()->viewport()->repaint();
}
BENCHMARK(BM_RepaintCached)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
