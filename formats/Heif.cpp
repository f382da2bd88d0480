/*
 * Reads and writes HEIF and AVIF pictures through libheif, translating between its interleaved RGB
 * images and the program's B, G, R bitmaps and row sources. Decoding parses the file bytes in a
 * context, takes the primary image's handle, checks depth and size, decodes, and copies the
 * samples into a bitmap. Metadata is read by a separate call that parses the same bytes again
 * without decoding pixels. Both save functions share one path, which fills an image from the rows,
 * encodes it, attaches the metadata blocks, and collects the finished file in memory before
 * writing it out. Failures of libheif calls on these paths are turned into a recorded reason and a
 * null or false result.
 */
#include "formats/Heif.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <libheif/heif.h>

#include "formats/Metadata.h"
#include "formats/detail/EncodedFile.h"
#include "formats/detail/MetadataBlocks.h"
#include "platform/Diagnostics.h"
#include "platform/PictureLimit.h"
#include "platform/ThreadBudget.h"

namespace {

// Used when SaveOptions::quality is 0 or less.
constexpr int kDefaultQuality = 90;
// How hard the AV1 encoder searches (0 slowest .. 9): its default takes minutes a picture.
constexpr int kAv1Speed = 6;

// libheif objects are plain C pointers with a release function per kind, so each deleter pairs a
// type with its own; unique_ptr never calls one on null.
struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct EncoderDeleter {
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct DecodingOptionsDeleter {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;
using ImagePtr = std::unique_ptr<heif_image, ImageDeleter>;

// Returns true on an error, so callers can test a libheif call and leave in one condition. The
// reason is prefixed with `what`, as in "no encoder: ...", except for data that ends early, which
// gets a fixed wording of its own.
bool Failed(const heif_error& error, const char* what) {
  if (error.code == heif_error_Ok) return false;
  if (error.code == heif_error_Invalid_input && error.subcode == heif_suberror_End_of_data)
    SetFailureReason("ends early: the picture is incomplete");
  else
    SetFailureReason(std::string(what) + ": " + (error.message != nullptr ? error.message : "unknown error"));
  return true;
}

// Returns the first block of the type that is not empty and can be read, looking at no more than 8
// of them. An unreadable block is passed over for the next one, and an empty vector means none was
// found. A null `contentType` accepts any content; otherwise it must match exactly.
std::vector<std::uint8_t> MetadataBlock(const heif_image_handle* handle, const char* type, const char* contentType) {
  heif_item_id ids[8];
  const int count = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids, 8);
  for (int i = 0; i < count; ++i) {
    if (contentType != nullptr) {
      const char* content = heif_image_handle_get_metadata_content_type(handle, ids[i]);
      if (content == nullptr || std::strcmp(content, contentType) != 0) continue;
    }
    std::vector<std::uint8_t> bytes(heif_image_handle_get_metadata_size(handle, ids[i]));
    if (bytes.empty() || heif_image_handle_get_metadata(handle, ids[i], bytes.data()).code != heif_error_Ok) continue;
    return bytes;
  }
  return {};
}

PictureMetadata MetadataOf(const heif_image_handle* handle) {
  PictureMetadata metadata;
  metadata.exif = TiffStructureOf(MetadataBlock(handle, "Exif", nullptr), true);
  // XMP has no item type of its own: it is a "mime" item told apart from others by its content
  // type.
  const std::vector<std::uint8_t> xmp = MetadataBlock(handle, "mime", "application/rdf+xml");
  metadata.xmp.assign(xmp.begin(), xmp.end());
  const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
  // Only these two kinds carry ICC bytes. A profile given as nclx code numbers has none, so the
  // metadata then has no ICC block.
  if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
    metadata.icc.resize(heif_image_handle_get_raw_color_profile_size(handle));
    // The buffer is already sized, so a failed read must clear it or a block of zeros would pass
    // for a profile.
    if (metadata.icc.empty() || heif_image_handle_get_raw_color_profile(handle, metadata.icc.data()).code != heif_error_Ok)
      metadata.icc.clear();
  }
  ValidateMetadataBlocks(&metadata);
  return metadata;
}

// Samples of more than 8 bits (10 or 12) are held at 16 bits, scaled and rounded once:
// v * 65535 / max.
std::uint16_t Widen(std::uint16_t value, std::uint32_t max) {
  // Adding max / 2 rounds to the nearest value. At 10 bits max is 1023: 1023 becomes 65535, and
  // 512 becomes (512 * 65535 + 511) / 1023 = 32800. The clamp to max keeps the result within 16
  // bits, and even at max 65535 the product still fits in 32 bits.
  return static_cast<std::uint16_t>((std::min<std::uint32_t>(value, max) * 65535u + max / 2) / max);
}

// Copies the interleaved plane into a new bitmap, swapping red and blue. `bits` must agree with
// the chroma the image was decoded to: 8 reads one byte a sample, more reads two. Null when the
// image has no interleaved plane or the bitmap cannot be made.
BitmapPtr BitmapOf(const heif_image* image, int width, int height, bool alpha, int bits) {
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  if (plane == nullptr) return nullptr;
  const bool wide = bits > 8;
  BitmapPtr bitmap = CreateBitmap(width, height, WithDepth(alpha ? kBgra8 : kBgr8, wide ? 16 : 8),
                                  PixelBuffer::Init::Uninitialized, true);
  if (!bitmap) return nullptr;
  const int channels = alpha ? 4 : 3;
  const std::uint32_t max = (1u << bits) - 1;
  static constexpr int kFrom[4] = {2, 1, 0, 3};  // B, G, R, A from R, G, B, A
  for (int y = 0; y < height; ++y) {
    // Rows are found by the stride, since libheif may pad them beyond width times channels.
    const std::uint8_t* in = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    std::uint8_t* out = bitmap->MemoryRow(y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // Indices count samples, not bytes. For x = 1 without alpha, blue (c = 0) comes from
        // sample 3 + 2 = 5 and goes to sample 3; wide samples double both to get byte offsets.
        const std::size_t from = static_cast<std::size_t>(x * channels + kFrom[c]);
        const std::size_t to = static_cast<std::size_t>(x * channels + c);
        if (!wide) {
          out[to] = in[from];
          continue;
        }
        // Low byte first, matching the _LE chroma chosen in DecodeHeif.
        const std::uint16_t v = Widen(static_cast<std::uint16_t>(in[2 * from] | (in[2 * from + 1] << 8)), max);
        std::memcpy(out + 2 * to, &v, 2);
      }
    }
  }
  return bitmap;
}

