// What keeping the metadata costs a save: the phone picture's blocks (EXIF with a thumbnail,
// XMP, IPTC, ICC) corrected and embedded in a 24-megapixel JPEG, beside the same save without
// them, and the correction step alone.

#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "formats/FormatTable.h"
#include "formats/Jpeg.h"
#include "formats/Metadata.h"
#include "platform/InputFile.h"
#include "platform/Diagnostics.h"

namespace {

constexpr std::int32_t kWidth = 6000, kHeight = 4000;

const PictureMetadata& PhoneMetadata() {
  static const PictureMetadata metadata = [] {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(std::string(SPINDRA_TEST_DATA) + "/metadata/phone.jpg");
    return ReadJpegMetadata(bytes);
  }();
  return metadata;
}

// A smooth picture, as photos are, rather than noise that no encoder would meet.
const Bitmap& Photo() {
  static const BitmapPtr photo = [] {
    BitmapPtr b = CreateBitmap(kWidth, kHeight, 24);
    for (std::int32_t y = 0; y < kHeight; ++y) {
      std::uint8_t* row = b->MemoryRow(y);
      for (std::int32_t x = 0; x < kWidth; ++x) {
        row[3 * x] = static_cast<std::uint8_t>(x / 24);
        row[3 * x + 1] = static_cast<std::uint8_t>(y / 16);
        row[3 * x + 2] = static_cast<std::uint8_t>((x + y) / 40);
      }
    }
    return b;
  }();
  return *photo;
}

std::string OutputPath() { return (std::filesystem::temp_directory_path() / "spindra-metadata-bench.jpg").string(); }

void BM_MetadataStep(benchmark::State& state) {
  if (PhoneMetadata().Empty()) state.SkipWithError("the phone picture has no metadata");
  for (auto _ : state) {
    SaveMetadata blocks = PrepareSaveMetadata(PhoneMetadata(), kFileTypeJpeg, kWidth, kHeight, 0.0f, {});
    benchmark::DoNotOptimize(blocks.exif.data());
  }
  (void)TakeNotes();
}

void BM_Save24MP(benchmark::State& state) {
  const bool withMetadata = state.range(0) != 0;
  const Bitmap& photo = Photo();
  for (auto _ : state) {
    SaveOptions options;
    SaveMetadata blocks;
    if (withMetadata) {
      blocks = PrepareSaveMetadata(PhoneMetadata(), kFileTypeJpeg, kWidth, kHeight, 0.0f, {});
      options.metadata = &blocks;
    }
    if (!SaveBitmap(SaveJpeg, OutputPath(), photo, options)) state.SkipWithError("save failed");
  }
  state.SetLabel(withMetadata ? "metadata" : "plain");
  SetPixelsPerIteration(state, std::uint64_t{kWidth} * kHeight);
  std::remove(OutputPath().c_str());
}

BENCHMARK(BM_MetadataStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
