// spindra-cli --crop-to-fit: the same file as the window's save, and its conflict with --crop.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/CliRunner.h"
#include "session/AngleText.h"
#include "session/Flows.h"
#include "session/Render.h"
#include "session/ScriptedPrompts.h"
#include "tests/support/ScratchDirTest.h"

namespace {

class CropToFitCli : public ScratchDirTest {
 protected:
  std::string Data(const std::string& name) const {
    return (std::filesystem::path(SPINDRA_TEST_DATA) / "cli" / name).string();
  }
};

TEST_F(CropToFitCli, SameBytesAsTheWindowsSave) {
  // No turn, a fraction, a negative angle and a quarter turn. They stay as text because the same
  // string is the option's value, part of both file names and the input to ParseAngleText.
  for (const char* degrees : {"0", "12.5", "-45", "90"}) {
    const std::string out = Path(std::string("cli-") + degrees + ".png");
    const CliResult result = RunCli({"rotate", "--crop-to-fit", "--degrees", degrees, Data("picture.bmp"), out}, dir_);
    ASSERT_EQ(result.status, 0) << result.err;

    AppState state;
    ScriptedPrompts prompts(true);
    ASSERT_EQ(OpenImageFile(state, prompts, Data("picture.bmp")), 1);
    state.edit.Apply(state.edit.Params().WithAngle(DegreesToRadians(ParseAngleText(degrees))));
    // CropToFit is the one setting changed besides the angle, so the background stays at its
    // default on both sides.
    state.edit.Apply(state.edit.Params().WithSizeRule(SizeRule::CropToFit));
    UpdateRotatedImage(state);
    const std::string expected = Path(std::string("flows-") + degrees + ".png");
    ASSERT_NE(SaveImageFile(state, prompts, expected), 0);
    // Compares complete files, so a difference in size, metadata or compression fails as surely as
    // one in pixels.
    EXPECT_EQ(ReadWhole(out), ReadWhole(expected)) << degrees;
  }
}

TEST_F(CropToFitCli, WithCropIsAUsageError) {
  const std::string out = Path("out.png");
  // The two options ask for different output sizes, so giving both is refused before anything is
  // written.
  const CliResult result = RunCli({"rotate", "--crop", "--crop-to-fit", Data("picture.bmp"), out}, dir_);
  EXPECT_EQ(result.status, 64);
  // The message must name the option, not just fail.
  EXPECT_NE(result.err.find("--crop-to-fit"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
