/*
 * Reads and writes JPEG XL through libjxl. On the way in, one event loop serves both full decoding
 * and metadata-only reading: the decoder reports an event, the loop supplies a buffer or collects
 * a result, and the bitmap, colour profile and Exif and XMP boxes end up in one LoadedPicture. On
 * the way out, a RowSource is flattened into one pixel buffer, encoded entirely in memory, and
 * handed over for writing. An empty byte vector means failure throughout the encoding half. The
 * box helpers share a JxlBoxes record with the loop, and libjxl writes straight into its vectors,
 * so the order in which buffers are set, released and resized matters.
 */
#include "formats/Jxl.h"

#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include "platform/ThreadBudget.h"
#include "formats/Metadata.h"
#include "formats/detail/EncodedFile.h"
#include "formats/detail/MetadataBlocks.h"
#include "formats/RowSource.h"
#include "formats/detail/RgbRows.h"
#include "platform/Diagnostics.h"
#include "platform/PictureLimit.h"

namespace {

// Stands in when the options give no positive quality.
constexpr int kDefaultQuality = 90;

struct DecoderDeleter {
  void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct EncoderDeleter {
  void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};
// libjxl hands out the runner as a plain void*, which unique_ptr cannot delete by itself.
struct RunnerDeleter {
  void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};
using RunnerPtr = std::unique_ptr<void, RunnerDeleter>;

RunnerPtr MakeRunner() {
  // The runner's threads work while the calling one waits; with no thread to spare, the
  // calling one does the work itself (a runner of no threads).
  const int budget = ThreadBudget();
  // A budget of 4 creates 4 workers; a budget of 1 creates 0 rather than 1, as a single worker
  // would only replace the waiting caller.
  return RunnerPtr(JxlThreadParallelRunnerCreate(nullptr, static_cast<std::size_t>(budget > 1 ? budget : 0)));
}

// The distance the reference encoder gives a quality: 1.0 (visually lossless) at 90.
float DistanceOfQuality(int quality) {
  // The two branches meet at 30: the line gives 0.1 + 70 * 0.09 = 6.4, and the curve gives 15.9 -
  // 34.5 + 25 = 6.4. Below that the distance climbs faster, to about 23.9 at quality 1. Quality
  // 100 still gives 0.1, which is lossy; lossless coding is chosen separately in Encode.
  const double q = quality;
  return static_cast<float>(q >= 30 ? 0.1 + (100 - q) * 0.09 : 53.0 / 3000.0 * q * q - 23.0 / 20.0 * q + 25.0);
}

bool IsSrgb(const JxlColorEncoding& encoding) {
  // All four fields must match. Linear light with sRGB primaries, for example, fails on the
  // transfer function, so its profile is kept.
  return encoding.color_space == JXL_COLOR_SPACE_RGB && encoding.white_point == JXL_WHITE_POINT_D65 &&
         encoding.primaries == JXL_PRIMARIES_SRGB && encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The profile of the decoded pixels; none when they are plain sRGB, which needs none.
std::vector<std::uint8_t> DataProfile(JxlDecoder* decoder) {
  // The target is the data, not the original: the profile has to describe the samples the decoder
  // delivers, which can differ from the space the file was made in.
  JxlColorEncoding encoding;
  if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
          JXL_DEC_SUCCESS &&
      IsSrgb(encoding))
    return {};
  // Reached when the colours have no encoded form or are not sRGB. The size is asked first because
  // the library fills a buffer of the caller's. A failure here gives the same empty result as
  // sRGB, so the picture goes on without a profile.
  std::size_t size = 0;
  if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS || size == 0)
    return {};
  std::vector<std::uint8_t> profile(size);
  if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(), size) !=
      JXL_DEC_SUCCESS)
    return {};
  return profile;
}

// What the decoding collects besides the pixels.
struct JxlBoxes {
  std::vector<std::uint8_t> exif;
  std::vector<std::uint8_t> xmp;
  // Points at exif or xmp of this same record while the decoder holds that vector's memory, and is
  // null between boxes. The record must therefore not be copied or moved while a box is open.
  std::vector<std::uint8_t>* open = nullptr;  // the box being read
  std::size_t kept = 0;                       // its bytes filled so far
};

// Both the first size of a box buffer and the step by which it grows.
constexpr std::size_t kBoxChunk = 64 * 1024;
// The largest buffer one box may have: 16 MiB, or 256 chunks.
constexpr std::size_t kMaxBox = std::size_t{16} << 20;

