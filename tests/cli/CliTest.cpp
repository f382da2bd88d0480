/*
 * Runs the built spindra-cli as a separate process and checks what its caller sees: exit status,
 * output text and the files left behind. RunCli starts the program, waits for it to end and reads
 * back cli-stdout.txt and cli-stderr.txt from the scratch directory; the next run truncates both,
 * so two runs must not share that directory at once. Written pictures are loaded again with the
 * project's own readers, or compared byte for byte with a fixed file or a save made by the session
 * flows inside the test. Status 0 means success, 64 a usage error, 1 an input that cannot be
 * opened, 2 an output that cannot be saved.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/AngleText.h"
#include "session/Flows.h"
#include "session/ScriptedPrompts.h"
#include "tests/cli/CliRunner.h"
#include "formats/Bmp.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "gif/Gif.h"
#include "session/Render.h"
#include "tests/support/ScratchDirTest.h"
#include "tests/support/Pictures.h"
#include "tests/support/PixelAt.h"

namespace {

namespace fs = std::filesystem;

class CliTest : public ScratchDirTest {
 protected:
  std::string Data(const std::string& name) const { return (fs::path(SPINDRA_TEST_DATA) / "cli" / name).string(); }
  std::string Scratch(const std::string& name) const { return Path(name); }
  // Gives the scratch directory for the captured output but no working directory, so the program
  // inherits the test's own. Cases that use relative names call RunCli directly and pass dir_ a
  // second time.
  CliResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    return RunCli(args, dir_, env);
  }
};

TEST_F(CliTest, VersionAndHelp) {
  CliResult result = Run({"--version"});
  EXPECT_EQ(result.status, 0);
  // Compared whole, so a change of version must be made here too.
  EXPECT_EQ(result.out, "spindra-cli 1.7.1\n");
  EXPECT_EQ(result.err, "");
  for (const char* help : {"--help", "-h"}) {
    result = Run({help});
    EXPECT_EQ(result.status, 0) << help;
    // Help is searched for fragments, which leaves its layout and wording free to change.
    EXPECT_NE(result.out.find("spindra-cli rotate [OPTIONS] INPUT OUTPUT"), std::string::npos);
    for (const char* option : {"--degrees", "--radians", "--crop", "--background", "--gif-transparent", "--threads",
                               "--verbose", "--version"}) {
      EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
  }
}

TEST_F(CliTest, UsageErrorsGiveOneLineAndStatus64) {
  const std::string in = Data("picture.bmp");
  const std::string out = Scratch("out.bmp");
  // The operands are mostly good so that one argument alone is at fault. Numbers must be plain
  // decimals in full: 12.5xyz has a tail, 1e400 exceeds a double, 99999999999 exceeds a 32-bit
  // integer, and nan, inf and 0x10 are forms that strtod would take. The colour words are not
  // interchangeable: transparent belongs to --background and none to --gif-transparent, and each
  // is refused by the other option.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"--bogus"},
      {"rotate"},
      {"rotate", in},
      {"rotate", in, out, Scratch("third.bmp")},
      {"rotate", "--bogus", in, out},
      {"rotate", "--crop=yes", in, out},
      {"rotate", in, out, "--degrees"},
      {"rotate", "--degrees", "abc", in, out},
      {"rotate", "--degrees", "12.5xyz", in, out},
      {"rotate", "--degrees", "1,5", in, out},
      {"rotate", "--degrees", "", in, out},
      {"rotate", "--degrees", " 5", in, out},
      {"rotate", "--degrees", "1e400", in, out},
      {"rotate", "--degrees", "nan", in, out},
      {"rotate", "--radians", "inf", in, out},
      {"rotate", "--radians", "0x10", in, out},
      {"rotate", "--degrees", "10", "--radians", "1", in, out},
      {"rotate", "--background", "red", in, out},
      {"rotate", "--background", "#12345", in, out},
      {"rotate", "--background", "#1234567", in, out},
      {"rotate", "--background", "#GG0000", in, out},
      {"rotate", "--background", "123456", in, out},
      {"rotate", "--background", "none", in, out},
      {"rotate", "--gif-transparent", "transparent", in, out},
      {"rotate", "--gif-transparent", "#fff", in, out},
      {"rotate", "--threads", "0", in, out},
      {"rotate", "--threads", "-2", in, out},
      {"rotate", "--threads", "2x", in, out},
      {"rotate", "--threads", "99999999999", in, out},
      {"rotate", "--threads", "+5", in, out},
      {"rotate", "", out},
      {"rotate", "--format", "png", in, out},
      {"rotate", "--output-dir", Scratch("")},
      {"rotate", "--format", "xyz", in, "--output-dir", Scratch("")},
      {"rotate", "--format", ".png", in, "--output-dir", Scratch("")},
      {"rotate", "--output-dir=", in},
  };
  for (const auto& args : cases) {
    std::string shown;
    // Brackets mark where an argument begins and ends, so that the leading space of " 5" can be
    // seen in a failure message.
    for (const std::string& arg : args) shown += "[" + arg + "] ";
    const CliResult result = Run(args);
    EXPECT_EQ(result.status, 64) << shown;
    const std::vector<std::string> lines = Lines(result.err);
    // An assertion, because the checks below index lines[0].
    ASSERT_EQ(lines.size(), 1u) << shown << result.err;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(lines[0].rfind("spindra-cli: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("--help"), std::string::npos) << lines[0];
    // Checked after every case, so a run that wrote its output before rejecting the arguments is
    // tied to the case that did it.
    EXPECT_FALSE(fs::exists(out)) << shown;
  }
}

// Standard input and output are not pictures: '-' is refused whichever operand it is.
TEST_F(CliTest, DashOperandIsAUsageError) {
  const std::string in = Data("picture.bmp");
  const std::vector<std::vector<std::string>> cases = {
      {"rotate", "-", Scratch("out.bmp")},
      {"rotate", in, "-"},
      {"rotate", in, "-", "--output-dir", Scratch("")},
      {"rotate", in, "--output-dir", "-"},
  };
  for (const auto& args : cases) {
    // Running inside dir_ means that a file wrongly created as "-" would land where the check
    // after the loop looks for it.
    const CliResult result = RunCli(args, dir_, {}, dir_);
    EXPECT_EQ(result.status, 64);
    EXPECT_EQ(result.err.rfind("spindra-cli: '-' is not supported; write ./- for a file named -", 0), 0u) << result.err;
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
  }
  EXPECT_FALSE(fs::exists(Scratch("-")));
  // A file named '-' is reached as ./-.
  fs::copy_file(in, Scratch("-"));
  // Both operands are relative and resolve against dir_, which is why the output is then found
  // through Scratch.
  const CliResult result = RunCli({"rotate", "./-", "./out.bmp"}, dir_, {}, dir_);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::exists(Scratch("out.bmp")));
}

// Names reach the reason line with nothing that could split it or steer the terminal.
TEST_F(CliTest, NamesArePrintedSafely) {
  // No such file is created, so the open fails and the name is printed. It mixes a newline, a tab,
  // an escape sequence, a backslash, a control character encoded in two bytes, a byte that is not
  // valid UTF-8, and one printable three-byte character.
  const std::string name = Scratch("a\nb\tc\x1b[31m\\\xc2\x85\xff\xe6\x97\xa5.bmp");
  const CliResult result = Run({"rotate", name, Scratch("out.bmp")});
  EXPECT_EQ(result.status, 1);
  const std::vector<std::string> lines = Lines(result.err);
  // A newline printed raw from the name would add a third line.
  ASSERT_EQ(lines.size(), 2u) << result.err;
  // Control and invalid bytes appear as escapes and the backslash is doubled, so an escape cannot
  // be confused with the same text in a name. The printable character passes through unchanged.
  // The scratch path is expected as it stands, so it must hold nothing that needs escaping.
  EXPECT_EQ(lines[1], "spindra-cli: '" + Scratch("a\\nb\\tc\\x1b[31m\\\\\\xc2\\x85\\xff\xe6\x97\xa5.bmp") +
                          "': No such file or directory");
}

// A CMYK JPEG opens as RGB and is written without its CMYK profile.
TEST_F(CliTest, CmykJpegOpensAsRgb) {
  const CliResult result = Run({"rotate", Data("cmyk.jpg"), Scratch("out.bmp")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(LoadBmp(Scratch("out.bmp")).bitmap, nullptr);
}

// Any other extension is still a BMP, as the window writes it, with a warning.
TEST_F(CliTest, UnknownOutputExtensionIsWrittenAsBmpWithAWarning) {
  for (const char* name : {"out.xyz", "noextension"}) {
    const CliResult result = Run({"rotate", Data("photo.jpg"), Scratch(name)});
    EXPECT_EQ(result.status, 0) << result.err;
    // The whole error text is compared, so the warning must also be the sole line.
    EXPECT_EQ(result.err, "spindra-cli: warning: '" + Scratch(name) + "' has no known extension; written as BMP\n");
    EXPECT_NE(LoadBmp(Scratch(name)).bitmap, nullptr) << name;
  }
  // The extension is matched without regard to case, and the long spelling counts as known: no
  // warning.
  const CliResult known = Run({"rotate", Data("photo.jpg"), Scratch("out.JPEG")});
  EXPECT_EQ(known.status, 0);
  EXPECT_EQ(known.err, "");
}

TEST_F(CliTest, AMisnamedInputOpensByItsContentAndVerboseSaysSo) {
  // JPEG content under a PNG name, and below under a name with no extension.
  fs::copy_file(Data("photo.jpg"), Scratch("photo.png"));
  fs::copy_file(Data("photo.jpg"), Scratch("noextension"));
  const CliResult quiet = Run({"rotate", Scratch("photo.png"), Scratch("out.png")});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  // The second value is the format the name stands for. A name without an extension stands for
  // BMP, the same rule that output names follow.
  for (const auto& [input, named] : {std::pair{"photo.png", "PNG"}, std::pair{"noextension", "BMP"}}) {
    const CliResult result = Run({"rotate", "--verbose", Scratch(input), Scratch("out.png")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(std::string("opened as JPEG: the content is not ") + named + "\n"), std::string::npos)
        << result.err;
  }
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the program reads it.
  std::ofstream(Scratch("page.jpg")) << "<!DOCTYPE html><html></html>";
  const CliResult page = Run({"rotate", Scratch("page.jpg"), Scratch("out.png")});
  EXPECT_EQ(page.status, 1);
  // The hex digits are the first eight bytes of the text written above, <!DOCTYP.
  EXPECT_EQ(page.err, "Cannot open file.\nspindra-cli: '" + Scratch("page.jpg") +
                          "' is not a picture this program can read (it starts with 3c 21 44 4f 43 54 59 50)\n");
}

TEST_F(CliTest, InputThatCannotBeOpened) {
  { std::FILE* empty = std::fopen(Scratch("empty.gif").c_str(), "wb"); std::fclose(empty); }
  // The PNG signature is intact, so the content is recognised as PNG and fails later, in decoding.
  std::ofstream(Scratch("cut.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n and then nothing";
  fs::create_directories(Scratch("folder.bmp"));
  // The folder has a picture's extension but cannot be read as a file, and /dev/zero has no end,
  // so a reader that waited for one would not return.
  const std::vector<std::string> inputs = {Scratch("missing.bmp"), Scratch("cut.png"), Scratch("empty.gif"),
                                           Scratch("folder.bmp"), "/dev/zero"};
  for (const std::string& input : inputs) {
    const CliResult result = Run({"rotate", "--degrees", "10", input, Scratch("out.bmp")});
    EXPECT_EQ(result.status, 1) << input;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_GE(lines.size(), 1u) << input;
    // The fixed first line may be followed by one line with the reason, but no more.
    EXPECT_LE(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0], "Cannot open file.") << input;
    EXPECT_FALSE(fs::exists(Scratch("out.bmp"))) << input;
  }
  // The messages do not follow the locale: scripts read them.
  const CliResult japanese = Run({"rotate", Scratch("missing.bmp"), Scratch("out.bmp")}, {"LANG=ja_JP.UTF-8", "LC_ALL="});
  // The LC_ALL entry replaces one inherited by the test, which would otherwise take precedence
  // over the LANG given with it.
  EXPECT_EQ(japanese.status, 1);
  // at() throws if nothing was printed, where indexing an empty vector would be undefined.
  EXPECT_EQ(Lines(japanese.err).at(0), "Cannot open file.");
}

TEST_F(CliTest, OutputThatCannotBeSaved) {
  const std::string in = Data("picture.bmp");
  fs::create_directories(Scratch("existing-folder"));
  // A missing parent, a directory named with and without a trailing slash, and a device. The input
  // is a good picture, so status 2 can come from the save alone.
  std::vector<std::string> outputs = {Scratch("no-such-folder/out.bmp"), Scratch("existing-folder"),
                                      Scratch("existing-folder/"), "/dev/null"};
  if (geteuid() != 0) {  // permissions do not stop root
    fs::create_directories(Scratch("locked"));
    // Without the write bit the folder can be entered and listed, but no file can be created in
    // it.
    fs::permissions(Scratch("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    outputs.push_back(Scratch("locked/out.bmp"));
  }
  for (const std::string& output : outputs) {
    const CliResult result = Run({"rotate", in, output});
    EXPECT_EQ(result.status, 2) << output;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_GE(lines.size(), 1u) << output;
    EXPECT_LE(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0], "Cannot save file.") << output;
  }
  // Saving by renaming a finished file over its target would leave a regular file at /dev/null
  // when the test runs as root, so the node's type is checked as well as the exit status.
  struct stat info {};
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << "a device is never replaced";
  EXPECT_TRUE(fs::is_directory(Scratch("existing-folder")));
  // Also catches a partial or temporary file left inside the folder by a failed save.
  EXPECT_TRUE(fs::is_empty(Scratch("existing-folder")));
}

TEST_F(CliTest, TurnedJpegHasWhiteCorners) {
  const std::string out = Scratch("turned.jpg");
  const CliResult result = Run({"rotate", "--degrees", "30", Data("photo.jpg"), out});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  float dpi = 0;
  const BitmapPtr written = BitmapOf(LoadJpeg(out), &dpi);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->width, 44);
  EXPECT_EQ(written->height, 44);
  // With 44 pixels a side the last index is 43. After a 30 degree turn these four corners lie
  // outside the picture and hold the fill, which is white here because JPEG has no transparency.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{43, 0}, std::pair{0, 43}, std::pair{43, 43}}) {
    const std::array<int, 4> pixel = PixelAt(*written, x, y, Rows::FromBottom);
    // JPEG is lossy, so near-white is accepted in place of exactly 255.
    for (int channel = 0; channel < 3; ++channel) EXPECT_GE(pixel[channel], 250) << x << "," << y;
  }
}

TEST_F(CliTest, BackgroundColourIsRedGreenBlue) {
  const std::string out = Scratch("out.bmp");
  // Three different channel values, so that any swap of channels fails.
  const CliResult result = Run({"rotate", "--degrees", "30", "--background", "#102030", Data("photo.jpg"), out});
  ASSERT_EQ(result.status, 0) << result.err;
  float dpi = 0;
  const BitmapPtr written = BitmapOf(LoadBmp(out), &dpi);
  ASSERT_NE(written, nullptr);
  // An opaque background leaves nothing transparent, so no alpha channel is needed.
  EXPECT_EQ(written->BitsPerPixel(), 24);
  const std::array<int, 4> corner = PixelAt(*written, 0, 0, Rows::FromBottom);
  // Pixels are stored blue first: #102030 comes back as 0x30, 0x20, 0x10.
  EXPECT_EQ(corner[2], 0x10);  // red
  EXPECT_EQ(corner[1], 0x20);  // green
  EXPECT_EQ(corner[0], 0x30);  // blue
}

// The CLI writes exactly what the flows write for the same settings, whatever the threads.
TEST_F(CliTest, SameFileAsTheFlows) {
  // The command-line options beside the same settings in the session's own terms; the two must be
  // kept in step by hand.
  struct Case {
    std::vector<std::string> options;
    double angle;
    SizeRule sizeRule;
    ColorRef background;
    const char* output;
  };
  // The first two rows are one angle in two units: 12.5 degrees times pi / 180 is 0.218166
  // radians. A ColorRef has red in its low byte, so #FF8000 is 0x000080FF. Leaving out --degrees
  // means an angle of 0, and a transparent background is kNoColor, as is the default. The thread
  // counts have no counterpart on the session side, since they must not change the bytes.
  const Case cases[] = {
      {{"--degrees", "12.5"}, DegreesToRadians(12.5), SizeRule::Grow, kNoColor, "a.png"},
      {{"--radians", "0.21816615649929116"}, 0.21816615649929116, SizeRule::Grow, kNoColor, "b.png"},
      {{"--degrees", "-100", "--crop", "--threads", "1"}, DegreesToRadians(-100), SizeRule::Keep, kNoColor, "c.tiff"},
      {{"--degrees", "45", "--background", "#FF8000", "--threads", "3"},
       DegreesToRadians(45),
       SizeRule::Grow,
       0x000080FF,
       "d.bmp"},
      {{"--background", "transparent"}, 0.0, SizeRule::Grow, kNoColor, "e.bmp"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"rotate"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Data("picture.bmp"));
    args.push_back(Scratch(std::string("cli-") + c.output));
    const CliResult result = Run(args);
    ASSERT_EQ(result.status, 0) << c.output << ": " << result.err;

    // Fresh for each case, so no setting carries over from the one before.
    AppState state;
    ScriptedPrompts prompts(true);  // answered as the CLI answers
    ASSERT_EQ(OpenImageFile(state, prompts, Data("picture.bmp")), 1);
    // Each call starts from the current Params and changes one setting, so the three add up. They
    // come before UpdateRotatedImage so that its picture reflects them all.
    state.edit.Apply(state.edit.Params().WithAngle(c.angle));
    state.edit.Apply(state.edit.Params().WithSizeRule(c.sizeRule));
    state.edit.Apply(state.edit.Params().WithBackground(c.background));
    UpdateRotatedImage(state);
    // The same extension as the CLI's output, so both saves choose the same format; the prefix
    // keeps them from overwriting each other.
    const std::string expected = Scratch(std::string("flows-") + c.output);
    ASSERT_NE(SaveImageFile(state, prompts, expected), 0);
    // Comparing whole files covers headers and metadata as well as pixels.
    EXPECT_EQ(ReadWhole(Scratch(std::string("cli-") + c.output)), ReadWhole(expected)) << c.output;
  }
}

TEST_F(CliTest, GifTransparentColour) {
  constexpr ColorRef kRed = 0x000000FF;  // the input's own transparent colour
  struct Case {
    std::vector<std::string> options;
    ColorRef expected;
  };
  const Case cases[] = {
      {{}, kRed},
      {{"--degrees", "30"}, kRed},
      {{"--degrees", "30", "--gif-transparent", "#00ff00"}, 0x0000FF00},
      // No colour: the GIF marks its transparent pixels with white.
      {{"--degrees", "30", "--gif-transparent", "none"}, 0x00FFFFFF},
  };
  // Numbers the outputs out0.gif to out3.gif, so a case cannot pass on a file left by an earlier
  // one.
  int n = 0;
  for (const Case& c : cases) {
    const std::string out = Scratch("out" + std::to_string(n++) + ".gif");
    std::vector<std::string> args{"rotate"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Data("transparent.gif"));
    args.push_back(out);
    const CliResult result = Run(args);
    ASSERT_EQ(result.status, 0) << out << ": " << result.err;
    EXPECT_EQ(result.err, "") << "nothing asked, nothing shown";
    // A value that none of the cases expects, so a loader that left it untouched would fail the
    // comparison.
    ColorRef transparent = 0x00123456;
    EXPECT_NE(LoadGif(out, &transparent), nullptr) << out;
    EXPECT_EQ(transparent, c.expected) << out;
  }
}

TEST_F(CliTest, CropKeepsTheSizeAndVerboseReportsEachStage) {
  const std::string out = Scratch("out.bmp");
  // Uses the joined form --degrees=30, where the other cases pass the number as a separate
  // argument. Grown to fit, a 6x4 picture turned by 30 degrees would need 6 x 0.866 + 4 x 0.5 =
  // 7.2 columns and 6.5 rows, so a lost --crop shows in the size.
  const CliResult result = Run({"rotate", "--verbose", "--crop", "--degrees=30", Data("picture.bmp"), out});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.err);
  // One line for each stage, in the order the stages run.
  ASSERT_EQ(lines.size(), 3u) << result.err;
  EXPECT_EQ(lines[0].rfind("read: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("render: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("6x4"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("write: ", 0), 0u) << lines[2];
  for (const std::string& line : lines) EXPECT_NE(line.find(" ms"), std::string::npos) << line;
  float dpi = 0;
  const BitmapPtr written = BitmapOf(LoadBmp(out), &dpi);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->width, 6);
  EXPECT_EQ(written->height, 4);
}

}  // namespace

namespace {

TEST_F(CliTest, UnturnedThreeByTwoGifIsTheFiftyByteFile) {
  // Top row red, red, blue; bottom row all red.
  BitmapPtr picture = CreateBitmap(3, 2, 24);
  ASSERT_NE(picture, nullptr);
  // Blue, green, red, as the bitmap stores them.
  const std::uint8_t red[3] = {0x00, 0x00, 0xFF}, blue[3] = {0xFF, 0x00, 0x00};
  for (int x = 0; x < 3; ++x) {
    std::memcpy(picture->RowFromBottom(0) + 3 * x, red, 3);
    // Row 1 from the bottom is the top row here, and its last pixel is the blue one.
    std::memcpy(picture->RowFromBottom(1) + 3 * x, x == 2 ? blue : red, 3);
  }
  const std::string in = Scratch("in.bmp"), out = Scratch("out.gif");
  ASSERT_NE(SaveBitmap(SaveBmp, in, *picture, {.dpi = 0.0f}), 0);
  const CliResult result = Run({"rotate", "--radians", "0", in, out});
  ASSERT_EQ(result.status, 0) << result.err;
  // The braces select the initializer-list constructor, which keeps the zero bytes that a plain
  // string literal would end at. Bytes above 0x7F are written as character literals, because an
  // int constant that does not fit a signed char may not be narrowed inside braces.
  const std::string expected{'G', 'I', 'F', '8', '9', 'a', 0x03, 0x00, 0x02, 0x00, '\x91', 0x00, 0x00,
                             '\xFF', 0x00, 0x00, 0x00, 0x00, '\xFF', '\xFF', '\xFF', '\xFF', 0x00, 0x00, 0x00,
                             0x21, '\xF9', 0x04, 0x01, 0x00, 0x00, 0x02, 0x00,
                             0x2C, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x01,
                             0x02, 0x03, 0x04, 0x62, 0x50, 0x00, 0x3B};
  EXPECT_EQ(ReadWhole(out), expected);
}

}  // namespace

namespace {

// Every byte of every row of a picture, top row first.
std::vector<std::uint8_t> PixelBytes(const Bitmap& bitmap) {
  std::vector<std::uint8_t> bytes;
  // The bytes that pixels occupy, not the stored row length, so padding at the end of a row cannot
  // make equal pictures differ: a 24-bit row of 3 pixels counts 9 bytes.
  const std::size_t used = static_cast<std::size_t>(bitmap.width) * bitmap.format.BytesPerPixel();
  // The index is signed so that it can reach -1 and end the loop.
  for (std::int32_t y = bitmap.height - 1; y >= 0; --y)
    bytes.insert(bytes.end(), bitmap.RowFromBottom(y), bitmap.RowFromBottom(y) + used);
  return bytes;
}

// spindra-cli streams its saves: a 16-bit PNG turned by 0 or 360 degrees comes back with every
// bit, and turned by 90 degrees four times comes back too.
TEST_F(CliTest, SixteenBitPngKeepsEveryBit) {
  // This picture is in the flows folder of the test data, which Data does not reach.
  const std::string in = (fs::path(SPINDRA_TEST_DATA) / "flows" / "deep.png").string();
  const LoadedPicture source = LoadPng(in);
  ASSERT_TRUE(source.bitmap);
  for (const char* degrees : {"0", "360"}) {
    ASSERT_EQ(Run({"rotate", "--degrees", degrees, in, Scratch("same.png")}).status, 0) << degrees;
    const LoadedPicture same = LoadPng(Scratch("same.png"));
    ASSERT_TRUE(same.bitmap);
    // Checked apart from the bytes, so that a drop in depth is reported as a change of format.
    EXPECT_EQ(same.bitmap->format, kBgra16);
    EXPECT_EQ(PixelBytes(*same.bitmap), PixelBytes(*source.bitmap)) << degrees;
  }
  // Each turn reads the file the last one wrote: deep.png, turn0.tiff and so on to turn3.tiff.
  // Four quarter turns make 360 degrees, so any loss in one save or turn carries through to the
  // final comparison.
  std::string from = in;
  for (int turn = 0; turn < 4; ++turn) {
    const std::string to = Scratch("turn" + std::to_string(turn) + ".tiff");
    ASSERT_EQ(Run({"rotate", "--degrees", "90", from, to}).status, 0) << turn;
    from = to;
  }
  const LoadedPicture back = LoadTiff(from);
  ASSERT_TRUE(back.bitmap);
  EXPECT_EQ(PixelBytes(*back.bitmap), PixelBytes(*source.bitmap));
}

}  // namespace
