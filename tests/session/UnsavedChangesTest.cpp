// What counts as a change the user could lose, and what the question's answers do.

#include "session/UnsavedChanges.h"

#include <filesystem>

#include "tests/session/FlowFixture.h"
#include "session/Render.h"

namespace {

using UnsavedChangesTest = FlowFixture;

// The fields are assigned directly and turning back to 0.0 clears the change, so the answer comes
// from comparing values, not from a flag set by edits.
TEST_F(UnsavedChangesTest, AngleSizeRuleAndBackgroundAreChangesZoomIsNot) {
  EXPECT_FALSE(HasUnsavedChanges(state)) << "no picture";
  ASSERT_TRUE(OpenImageFile(state, prompts, Place("picture.png", "cat.png")));
  EXPECT_FALSE(HasUnsavedChanges(state));

  state.zoomPercent = 200;
  EXPECT_FALSE(HasUnsavedChanges(state)) << "the zoom is not saved into the file";
  state.angle = 0.1;
  EXPECT_TRUE(HasUnsavedChanges(state));
  state.angle = 0.0;
  EXPECT_FALSE(HasUnsavedChanges(state)) << "turned back: nothing to lose";
  state.sizeRule = SizeRule::Keep;
  EXPECT_TRUE(HasUnsavedChanges(state));
  // Put back so that the background alone accounts for the next result. The background then stays
  // changed, which gives the save below something to record.
  state.sizeRule = SizeRule::Grow;
  state.backgroundColor = kWhite;
  EXPECT_TRUE(HasUnsavedChanges(state));

  UpdateRotatedImage(state);
  // Saving under another name than the open file's counts as well.
  ASSERT_TRUE(SaveImageFile(state, prompts, Scratch("copy.png")));
  EXPECT_FALSE(HasUnsavedChanges(state)) << "a save records the view";
}

// True means the caller may go on and drop the picture, false that it must stay. Cancel and a save
// that did not happen both give false.
TEST_F(UnsavedChangesTest, AnswersSaveDiscardOrKeepThePicture) {
  const std::string cat = Place("picture.png", "cat.png");
  ASSERT_TRUE(OpenImageFile(state, prompts, cat));
  const auto before = std::filesystem::last_write_time(cat);
  state.angle = 0.5;
  UpdateRotatedImage(state);

  prompts.saveChangesAnswers = {SaveChangesAnswer::Cancel};
  EXPECT_FALSE(ResolveUnsavedChanges(state, prompts));
  prompts.saveChangesAnswers = {SaveChangesAnswer::Discard};
  EXPECT_TRUE(ResolveUnsavedChanges(state, prompts));
  EXPECT_EQ(std::filesystem::last_write_time(cat), before) << "discarding writes nothing";
  ASSERT_EQ(prompts.saveChangesQuestions.size(), 2u);
  EXPECT_EQ(prompts.saveChangesQuestions[0], "Save changes to cat.png?");

  // Declining the GIF question is a save that did not happen: the picture stays.
  state.filePath = Scratch("cat.gif");
  prompts.yes = false;
  prompts.saveChangesAnswers = {SaveChangesAnswer::Save};
  EXPECT_FALSE(ResolveUnsavedChanges(state, prompts));
  EXPECT_FALSE(std::filesystem::exists(Scratch("cat.gif")));

  // The answer to yes-or-no questions is still no here, but a PNG save does not ask one.
  state.filePath = cat;
  prompts.saveChangesAnswers = {SaveChangesAnswer::Save};
  EXPECT_TRUE(ResolveUnsavedChanges(state, prompts));
  EXPECT_FALSE(HasUnsavedChanges(state));
  EXPECT_NE(std::filesystem::last_write_time(cat), before);
}

}  // namespace