// The callback heif_context_write hands its output to; `target` is the vector passed there. It
// appends, so output arriving in several pieces is kept in order.
heif_error WriteToVector(heif_context*, const void* data, size_t size, void* target) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(target);
  const auto* begin = static_cast<const std::uint8_t*>(data);
  bytes->insert(bytes->end(), begin, begin + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Copies the rows into an 8-bit RGB or RGBA image for the encoder. Null when libheif refuses the
// image or the rows cannot all be had, so a partly filled picture is never encoded.
ImagePtr ImageOf(RowSource& rows, bool alpha) {
  heif_image* raw = nullptr;
  if (Failed(heif_image_create(rows.Width(), rows.Height(), heif_colorspace_RGB,
                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &raw),
             "cannot make the picture"))
    return nullptr;
  ImagePtr image(raw);
  if (Failed(heif_image_add_plane(image.get(), heif_channel_interleaved, rows.Width(), rows.Height(), 8),
             "cannot make the picture"))
    return nullptr;
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  const std::size_t rowBytes = static_cast<std::size_t>(rows.Width()) * (alpha ? 4 : 3);
  const bool whole = ForEachEncoderRow(rows, true, alpha ? 4 : 3, [&](std::int32_t y, const std::uint8_t* row) {
    // Only the row's own bytes are copied, while the target advances by the stride, which may be
    // larger.
    std::memcpy(plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), row, rowBytes);
    return true;
  });
  if (!whole) return nullptr;
  return image;
}

