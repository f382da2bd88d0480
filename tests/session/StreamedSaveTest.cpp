// A save that renders its rows band by band as the writer takes them (spindra-cli's road)
// writes the very bytes of a save from the whole rendering, whatever the format, size rule,
// interpolation, background and thread count; and the rows it fetches in overlapping windows
// are the whole rendering's rows.

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "formats/FormatTable.h"
#include "platform/ThreadBudget.h"
#include "session/Render.h"
#include "session/RenderedRows.h"
#include "tests/session/FlowFixture.h"

namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A smooth picture with grain, as a photograph; with `alpha`, a soft alpha ramp and a hole.
BitmapPtr Photo(std::int32_t width, std::int32_t height, bool alpha) {
  BitmapPtr b = CreateBitmap(width, height, alpha ? 32 : 24);
  if (!b) return nullptr;
  std::mt19937 rng(7);
  const int bytes = alpha ? 4 : 3;
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = b->MemoryRow(y);
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* p = row + static_cast<std::size_t>(x) * bytes;
      p[0] = static_cast<std::uint8_t>(x / 5 + (rng() & 7));
      p[1] = static_cast<std::uint8_t>(y / 4 + (rng() & 7));
      p[2] = static_cast<std::uint8_t>((x + y) / 9 + (rng() & 7));
      if (alpha) p[3] = x > width / 3 && x < width / 2 && y > height / 3 ? 0 : static_cast<std::uint8_t>(128 + x % 128);
    }
  }
  return b;
}

// The same at 16 bits a sample, with detail below the 8-bit levels.
BitmapPtr Photo16(std::int32_t width, std::int32_t height, bool alpha) {
  BitmapPtr b = CreateBitmap(width, height, alpha ? kBgra16 : kBgr16);
  if (!b) return nullptr;
  std::mt19937 rng(11);
  const std::size_t channels = alpha ? 4 : 3;
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = b->MemoryRow(y);
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint16_t p[4] = {static_cast<std::uint16_t>(x * 97 + (rng() & 255)), static_cast<std::uint16_t>(y * 61 + (rng() & 255)),
                            static_cast<std::uint16_t>((x + y) * 33 + (rng() & 255)),
                            static_cast<std::uint16_t>(x > width / 3 && x < width / 2 ? 0 : 30000 + x * 50)};
      std::memcpy(row + 2 * channels * static_cast<std::size_t>(x), p, 2 * channels);
    }
  }
  return b;
}

class StreamedSaveTest : public FlowFixture {
 protected:
  void TearDown() override {
    SetThreadBudget(0);
    FlowFixture::TearDown();
  }
  // The picture saved to `name` from a fresh state that opened `source`, turned as the case says.
  std::string Saved(const std::string& source, const std::string& name, bool streamed, double angle, SizeRule rule,
                    Interpolation interpolation, ColorRef background) {
    AppState fresh;
    fresh.view = &view;
    EXPECT_TRUE(OpenImageFile(fresh, prompts, source));
    EditParams edit = fresh.edit.Params().WithAngle(angle);
    edit.sizeRule = rule;
    edit.background = background;
    fresh.edit.Apply(edit);
    fresh.interpolation = interpolation;
    fresh.saveChoices.streamed = streamed;
    UpdateRotatedImage(fresh);
    const std::string out = Scratch(name);
    EXPECT_TRUE(SaveImageFile(fresh, prompts, out)) << TakeFailureReason();
    EXPECT_EQ(fresh.rendering.State(), streamed ? RenderingState::kPending : RenderingState::kWhole)
        << "a streamed save makes no whole rendering";
    return FileBytes(out);
  }
};

