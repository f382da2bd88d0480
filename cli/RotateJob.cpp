#include "cli/RotateJob.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "cli/FileChecks.h"
#include "cli/OutputNames.h"
#include "formats/FormatTable.h"
#include "formats/Signature.h"
#include "platform/Diagnostics.h"
#include "resources/Resources.h"
#include "analysis/LevelEstimate.h"
#include "session/AutoLevel.h"
#include "session/Flows.h"
#include "session/Render.h"
#include "session/ScriptedPrompts.h"

namespace {


// Starts counting when constructed, so each step declares one right before the work it times; the
// steady clock keeps changes of the system time out of the result.
class Stopwatch {
 public:
  long long Milliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The flows' messages go to the report with the job's other lines.
class ReportingPrompts : public ScriptedPrompts {
 public:
  explicit ReportingPrompts(JobReport& report) : ScriptedPrompts(true), report_(report) {}
  void ShowError(const std::string& text) override { report_.Message(text); }
  void ShowErrorWithReason(const std::string& text, const std::string&) override { report_.Message(text); }

 private:
  JobReport& report_;
};

// Text beyond 255 characters is cut off, which suits the short stage lines; messages with paths
// are joined as strings instead.
template <typename... Args>
std::string Printed(const char* format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The reason a lower layer recorded, or `generic` when it recorded none.
void TellReason(JobReport& report, const std::string& subject, const std::string& generic) {
  const std::string recorded = TakeFailureReason();
  if (recorded.empty()) {
    report.Reason(generic);
  } else {
    report.RecordedReason(subject, recorded);
  }
}

bool Open(const CliOptions& options, const RotateJob& job, AppState& state, ReportingPrompts& prompts,
          JobReport& report) {
  Stopwatch read;
  if (!OpenImageFile(state, prompts, job.input)) {
    const std::optional<OpenFormat> kind = OpenFormatOf(job.input);
    TellReason(report, job.input,
               Quoted(job.input) + " cannot be read as " + FormatOf(kind ? kind->type : FileTypeFromPath(job.input)).name);
    report.Notes(TakeNotes());
    return false;
  }
  (void)TakeFailureReason();  // a cause recorded on the way to a success is no failure
  report.Notes(TakeNotes());
  if (options.verbose && state.document.namedType) {
    report.Stage(std::string("opened as ") + FormatOf(state.document.fileType).name + ": the content is not " +
                 FormatOf(*state.document.namedType).name);
  }
  if (options.verbose) {
    report.Stage(Printed("read: %lld ms (%dx%d %s)", read.Milliseconds(), state.document.sourceWidth, state.document.sourceHeight,
                         FormatOf(state.document.fileType).name));
  }
  return true;
}

bool Render(const CliOptions& options, const RotateJob& job, AppState& state, JobReport& report) {
  EditParams edit;
  edit.angle = options.angle;
  if (options.autoLevel) {
    const std::optional<double> level = FindLevelDegrees(*state.document.sourceBitmap);
    if (level) {
      edit.angle = LevelRadians(*level);
    } else {
      report.Reason("no clear level found");
    }
  }
  edit.sizeRule = options.cropToFit ? SizeRule::CropToFit : (options.crop ? SizeRule::Keep : SizeRule::Grow);
  if (options.background) edit.background = *options.background;
  state.edit.Apply(edit);
  state.interpolation = options.interpolation;
  if (options.gifTransparent) state.document.gifTransparentColor = *options.gifTransparent;

  // A writer that takes its rows as they come gets them band by band from the source as it
  // writes: no whole turned picture is made, so only the rows in flight must fit in memory.
  // The GIF export needs every pixel at once.
  const bool streamed = !FormatOf(FileTypeFromPath(job.output)).palette;
  state.saveChoices.streamed = streamed;
  Stopwatch render;
  UpdateRotatedImage(state);
  // The file's bytes are kept only for a save by whole quarter turns; any other turn lets go of
  // them at once (a batch holds a picture a worker).
  if (state.rendering.Geometry().QuarterTurns() < 0) std::vector<std::uint8_t>().swap(state.document.fileBytes);
  const bool renderable = state.rendering.State() != RenderingState::kEmpty && !state.rendering.TooLarge();
  const Bitmap* whole = renderable && !streamed ? state.rendering.Whole() : nullptr;
  if (!renderable || (!streamed && !whole)) {
    report.Message(LoadResString(StringId::SaveFailed));
    TellReason(report, job.input, "the turned picture cannot be made (too large for memory?)");
    return false;
  }
  report.Turned(state.edit.Params().angle);
  if (options.verbose) {
    report.Stage(Printed(streamed ? "render: %lld ms (%dx%d, its rows made as they are written)" : "render: %lld ms (%dx%d)",
                         render.Milliseconds(), state.rendering.Width(), state.rendering.Height()));
  }
  // A 16-bit source is turned again at 16 bits by a save that keeps them.
  if (!streamed && !IsSixteenBit(state.document.sourceBitmap->format)) {
    // The source is no longer needed; the save may need room for the palette's work.
    state.rendering.KeepWholeOnly();
    state.document.sourceBitmap.reset();
  }
  return true;
}

bool Save(const CliOptions& options, const RotateJob& job, AppState& state, ReportingPrompts& prompts,
          JobReport& report) {
  Stopwatch write;
  const char* format = FormatOf(FileTypeFromPath(job.output)).name;
  if (!SaveImageFile(state, prompts, job.output)) {
    TellReason(report, job.output, Quoted(job.output) + " could not be written as " + format);
    report.Notes(TakeNotes());
    return false;
  }
  (void)TakeFailureReason();
  report.Notes(TakeNotes());
  for (const std::string& detail : TakeDetails())
    if (options.verbose) report.Stage(detail);
  if (options.verbose) report.Stage(Printed("write: %lld ms (%s)", write.Milliseconds(), format));
  if (!HasKnownExtension(job.output)) report.Warning(Quoted(job.output) + " has no known extension; written as BMP");
  return true;
}

}  // namespace

struct OpenedJob::Parts {
  Parts(const CliOptions& given, const RotateJob& taken, JobReport& lines)
      : options(given), job(taken), report(lines), prompts(lines) {}
  const CliOptions& options;
  const RotateJob& job;
  JobReport& report;
  ReportingPrompts prompts;
  AppState state;
  int status = kExitWritten;  // another status: the job ended on opening
};

OpenedJob::OpenedJob(const CliOptions& options, const RotateJob& job, JobReport& report)
    : parts_(std::make_unique<Parts>(options, job, report)) {
  // Whatever an earlier picture of this thread left is not this one's.
  (void)TakeFailureReason();
  (void)TakeNotes();
  (void)TakeDetails();
  Parts& p = *parts_;
  if (const std::string problem = InputProblem(job.input); !problem.empty()) {
    report.Message(LoadResString(StringId::OpenFailed));
    report.Reason(problem);
    p.status = kExitCannotOpen;
    return;
  }
  if (const std::string problem = OutputProblem(job.output); !problem.empty()) {
    report.Message(LoadResString(StringId::SaveFailed));
    report.Reason(problem);
    p.status = kExitCannotSave;
    return;
  }
  if (options.quality) {
    p.state.saveChoices.jpegQuality = *options.quality;
    p.state.saveChoices.quality = *options.quality;
    p.state.saveChoices.losslessJpeg = false;
  }
  p.state.saveChoices.metadata.keepMetadata = !options.stripMetadata;
  p.state.saveChoices.metadata.keepIcc = !options.stripIcc;
  if (!Open(options, job, p.state, p.prompts, report)) p.status = kExitCannotOpen;
}

OpenedJob::~OpenedJob() = default;

int OpenedJob::Finish() {
  Parts& p = *parts_;
  if (p.status != kExitWritten) return p.status;
  // The picture may have been opened on another thread; what this thread left is not its.
  (void)TakeFailureReason();
  (void)TakeNotes();
  (void)TakeDetails();
  if (!Render(p.options, p.job, p.state, p.report)) return kExitCannotSave;
  if (!Save(p.options, p.job, p.state, p.prompts, p.report)) return kExitCannotSave;
  return kExitWritten;
}

int RunRotateJob(const CliOptions& options, const RotateJob& job, JobReport& report) {
  return OpenedJob(options, job, report).Finish();
}

int RunLevelJob(const CliOptions& options, const std::string& input, JobReport& report) {
  (void)TakeFailureReason();
  (void)TakeNotes();
  if (const std::string problem = InputProblem(input); !problem.empty()) {
    report.Message(LoadResString(StringId::OpenFailed));
    report.Reason(problem);
    return kExitCannotOpen;
  }
  ReportingPrompts prompts(report);
  AppState state;
  // --verbose here tells what the answer rests on, in one line, not the stages.
  CliOptions quiet = options;
  quiet.verbose = false;
  if (!Open(quiet, RotateJob{input, {}}, state, prompts, report)) return kExitCannotOpen;
  const std::optional<LevelEstimate> level = EstimateLevel(*state.document.sourceBitmap);
  std::printf("%s\n", level ? LevelDegreesText(level->degrees).c_str() : "none");
  if (std::fflush(stdout) != 0) return kExitUsage;
  if (level && options.verbose)
    report.Stage(Printed("family=%s support=%d confidence=%.2f", LevelFamilyName(level->family), level->support,
                         level->confidence));
  return level ? kExitWritten : kExitNoLevel;
}