void ReleaseBox(JxlDecoder* decoder, JxlBoxes* boxes) {
  // Lets callers release at every possible end of a box without knowing whether one was being
  // read.
  if (boxes->open == nullptr) return;
  // The library returns how many bytes it left unwritten. With a 65536-byte buffer and 65036 left,
  // the vector is cut to the 500 bytes of the box.
  const std::size_t left = JxlDecoderReleaseBoxBuffer(decoder);
  boxes->open->resize(boxes->open->size() - left);
  boxes->open = nullptr;
}

bool GrowBox(JxlDecoder* decoder, JxlBoxes* boxes) {
  // The buffer must be taken back before the resize, which may move the vector's memory while the
  // decoder still points into it. A box must be open here; the decoder asks for more room only
  // after OpenBox has given it a buffer.
  const std::size_t left = JxlDecoderReleaseBoxBuffer(decoder);
  std::vector<std::uint8_t>& box = *boxes->open;
  const std::size_t filled = box.size() - left;
  if (box.size() + kBoxChunk > kMaxBox) return false;
  box.resize(box.size() + kBoxChunk);
  // Writing resumes right after the bytes already there. A full first chunk grows to 131072 bytes,
  // and the decoder gets the second 65536 of them.
  return JxlDecoderSetBoxBuffer(decoder, box.data() + filled, box.size() - filled) == JXL_DEC_SUCCESS;
}

void OpenBox(JxlDecoder* decoder, JxlBoxes* boxes) {
  JxlBoxType type;
  // JXL_TRUE asks for the type inside a Brotli-compressed box, so compressed Exif and XMP are
  // recognised too. This goes with the decompression switched on in Run.
  if (JxlDecoderGetBoxType(decoder, type, JXL_TRUE) != JXL_DEC_SUCCESS) return;
  std::vector<std::uint8_t>* target = nullptr;
  // The first box of a type that has content wins; later ones find the vector filled and are
  // passed over. The type is four bytes with no terminator, hence memcmp, and the space in "xml "
  // is part of it.
  if (std::memcmp(type, "Exif", 4) == 0 && boxes->exif.empty()) target = &boxes->exif;
  if (std::memcmp(type, "xml ", 4) == 0 && boxes->xmp.empty()) target = &boxes->xmp;
  // With no buffer set, the decoder skips the box's content.
  if (target == nullptr) return;
  target->resize(kBoxChunk);
  if (JxlDecoderSetBoxBuffer(decoder, target->data(), target->size()) == JXL_DEC_SUCCESS) boxes->open = target;
}

// Decoded RGB(A) rows, 8 or 16 bits a sample, into B, G, R(, A) rows of the same depth.
void ToBitmap(const std::vector<std::uint8_t>& decoded, bool wide, int channels, Bitmap* bitmap) {
  // The decoded rows are packed without padding, because the pixel format asks for alignment 0. At
  // 16 bits with alpha a pixel takes 8 bytes, so a row 100 pixels wide starts every 800 bytes.
  const std::size_t sampleBytes = wide ? 2 : 1;
  const std::size_t pixelBytes = sampleBytes * static_cast<std::size_t>(channels);
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap->width) * pixelBytes;
  for (std::int32_t y = 0; y < bitmap->height; ++y) {
    const std::uint8_t* in = decoded.data() + static_cast<std::size_t>(y) * rowBytes;
    std::uint8_t* out = bitmap->MemoryRow(y);
    for (std::size_t at = 0; at < rowBytes; at += pixelBytes) {
      // R and B change places; G and A stay.
      std::memcpy(out + at, in + at + 2 * sampleBytes, sampleBytes);
      std::memcpy(out + at + sampleBytes, in + at + sampleBytes, sampleBytes);
      std::memcpy(out + at + 2 * sampleBytes, in + at, sampleBytes);
      if (channels == 4) std::memcpy(out + at + 3 * sampleBytes, in + at + 3 * sampleBytes, sampleBytes);
    }
  }
}

