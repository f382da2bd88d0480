// spindra-cli with the formats phones and the web bring: a real iPhone HEIC turned and saved in
// every format that holds its EXIF and Display P3 profile, read back by exiftool and by the
// formats' own Debian decoders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchDirTest.h"

namespace {

namespace fs = std::filesystem;

class ModernFormatsCli : public ScratchDirTest {
 protected:
  std::string Iphone() const { return (fs::path(SPINDRA_TEST_DATA) / "formats" / "iphone7.heic").string(); }
  CliResult Run(const std::vector<std::string>& args) { return RunCli(args, dir_); }
  // exiftool's -s -s -s answer for `tags` of `file`, one value a line.
  std::string Exif(const std::string& file, const std::string& tags) {
    const std::string out = Path("exif.txt");
    const std::string command = "exiftool -s -s -s " + tags + " '" + file + "' > '" + out + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadWhole(out);
  }
};

TEST_F(ModernFormatsCli, AnIphonePhotoTurnedKeepsItsCameraAndProfileInEveryFormat) {
  const struct {
    const char* extension;
    const char* decoder;  // the format's own decoder, to PNG; empty: exiftool's word suffices
  } outputs[] = {{"heic", "heif-convert"}, {"avif", "heif-convert"}, {"webp", "dwebp -quiet IN -o OUT"},
                 {"jxl", "djxl"},          {"jpg", ""},              {"tif", ""},
                 {"png", ""}};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.extension);
    const std::string out = Path(std::string("turned.") + output.extension);
    const CliResult result = Run({"rotate", "--degrees", "90", Iphone(), out});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // exiftool reads no size or profile of a JPEG XL file; this program's own reader checks them.
    if (std::string(output.extension) != "jxl") {
      EXPECT_EQ(Exif(out, "-Model -ProfileDescription -ImageSize -Orientation"),
                "iPhone 7\nDisplay P3\n300x512\nHorizontal (normal)\n");
    } else {
      EXPECT_EQ(Exif(out, "-Model"), "iPhone 7\n");
      const LoadedPicture back = FormatOf(kFileTypeJxl).read(out);
      ASSERT_NE(back.bitmap, nullptr);
      EXPECT_EQ(back.bitmap->width, 300);
      // libjxl stores Display P3 as its own colour encoding and gives back a profile it makes
      // for it: the same colours, other bytes.
      EXPECT_FALSE(back.metadata.icc.empty());
    }
    if (*output.decoder) {
      std::string command = output.decoder;
      if (command.find("IN") == std::string::npos) command += " IN OUT";
      command.replace(command.find("IN"), 2, "'" + out + "'");
      command.replace(command.find("OUT"), 3, "'" + Path("decoded.png") + "'");
      command += " >/dev/null 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
      const LoadedPicture decoded = FormatOf(kFileTypePng).read(Path("decoded.png"));
      ASSERT_NE(decoded.bitmap, nullptr);
      EXPECT_EQ(decoded.bitmap->width, 300);
      EXPECT_EQ(decoded.bitmap->height, 512);
    }
  }
}

// WebP and JPEG XL keep a lossless source lossless and code a lossy one lossily.
TEST_F(ModernFormatsCli, LosslessSourcesStayLosslessAndPhotosDoNot) {
  const std::string png = (fs::path(SPINDRA_TEST_DATA) / "formats" / "rgba.png").string();
  const std::string jpeg = (fs::path(SPINDRA_TEST_DATA) / "cli" / "photo.jpg").string();
  for (const auto& [input, lossless] : {std::pair{png, true}, std::pair{jpeg, false}}) {
    SCOPED_TRACE(input);
    ASSERT_EQ(Run({"rotate", "--degrees", "90", input, Path("out.webp")}).status, 0);
    ASSERT_EQ(Run({"rotate", "--degrees", "90", input, Path("out.jxl")}).status, 0);
    // A lossless WebP holds a VP8L chunk; a lossy one VP8 (and VP8X first when it has metadata).
    EXPECT_EQ(ReadWhole(Path("out.webp")).find("VP8L") != std::string::npos, lossless);
    EXPECT_EQ(FormatOf(kFileTypeJxl).read(Path("out.jxl")).lossless, lossless);
  }
}

TEST_F(ModernFormatsCli, QualityIsForTheLossyWritersAndRawIsOnlyRead) {
  const CliResult webp = Run({"rotate", "--quality", "40", Iphone(), Path("small.webp")});
  EXPECT_EQ(webp.status, 0) << webp.err;
  const CliResult better = Run({"rotate", "--quality", "95", Iphone(), Path("large.webp")});
  EXPECT_EQ(better.status, 0) << better.err;
  EXPECT_LT(fs::file_size(Path("small.webp")), fs::file_size(Path("large.webp")));

  const CliResult png = Run({"rotate", "--quality", "40", Iphone(), Path("out.png")});
  EXPECT_EQ(png.status, 64);
  EXPECT_NE(png.err.find("--quality is for a JPEG, HEIF, AVIF, WebP or JPEG XL output only"), std::string::npos);

  const CliResult raw = Run({"rotate", Iphone(), Path("out.dng")});
  EXPECT_EQ(raw.status, 2);
  EXPECT_EQ(raw.err, "Cannot save file.\nspindra-cli: '" + Path("out.dng") +
                         "': camera RAW files are only read: save as another format\n");
  EXPECT_FALSE(fs::exists(Path("out.dng")));
}

}  // namespace