TEST_F(StreamedSaveTest, TheStreamedRoadWritesTheBytesOfTheWholeRoad) {
  // Large enough that the turned rows come in several windows.
  const std::string opaque = Scratch("photo.png");
  const std::string translucent = Scratch("alpha.png");
  ASSERT_TRUE(SaveBitmap(FormatOf(kFileTypePng).write, opaque, *Photo(1200, 900, false), SaveOptions{}));
  ASSERT_TRUE(SaveBitmap(FormatOf(kFileTypePng).write, translucent, *Photo(700, 500, true), SaveOptions{}));
  // Tall enough that the JPEG and TIFF writers go through several rounds of bands on two
  // threads, each round's rows made while the round before is encoded.
  const std::string tall = Scratch("tall.png");
  ASSERT_TRUE(SaveBitmap(FormatOf(kFileTypePng).write, tall, *Photo(900, 2000, false), SaveOptions{}));
  // 16-bit sources, turned at 16 bits for the formats that keep them.
  const std::string deep = Scratch("deep.png");
  const std::string deepAlpha = Scratch("deep-alpha.png");
  ASSERT_TRUE(SaveBitmap(FormatOf(kFileTypePng).write, deep, *Photo16(500, 900, false), SaveOptions{}));
  ASSERT_TRUE(SaveBitmap(FormatOf(kFileTypePng).write, deepAlpha, *Photo16(400, 300, true), SaveOptions{}));
  constexpr ColorRef kTeal = 0x00808000;
  struct Case {
    const char* extension;
    const std::string* source;
    double angle;
    SizeRule rule;
    Interpolation interpolation;
    ColorRef background;
    int threads;
  };
  const Case cases[] = {
      {".bmp", &opaque, 0.3, SizeRule::Grow, Interpolation::Bilinear, kNoColor, 4},
      {".bmp", &opaque, -0.2, SizeRule::Keep, Interpolation::Sharp, kNoColor, 1},
      {".jpg", &opaque, 0.3, SizeRule::Grow, Interpolation::Bilinear, kNoColor, 4},
      {".jpg", &opaque, 0.05, SizeRule::CropToFit, Interpolation::Sharp, kTeal, 1},
      {".png", &opaque, 0.3, SizeRule::Grow, Interpolation::Sharp, kNoColor, 1},
      {".png", &opaque, 0.3, SizeRule::Keep, Interpolation::Bilinear, kTeal, 4},
      {".tif", &opaque, 0.3, SizeRule::Grow, Interpolation::Bilinear, kNoColor, 4},
      {".tif", &opaque, 0.1, SizeRule::CropToFit, Interpolation::Bilinear, kNoColor, 1},
      {".tif", &opaque, 0.1, SizeRule::CropToFit, Interpolation::Sharp, kNoColor, 4},
      {".tif", &opaque, 0.3, SizeRule::Grow, Interpolation::Sharp, kTeal, 1},
      {".tif", &translucent, 0.1, SizeRule::CropToFit, Interpolation::Bilinear, kNoColor, 3},
      {".png", &translucent, 0.4, SizeRule::Grow, Interpolation::Bilinear, kNoColor, 3},
      {".jpg", &translucent, 0.4, SizeRule::Grow, Interpolation::Sharp, kNoColor, 2},
      {".webp", &translucent, 0.4, SizeRule::Grow, Interpolation::Bilinear, kNoColor, 2},
      {".jpg", &tall, 0.3, SizeRule::Grow, Interpolation::Bilinear, kNoColor, 2},
      {".tif", &tall, 0.3, SizeRule::Grow, Interpolation::Sharp, kNoColor, 2},
      {".tif", &tall, -0.2, SizeRule::Keep, Interpolation::Bilinear, kTeal, 3},
      {".png", &deep, 0.3, SizeRule::Grow, Interpolation::Bilinear, kNoColor, 2},
      {".tif", &deep, 0.3, SizeRule::Grow, Interpolation::Sharp, kTeal, 3},
      {".tif", &deep, 0.1, SizeRule::CropToFit, Interpolation::Bilinear, kNoColor, 4},
      {".tif", &deepAlpha, 0.4, SizeRule::Grow, Interpolation::Sharp, kNoColor, 2},
      {".png", &deepAlpha, -0.4, SizeRule::Keep, Interpolation::Bilinear, kTeal, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + " angle " + std::to_string(c.angle) + " rule " +
                 std::to_string(static_cast<int>(c.rule)) + " interpolation " +
                 std::to_string(static_cast<int>(c.interpolation)) + " threads " + std::to_string(c.threads));
    SetThreadBudget(c.threads);
    const std::string whole = Saved(*c.source, std::string("whole") + c.extension, false, c.angle, c.rule,
                                    c.interpolation, c.background);
    const std::string streamed = Saved(*c.source, std::string("streamed") + c.extension, true, c.angle, c.rule,
                                       c.interpolation, c.background);
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(streamed == whole) << "the streamed file differs (" << streamed.size() << " against " << whole.size()
                                   << " bytes)";
    if (c.source == &deep || c.source == &deepAlpha) {
      const LoadedPicture back = FormatOf(FileTypeFromPath(Scratch(std::string("streamed") + c.extension))).read(
          Scratch(std::string("streamed") + c.extension));
      ASSERT_TRUE(back.bitmap);
      EXPECT_TRUE(IsSixteenBit(back.bitmap->format)) << "written at 16 bits";
    }
  }
  EXPECT_TRUE(prompts.errors.empty());
}

