// From a key step to the repainted canvas for 40- and 250-megapixel photos at 100 % and 10 %:
// the step, the pixels the canvas shows rendered alone, laid over their backdrop and painted;
// and a frame of a drag, the picture turned live under the pointer, at 25 % and 100 %.
// The window is real, on Qt's offscreen platform. Beside it, the step while the whole
// rendering is being made, the step followed by the whole rendering, and stages alone.

#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <clocale>
#include <cmath>
#include <map>
#include <memory>

#include "app/MainWindow.h"
#include "session/ScriptedPrompts.h"
#include "session/Render.h"
#include "tests/support/IccProfiles.h"
#include "resources/Resources.h"
#include "view/Canvas.h"
#include "view/DisplayColour.h"

namespace {

// 3:2 like a camera's: 7744 x 5165 is 40.0 million pixels, 19365 x 12910 is 250.0 million.
struct PhotoSize {
  std::int32_t width, height;
};
PhotoSize SizeFor(int megapixels) { return megapixels >= 250 ? PhotoSize{19365, 12910} : PhotoSize{7744, 5165}; }

// A photo-like 24-bit picture: smooth gradients, as a camera's JPEG would load.
BitmapPtr MakePhoto(PhotoSize size) {
  BitmapPtr photo = CreateBitmap(size.width, size.height, 24, PixelBuffer::Init::Uninitialized);
  if (!photo) return nullptr;
  for (std::int32_t y = 0; y < size.height; ++y) {
    std::uint8_t* row = photo->MemoryRow(y);
    for (std::int32_t x = 0; x < size.width; ++x) {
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

  bool Start(PhotoSize size) {
    BitmapPtr photo = MakePhoto(size);
    if (!photo) return false;
    window = std::make_unique<MainWindow>(state, prompts);
    window->resize(1280, 800);
    window->show();
    // What a successful open leaves behind.
    state.document.sourceWidth = photo->width;
    state.document.sourceHeight = photo->height;
    state.document.sourceBitmap = std::move(photo);
    state.document.filePath = "photo.jpg";
    UpdateRotatedImage(state);
    window->CanvasView()->viewport()->repaint();
    QCoreApplication::processEvents();
    return state.rendering.Whole() != nullptr;
  }

  void SetZoom(int zoomPercent) {
    if (window->CanvasView()->ZoomPercent() == zoomPercent) return;
    window->CanvasView()->SetZoomPercent(zoomPercent);
    window->CanvasView()->LayoutChanged();
    window->CanvasView()->viewport()->repaint();
  }
};

// The benchmarks' windows, closed in main before the application object goes. One plain
// session at a time: the larger photo and its renderings take gigabytes.
std::unique_ptr<Session> session, profiled;

Session& SessionFor(int megapixels) {
  static int held = 0;
  if (held != megapixels) {
    session.reset();
    session = std::make_unique<Session>();
    if (!session->Start(SizeFor(megapixels))) std::abort();
    held = megapixels;
  }
  return *session;
}

void Label(benchmark::State& bench, const Session& s) {
  bench.counters["Mpx"] = static_cast<double>(s.state.document.sourceWidth) * s.state.document.sourceHeight / 1e6;
  bench.counters["zoom%"] = s.window->CanvasView()->ZoomPercent();
}

// The step as the window takes it now: the canvas renders only the pixels it shows.
void BM_KeyStepToRepaintedCanvas(benchmark::State& bench) {
  Session& s = SessionFor(static_cast<int>(bench.range(0)));
  s.SetZoom(static_cast<int>(bench.range(1)));
  for (auto _ : bench) {
    s.window->ExecuteCommand(kCmdRotatePlus1);
    s.window->FlushPendingRender();
    s.window->CanvasView()->viewport()->repaint();
  }
  Label(bench, s);
}
BENCHMARK(BM_KeyStepToRepaintedCanvas)
    ->ArgsProduct({{40, 250}, {100, 10}})
    ->ArgNames({"Mpx", "zoom"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A step that comes while the window, idle a moment, has begun the whole rendering in the
// background: the step gives that rendering up and the screen gets the cores first.
void BM_KeyStepDuringWholeRendering(benchmark::State& bench) {
  Session& s = SessionFor(static_cast<int>(bench.range(0)));
  s.SetZoom(100);
  for (auto _ : bench) {
    bench.PauseTiming();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 170) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    bench.ResumeTiming();
    s.window->ExecuteCommand(kCmdRotatePlus1);
    s.window->FlushPendingRender();
    s.window->CanvasView()->viewport()->repaint();
  }
  Label(bench, s);
}
BENCHMARK(BM_KeyStepDuringWholeRendering)->Arg(40)->Arg(250)->ArgName("Mpx")->Unit(benchmark::kMillisecond)->UseRealTime();

// Saving's wait: the step, then the whole rendering made on the worker and taken.
void BM_KeyStepThenWholeRendering(benchmark::State& bench) {
  Session& s = SessionFor(static_cast<int>(bench.range(0)));
  s.SetZoom(100);
  for (auto _ : bench) {
    s.window->ExecuteCommand(kCmdRotatePlus1);
    s.window->FlushPendingRender();
    s.window->CanvasView()->viewport()->repaint();
    benchmark::DoNotOptimize(s.window->MakeWholeRendering());
  }
  Label(bench, s);
}
BENCHMARK(BM_KeyStepThenWholeRendering)->Arg(40)->Arg(250)->ArgName("Mpx")->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame of a drag: the pointer moves on around the centre and the canvas repaints the source
// turned by the new angle under the outline, picked at screen resolution. The drag is given up
// at the end, so that the picture is not turned.
void BM_DragFrame(benchmark::State& bench) {
  Session& s = SessionFor(static_cast<int>(bench.range(0)));
  s.SetZoom(static_cast<int>(bench.range(1)));
  Canvas* canvas = s.window->CanvasView();
  QWidget* surface = canvas->viewport();
  const QPointF centre = QRectF(surface->rect()).center();
  const auto send = [surface](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, surface->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &event);
  };
  constexpr double kRadius = 200;
  send(QEvent::MouseButtonPress, centre + QPointF(0, kRadius), Qt::LeftButton);
  if (!canvas->Dragging()) std::abort();
  int frame = 0;
  for (auto _ : bench) {
    // A new angle each frame, about a fifth of a degree on, as a slow hand turns it.
    const double t = 0.0035 * ++frame;
    send(QEvent::MouseMove, centre + QPointF(kRadius * std::sin(t), kRadius * std::cos(t)), Qt::LeftButton);
    surface->repaint();
  }
  if (!canvas->Dragging()) bench.SkipWithError("the drag ended before its frames did");
  canvas->CancelDrag();
  surface->repaint();
  Label(bench, s);
}
BENCHMARK(BM_DragFrame)
    ->ArgsProduct({{40, 250}, {25, 100}})
    ->ArgNames({"Mpx", "zoom"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An Adobe RGB (1998) like profile, as a camera embeds it.
std::vector<std::uint8_t> WideGamutProfile() {
  return RgbProfile({{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 563.0 / 256.0);
}

// The key step on the 40-Mpx photo at 100 % without and with an embedded profile, which the
// canvas converts for the screen in what it shows. Two windows, one with the profile, take
// their steps in turn, so that whatever else the machine does weighs on both alike; each
// reports its own time and `cost%` what the profile adds.
void BM_KeyStepProfileCost(benchmark::State& bench) {
  Session& plain = SessionFor(40);
  if (!profiled) {
    profiled = std::make_unique<Session>();
    if (!profiled->Start(SizeFor(40))) std::abort();
    profiled->state.document.metadata.icc = WideGamutProfile();
  }
  Session* const sessions[2] = {&plain, profiled.get()};
  for (Session* s : sessions) {
    s->SetZoom(100);
    s->state.edit.Apply(s->state.edit.Params().WithAngle(0.0));
  }
  const auto step = [](Session& s) {
    QElapsedTimer timer;
    timer.start();
    s.window->ExecuteCommand(kCmdRotatePlus1);
    s.window->FlushPendingRender();
    s.window->CanvasView()->viewport()->repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
  };
  for (Session* s : sessions) step(*s);
  double spent[2] = {0, 0};
  for (auto _ : bench) {
    double both = 0;
    for (int k = 0; k < 2; ++k) {
      const double ms = step(*sessions[k]);
      spent[k] += ms;
      both += ms;
    }
    bench.SetIterationTime(both / 1e3);
  }
  const double n = static_cast<double>(bench.iterations());
  bench.counters["none_ms"] = spent[0] / n;
  bench.counters["profile_ms"] = spent[1] / n;
  bench.counters["cost%"] = spent[0] > 0 ? 100.0 * (spent[1] / spent[0] - 1.0) : 0.0;
  Label(bench, plain);
}
BENCHMARK(BM_KeyStepProfileCost)->Iterations(48)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseManualTime();

// The conversion alone, of what a 1280 x 800 canvas shows, on one thread (the canvas converts
// each row in the composing task that made it).
void BM_DisplayColourOnly(benchmark::State& bench) {
  QImage shown(1280, 800, QImage::Format_RGB32);
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) shown.setPixel(x, y, qRgb(x & 255, y & 255, (x + y) & 255));
  DisplayColour colour;
  colour.SetProfile(WideGamutProfile());
  for (auto _ : bench)
    for (int y = 0; y < shown.height(); ++y)
      colour.ConvertRow(reinterpret_cast<std::uint32_t*>(shown.scanLine(y)), shown.width());
}
BENCHMARK(BM_DisplayColourOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole rendering alone, made at once, for a new angle each time.
void BM_RenderOnly(benchmark::State& bench) {
  Session& s = SessionFor(40);
  for (auto _ : bench) {
    s.state.edit.Apply(s.state.edit.Params().WithAngle(s.state.edit.Params().angle + 0.017));
    UpdateRotatedImage(s.state);
    benchmark::DoNotOptimize(s.state.rendering.Whole());
  }
  Label(bench, s);
}
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A paint with the shown part composed already, as a scroll by whole pixels repaints.
void BM_RepaintCached(benchmark::State& bench) {
  Session& s = SessionFor(40);
  for (auto _ : bench) s.window->CanvasView()->viewport()->repaint();
  Label(bench, s);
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
  session.reset();
  profiled.reset();
  return 0;
}
