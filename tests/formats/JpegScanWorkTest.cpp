// Every scan of a JPEG is a pass over the blocks of its components. A file whose scans ask for
// many more passes than any encoder's do is refused before decoding, so that no small file costs
// more than its picture; a small picture may have many scans, up to the cap on their number.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/Jpeg.h"
#include "formats/detail/JpegScans.h"
#include "platform/Diagnostics.h"

namespace {

struct Scan {
  std::vector<std::uint8_t> components;  // identifiers 1 (Y), 2 (Cb), 3 (Cr)
};

// The markers of a progressive 4:2:0 colour file with these scans (their data left out: only
// the markers are measured).
std::vector<std::uint8_t> Headers(int width, int height, const std::vector<Scan>& scans) {
  std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 17, 8,
                                     static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                                     static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 3,
                                     1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
  for (const Scan& scan : scans) {
    const auto count = static_cast<std::uint8_t>(scan.components.size());
    const auto length = static_cast<std::uint8_t>(6 + 2 * count);
    bytes.insert(bytes.end(), {0xFF, 0xDA, 0x00, length, count});
    for (std::uint8_t id : scan.components) bytes.insert(bytes.end(), {id, 0x00});
    bytes.insert(bytes.end(), {0, 63, 0});
    bytes.insert(bytes.end(), {0x12, 0x34});  // a little entropy-coded data
  }
  bytes.insert(bytes.end(), {0xFF, 0xD9});
  return bytes;
}

// The ten scans of the usual progressive file: DC of all, then bands of each component.
std::vector<Scan> UsualScans() {
  return {{{1, 2, 3}}, {{1}}, {{3}}, {{2}}, {{1}}, {{1}}, {{1, 2, 3}}, {{3}}, {{2}}, {{1}}};
}

TEST(JpegScanWork, PassesOverTheBlocksAreCountedFromTheMarkers) {
  // 4000 x 4000 at 4:2:0: 250,000 luma blocks and 62,500 of each chroma component.
  const JpegScanWork usual = MeasureJpegScans(Headers(4000, 4000, UsualScans()));
  EXPECT_EQ(usual.scans, 10u);
  EXPECT_EQ(usual.blocks, 375000u);
  EXPECT_EQ(usual.blockPasses, 6 * 250000u + 8 * 62500u);
  EXPECT_FALSE(JpegScansTooCostly(usual));
}

TEST(JpegScanWork, ScansAskingForMorePassesThanAnEncoderMakesAreRefused) {
  struct Case {
    const char* what;
    int side;
    int extraChromaScans;  // 62,500 blocks each at 4000 x 4000
    bool refused;
  };
  const Case cases[] = {
      // 2,000,000 passes over 375,000 blocks, plus 16 x 62,500: exactly 8 a block.
      {"eight passes a block", 4000, 16, false},
      {"just over eight", 4000, 17, true},
      {"the usual scans and a tiny one repeated to 500", 4000, 490, true},
      // 64 x 64: the passes of 500 scans cost nothing.
      {"a small picture of 500 scans", 64, 490, false},
      {"a small picture of 501 scans", 64, 491, true},
  };
  for (const Case& c : cases) {
    std::vector<Scan> scans = UsualScans();
    scans.insert(scans.end(), static_cast<std::size_t>(c.extraChromaScans), Scan{{2}});
    const std::vector<std::uint8_t> bytes = Headers(c.side, c.side, scans);
    EXPECT_EQ(JpegScansTooCostly(MeasureJpegScans(bytes)), c.refused) << c.what;
    if (!c.refused) continue;
    // The reader refuses it before decoding, saying why.
    (void)TakeFailureReason();
    const std::string name = "scans.jpg";
    EXPECT_FALSE(DecodeJpeg(PictureFile{name, nullptr, bytes}).bitmap) << c.what;
    EXPECT_EQ(TakeFailureReason(), "'scans.jpg' has " + std::to_string(scans.size()) + " scans, more than a picture needs")
        << c.what;
  }
}

}  // namespace
