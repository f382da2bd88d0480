#pragma once
// libjpeg ends a fatal error by calling error_exit, which must not return. Ours jumps back to
// the recovery point of the function that called the library. A jump must not cross a frame
// that holds an object with a destructor, so every setjmp lives in a small function working
// on plain C data only; buffers and files belong to the callers of those.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorManager {
  jpeg_error_mgr base;  // first member: the library hands us a pointer to it
  std::jmp_buf recovery;
};

[[noreturn]] inline void JumpToJpegRecovery(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->recovery, 1);
}

// Warnings and the text of fatal errors would go to the standard error stream.
inline void DropJpegMessage(j_common_ptr) {}

inline void InstallJpegErrorManager(JpegErrorManager* error) {
  jpeg_std_error(&error->base);
  error->base.error_exit = JumpToJpegRecovery;
  error->base.output_message = DropJpegMessage;
}
