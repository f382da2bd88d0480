// What the JPEG, PNG and TIFF readers and writers do when things go wrong: a full disk, an
// unusable target or bitmap, files that are not what they claim, pictures beyond the limit.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "JpegPngTiffFixtures.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "platform/PictureLimit.h"
#include "tests/support/Pictures.h"

namespace {

using namespace formats_test;

struct Codec {
  const char* name;
  const char* extension;
  PictureReader load;
  PictureWriter save;
};

const Codec kCodecs[] = {{"jpeg", ".jpg", LoadJpeg, SaveJpeg},
                         {"png", ".png", LoadPng, SavePng},
                         {"tiff", ".tif", LoadTiff, SaveTiff}};

class CodecFailure : public ScratchDir, public ::testing::WithParamInterface<Codec> {};

TEST_P(CodecFailure, FullDiskFailsTheSaveAndKeepsTheOldFile) {
  const Codec& codec = GetParam();
  // Busy pixels, so that even the compressed file is far larger than the limits below.
  BitmapPtr source = PatternBitmap(96, 96, 32);
  ASSERT_TRUE(source);
  const std::string target = Path(std::string("photo") + codec.extension);
  WriteBytes(target, "the old picture");
  for (const std::size_t limit : {std::size_t{0}, std::size_t{8}, std::size_t{300}, std::size_t{5000}}) {
    SetWriteLimitForTesting(limit);
    EXPECT_EQ(SaveBitmap(codec.save, target, *source, {.dpi = 72}), 0) << "limit " << limit;
    EXPECT_EQ(ReadBytes(target), "the old picture") << "limit " << limit;
    EXPECT_EQ(EntriesInDir(), 1u) << "limit " << limit;  // no temporary file left
  }
  SetWriteLimitForTesting(SIZE_MAX);
  ASSERT_EQ(SaveBitmap(codec.save, target, *source, {.dpi = 72}), 1);
  EXPECT_GT(ReadBytes(target).size(), 5000u);
  EXPECT_TRUE(codec.load(target).bitmap);
}

TEST_P(CodecFailure, UnusableTargetOrBitmapWritesNothing) {
  const Codec& codec = GetParam();
  BitmapPtr source = PatternBitmap(4, 4, 24);
  ASSERT_TRUE(source);
  EXPECT_EQ(SaveBitmap(codec.save, Path("missing/folder/x") + codec.extension, *source, {.dpi = 0}), 0);
  EXPECT_EQ(SaveBitmap(codec.save, dir_, *source, {.dpi = 0}), 0);  // a folder, not a file

  Bitmap empty;  // no pixels at all
  EXPECT_EQ(SaveBitmap(codec.save, Path(std::string("e") + codec.extension), empty, {.dpi = 0}), 0);
  BitmapPtr shortBuffer = PatternBitmap(4, 4, 24);
  shortBuffer->height = 400;  // declares rows its pixel memory does not hold
  EXPECT_EQ(SaveBitmap(codec.save, Path(std::string("s") + codec.extension), *shortBuffer, {.dpi = 0}), 0);
  EXPECT_EQ(EntriesInDir(), 0u);
}

TEST_P(CodecFailure, FilesThatAreNotThisFormatAreRefusedSilently) {
  const Codec& codec = GetParam();
  BitmapPtr source = PatternBitmap(4, 4, 24);
  ASSERT_TRUE(source);
  std::vector<std::string> paths = {Path("absent"), Path("empty"), Path("text"), Path("zeros")};
  WriteBytes(Path("empty"), "");
  WriteBytes(Path("text"), "This is not a picture at all, only words.\n");
  WriteBytes(Path("zeros"), std::string(4096, '\0'));
  // The other formats' files, which a format chosen by the extension alone may be handed.
  for (const Codec& other : kCodecs) {
    if (std::string(other.name) == codec.name) continue;
    const std::string path = Path(std::string("other-") + other.name);
    ASSERT_EQ(SaveBitmap(other.save, path, *source, {.dpi = 0}), 1);
    paths.push_back(path);
  }
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  for (const std::string& path : paths) {
    float dpi = -1;
    EXPECT_EQ(BitmapOf(codec.load(path), &dpi), nullptr) << path;
    EXPECT_EQ(dpi, 0.0f) << path;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_P(CodecFailure, PicturesBeyondTheLimitAreRefused) {
  const Codec& codec = GetParam();
  BitmapPtr source = PatternBitmap(16, 16, 24);
  ASSERT_TRUE(source);
  const std::string path = Path(std::string("p") + codec.extension);
  ASSERT_EQ(SaveBitmap(codec.save, path, *source, {.dpi = 0}), 1);
  SetMaxPicturePixelsForTesting(16 * 16 - 1);
  const BitmapPtr refused = codec.load(path).bitmap;
  SetMaxPicturePixelsForTesting(16 * 16);
  const BitmapPtr accepted = codec.load(path).bitmap;
  SetMaxPicturePixelsForTesting(0);
  EXPECT_EQ(refused, nullptr);
  EXPECT_TRUE(accepted);
}

INSTANTIATE_TEST_SUITE_P(Formats, CodecFailure, ::testing::ValuesIn(kCodecs),
                         [](const ::testing::TestParamInfo<Codec>& info) { return std::string(info.param.name); });

}  // namespace
