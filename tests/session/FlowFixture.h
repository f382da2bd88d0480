/*
 * Base for the flow tests: it joins the state to the recording view, lets the scripted prompts see
 * whether that view is busy, and checks at the end of each test that the wait cursor was handled
 * properly.
 */
#pragma once
// A fresh AppState with a recording window and user, and a scratch folder for the files.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "session/Flows.h"
#include "tests/session/Recording.h"
#include "resources/Resources.h"
#include "tests/support/ScratchDirTest.h"

class FlowFixture : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    SetLanguageForTesting(Language::English);
    state.view = &view;
    prompts.busy = [this] { return view.busyDepth != 0; };
  }
  void TearDown() override {
    SetLanguageForTesting(std::nullopt);
    // EXPECT rather than ASSERT, so that the base class still gets its TearDown when a check
    // fails.
    EXPECT_EQ(view.busyDepth, 0) << "every wait cursor ended";
    EXPECT_FALSE(prompts.busyDuringPrompt) << "no message under the wait cursor";
    ScratchDirTest::TearDown();
  }

  // A copy of tests/data/flows/<fixture> at <scratch>/<name>; name may hold folders.
  std::string Place(const std::string& fixture, const std::string& name) {
    const std::filesystem::path target = Path(name);
    std::filesystem::create_directories(target.parent_path());
    // Overwriting is needed because a test may place two fixtures under one name, as the extension
    // cases do with "readme"; copy_file would otherwise throw.
    std::filesystem::copy_file(std::filesystem::path(SPINDRA_TEST_DATA) / "flows" / fixture, target,
                               std::filesystem::copy_options::overwrite_existing);
    return target.string();
  }
  std::string Scratch(const std::string& name) const { return Path(name); }

  AppState state;
  RecordingView view;
  ScriptedPrompts prompts;
};