// The encoders start a thread per core of their own unless told otherwise. An encoder that
// does not know the setting still encodes, only on its own count.
void KeepEncoderWithinBudget(heif_encoder* encoder, heif_compression_format format) {
  // The results of the settings below are ignored on purpose, since a refused one costs only
  // speed.
  const int budget = ThreadBudget();
  if (format == heif_compression_AV1) {
    heif_encoder_set_parameter_integer(encoder, "threads", budget);
  } else {
    // x265's pool counts its threads beside the calling one; "none" keeps all on the caller.
    const std::string pools = budget > 1 ? std::to_string(budget) : "none";
    heif_encoder_set_parameter_string(encoder, "x265:pools", pools.c_str());
    // Frame threads work on several pictures at once, and a still has only one.
    heif_encoder_set_parameter_string(encoder, "x265:frame-threads", "1");
  }
}

// The order matters: the profile belongs to the image and must be set before encoding, while EXIF
// and XMP attach to the handle that encoding returns.
bool SaveHeifFile(const std::string& path, RowSource& rows, const SaveOptions& options, heif_compression_format format) {
  if (!IsWritableSource(rows)) return false;
  // Decided before the rows are copied, because it sets the plane's channel count; a source with
  // an alpha channel that is fully opaque is stored without one.
  const bool alpha = !rows.Opaque(ThreadBudget());
  ImagePtr image = ImageOf(rows, alpha);
  if (!image) return false;
  const SaveMetadata* metadata = options.metadata;
  if (metadata != nullptr && !metadata->icc.empty() &&
      Failed(heif_image_set_raw_color_profile(image.get(), "prof", metadata->icc.data(), metadata->icc.size()),
             "cannot store the colour profile"))
    return false;
  // Declared before the encoder and the handle, so that it is destroyed after them.
  ContextPtr context(heif_context_alloc());
  heif_encoder* rawEncoder = nullptr;
  if (!context || Failed(heif_context_get_encoder_for_format(context.get(), format, &rawEncoder), "no encoder"))
    return false;
  std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
  heif_encoder_set_lossy_quality(encoder.get(), options.quality > 0 ? options.quality : kDefaultQuality);
  if (format == heif_compression_AV1) heif_encoder_set_parameter_integer(encoder.get(), "speed", kAv1Speed);
  // x265's own default: half the time of libheif's "slow" for files of the same size.
  if (format == heif_compression_HEVC) heif_encoder_set_parameter_string(encoder.get(), "preset", "medium");
  KeepEncoderWithinBudget(encoder.get(), format);
  heif_image_handle* rawHandle = nullptr;
  if (Failed(heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &rawHandle),
             "the encoder failed"))
    return false;
  HandlePtr handle(rawHandle);
  if (metadata != nullptr) {
    if (!metadata->exif.empty() &&
        Failed(heif_context_add_exif_metadata(context.get(), handle.get(), metadata->exif.data(),
                                              static_cast<int>(metadata->exif.size())),
               "cannot store EXIF"))
      return false;
    if (!metadata->xmp.empty() &&
        Failed(heif_context_add_XMP_metadata(context.get(), handle.get(), metadata->xmp.data(),
                                             static_cast<int>(metadata->xmp.size())),
               "cannot store XMP"))
      return false;
  }
  // The file is built whole in memory, so a failure in any step before WriteEncodedFile leaves the
  // target path untouched.
  std::vector<std::uint8_t> bytes;
  heif_writer writer{1, WriteToVector};
  if (Failed(heif_context_write(context.get(), &writer, &bytes), "cannot write")) return false;
  return WriteEncodedFile(path, bytes);
}