TEST_F(StreamedSaveTest, RowsFetchedInOverlappingWindowsAreTheWholeRenderingsRows) {
  const std::string source = Scratch("photo.png");
  ASSERT_TRUE(SaveBitmap(FormatOf(kFileTypePng).write, source, *Photo(300, 200, true), SaveOptions{}));
  ASSERT_TRUE(OpenImageFile(state, prompts, source));
  state.edit.Apply(state.edit.Params().WithAngle(0.5));
  UpdateRotatedImage(state);
  RenderedRows rows(state.rendering);
  const std::int32_t h = rows.Height();
  std::vector<std::uint8_t> got(static_cast<std::size_t>(rows.Width()) * 4 * static_cast<std::size_t>(h));
  const std::size_t rowBytes = static_cast<std::size_t>(rows.Width()) * 4;
  // Windows that overlap, grow, shrink and jump, each read whole.
  const std::pair<std::int32_t, std::int32_t> windows[] = {{0, 10}, {5, 40}, {5, 12}, {39, 41}, {60, 61}, {61, h}};
  for (const auto& [first, end] : windows) {
    ASSERT_TRUE(rows.Fetch(first, end));
    for (std::int32_t y = first; y < end; ++y) std::memcpy(got.data() + static_cast<std::size_t>(y) * rowBytes, rows.Row(y), rowBytes);
  }
  const Bitmap* whole = state.rendering.Whole();
  ASSERT_NE(whole, nullptr);
  for (std::int32_t y = 0; y < h; ++y) {
    if (y >= 41 && y < 60) continue;  // never fetched
    ASSERT_EQ(std::memcmp(got.data() + static_cast<std::size_t>(y) * rowBytes, whole->RowFromBottom(h - 1 - y), rowBytes), 0)
        << "row " << y;
  }
  EXPECT_FALSE(rows.Opaque(2)) << "the turned corners are transparent";
}

// Rows made ahead, piece by piece on other threads, are the rendering's rows when the next Fetch
// asks for them; a Fetch of other rows, or one before every piece was made, makes its own.
TEST_F(StreamedSaveTest, RowsMadeAheadAreTheWholeRenderingsRows) {
  const std::string source = Scratch("photo.png");
  ASSERT_TRUE(SaveBitmap(FormatOf(kFileTypePng).write, source, *Photo(600, 400, true), SaveOptions{}));
  // The rows to compare with come from a whole rendering of their own; the rows under test are
  // rendered as they are made.
  AppState reference;
  reference.view = &view;
  for (AppState* s : {&state, &reference}) {
    ASSERT_TRUE(OpenImageFile(*s, prompts, source));
    s->edit.Apply(s->edit.Params().WithAngle(0.5));
    UpdateRotatedImage(*s);
  }
  const Bitmap* whole = reference.rendering.Whole();
  ASSERT_NE(whole, nullptr);
  SetThreadBudget(2);
  RenderedRows fresh(state.rendering);
  const std::int32_t h = fresh.Height();
  const std::size_t rowBytes = static_cast<std::size_t>(fresh.Width()) * 4;
  struct Step {
    const char* name;
    std::pair<std::int32_t, std::int32_t> plan;   // rows planned ahead; {0, 0}: none
    int piecesMade;                               // -1: all
    std::pair<std::int32_t, std::int32_t> fetch;  // rows fetched next
  };
  const Step steps[] = {
      {"no plan", {0, 0}, 0, {0, 100}},
      {"planned and made", {100, 300}, -1, {100, 300}},
      {"planned, overlapping the rows held", {250, 420}, -1, {250, 420}},
      {"planned, another fetch", {420, 500}, -1, {430, 520}},
      {"planned, half made", {520, h}, 1, {520, h}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int pieces = step.plan.second > step.plan.first ? fresh.PlanAhead(step.plan.first, step.plan.second) : 0;
    const int made = step.piecesMade < 0 ? pieces : std::min(step.piecesMade, pieces);
    // The pieces from last to first, each on a thread of its own.
    std::vector<std::thread> threads;
    for (int k = made; k-- > 0;) threads.emplace_back([&fresh, k] { fresh.MakeAhead(k); });
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(fresh.Fetch(step.fetch.first, step.fetch.second));
    for (std::int32_t y = step.fetch.first; y < step.fetch.second; ++y)
      ASSERT_EQ(std::memcmp(fresh.Row(y), whole->RowFromBottom(h - 1 - y), rowBytes), 0) << "row " << y;
  }
  EXPECT_EQ(state.rendering.State(), RenderingState::kPending);
}

}  // namespace
