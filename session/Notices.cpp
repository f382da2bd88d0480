/*
 * Translates recorded English diagnostics into the window's language by matching them against a
 * table of patterns. WindowTextOf tries the forms in table order; Matches compares one pattern
 * with the text and collects the numbers and texts its directives stand for, which then fill the
 * placeholders of the form's window text. System errors take a second table, looked up by their
 * wording. A text that fits no form gives an empty string, so a message reworded where it is
 * recorded must be reworded in the table as well.
 */
#include "session/Notices.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/ErrorText.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"

namespace {

// What the lower layers record, as they build it: "%d" a whole number, "%s" a text the window
// text takes, "%*" a text it leaves out (a path the box's first line already names), "%e" a
// system error's text, which the window says in its own words.
struct RecordedForm {
  std::string_view recorded;
  StringId window;
};

// The first form that matches wins. The arguments reach the window text in the order of the
// directives, and "%*" adds none, so forms that share a StringId must yield the same list: both
// ReasonTooManyPixels forms give two numbers and then a text, though one of them starts with a
// path.
constexpr RecordedForm kForms[] = {
    // Notes and details, in the status bar.
    {"maker note left out: its offsets would not stay valid", StringId::MakerNoteLeftOut},
    {"re-encoded: the sides are not a multiple of the JPEG block", StringId::ReencodedNotWholeBlocks},
    {"only the first of %d frames was turned", StringId::OnlyFirstFrameTurned},
    // Why a file could not be opened.
    {"12-bit JPEG is not supported", StringId::TwelveBitJpegRefused},
    {"%d-bit floating-point samples are not supported", StringId::FloatSamplesRefused},
    {"samples of %d bits are not supported", StringId::ReasonSampleBits},
    {"is empty", StringId::ReasonEmptyFile},
    {"is not a picture this program can read (it starts with %s)", StringId::ReasonNotAPicture},
    {"a folder, not a picture", StringId::ReasonFolder},
    {"not a regular file", StringId::ReasonNotRegularFile},
    {"ends early: the picture is incomplete", StringId::ReasonEndsEarly},
    {"'%*' ends early: the picture is incomplete", StringId::ReasonEndsEarly},
    {"'%*' ends early: %d of %d rows could be read", StringId::FileDamagedRows},
    {"ends early or is damaged: the picture is incomplete", StringId::ReasonDamaged},
    {"'%*' has %d scans, more than a picture needs", StringId::ReasonTooManyScans},
    {"cannot be decoded as %s", StringId::ReasonNotDecodableAs},
    {"not a %s file: %*", StringId::ReasonNotDecodableAs},
    {"cannot be decoded: %*", StringId::ReasonNotDecodable},
    {"no primary image: %*", StringId::ReasonNotDecodable},
    {"not a camera RAW file libraw knows", StringId::ReasonNotRaw},
    {"cannot be developed", StringId::ReasonNotDevelopable},
    {"out of memory", StringId::ReasonOutOfMemory},
    {"'%*' declares an empty picture (%d x %d)", StringId::ReasonEmptyPicture},
    {"'%*' is %d x %d pixels, more than the %s a picture may have", StringId::ReasonTooManyPixels},
    {"'%*' needs %s, this process may use %s", StringId::ReasonPictureNeedsMemory},
    {"the turned picture is %d x %d pixels, more than the %s a picture may have", StringId::ReasonTooManyPixels},
    {"the turned picture needs %s, this process may use %s", StringId::ReasonTurnNeedsMemory},
    // Why a file could not be saved.
    {"%s files are only read: save as another format", StringId::ReasonOnlyRead},
    {"the %s encoder failed", StringId::ReasonEncoderFailed},
    {"no encoder: %*", StringId::ReasonNoEncoder},
    {"cannot write: %*", StringId::ReasonNotWritten},
    {"cannot store the colour profile: %*", StringId::ReasonProfileNotStored},
    {"the file could not be written", StringId::ReasonNotWritten},
    {"WebP holds at most %d x %d pixels", StringId::ReasonWebpSize},
    {"'%*' has %d hard links; save under another name", StringId::ReasonHardLinks},
    {"dangling symbolic link", StringId::ReasonDanglingLink},
    {"'%*' was moved or replaced during the save", StringId::ReasonReplacedDuringSave},
    {"refused to follow a link in a world-writable sticky folder", StringId::ReasonProtectedLink},
    {"folder '%s': %e", StringId::ReasonFolderError},
    {"%e", StringId::ReasonSystemError},
};

// The system errors a file's open or save meets, in the window's words.
struct SystemError {
  int number;
  StringId window;
};

// Errors may share a text, as ETXTBSY and EBUSY do. An errno that is not listed here has no window
// text, and a "%e" form cannot match it.
constexpr SystemError kSystemErrors[] = {
    {EACCES, StringId::ErrorPermissionDenied}, {ENOENT, StringId::ErrorNoSuchFile},
    {EROFS, StringId::ErrorReadOnlyFileSystem}, {ENOSPC, StringId::ErrorNoSpace},
    {EDQUOT, StringId::ErrorQuota},             {EFBIG, StringId::ErrorFileTooLarge},
    {EISDIR, StringId::ErrorIsAFolder},         {ENOTDIR, StringId::ErrorNotAFolder},
    {ENAMETOOLONG, StringId::ErrorNameTooLong}, {ELOOP, StringId::ErrorTooManyLinks},
    {EIO, StringId::ErrorInputOutput},          {ENOMEM, StringId::ReasonOutOfMemory},
    {ETXTBSY, StringId::ErrorFileBusy},         {EBUSY, StringId::ErrorFileBusy},
    {EMFILE, StringId::ErrorTooManyOpenFiles},  {ENFILE, StringId::ErrorTooManyOpenFiles},
};

// The error number is not part of the recorded text, so it is found again by producing the text of
// each listed number and comparing. This holds only while ErrorText words an error as it did when
// the message was recorded.
std::string SystemErrorWindowText(std::string_view recorded) {
  for (const SystemError& error : kSystemErrors)
    if (ErrorText(error.number) == recorded) return LoadResString(error.window);
  return {};
}

// Whether `text` is of the form `pattern`, with what its directives stand for in `args`.
bool Matches(std::string_view pattern, std::string_view text, std::vector<ResTextArg>& args) {
  // Works from one directive to the next: the fixed text before the first '%' must agree, a
  // filling is tried for the directive, and the function calls itself on what remains of both. For
  // "only the first of 12 frames was turned", the filling "1" fails because "2 frames" follows
  // instead of " frames"; "12" lets the rest match and leaves 12 in `args`.
  const std::size_t percent = pattern.find('%');
  // Without a directive the whole remainder must be equal, so text left over after the pattern's
  // end is a mismatch.
  if (percent == std::string_view::npos) return pattern == text;
  if (text.substr(0, percent) != pattern.substr(0, percent)) return false;
  const char directive = percent + 1 < pattern.size() ? pattern[percent + 1] : '\0';
  const std::string_view rest = pattern.substr(percent + 2);
  // The comparison above has shown that `text` holds at least `percent` characters, which
  // remove_prefix requires.
  text.remove_prefix(percent);
  // The shortest filling that lets the rest match: the recorded texts put a fixed word after
  // each directive.
  for (std::size_t length = 1; length <= text.size(); ++length) {
    const std::string_view filling = text.substr(0, length);
    const std::size_t before = args.size();
    if (directive == 'd') {
      // Giving up is right here, since a longer filling would keep the same non-digit or be longer
      // still. Nine digits, at most 999999999, fit an int; a minus sign does not match.
      if (length > 9 || filling.find_first_not_of("0123456789") != std::string_view::npos) return false;
      args.emplace_back(std::atoi(std::string(filling).c_str()));
    } else if (directive == 's') {
      args.emplace_back(std::string(filling));
    } else if (directive == 'e') {
      std::string window = SystemErrorWindowText(filling);
      // A prefix of an error's text is usually unknown, so longer fillings are still tried:
      // "Permission denied" is recognised only once it is complete.
      if (window.empty()) continue;
      args.emplace_back(std::move(window));
    } else if (directive != '*') {
      return false;
    }
    // A filling that stops too early is undone by trying the next. In "'a' has 2.jpg' has 3 hard
    // links; save under another name" the path is first taken as "a", but ".jpg" after the 2 is
    // not " hard links", so it grows to "a' has 2.jpg" and the number becomes 3.
    if (Matches(rest, text.substr(length), args)) return true;
    // Drops what this filling added, so that a failed attempt leaves no stray argument to shift
    // the later ones.
    args.resize(before);
  }
  return false;
}

}  // namespace

std::string WindowTextOf(const std::string& recorded) {
  if (recorded.empty()) return {};
  for (const RecordedForm& form : kForms) {
    std::vector<ResTextArg> args;
    if (Matches(form.recorded, recorded, args)) return FormatResText(LoadResString(form.window), args);
  }
  return {};
}

std::string FirstWindowText(const std::vector<std::string>& recorded) {
  // Entries without a window text are passed over, so an unknown first note does not hide a known
  // second one.
  for (const std::string& text : recorded)
    if (std::string window = WindowTextOf(text); !window.empty()) return window;
  return {};
}