// The file's primary image, or null with the reason recorded.
HandlePtr PrimaryImage(heif_context* context, std::span<const std::uint8_t> bytes) {
  // Set before anything is decoded, so libheif uses no more than one decoding thread of its own.
  heif_context_set_max_decoding_threads(context, 1);
  // The context refers to the caller's bytes instead of copying them, so they must stay alive and
  // unchanged until decoding or metadata reading is done.
  if (Failed(heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr), "not a HEIF file"))
    return nullptr;
  heif_image_handle* handle = nullptr;
  if (Failed(heif_context_get_primary_image_handle(context, &handle), "no primary image")) return nullptr;
  return HandlePtr(handle);
}

}  // namespace

// Any failure returns the picture with a null bitmap. The metadata is left empty here, as
// ReadHeifMetadata supplies it.
LoadedPicture DecodeHeif(const PictureFile& file) {
  LoadedPicture picture;
  ContextPtr context(heif_context_alloc());
  if (!context) return picture;
  const HandlePtr handle = PrimaryImage(context.get(), file.bytes);
  if (!handle) return picture;
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
  // libheif answers a negative depth when it cannot tell, which is refused here too.
  if (bits < 8 || bits > 16) {
    SetFailureReason("samples of " + std::to_string(bits) + " bits are not supported");
    return picture;
  }
  // Checked from the declared size before decoding, so an oversized picture is turned away before
  // its pixels take memory.
  if (!PictureFitsInMemory(file.path, width, height, bits > 8 ? 16 : 8)) return picture;
  // Exactly 8 bits gives one byte a sample; deeper pictures come as two bytes, low byte first.
  const heif_chroma chroma = bits == 8 ? (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB)
                                       : (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE);
  heif_image* rawImage = nullptr;
  if (Failed(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, nullptr), "cannot be decoded"))
    return picture;
  ImagePtr image(rawImage);
  // The decoded size follows the file's transforms (a turn swaps the sides).
  const int decodedWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int decodedHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
  // The interleaved samples carry the depth they were decoded at.
  if (bits > 8) bits = std::clamp(heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved), 9, 16);
  picture.bitmap = BitmapOf(image.get(), decodedWidth, decodedHeight, alpha, bits);
  return picture;
}

// Parses the container with a context of its own and decodes no pixels. Bytes that cannot be
// parsed give empty metadata.
PictureMetadata ReadHeifMetadata(std::span<const std::uint8_t> bytes) {
  ContextPtr context(heif_context_alloc());
  if (!context) return {};
  const HandlePtr handle = PrimaryImage(context.get(), bytes);
  (void)TakeFailureReason();  // the decoder has read these bytes already; it tells any failure
  return handle ? MetadataOf(handle.get()) : PictureMetadata{};
}

namespace {

// The major brand of an ISO media file's ftyp box, or empty.
std::string_view MajorBrand(std::span<const std::uint8_t> head) {
  // The box starts with a 4-byte size, then "ftyp", then the 4-byte major brand, hence at least 12
  // bytes. The returned view points into `head` and must not outlive it.
  if (head.size() < 12 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return {};
  return {reinterpret_cast<const char*>(head.data() + 8), 4};
}

}  // namespace

// Only the major brand is compared, not the compatible ones listed after it. "mif1" and "msf1"
// name no coding, so a file led by either counts as HEIF whatever codes its pixels. An empty brand
// matches nothing.
bool StartsLikeHeif(std::span<const std::uint8_t> head) {
  const std::string_view brand = MajorBrand(head);
  for (std::string_view heif : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
    if (brand == heif) return true;
  return false;
}

bool StartsLikeAvif(std::span<const std::uint8_t> head) {
  const std::string_view brand = MajorBrand(head);
  return brand == "avif" || brand == "avis";
}

bool SaveHeic(const std::string& path, RowSource& rows, const SaveOptions& options) {
  return SaveHeifFile(path, rows, options, heif_compression_HEVC);
}

bool SaveAvif(const std::string& path, RowSource& rows, const SaveOptions& options) {
  return SaveHeifFile(path, rows, options, heif_compression_AV1);
}
