// What counts as a change the user could lose, and what the question's answers do.

#include "session/UnsavedChanges.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/session/FlowFixture.h"
#include "session/Render.h"

namespace {

using UnsavedChangesTest = FlowFixture;

// Apply answers whether the parameters changed, and the listener is handed the values that were
// replaced, not the new ones.
TEST(EditApply, TellsTheListenerOfEachChangeAndOnlyOfChanges) {
  Edit edit;
  std::vector<EditParams> replaced;
  edit.SetListener([&](const EditParams& before) { replaced.push_back(before); });
  const EditParams turned = EditParams{}.WithAngle(0.5);
  EXPECT_TRUE(edit.Apply(turned));
  EXPECT_FALSE(edit.Apply(turned)) << "the same parameters again are no change";
  // Both With calls build one value before Apply sees it, so size rule and background together
  // count as a single change: the list ends with 2 entries, not 3.
  EXPECT_TRUE(edit.Apply(turned.WithSizeRule(SizeRule::CropToFit).WithBackground(kWhite)));
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[0], EditParams{});
  EXPECT_EQ(replaced[1], turned);
  EXPECT_EQ(edit.Params(), (EditParams{0.5, SizeRule::CropToFit, kWhite}));
}

TEST_F(UnsavedChangesTest, OpeningResetsTheEditThroughApply) {
  // The edit must differ from the defaults before opening, or the reset would be no change and the
  // listener would stay silent.
  state.edit.Apply(EditParams{1.0, SizeRule::Keep, kWhite});
  int changes = 0;
  // Set only after the Apply above, so the one change counted is the reset made by opening.
  state.edit.SetListener([&](const EditParams&) { ++changes; });
  ASSERT_TRUE(OpenImageFile(state, prompts, Place("picture.png", "cat.png")));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(state.edit.Params(), EditParams{});
  EXPECT_EQ(state.savedEdit, EditParams{});
}

TEST_F(UnsavedChangesTest, AngleSizeRuleAndBackgroundAreChangesZoomIsNot) {
  EXPECT_FALSE(HasUnsavedChanges(state)) << "no picture";
  ASSERT_TRUE(OpenImageFile(state, prompts, Place("picture.png", "cat.png")));
  EXPECT_FALSE(HasUnsavedChanges(state));

  view.zoomPercent = 200;
  EXPECT_FALSE(HasUnsavedChanges(state)) << "the zoom is not saved into the file";
  state.edit.Apply(state.edit.Params().WithAngle(0.1));
  EXPECT_TRUE(HasUnsavedChanges(state));
  // The answer goes by the values as they stand, not by whether an edit was ever made.
  state.edit.Apply(state.edit.Params().WithAngle(0.0));
  EXPECT_FALSE(HasUnsavedChanges(state)) << "turned back: nothing to lose";
  state.edit.Apply(state.edit.Params().WithSizeRule(SizeRule::Keep));
  EXPECT_TRUE(HasUnsavedChanges(state));
  // With Keep left in place the next check would pass on the size rule alone and say nothing about
  // the background.
  state.edit.Apply(state.edit.Params().WithSizeRule(SizeRule::Grow));
  state.edit.Apply(state.edit.Params().WithBackground(kWhite));
  EXPECT_TRUE(HasUnsavedChanges(state));

  UpdateRotatedImage(state);
  // The copy goes to a path other than the opened picture's, and still leaves nothing unsaved.
  ASSERT_TRUE(SaveImageFile(state, prompts, Scratch("copy.png")));
  EXPECT_FALSE(HasUnsavedChanges(state)) << "a save records the view";
}

// A file that cannot be opened gives an empty string.
std::string FileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(UnsavedChangesTest, AnswersSaveDiscardOrKeepThePicture) {
  const std::string cat = Place("picture.png", "cat.png");
  ASSERT_TRUE(OpenImageFile(state, prompts, cat));
  // The file's contents tell whether it was written; its time may not change within the
  // clock's granularity on a fast machine.
  const std::string before = FileContents(cat);
  state.edit.Apply(state.edit.Params().WithAngle(0.5));
  UpdateRotatedImage(state);

  // False tells the caller to stay with the picture, true that it may go on. Cancel leaves the
  // change pending, so the second call asks again: two calls, two questions.
  prompts.saveChangesAnswers = {SaveChangesAnswer::Cancel};
  EXPECT_FALSE(ResolveUnsavedChanges(state, prompts));
  prompts.saveChangesAnswers = {SaveChangesAnswer::Discard};
  EXPECT_TRUE(ResolveUnsavedChanges(state, prompts));
  EXPECT_EQ(FileContents(cat), before) << "discarding writes nothing";
  ASSERT_EQ(prompts.saveChangesQuestions.size(), 2u);
  EXPECT_EQ(prompts.saveChangesQuestions[0], "Save changes to cat.png?");

  // Declining the GIF question is a save that did not happen: the picture stays.
  state.document.filePath = Scratch("cat.gif");
  // This stays false for the PNG save at the end, which succeeds all the same.
  prompts.yes = false;
  prompts.saveChangesAnswers = {SaveChangesAnswer::Save};
  EXPECT_FALSE(ResolveUnsavedChanges(state, prompts));
  EXPECT_FALSE(std::filesystem::exists(Scratch("cat.gif")));

  // Back to the opened file. The refused save left the edit pending, so this answer has a turn to
  // write, and the file's bytes change.
  state.document.filePath = cat;
  prompts.saveChangesAnswers = {SaveChangesAnswer::Save};
  EXPECT_TRUE(ResolveUnsavedChanges(state, prompts));
  EXPECT_FALSE(HasUnsavedChanges(state));
  EXPECT_NE(FileContents(cat), before);
}

}  // namespace
