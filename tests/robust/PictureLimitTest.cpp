// The limit on picture size: how it is derived, that readers refuse what lies beyond it before
// they allocate, and that a turn beyond it keeps the rendering there was.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "HostileFiles.h"
#include "RobustSupport.h"
#include "session/Render.h"
#include "imaging/Rotate.h"
#include "platform/Diagnostics.h"
#include "platform/MemoryBound.h"
#include "platform/PictureLimit.h"
#include "formats/FormatTable.h"

namespace {

// Restores the machine's limit whichever way a test ends.
class LimitOverride {
 public:
  explicit LimitOverride(std::uint64_t pixels) { SetMaxPicturePixelsForTesting(pixels); }
  ~LimitOverride() { SetMaxPicturePixelsForTesting(0); }
  void Set(std::uint64_t pixels) { SetMaxPicturePixelsForTesting(pixels); }
};

// The limit is what the memory this process may use pays for, with no floor: under a 1 GiB
// address-space limit a picture of 100 megapixels (2 GB along the road) is refused, with a
// reason that names the file and both figures.
TEST(PictureLimit, FollowsTheMemoryThisProcessMayUse) {
  // The machine's free memory moves while tests run side by side, and not always one way: the
  // limit comes from a bound read between two readings, so some pair of readings taken around
  // it must hold it.
  bool held = false;
  for (int attempt = 0; attempt < 50 && !held; ++attempt) {
    const std::uint64_t boundBefore = MemoryBound();
    const std::uint64_t limit = MaxPicturePixels();
    const std::uint64_t boundAfter = MemoryBound();
    EXPECT_LE(limit, kMaxBitmapPixels);
    held = limit <= std::max(boundBefore, boundAfter) / kBytesPerPicturePixel;
  }
  EXPECT_TRUE(held) << "the limit exceeded what the memory bound pays for in every attempt";
  EXPECT_FALSE(PictureFits(65535, 65535));  // 4.3 gigapixels: beyond what any bitmap may have

#if defined(SPINDRA_ASAN)
  GTEST_SKIP() << "AddressSanitizer cannot start its allocations under a 1 GiB address-space limit";
#endif
  const ChildResult child = RunInChild([] {
    const rlimit cap{std::uint64_t{1} << 30, std::uint64_t{1} << 30};
    if (setrlimit(RLIMIT_AS, &cap) != 0) return 10;
    if (MaxPicturePixels() >= (std::uint64_t{1} << 30) / kBytesPerPicturePixel) return 11;
    if (PictureFitsInMemory("big.png", 10000, 10000)) return 12;
    const std::string reason = TakeFailureReason();
    if (reason.rfind("'big.png' needs 1.9 GiB, this process may use ", 0) != 0) return 13;
    if (reason.find(" GiB", 30) == std::string::npos) return 14;
    return 0;
  });
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.status, 0);
}

TEST(PictureLimit, FitsTestsTheProductWithoutOverflow) {
  LimitOverride limit(1000);
  struct Case {
    std::int64_t width, height;
    bool fits;
  } cases[] = {
      {10, 100, true},   {1000, 1, true},  {1, 1000, true},  {10, 101, false}, {1001, 1, false},
      {0, 5, false},     {5, 0, false},    {-1, -1000, false},
      {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), false},
      {std::int64_t{1} << 32, std::int64_t{1} << 32, false},  // the product wraps to 0 in 64 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureFits(c.width, c.height), c.fits) << c.width << " x " << c.height;
  }
  EXPECT_TRUE(CreateBitmap(10, 100, 32));
  EXPECT_FALSE(CreateBitmap(10, 101, 32));
  EXPECT_FALSE(CreateBitmap(1001, 1, 1));
}

// A complete, valid file of each format one pixel beyond the limit is refused; at the limit it
// opens.
TEST(PictureLimit, EveryReaderRefusesAPictureBeyondTheLimit) {
  ScratchDir scratch;
  BitmapPtr picture = NoiseBitmap(64, 32, 7);
  ASSERT_TRUE(picture);
  for (const Codec& codec : Codecs()) {
    SCOPED_TRACE(codec.name);
    const std::string path = scratch / (std::string("picture") + codec.extension);
    ASSERT_NE(codec.save(path, *picture), 0);
    LimitOverride limit(64 * 32 - 1);
    EXPECT_FALSE(codec.load(path));
    limit.Set(64 * 32);
    BitmapPtr loaded = codec.load(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->width, 64);
    EXPECT_EQ(loaded->height, 32);
  }
}

// A 16-bit picture costs kBytesPerDeepPicturePixel a pixel along the road: its files are
// refused at a size an 8-bit file of the same pixels still opens, with the bytes it needs.
TEST(PictureLimit, SixteenBitFilesCountTheirOwnBytes) {
  ScratchDir scratch;
  BitmapPtr deep = CreateBitmap(64, 32, kBgr16);
  ASSERT_TRUE(deep);
  for (std::int32_t y = 0; y < 32; ++y)
    for (std::size_t i = 0; i < deep->stride; ++i) deep->MemoryRow(y)[i] = static_cast<std::uint8_t>(i * 7 + y);
  // 64 x 32 pixels fit 8-bit pictures at this limit, but not 16-bit ones: one more does.
  const std::uint64_t pixels = 64 * 32;
  const std::uint64_t between = (pixels * kBytesPerDeepPicturePixel + kBytesPerPicturePixel - 1) / kBytesPerPicturePixel - 1;
  for (const ImageFileType type : {kFileTypePng, kFileTypeTiff, kFileTypeJxl}) {
    const FileFormat& format = FormatOf(type);
    SCOPED_TRACE(format.name);
    const std::string path = scratch / (std::string("deep") + std::string(format.extensions[0]));
    ASSERT_TRUE(SaveBitmap(format.write, path, *deep, SaveOptions{}));
    LimitOverride limit(between);
    EXPECT_TRUE(PictureFits(64, 32, 8));
    (void)TakeFailureReason();
    EXPECT_FALSE(format.read(path).bitmap);
    EXPECT_NE(TakeFailureReason().find(" needs "), std::string::npos);
    limit.Set(between + 1);
    const LoadedPicture loaded = format.read(path);
    ASSERT_TRUE(loaded.bitmap);
    EXPECT_TRUE(IsSixteenBit(loaded.bitmap->format));
  }
  LimitOverride limit(between);
  EXPECT_FALSE(CreateBitmap(64, 32, kBgra16));
  EXPECT_TRUE(CreateBitmap(64, 32, kBgra8));
}