// The picture's rows as the encoder takes them: R, G, B(, A), 8 or 16 bits a sample (native
// order) as the picture has them.
std::vector<std::uint8_t> EncoderPixels(RowSource& rows, bool alpha) {
  // 8-bit rows go through the shared helper; what follows handles 16-bit rows only.
  if (!IsSixteenBit(rows.Format())) return EncoderRows(rows, true, alpha ? 4 : 3);
  const FileRowLayout layout = FileLayoutOf(rows.Format(), false, alpha, false);
  const std::size_t width = static_cast<std::size_t>(rows.Width());
  const std::size_t rowBytes = width * layout.PixelBytes();
  try {
    std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(rows.Height()));
    RowsInOrder source(rows);
    for (std::int32_t y = 0; y < rows.Height(); ++y) {
      const std::uint8_t* in = source.Row(y);
      // A row that cannot be read gives up the whole picture; the empty result makes Encode fail
      // as well.
      if (!in) return {};
      FileRow(in, rows.Format(), width, layout, out.data() + static_cast<std::size_t>(y) * rowBytes);
    }
    return out;
  } catch (const std::bad_alloc&) {
    SetFailureReason("out of memory");
    return {};
  }
}

std::vector<std::uint8_t> WithOffsetPrefix(const std::vector<std::uint8_t>& tiff) {
  // An Exif box starts with a four-byte offset to the TIFF header. Zero says the TIFF structure
  // follows at once.
  std::vector<std::uint8_t> box(4, 0);
  box.insert(box.end(), tiff.begin(), tiff.end());
  return box;
}

std::vector<std::uint8_t> Encode(RowSource& rows, const SaveOptions& options) {
  // Alpha is written only if some pixel needs it, so an opaque picture in a format with alpha is
  // stored with three channels. The pixel buffer, the basic info and the frame format must all
  // agree with this one flag.
  const bool alpha = !rows.Opaque(ThreadBudget());
  const bool wide = IsSixteenBit(rows.Format());
  const std::vector<std::uint8_t> pixels = EncoderPixels(rows, alpha);
  if (pixels.empty()) return {};
  std::unique_ptr<JxlEncoder, EncoderDeleter> encoder(JxlEncoderCreate(nullptr));
  RunnerPtr runner = MakeRunner();
  if (!encoder || !runner ||
      JxlEncoderSetParallelRunner(encoder.get(), JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS)
    return {};
  const bool lossless = options.sourceLossless;
  const SaveMetadata* metadata = options.metadata;
  const bool boxes = metadata != nullptr && (!metadata->exif.empty() || !metadata->xmp.empty());
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<std::uint32_t>(rows.Width());
  info.ysize = static_cast<std::uint32_t>(rows.Height());
  info.bits_per_sample = wide ? 16 : 8;
  info.num_color_channels = 3;
  // Alpha counts as an extra channel, so both fields have to be set together or the encoder
  // refuses the basic info.
  info.alpha_bits = alpha ? info.bits_per_sample : 0;
  info.num_extra_channels = alpha ? 1 : 0;
  // A profile the decoder cannot express as an encoding would come back as other pixels with a
  // made-up profile after the perceptual (XYB) coding, so such pictures keep their own space.
  const bool ownProfile = metadata != nullptr && !metadata->icc.empty();
  info.uses_original_profile = lossless || ownProfile ? JXL_TRUE : JXL_FALSE;
  // A bare codestream cannot carry boxes, so the container is requested only when there is Exif or
  // XMP to store. Both calls must come before the first box is added.
  if (boxes && (JxlEncoderUseContainer(encoder.get(), JXL_TRUE) != JXL_ENC_SUCCESS ||
                JxlEncoderUseBoxes(encoder.get()) != JXL_ENC_SUCCESS))
    return {};
  // The colour calls below depend on the basic info, so it goes first.
  if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS) return {};
  if (metadata != nullptr && !metadata->icc.empty()) {
    if (JxlEncoderSetICCProfile(encoder.get(), metadata->icc.data(), metadata->icc.size()) != JXL_ENC_SUCCESS) return {};
  } else {
    // Without a profile the samples are declared as sRGB. JXL_FALSE means not grey, matching the
    // three colour channels above.
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    if (JxlEncoderSetColorEncoding(encoder.get(), &srgb) != JXL_ENC_SUCCESS) return {};
  }
  if (boxes) {
    if (!metadata->exif.empty()) {
      const std::vector<std::uint8_t> exif = WithOffsetPrefix(metadata->exif);
      if (JxlEncoderAddBox(encoder.get(), "Exif", exif.data(), exif.size(), JXL_FALSE) != JXL_ENC_SUCCESS) return {};
    }
    if (!metadata->xmp.empty() &&
        JxlEncoderAddBox(encoder.get(), "xml ", reinterpret_cast<const std::uint8_t*>(metadata->xmp.data()),
                         metadata->xmp.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
      return {};
    // Closes only the boxes; the image frame can still be added.
    JxlEncoderCloseBoxes(encoder.get());
  }
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
  if (settings == nullptr) return {};
  // Lossless coding is possible only with uses_original_profile set, which is why the basic info
  // above takes the same flag into account.
  const bool set = lossless ? JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS
                            : JxlEncoderSetFrameDistance(settings, DistanceOfQuality(options.quality > 0 ? options.quality
                                                                                                        : kDefaultQuality)) ==
                                  JXL_ENC_SUCCESS;
  if (!set) return {};
  // As many samples a pixel as the basic info declares.
  const JxlPixelFormat format{alpha ? 4u : 3u, wide ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS) {
    SetFailureReason("the JPEG XL encoder failed");
    return {};
  }
  // Without this the encoder would wait for further frames and never report success in the loop
  // below.
  JxlEncoderCloseInput(encoder.get());
  std::vector<std::uint8_t> out(64 * 1024);
  std::uint8_t* next = out.data();
  std::size_t avail = out.size();
  for (;;) {
    const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &avail);
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) {
      SetFailureReason("the JPEG XL encoder failed");
      return {};
    }
    // The resize may move the buffer, so the write position is kept as an offset and the pointer
    // rebuilt from it. With 65536 bytes used, the buffer becomes 131072 and 65536 are available.
    const std::size_t used = static_cast<std::size_t>(next - out.data());
    out.resize(out.size() * 2);
    next = out.data() + used;
    avail = out.size() - used;
  }
  // Cuts off the part of the buffer the encoder did not fill.
  out.resize(static_cast<std::size_t>(next - out.data()));
  return out;
}

