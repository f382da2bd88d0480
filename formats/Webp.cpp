/*
 * Turns whole WebP files in memory into bitmaps and metadata, and rows of pixels into WebP files,
 * through libwebp. A decode reads the bitstream's features, opens a demuxer for the canvas size
 * and frame count, checks that size and only then picks the animation or the still decoder. A save
 * runs Encode, WithMetadata and WriteEncodedFile in turn, and an empty byte vector is how a failed
 * stage tells the next. Demuxer and muxer point into the bytes they are given, so those must
 * outlive them.
 */
#include "formats/Webp.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "formats/Metadata.h"
#include "formats/detail/EncodedFile.h"
#include "formats/detail/MetadataBlocks.h"
#include "platform/Diagnostics.h"
#include "platform/PictureLimit.h"
#include "platform/ThreadBudget.h"

namespace {

// The largest side the format can hold.
constexpr int kMaxSide = 16383;
constexpr int kDefaultQuality = 90;

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// Copies the first chunk of that name, since the iterator only points into the file's bytes; an
// absent chunk gives an empty vector.
std::vector<std::uint8_t> ChunkOf(WebPDemuxer* demux, const char fourcc[4]) {
  WebPChunkIterator chunk;
  std::vector<std::uint8_t> bytes;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk)) bytes.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
  WebPDemuxReleaseChunkIterator(&chunk);
  return bytes;
}

PictureMetadata MetadataOf(WebPDemuxer* demux) {
  PictureMetadata metadata;
  metadata.exif = TiffStructureOf(ChunkOf(demux, "EXIF"), false);
  // The space belongs to the name: chunk names are four characters long.
  const std::vector<std::uint8_t> xmp = ChunkOf(demux, "XMP ");
  metadata.xmp.assign(xmp.begin(), xmp.end());
  metadata.icc = ChunkOf(demux, "ICCP");
  ValidateMetadataBlocks(&metadata);
  return metadata;
}

// The first frame of an animation, composed on its canvas as a viewer shows it.
BitmapPtr DecodeFirstFrame(const WebPData& data, int width, int height, int frames) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return nullptr;
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) return nullptr;
  // The composed canvas stays the decoder's and goes with it, hence the copy below.
  std::uint8_t* pixels = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) {
    SetFailureReason("ends early: the picture is incomplete");
    return nullptr;
  }
  BitmapPtr bitmap = CreateBitmap(width, height, 32, PixelBuffer::Init::Uninitialized, true);
  if (!bitmap) return nullptr;
  // The canvas comes packed at width * 4 bytes a row (100 pixels: 400 bytes) while the bitmap has
  // a stride of its own, so the rows are copied one by one. `width` and `height` must be the
  // canvas size, or the copy would run off the decoder's buffer.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) std::memcpy(bitmap->MemoryRow(y), pixels + static_cast<std::size_t>(y) * rowBytes, rowBytes);
  if (frames > 1) AddNote("only the first of " + std::to_string(frames) + " frames was turned");
  return bitmap;
}

// Has libwebp write straight into the bitmap's memory, so that no second copy of the pixels is
// held.
BitmapPtr DecodeStill(const WebPData& data, int width, int height, bool alpha) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return nullptr;
  BitmapPtr bitmap = CreateBitmap(width, height, alpha ? 32 : 24, PixelBuffer::Init::Uninitialized, true);
  if (!bitmap) return nullptr;
  config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
  // Marks the memory as not libwebp's own, so WebPFreeDecBuffer leaves the bitmap's pixels alone.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = bitmap->pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(bitmap->stride);
  config.output.u.RGBA.size = bitmap->pixels.size();
  const VP8StatusCode status = WebPDecode(data.bytes, data.size, &config);
  WebPFreeDecBuffer(&config.output);
  // A file cut short fails whole: rows already decoded are dropped with the bitmap.
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) {
    SetFailureReason("ends early: the picture is incomplete");
    return nullptr;
  }
  return status == VP8_STATUS_OK ? std::move(bitmap) : nullptr;
}