// Files that declare 65535 x 65535 (65500 for JPEG, the most it can say), or one row of 2^31 - 1
// pixels where the format allows it, but carry the bytes of 8 x 8 pixels are refused without
// the reader ever holding much memory: it must look at the declared size before it (or its
// library) allocates by it — a row buffer of a huge width is enough to fail.
TEST(PictureLimit, HugeDeclaredSizesAreRefusedBeforeAllocating) {
  ScratchDir scratch;
  BitmapPtr small = NoiseBitmap(8, 8, 3);
  ASSERT_TRUE(small);
  struct Case {
    const char* codec;
    std::uint32_t width, height;
  } cases[] = {
      {"bmp", 65535, 65535},      {"gif", 65535, 65535}, {"jpeg", 65500, 65500}, {"png", 65535, 65535},
      {"tiff", 65535, 65535},     {"bmp", 0x7FFFFFFF, 1}, {"png", 0x7FFFFFFF, 1},
  };
  for (const Case& c : cases) {
    const Codec& codec = *std::find_if(Codecs().begin(), Codecs().end(),
                                       [&](const Codec& k) { return std::string(k.name) == c.codec; });
    SCOPED_TRACE(testing::Message() << codec.name << " " << c.width << " x " << c.height);
    const std::string path = scratch / (std::string("huge") + codec.extension);
    ASSERT_NE(codec.save(path, *small), 0);
    std::vector<std::uint8_t> file = ReadBytes(path);
    ASSERT_TRUE(DeclareSize(codec.name, file, c.width, c.height));
    ASSERT_TRUE(WriteBytes(path, file));

    const long before = CurrentRssKb();
    const ChildResult child = RunInChild([&] { return codec.load(path) ? 1 : 0; });
    ASSERT_TRUE(child.exited) << "signal " << child.signal;
    EXPECT_EQ(child.status, 0) << "the picture was opened";
    EXPECT_LT(child.maxRssKb - before, 64 * 1024) << "peak memory grew by " << (child.maxRssKb - before) << " kB";
  }
}

class CountingView : public ViewHost {
 public:
  void SetStatusText(const std::string& text) override {
    ++statusTexts;
    status = text;
  }
  void CanvasLayoutChanged() override { ++layouts; }
  void SetWindowTitle(const std::string&) override {}
  void BeginBusy() override {}
  void EndBusy() override {}
  int statusTexts = 0, layouts = 0;
  std::string status;
};

TEST(PictureLimit, ATurnBeyondTheLimitKeepsThePreviousRendering) {
  CountingView view;
  AppState state;
  state.view = &view;
  state.document.sourceBitmap = NoiseBitmap(100, 100, 11);
  ASSERT_TRUE(state.document.sourceBitmap);
  state.document.sourceWidth = state.document.sourceHeight = 100;
  UpdateRotatedImage(state);
  ASSERT_TRUE(state.rendering.Whole());

  // Grown at 45 degrees the rendering needs 141 x 141 pixels; the source alone fits.
  LimitOverride limit(12000);
  state.edit.Apply(state.edit.Params().WithAngle(std::atan(1.0)));
  EXPECT_FALSE(RotateBitmap(state.document.sourceBitmap.get(), state.edit.Params().angle, SizeRule::Grow));
  (void)TakeFailureReason();
  UpdateRotatedImage(state);
  EXPECT_TRUE(state.rendering.TooLarge());
  EXPECT_EQ(state.rendering.State(), RenderingState::kWhole) << "what was shown stays";
  EXPECT_EQ(state.rendering.Width(), 100);
  EXPECT_EQ(state.rendering.Height(), 100);
  EXPECT_EQ(state.rendering.Whole(), nullptr) << "the turn asked for cannot be had, so nothing is there to save";
  EXPECT_EQ(view.statusTexts, 2);
  EXPECT_EQ(view.status, "The turned picture is too large for this machine.");
  EXPECT_EQ(view.layouts, 1);
  EXPECT_EQ(TakeFailureReason().rfind("the turned picture needs ", 0), 0u);

  // Keeping the picture's size, the same turn fits.
  state.edit.Apply(state.edit.Params().WithSizeRule(SizeRule::Keep));
  UpdateRotatedImage(state);
  EXPECT_FALSE(state.rendering.TooLarge());
  const Bitmap* kept = state.rendering.Whole();
  ASSERT_TRUE(kept);
  const BitmapPtr expected = RotateBitmap(state.document.sourceBitmap.get(), state.edit.Params().angle, SizeRule::Keep);
  ASSERT_TRUE(expected);
  EXPECT_EQ(kept->width, 100);
  EXPECT_TRUE(std::equal(kept->pixels.data(), kept->pixels.data() + kept->pixels.size(), expected->pixels.data()));
  EXPECT_EQ(view.statusTexts, 3);
}

}  // namespace
