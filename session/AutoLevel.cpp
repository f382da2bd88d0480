/*
 * Estimates the source's levelling angle and makes it the edit's, passing it through two-decimal
 * text so that the angle applied is the one printed.
 */
#include "session/AutoLevel.h"

#include <optional>

#include "analysis/LevelEstimate.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"
#include "session/AngleText.h"

std::string LevelDegreesText(double degrees) {
  std::string text = FormatTwoDecimals(degrees);
  // -0.004, say, rounds to zero but keeps its sign.
  if (text == "-0.00") text = "0.00";
  return text;
}

double LevelRadians(double degrees) { return DegreesToRadians(ParseAngleText(LevelDegreesText(degrees))); }

std::optional<LevelEstimate> ApplyAutoLevel(AppState& state) {
  if (!state.document.sourceBitmap) return std::nullopt;
  BusyScope busy(state.view);
  std::optional<LevelEstimate> level = EstimateLevel(*state.document.sourceBitmap);
  busy.End();
  if (!level) {
    if (state.view) state.view->SetStatusText(LoadResString(StringId::NoLevelFound));
    return std::nullopt;
  }
  // Size rule and background stay as they are.
  state.edit.Apply(state.edit.Params().WithAngle(LevelRadians(level->degrees)));
  return level;
}