// One pass of the decoder over the file's bytes: with `pixels`, the first frame as a bitmap;
// the boxes and the colour profile always, into the picture's metadata. `path` names the file
// in a refusal.
LoadedPicture Run(std::span<const std::uint8_t> bytes, const std::string& path, bool pixels) {
  // The bitmap and the metadata are put in only after the loop, so every early return inside it
  // hands back a picture without either.
  LoadedPicture picture;
  std::unique_ptr<JxlDecoder, DecoderDeleter> decoder(JxlDecoderCreate(nullptr));
  if (!decoder) return picture;
  JxlDecoder* dec = decoder.get();
  // The metadata pass asks for neither frames nor pixels, so no bitmap is made and no image buffer
  // is requested.
  const int events = pixels ? JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE | JXL_DEC_BOX
                            : JXL_DEC_COLOR_ENCODING | JXL_DEC_BOX;
  if (JxlDecoderSubscribeEvents(dec, events) != JXL_DEC_SUCCESS || JxlDecoderSetDecompressBoxes(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
    return picture;
  // Boxes may follow the codestream. Once the input is closed, the decoder knows that nothing more
  // comes and can report the end.
  JxlDecoderCloseInput(dec);

  JxlBasicInfo info{};
  JxlBoxes boxes;
  std::vector<std::uint8_t> icc;
  std::vector<std::uint8_t> decoded;
  BitmapPtr bitmap;
  JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_LITTLE_ENDIAN, 0};
  int frames = 0;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    if (status == JXL_DEC_SUCCESS) break;
    if (status == JXL_DEC_ERROR) {
      SetFailureReason("cannot be decoded as JPEG XL");
      return picture;
    }
    if (status == JXL_DEC_NEED_MORE_INPUT) {
      if (!pixels || (bitmap && frames > 0)) break;  // what follows is not needed
      SetFailureReason("ends early: the picture is incomplete");
      return picture;
    }
    // None of the subscribed events marks the end of a box, so the next box or frame event is
    // taken as the end. The release must come before OpenBox below, which sets a new buffer.
    if (status == JXL_DEC_BOX || status == JXL_DEC_FRAME || status == JXL_DEC_FULL_IMAGE) ReleaseBox(dec, &boxes);
    if (status == JXL_DEC_BASIC_INFO) {
      if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) return picture;
      const bool swapped = info.orientation >= JXL_ORIENT_TRANSPOSE;
      const std::int64_t width = swapped ? info.ysize : info.xsize;
      const std::int64_t height = swapped ? info.xsize : info.ysize;
      // Deeper samples are held at 16 bits; 8 bits or fewer at 8.
      const bool wide = info.bits_per_sample > 8;
      // The size comes from the file, so it is checked before any pixel memory is allocated.
      if (!PictureFitsInMemory(path, width, height, wide ? 16 : 8)) return picture;
      const bool alpha = info.alpha_bits > 0;
      // Native byte order lets ToBitmap copy 16-bit samples as they are. Grey pictures are asked
      // for as three channels too, so the bitmap is always colour.
      format = {alpha ? 4u : 3u, wide ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
      bitmap = CreateBitmap(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                            WithDepth(alpha ? kBgra8 : kBgr8, wide ? 16 : 8), PixelBuffer::Init::Uninitialized, true);
      if (!bitmap) return picture;
    } else if (status == JXL_DEC_COLOR_ENCODING) {
      icc = DataProfile(dec);
    } else if (status == JXL_DEC_FRAME) {
      // Later frames are skipped but still counted, for the note after the loop.
      if (++frames > 1 && JxlDecoderSkipCurrentFrame(dec) != JXL_DEC_SUCCESS) return picture;
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      std::size_t size = 0;
      if (JxlDecoderImageOutBufferSize(dec, &format, &size) != JXL_DEC_SUCCESS) return picture;
      try {
        // The decoder writes into this vector until the full image is reported, so it must not be
        // resized in between.
        decoded.resize(size);
      } catch (const std::bad_alloc&) {
        SetFailureReason("out of memory");
        return picture;
      }
      if (JxlDecoderSetImageOutBuffer(dec, &format, decoded.data(), size) != JXL_DEC_SUCCESS) return picture;
    } else if (status == JXL_DEC_FULL_IMAGE) {
      if (frames == 1) ToBitmap(decoded, format.data_type == JXL_TYPE_UINT16, static_cast<int>(format.num_channels), bitmap.get());
    } else if (status == JXL_DEC_BOX) {
      OpenBox(dec, &boxes);
    } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
      if (!GrowBox(dec, &boxes)) return picture;
    }
  }
  // A box at the very end of the file has no later event to close it, so its spare bytes are cut
  // here.
  ReleaseBox(dec, &boxes);
  picture.metadata.exif = TiffStructureOf(boxes.exif, true);
  picture.metadata.xmp.assign(boxes.xmp.begin(), boxes.xmp.end());
  picture.metadata.icc = std::move(icc);
  if (!pixels) return picture;
  if (!bitmap || frames == 0) return picture;
  if (frames > 1) AddNote("only the first of " + std::to_string(frames) + " frames was turned");
  picture.lossless = info.uses_original_profile == JXL_TRUE;
  picture.grey = info.num_color_channels == 1;
  picture.bitmap = std::move(bitmap);
  return picture;
}

}  // namespace

