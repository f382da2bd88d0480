// The public GIF corpora: every file loads or is refused cleanly, and what loads agrees with
// giflib and with the manifest.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gif/Gif.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = fs::path(SPINDRA_SHARED_TESTDATA) / "gif";

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus))
    if (entry.is_regular_file() && entry.path().extension() == ".gif") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

struct ManifestRow {
  std::string header;
  std::string cls;
  std::string notes;
};

// Manifest rows of the GIF files, by path relative to the corpus root.
std::map<std::string, ManifestRow> ReadManifest() {
  std::map<std::string, ManifestRow> rows;
  std::ifstream in(fs::path(SPINDRA_SHARED_TESTDATA) / "manifest.tsv");
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  {
    std::stringstream header(line);
    for (std::string field; std::getline(header, field, '\t');) names.push_back(field);
  }
  const auto column = [&](const char* name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  const std::size_t path = column("path"), header = column("header"), cls = column("class"), notes = column("notes");
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string field; std::getline(s, field, '\t');) fields.push_back(field);
    fields.resize(names.size());
    if (fields[path].rfind("gif/", 0) == 0) rows[fields[path].substr(4)] = {fields[header], fields[cls], fields[notes]};
  }
  return rows;
}

// The first image as giflib sees it, as the words our bitmap should hold; empty when giflib
// cannot decode the file completely.
std::vector<std::uint32_t> GiflibPixels(const fs::path& path, int* width, int* height) {
  std::vector<std::uint32_t> pixels;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return pixels;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb;
    const int transparent = DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK ? gcb.TransparentColor : -1;
    *width = image.ImageDesc.Width;
    *height = image.ImageDesc.Height;
    const std::size_t count = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height);
    for (std::size_t i = 0; map != nullptr && i < count; ++i) {
      const int index = image.RasterBits[i];
      // Indices beyond the file's table are ours to colour; mark them to be skipped.
      if (index >= map->ColorCount) {
        pixels.push_back(0x00FFFF01u);
        continue;
      }
      const GifColorType& c = map->Colors[index];
      pixels.push_back((index == transparent ? 0u : 0xFF000000u) | (c.Red << 16) | (c.Green << 8) | c.Blue);
    }
  }
  DGifCloseFile(gif, &error);
  return pixels;
}

class GifCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no shared GIF corpus";
  }
};

TEST_F(GifCorpusTest, EveryFileLoadsOrIsRefusedCleanly) {
  const auto manifest = ReadManifest();
  const std::regex firstImage(R"(img1=(\d+)x(\d+)@)");
  int loaded = 0, refused = 0, comparedWithGiflib = 0;
  for (const fs::path& path : CorpusFiles()) {
    const std::string name = fs::relative(path, kCorpus).string();
    SCOPED_TRACE(name);
    ColorRef transparent = 0x01020304;
    BitmapPtr b = LoadGif(path.string(), &transparent);
    if (!b) {
      ++refused;
      EXPECT_EQ(transparent, 0x01020304);
      continue;
    }
    ++loaded;
    // The picture has the first image's size, whatever the screen says.
    const auto row = manifest.find(name);
    ASSERT_NE(row, manifest.end());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(row->second.header, m, firstImage));
    EXPECT_EQ(b->width, std::stoi(m[1]));
    EXPECT_EQ(b->height, std::stoi(m[2]));

    int width = 0, height = 0;
    const std::vector<std::uint32_t> expected = GiflibPixels(path, &width, &height);
    if (expected.empty() || width != b->width || height != b->height) continue;
    ++comparedWithGiflib;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t e = expected[static_cast<std::size_t>(y) * width + x];
        if (e == 0x00FFFF01u) continue;
        std::uint32_t ours;
        std::memcpy(&ours, b->MemoryRow(y) + 4 * x, 4);
        ASSERT_EQ(ours, e) << x << "," << y;
      }
  }
  // The corpus has plenty of both; a reader refusing everything must not pass.
  EXPECT_GT(loaded, 80);
  EXPECT_GT(refused, 10);
  EXPECT_GT(comparedWithGiflib, 70);
  std::printf("loaded %d, refused %d, %d compared with giflib\n", loaded, refused, comparedWithGiflib);
}

TEST_F(GifCorpusTest, SuiteFilesHaveTheSizesTheSuiteExpects) {
  // The good files of the suite whose one image fills the screen.
  struct Case {
    const char* name;
    int width, height;
  };
  const Case cases[] = {{"gif-test-suite/255-codes.gif", 100, 100}, {"gif-test-suite/max-codes.gif", 100, 100},
                        {"gif-test-suite/4095-codes-clear.gif", 100, 100}, {"gif-test-suite/interlace.gif", 16, 16},
                        {"gif-test-suite/max-width.gif", 65535, 1}, {"gif-test-suite/max-height.gif", 1, 65535},
                        {"gif-test-suite/large-codes.gif", 100, 100}, {"gif-test-suite/many-clears.gif", 8, 8}};
  const auto manifest = ReadManifest();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto row = manifest.find(c.name);
    ASSERT_NE(row, manifest.end());
    EXPECT_EQ(row->second.cls, "good");
    EXPECT_NE(row->second.notes.find("expects " + std::to_string(c.width) + "x" + std::to_string(c.height) + ","),
              std::string::npos);
    ColorRef transparent = 0;
    BitmapPtr b = LoadGif((kCorpus / c.name).string(), &transparent);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, c.width);
    EXPECT_EQ(b->height, c.height);
  }
  // The suite expects no image of these, and the size of max-size cannot be had.
  for (const char* name : {"gif-test-suite/max-size.gif", "gif-test-suite/zero-size.gif", "gif-test-suite/overflow-codes.gif",
                           "gif-test-suite/overflow-codes-max.gif", "bad/pillow/decompression_bomb.gif"}) {
    SCOPED_TRACE(name);
    ColorRef transparent = 0;
    EXPECT_EQ(LoadGif((kCorpus / name).string(), &transparent), nullptr);
  }
}

}  // namespace
