// spindra-cli's --interpolation: the sharp interpolation's bytes are the session's, one
// picture or a batch, turned by an angle or levelled; anything but the two names is a usage
// error.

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

class InterpolationCli : public ScratchDirTest {
 protected:
  std::string Data(const std::string& name) const {
    return (std::filesystem::path(SPINDRA_TEST_DATA) / "cli" / name).string();
  }
  // The session's save of picture.bmp turned by `degrees` with `interpolation`.
  std::string SessionSave(const std::string& degrees, Interpolation interpolation, const std::string& name) {
    AppState state;
    ScriptedPrompts prompts(true);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot
    // be used in a function that returns a string.
    EXPECT_EQ(OpenImageFile(state, prompts, Data("picture.bmp")), 1);
    state.edit.Apply(state.edit.Params().WithAngle(DegreesToRadians(ParseAngleText(degrees))));
    // Held by the state itself rather than by the edit's Params, and set before UpdateRotatedImage
    // so that the rendering uses it.
    state.interpolation = interpolation;
    UpdateRotatedImage(state);
    const std::string path = Path(name);
    EXPECT_NE(SaveImageFile(state, prompts, path), 0);
    return path;
  }
};

TEST_F(InterpolationCli, SharpGivesTheSessionsBytes) {
  const std::string sharp = Path("sharp.png"), bilinear = Path("bilinear.png");
  ASSERT_EQ(RunCli({"rotate", "--interpolation", "sharp", "--degrees", "12.5", Data("picture.bmp"), sharp}, dir_).status, 0);
  // Leaves the option out, which makes the comparison with Interpolation::Bilinear below a check
  // of the default.
  ASSERT_EQ(RunCli({"rotate", "--degrees", "12.5", Data("picture.bmp"), bilinear}, dir_).status, 0);
  EXPECT_EQ(ReadWhole(sharp), ReadWhole(SessionSave("12.5", Interpolation::Sharp, "flows-sharp.png")));
  EXPECT_EQ(ReadWhole(bilinear), ReadWhole(SessionSave("12.5", Interpolation::Bilinear, "flows-bilinear.png")));
  // If the two methods gave the same file, the comparisons above could not tell whether the option
  // had any effect.
  EXPECT_NE(ReadWhole(sharp), ReadWhole(bilinear));

  // A batch takes it too.
  std::filesystem::create_directory(Path("out"));
  // The output folder is made first, and the name comes from the input and --format: picture.bmp
  // becomes out/picture.png.
  ASSERT_EQ(RunCli({"rotate", "--interpolation", "sharp", "--degrees", "12.5", "--output-dir", Path("out"),
                    "--format", "png", Data("picture.bmp")},
                   dir_)
                .status,
            0);
  EXPECT_EQ(ReadWhole(Path("out/picture.png")), ReadWhole(sharp));
}

TEST_F(InterpolationCli, OtherNamesAreUsageErrors) {
  // The capitalised name is refused too, so matching is case-sensitive.
  for (const char* name : {"cubic", "", "Sharp"}) {
    const CliResult result = RunCli({"rotate", "--interpolation", name, Data("picture.bmp"), Path("out.png")}, dir_);
    EXPECT_EQ(result.status, 64) << name;
    EXPECT_NE(result.err.find("--interpolation"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
  }
}

}  // namespace