LoadedPicture DecodeJxl(const PictureFile& file) { return Run(file.bytes, file.path, true); }

PictureMetadata ReadJxlMetadata(std::span<const std::uint8_t> bytes) {
  // The path can be empty: it is used only in the basic info branch, which this pass does not
  // subscribe to.
  PictureMetadata metadata = Run(bytes, std::string(), false).metadata;
  (void)TakeFailureReason();  // the decoder has read these bytes already; it tells any failure
  ValidateMetadataBlocks(&metadata);
  return metadata;
}


bool StartsLikeJxl(std::span<const std::uint8_t> head) {
  static constexpr std::uint8_t kContainer[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  // Sizes are checked before bytes are read, so an empty head gives false and one shorter than the
  // container signature can match only as a bare codestream.
  const bool codestream = head.size() >= 2 && head[0] == 0xFF && head[1] == 0x0A;
  return codestream || (head.size() >= sizeof kContainer && std::memcmp(head.data(), kContainer, sizeof kContainer) == 0);
}

bool SaveJxl(const std::string& path, RowSource& rows, const SaveOptions& options) {
  if (!IsWritableSource(rows)) return false;
  // Encoding finishes before the path is touched, so a failed encoding leaves any file there as it
  // was.
  const std::vector<std::uint8_t> encoded = Encode(rows, options);
  if (encoded.empty()) return false;
  return WriteEncodedFile(path, encoded);
}