std::vector<std::uint8_t> Encode(RowSource& source, const SaveOptions& options) {
  const std::vector<std::uint8_t> rows = EncoderRows(source, false, 4);
  if (rows.empty()) return {};
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return {};
  // Zero or less counts as no quality given. Only the lossy branch uses the result.
  const int quality = options.quality > 0 ? options.quality : kDefaultQuality;
  if (options.sourceLossless) {
    // The preset turns lossless coding on and writes quality and method itself, so the assignments
    // to them have to come after it.
    WebPConfigLosslessPreset(&config, 6);
    config.quality = 75;  // with `method`, how hard the lossless coder searches
    config.method = 4;
    config.exact = 1;     // keep the colours under transparent pixels
  } else {
    config.quality = static_cast<float>(quality);
  }
  // Its one helper thread codes the alpha plane beside the colours.
  config.thread_level = ThreadBudget() > 1 ? 1 : 0;
  // Makes the import keep ARGB instead of converting to YUV, which lossless coding needs. Like the
  // size, it has to be set before the import, which allocates by it.
  picture.use_argb = 1;
  picture.width = source.Width();
  picture.height = source.Height();
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  std::vector<std::uint8_t> encoded;
  if (WebPPictureImportBGRA(&picture, rows.data(), source.Width() * 4) && WebPEncode(&config, &picture))
    encoded.assign(writer.mem, writer.mem + writer.size);
  else
    SetFailureReason("the WebP encoder failed");
  // Reached on success and on failure; `encoded` holds its own copy of the writer's memory by now.
  WebPPictureFree(&picture);
  WebPMemoryWriterClear(&writer);
  return encoded;
}

// The encoded picture with the metadata chunks added (a VP8X header is made as they need).
std::vector<std::uint8_t> WithMetadata(std::vector<std::uint8_t> encoded, const SaveMetadata* metadata) {
  // With nothing to add the bytes pass through unchanged, an empty vector from a failed Encode
  // included.
  if (metadata == nullptr || (metadata->exif.empty() && metadata->xmp.empty() && metadata->icc.empty())) return encoded;
  const WebPData image{encoded.data(), encoded.size()};
  // The 0 means no copy: the mux refers to `encoded` until the file is assembled.
  std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&image, 0));
  if (!mux) return {};
  const auto set = [&](const char* fourcc, const std::uint8_t* bytes, std::size_t size) {
    // An empty block is left out and counts as success.
    if (size == 0) return true;
    const WebPData chunk{bytes, size};
    return WebPMuxSetChunk(mux.get(), fourcc, &chunk, 1) == WEBP_MUX_OK;
  };
  if (!set("EXIF", metadata->exif.data(), metadata->exif.size()) ||
      !set("XMP ", reinterpret_cast<const std::uint8_t*>(metadata->xmp.data()), metadata->xmp.size()) ||
      !set("ICCP", metadata->icc.data(), metadata->icc.size()))
    return {};
  WebPData assembled;
  WebPDataInit(&assembled);
  if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) return {};
  // The assembled file is in libwebp's memory, so it is copied out before WebPDataClear frees it.
  std::vector<std::uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return bytes;
}

}  // namespace

LoadedPicture DecodeWebp(const PictureFile& file) {
  LoadedPicture picture;
  const WebPData data{file.bytes.data(), file.bytes.size()};
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data.bytes, data.size, &features) != VP8_STATUS_OK) return picture;
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
  if (!demux) {
    SetFailureReason("ends early: the picture is incomplete");
    return picture;
  }
  const int width = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
  const int height = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
  // Checked before either decoder allocates a canvas of this size.
  if (!PictureFitsInMemory(file.path, width, height)) return picture;
  const int frames = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
  // A frame of an animation may cover only part of the canvas, so it needs the decoder that
  // composes; a still goes directly into the bitmap.
  picture.bitmap = features.has_animation ? DecodeFirstFrame(data, width, height, frames)
                                          : DecodeStill(data, width, height, features.has_alpha != 0);
  // Format 2 is lossless, 1 lossy and 0 undefined or mixed, so only a picture known to be lossless
  // is marked so.
  picture.lossless = features.format == 2;
  return picture;
}

// The result holds copies and does not depend on `bytes` afterwards. Bytes the demuxer refuses
// give empty metadata.
PictureMetadata ReadWebpMetadata(std::span<const std::uint8_t> bytes) {
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
  return demux ? MetadataOf(demux.get()) : PictureMetadata{};
}

// Bytes 4 to 7 are the RIFF size and are not compared; the length test comes first so that neither
// comparison reads past the end.
bool StartsLikeWebp(std::span<const std::uint8_t> head) {
  return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

bool SaveWebp(const std::string& path, RowSource& rows, const SaveOptions& options) {
  if (!IsWritableSource(rows)) return false;
  // A side of 16384 is refused here, before Encode takes memory for the whole picture.
  if (rows.Width() > kMaxSide || rows.Height() > kMaxSide) {
    SetFailureReason("WebP holds at most 16383 x 16383 pixels");
    return false;
  }
  std::vector<std::uint8_t> encoded = WithMetadata(Encode(rows, options), options.metadata);
  // Stops before the file at `path` is touched, whichever stage failed.
  if (encoded.empty()) return false;
  return WriteEncodedFile(path, encoded);
}
