// Every public corpus file and every regression fixture through every reader: whatever a
// reader makes of it must turn and save back in that reader's format, and the saved file must
// read again. Under the sanitizer build this replays the fuzz findings as ordinary tests.

#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>
#include <string>

#include "RobustSupport.h"
#include "imaging/Rotate.h"
#include "platform/PictureLimit.h"

namespace {

// Pictures whose grown rendering could pass this many pixels are only read: turning and
// saving them would take the test suite minutes under the sanitizers.
constexpr std::uint64_t kTurnLimit = 1ull << 22;

struct CorpusGroup {
  const char* name;
  std::string root;
  bool shared;  // from the public corpus, skipped when it is not there
};

void PrintTo(const CorpusGroup& group, std::ostream* out) { *out << group.name; }

void ReplayFile(const std::string& file, const ScratchDir& scratch) {
  for (const Codec& codec : Codecs()) {
    SCOPED_TRACE(file + " read as " + codec.name);
    BitmapPtr picture = codec.load(file);
    if (!picture) continue;
    ASSERT_TRUE(PictureFits(picture->width, picture->height));
    ASSERT_GE(picture->pixels.size(), picture->stride * static_cast<std::size_t>(picture->height));
    const std::uint64_t side = static_cast<std::uint64_t>(picture->width) + static_cast<std::uint64_t>(picture->height);
    if (side * side > kTurnLimit) continue;

    BitmapPtr turned = RotateBitmap(picture.get(), 0.5, SizeRule::Grow);
    ASSERT_TRUE(turned);
    const std::string out = scratch / (std::string("out") + codec.extension);
    ASSERT_NE(codec.save(out, *turned), 0);
    BitmapPtr back = codec.load(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, turned->width);
    EXPECT_EQ(back->height, turned->height);
  }
}

class CorpusReplay : public testing::TestWithParam<CorpusGroup> {};

TEST_P(CorpusReplay, EveryFileReadsTurnsAndSavesOrIsRefused) {
  const CorpusGroup& group = GetParam();
  if (group.shared && !IsDirectory(group.root)) GTEST_SKIP() << "public corpus not found: " << group.root;
  const std::vector<std::string> files = FilesUnder(group.root);
  ASSERT_FALSE(files.empty()) << group.root;
  ScratchDir scratch;
  for (const std::string& file : files) ReplayFile(file, scratch);
}

std::string GroupName(const testing::TestParamInfo<CorpusGroup>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Corpora, CorpusReplay,
    testing::Values(CorpusGroup{"fixtures", SPINDRA_TEST_DATA "/robust", false},
                    CorpusGroup{"bmp", SPINDRA_SHARED_TESTDATA "/bmp", true},
                    CorpusGroup{"gif", SPINDRA_SHARED_TESTDATA "/gif", true},
                    CorpusGroup{"jpeg", SPINDRA_SHARED_TESTDATA "/jpeg", true},
                    CorpusGroup{"png", SPINDRA_SHARED_TESTDATA "/png", true},
                    CorpusGroup{"tiff", SPINDRA_SHARED_TESTDATA "/tiff", true}),
    GroupName);

}  // namespace

namespace {

// The desktop program hands a dropped path straight to the reader: a folder, an empty device
// and an endless one must each be refused, and promptly (a reader that waits for the end of
// /dev/zero never returns; the alarm turns that into a failure instead of a stuck test).
TEST(ReaderInputs, FoldersAndDevicesAreRefused) {
  ScratchDir scratch;
  for (const std::string& path : {scratch.path(), std::string("/dev/null"), std::string("/dev/zero")}) {
    for (const Codec& codec : Codecs()) {
      SCOPED_TRACE(path + " read as " + codec.name);
      const ChildResult child = RunInChild([&] {
        alarm(30);
        return codec.load(path) ? 1 : 0;
      });
      ASSERT_TRUE(child.exited) << "signal " << child.signal;
      EXPECT_EQ(child.status, 0);
    }
  }
}

}  // namespace
