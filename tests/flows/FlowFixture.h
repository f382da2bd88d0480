#pragma once
// A fresh AppState with a recording window and user, and a scratch folder for the files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/flows/Flows.h"
#include "flows/Recording.h"
#include "resources/Resources.h"

class FlowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLanguageForTesting(Language::English);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("spindra-flows-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    state.view = &view;
    prompts.view = &view;
  }
  void TearDown() override {
    SetLanguageForTesting(std::nullopt);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    EXPECT_EQ(view.busyDepth, 0) << "every wait cursor ended";
    EXPECT_FALSE(prompts.busyDuringPrompt) << "no message under the wait cursor";
  }

  // A copy of tests/data/flows/<fixture> at <scratch>/<name>; name may hold folders.
  std::string Place(const std::string& fixture, const std::string& name) {
    const std::filesystem::path target = dir / name;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(std::filesystem::path(SPINDRA_TEST_DATA) / "flows" / fixture, target,
                               std::filesystem::copy_options::overwrite_existing);
    return target.string();
  }
  std::string Scratch(const std::string& name) const { return (dir / name).string(); }

  std::filesystem::path dir;
  AppState state;
  RecordingView view;
  ScriptedPrompts prompts;
};

// Bytes B, G, R, A of the pixel at column x, row y counted from the bottom.
inline std::array<int, 4> PixelAt(const Bitmap& bitmap, int x, int y) {
  std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(bitmap.width));
  ConvertRowTo32(bitmap, bitmap.topDown ? bitmap.height - 1 - y : y, row.data());
  const std::uint8_t* p = row.data() + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}
