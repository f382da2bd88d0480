/*
 * Develops a camera RAW file into an 8-bit B, G, R bitmap with libraw, and reads its EXIF, XMP and
 * IPTC separately with exiv2. Decoding runs in a fixed order: open, check the size, unpack,
 * process, then copy the result out; a libraw step that fails records a reason and leaves the
 * picture without a bitmap. Metadata trouble costs the metadata alone, as that path never touches
 * the pixels.
 */
#include "formats/Raw.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <new>
#include <utility>
#include <vector>

#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>
#include <libraw/libraw.h>

#include "formats/Metadata.h"
#include "formats/detail/EncodedFile.h"
#include "formats/detail/MetadataBlocks.h"
#include "formats/detail/MetadataExiv2.h"
#include "formats/detail/MetadataTags.h"
#include "platform/Diagnostics.h"
#include "platform/PictureLimit.h"

namespace {

// The image comes from libraw's own allocator, so it must go back through dcraw_clear_mem, not
// delete.
struct ProcessedImageDeleter {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// Scales 0..65535 to 0..255, rounding to nearest: 128 gives 0, 129 gives 1, 65535 gives 255. The
// largest product, 16744192, fits in 32 bits.
std::uint8_t Narrow(std::uint16_t value) { return static_cast<std::uint8_t>((value * 255u + 32767u) / 65535u); }

// What exiv2 reads of the file; nothing (and no note) for the RAW kinds it does not know.
PictureMetadata MetadataOf(std::span<const std::uint8_t> bytes) {
  PictureMetadata metadata;
  std::string why;
  const bool ok = Guarded(
      [&] {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        if (image.get() == nullptr) return true;
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        RemoveImageStructureTags(exif);
        if (!exif.empty()) {
          Exiv2::Blob blob;
          // Keeps the file's byte order; one that exiv2 leaves unset is written as little-endian.
          Exiv2::ExifParser::encode(blob, image->byteOrder() == Exiv2::bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian, exif);
          metadata.exif.assign(blob.begin(), blob.end());
        }
        metadata.xmp = image->xmpPacket();
        if (!image->iptcData().empty()) {
          const Exiv2::DataBuf records = Exiv2::IptcParser::encode(image->iptcData());
          metadata.iptc.assign(records.pData_, records.pData_ + records.size_);
        }
        return true;
      },
      &why);
  if (!ok) {
    if (why != "not readable") Drop("EXIF", why);
    // All or nothing: EXIF already stored is given up too when a later block fails.
    return {};
  }
  ValidateMetadataBlocks(&metadata);
  return metadata;
}

const char* ReasonOf(int error) {
  switch (error) {
    case LIBRAW_FILE_UNSUPPORTED:
      return "not a camera RAW file libraw knows";
    case LIBRAW_DATA_ERROR:
    case LIBRAW_IO_ERROR:
      return "ends early or is damaged: the picture is incomplete";
    case LIBRAW_UNSUFFICIENT_MEMORY:
    case LIBRAW_TOO_BIG:
      return "out of memory";
    default:
      return "cannot be developed";
  }
}

}  // namespace

LoadedPicture DecodeRaw(const PictureFile& file) try {
  LoadedPicture picture;
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  libraw_output_params_t& params = raw->imgdata.params;
  params.use_camera_wb = 1;
  params.output_color = 1;  // sRGB
  params.output_bps = 16;
  // libraw reads through the buffer but never writes it.
  int error = raw->open_buffer(const_cast<std::uint8_t*>(file.bytes.data()), file.bytes.size());
  if (error != LIBRAW_SUCCESS) {
    SetFailureReason(ReasonOf(error));
    return picture;
  }
  const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
  // The dimensions are known once the file is open, so an oversized picture is turned away before
  // unpack allocates for it.
  if (!PictureFitsInMemory(file.path, sizes.width, sizes.height)) return picture;
  if ((error = raw->unpack()) != LIBRAW_SUCCESS || (error = raw->dcraw_process()) != LIBRAW_SUCCESS) {
    SetFailureReason(ReasonOf(error));
    return picture;
  }
  std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter> image(raw->dcraw_make_mem_image(&error));
  if (!image || image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || image->bits != 16) {
    // An image of the wrong kind can arrive with error still at success, which ReasonOf turns into
    // its default text.
    SetFailureReason(ReasonOf(error));
    return picture;
  }
  // The processed image is an allocation of its own, so libraw's working buffers can go before the
  // bitmap is made, which lowers the peak memory.
  raw.reset();
  BitmapPtr bitmap = CreateBitmap(image->width, image->height, 24, PixelBuffer::Init::Uninitialized, true);
  if (!bitmap) return picture;
  const auto* samples = reinterpret_cast<const std::uint16_t*>(image->data);
  for (int y = 0; y < image->height; ++y) {
    std::uint8_t* out = bitmap->MemoryRow(y);
    const std::uint16_t* in = samples + static_cast<std::size_t>(y) * image->width * 3;
    for (int x = 0; x < image->width; ++x) {
      // libraw gives R, G, B; the bitmap takes B, G, R.
      out[3 * x] = Narrow(in[3 * x + 2]);
      out[3 * x + 1] = Narrow(in[3 * x + 1]);
      out[3 * x + 2] = Narrow(in[3 * x]);
    }
  }
  picture.bitmap = std::move(bitmap);
  return picture;
} catch (const std::bad_alloc&) {
  SetFailureReason("out of memory");
  return {};
}

bool StartsLikeRaw(std::span<const std::uint8_t> head) {
  const auto at = [&](std::size_t offset, std::string_view bytes) {
    return head.size() >= offset + bytes.size() && std::memcmp(head.data() + offset, bytes.data(), bytes.size()) == 0;
  };
  // The explicit length 4 keeps the trailing zero byte in the comparison; a plain literal would
  // end before it. "II*" with its zero opens any little-endian TIFF, so "CR" at offset 8 is needed
  // as well.
  return at(0, "FUJIFILMCCD-RAW") || at(0, "IIRO") || at(0, "IIRS") || at(0, "MMOR") ||
         at(0, std::string_view("IIU\0", 4)) || (at(0, std::string_view("II*\0", 4)) && at(8, "CR")) ||
         (at(4, "ftyp") && at(8, "crx "));
}

PictureMetadata ReadRawMetadata(std::span<const std::uint8_t> bytes) try {
  return MetadataOf(bytes);
} catch (const std::bad_alloc&) {
  AddNote("metadata dropped (out of memory)");
  return {};
}
