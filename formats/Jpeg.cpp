#include "formats/Jpeg.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <optional>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "formats/detail/CmykColour.h"
#include "formats/detail/BandPipeline.h"
#include "formats/detail/JpegBands.h"
#include "formats/detail/JpegErrors.h"
#include "formats/detail/JpegQuality.h"
#include "formats/detail/JpegScans.h"
#include "formats/detail/MetadataEmbed.h"
#include "formats/detail/Resolution.h"
#include "imaging/BlendRow.h"
#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"
#include "platform/PictureLimit.h"
#include "platform/ThreadBudget.h"

namespace {

// Where the data of a file ended early, seen from the library's warnings: its source meets the
// end of the bytes (and feeds an end-of-image marker), which may be only the missing marker,
// as the decoder reads a few bytes ahead; the data is missing once the decoder needs bits that
// are not there before a marker, the fed one or one inside a damaged scan (and would make up
// the rest of the scan).
struct JpegEnd {
  bool fileEnded = false;
  bool dataMissing = false;
  int scan = 0;             // the scan being read when the data went missing
  JDIMENSION iMcuRow = 0;   // the row of blocks being read then; total_iMCU_rows between scans
  unsigned scanComponents = 0;  // bit c: component c is in that scan
  bool firstPass = false;   // that scan was the first of its components (DC first, or sequential)
};

struct JpegReader {
  JpegErrorManager error;
  jpeg_decompress_struct info;  // zeroed, so destroying it is safe even if creation failed
  jpeg_progress_mgr progress;
  unsigned seenComponents = 0;  // bit c: component c has been in a scan
  JpegEnd end;
};

JpegReader* ReaderOf(j_common_ptr info) {
  return reinterpret_cast<JpegReader*>(reinterpret_cast<char*>(info->err) - offsetof(JpegReader, error));
}

unsigned ScanComponents(const jpeg_decompress_struct* info) {
  unsigned mask = 0;
  for (int i = 0; i < info->comps_in_scan; ++i) mask |= 1u << (info->cur_comp_info[i]->component_index & 31);
  return mask;
}

// Called before each step of reading the input: notes which components the scans cover.
void NoteScan(j_common_ptr common) {
  auto* info = reinterpret_cast<jpeg_decompress_struct*>(common);
  if (info->comps_in_scan > 0) ReaderOf(common)->seenComponents |= ScanComponents(info);
}

void NoteWarning(j_common_ptr common, int level) {
  if (level != -1) return;
  JpegEnd& end = ReaderOf(common)->end;
  const int code = common->err->msg_code;
  if (code == JWRN_JPEG_EOF) end.fileEnded = true;
  if (code != JWRN_HIT_MARKER || end.dataMissing) return;
  const auto* info = reinterpret_cast<jpeg_decompress_struct*>(common);
  end.dataMissing = true;
  end.scan = info->input_scan_number;
  end.iMcuRow = info->input_iMCU_row;
  end.scanComponents = info->comps_in_scan > 0 ? ScanComponents(info) : 0;
  end.firstPass = !info->progressive_mode || (info->Ss == 0 && info->Ah == 0);
}

// Reads up to the first scan and fixes the output layout: B, G, R for colour, one byte for
// grey, and whatever the library makes of other colour spaces (refused by the caller).
bool ReadJpegHeader(JpegReader* reader, const std::uint8_t* data, std::size_t size) {
  InstallJpegErrorManager(&reader->error);
  reader->error.base.emit_message = NoteWarning;
  reader->info.err = &reader->error.base;
  if (setjmp(reader->error.recovery)) return false;
  jpeg_create_decompress(&reader->info);
  reader->progress.progress_monitor = NoteScan;
  reader->info.progress = &reader->progress;
  jpeg_mem_src(&reader->info, data, static_cast<unsigned long>(size));
  // A CMYK picture's colours are read through its profile.
  jpeg_save_markers(&reader->info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&reader->info, TRUE);
  // The scans of a multi-scan file are then read by StartJpegDecoding, which can stop where
  // the data goes missing; the library alone would make up every row of the scan first.
  reader->info.buffered_image = jpeg_has_multiple_scans(&reader->info);
  if (reader->info.out_color_space == JCS_RGB) reader->info.out_color_space = JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&reader->info);
  return true;
}

// The rows whose data a multi-scan file held before it ended (all of them when the first pass
// of every component is whole), from where its input ended.
JDIMENSION RowsBeforeEnd(const jpeg_decompress_struct* info, const JpegReader& reader) {
  const JpegEnd& end = reader.end;
  JDIMENSION rows = info->output_height;
  const JDIMENSION rowsPerIMcu = static_cast<JDIMENSION>(info->max_v_samp_factor * DCTSIZE);
  for (int c = 0; c < info->num_components; ++c) {
    const unsigned bit = 1u << c;
    JDIMENSION reach = info->output_height;
    const bool inEndScan = (end.scanComponents & bit) != 0 && end.iMcuRow < info->total_iMCU_rows;
    if (inEndScan && end.firstPass) {
      reach = end.iMcuRow * rowsPerIMcu;
    } else if (!inEndScan && (reader.seenComponents & bit) == 0) {
      reach = 0;
    }
    rows = std::min(rows, reach);
  }
  return rows;
}

// True when the scans read whole before the end of the file left nothing out: every
// coefficient of every component at full precision (progressive), or every component seen.
bool NothingMissing(const jpeg_decompress_struct* info, const JpegReader& reader) {
  if (reader.end.dataMissing) return false;
  if (!info->progressive_mode) return reader.seenComponents == (1u << info->num_components) - 1;
  for (int c = 0; c < info->num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (info->coef_bits[c][k] != 0) return false;
  return true;
}

// Reads the scans of a multi-scan file up to the end of its data, or to where the data goes
// missing, and starts the output from them; a single scan is decoded as its rows are asked for.
bool StartJpegDecoding(JpegReader* reader) {
  jpeg_decompress_struct* info = &reader->info;
  if (setjmp(reader->error.recovery)) return false;
  jpeg_start_decompress(info);
  if (!info->buffered_image) return true;
  for (;;) {
    NoteScan(reinterpret_cast<j_common_ptr>(info));
    const int step = jpeg_consume_input(info);
    if (step == JPEG_REACHED_EOI || step == JPEG_SUSPENDED || reader->end.dataMissing) break;
  }
  jpeg_start_output(info, info->input_scan_number);
  return true;
}

// Decodes the first `rows` scanlines, the top one into the last memory row. Colour rows are
// written straight into the bitmap; grey samples are tripled into B, G, R; CMYK rows go through
// `cmyk`. Stops at the end of
// a single-scan file's data; the rows decoded whole, or nothing after a fatal error.
std::optional<JDIMENSION> DecodeJpegRows(JpegReader* reader, const CmykToBgr* cmyk, std::uint8_t* pixels,
                                         std::size_t stride, JDIMENSION rows) {
  jpeg_decompress_struct* info = &reader->info;
  if (setjmp(reader->error.recovery)) return std::nullopt;
  const JDIMENSION width = info->output_width;
  const JDIMENSION height = info->output_height;
  const bool grey = info->output_components == 1;
  JSAMPARRAY greyRow = nullptr;
  if (grey) greyRow = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, width, 1);
  JSAMPARRAY inkRow = nullptr;
  if (cmyk != nullptr)
    inkRow = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, width * 4, 1);
  // Colour rows are asked for several at a time, so that the library can upsample straight
  // into them instead of through a row of its own.
  constexpr JDIMENSION kRowsPerCall = 16;
  JSAMPROW rowPointers[kRowsPerCall];
  const bool missingBefore = reader->end.dataMissing;
  while (info->output_scanline < rows) {
    const JDIMENSION first = info->output_scanline;
    std::uint8_t* target = pixels + static_cast<std::size_t>(height - 1 - first) * stride;
    if (cmyk != nullptr) {
      if (jpeg_read_scanlines(info, inkRow, 1) != 1) return first;
      cmyk->Convert(inkRow[0], target, width);
    } else if (grey) {
      JSAMPROW row = greyRow[0];
      if (jpeg_read_scanlines(info, &row, 1) != 1) return first;
      for (JDIMENSION x = 0; x < width; ++x) {
        target[3 * x] = target[3 * x + 1] = target[3 * x + 2] = greyRow[0][x];
      }
    } else {
      const JDIMENSION count = std::min<JDIMENSION>(kRowsPerCall, rows - first);
      for (JDIMENSION k = 0; k < count; ++k)
        rowPointers[k] = pixels + static_cast<std::size_t>(height - 1 - first - k) * stride;
      if (jpeg_read_scanlines(info, rowPointers, count) == 0) return first;
    }
    // What the decoder made up past the end is not the picture.
    if (!missingBefore && reader->end.dataMissing) return first;
  }
  if (rows == height && !reader->end.dataMissing) {
    if (info->buffered_image) jpeg_finish_output(info);
    jpeg_finish_decompress(info);
  }
  return rows;
}

// The profile the file's APP2 segments hold, in memory the caller frees; false when it has none.
bool ReadIccProfile(JpegReader* reader, JOCTET** data, unsigned int* size) {
  if (setjmp(reader->error.recovery)) return false;
  return jpeg_read_icc_profile(&reader->info, data, size) != 0;
}

struct JpegWriter {
  JpegErrorManager error;
  jpeg_compress_struct info;  // zeroed, so destroying it is safe even if creation failed
};

struct JpegSettings {
  int quality;
  JpegSampling sampling;
  bool progressive;
  bool writeDensity;
  std::uint16_t density;
  const SaveMetadata* metadata;
  bool restartEveryRow;  // a restart marker after every row of blocks (bands joined later)
};

// Where an encode's rows come from: one after another through `inOrder`, or, for a band, straight
// from `fetched`, whose rows are fetched already; row 0 of the encode is picture row `first`.
struct JpegRowsFrom {
  RowsInOrder* inOrder = nullptr;
  const RowSource* fetched = nullptr;
  std::int32_t first = 0;
  const std::uint8_t* Row(std::int32_t y) const {
    return inOrder != nullptr ? inOrder->Row(first + y) : fetched->Row(first + y);
  }
};

// Where the encoded bytes go: a stream, or memory the library allocates (freed by the caller).
struct JpegOutput {
  std::FILE* stream = nullptr;
  unsigned char** memory = nullptr;
  unsigned long* memorySize = nullptr;
};

constexpr int kRowsPerCall = 16;  // the library takes rows a block row at a time

// Rows laid over the backdrop colour, kRowsPerCall at a time, for a 32-bit picture.
class BackdropRows {
 public:
  [[nodiscard]] bool Prepare(std::int32_t width, ColorRef colour) {
    width_ = width;
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
    if (!solid_.Allocate(rowBytes, PixelBuffer::Init::Uninitialized) ||
        !rows_.Allocate(rowBytes * kRowsPerCall, PixelBuffer::Init::Uninitialized))
      return false;
    for (std::size_t x = 0; x < rowBytes; x += 3) {
      solid_.data()[x] = ColorBlue(colour);
      solid_.data()[x + 1] = ColorGreen(colour);
      solid_.data()[x + 2] = ColorRed(colour);
    }
    return true;
  }
  // Row `k` of the block, made from the picture's 32-bit `row`.
  std::uint8_t* Make(int k, const std::uint8_t* row) {
    std::uint8_t* out = rows_.data() + static_cast<std::size_t>(k) * width_ * 3;
    std::memcpy(out, solid_.data(), static_cast<std::size_t>(width_) * 3);
    BlendRow24(out, row, width_);
    return out;
  }

 private:
  std::int32_t width_ = 0;
  PixelBuffer solid_;
  PixelBuffer rows_;
};

// kBgr8 and kBgra8 rows go to the library as they lie in memory (B, G, R and B, G, R, X); other
// formats are converted a row at a time into `row`; with a backdrop, 32-bit rows are laid over
// it in `backdrop`'s block.
// False when a row cannot be had.
bool EncodeJpeg(JpegWriter* writer, const JpegOutput* out, const JpegRowsFrom* source, SampleFormat format,
                std::int32_t width, std::int32_t height, std::uint8_t* row, BackdropRows* backdrop,
                const JpegSettings* settings) {
  jpeg_compress_struct* info = &writer->info;
  InstallJpegErrorManager(&writer->error);
  info->err = &writer->error.base;
  if (setjmp(writer->error.recovery)) return false;
  jpeg_create_compress(info);
  if (out->stream != nullptr)
    jpeg_stdio_dest(info, out->stream);
  else
    jpeg_mem_dest(info, out->memory, out->memorySize);
  const bool blended = backdrop != nullptr;
  const bool direct = !blended && (format == kBgr8 || format == kBgra8);
  const bool fourBytes = !blended && format == kBgra8;
  info->image_width = static_cast<JDIMENSION>(width);
  info->image_height = static_cast<JDIMENSION>(height);
  info->input_components = fourBytes ? 4 : 3;
  info->in_color_space = fourBytes ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(info);
  if (settings->writeDensity) {
    info->density_unit = 1;
    info->X_density = settings->density;
    info->Y_density = settings->density;
  }
  jpeg_set_quality(info, settings->quality, TRUE);
  info->comp_info[0].h_samp_factor = settings->sampling.horizontal;
  info->comp_info[0].v_samp_factor = settings->sampling.vertical;
  if (settings->progressive) jpeg_simple_progression(info);
  if (settings->restartEveryRow) info->restart_in_rows = 1;
  jpeg_start_compress(info, TRUE);
  WriteJpegMetadataMarkers(info, settings->metadata);
  // Handed over a few rows a call: the library takes them a block row at a time.
  JSAMPROW rows[kRowsPerCall];
  while (info->next_scanline < info->image_height) {
    const std::int32_t y = static_cast<std::int32_t>(info->next_scanline);
    int count = 0;
    const int wanted = direct || blended ? std::min(kRowsPerCall, height - y) : 1;
    for (; count < wanted; ++count) {
      const std::uint8_t* picture = source->Row(y + count);
      if (!picture) return false;
      if (direct) {
        rows[count] = const_cast<JSAMPROW>(picture);
      } else if (blended) {
        rows[count] = backdrop->Make(count, picture);
      } else {
        ConvertPixelsTo24(picture, format, static_cast<std::size_t>(width), row);
        rows[count] = row;
      }
    }
    jpeg_write_scanlines(info, rows, static_cast<JDIMENSION>(count));
  }
  jpeg_finish_compress(info);
  return true;
}

}  // namespace

namespace {

// A whole single-scan file with restart markers, decoded in bands on the thread budget's
// threads; false when the file is not one or a band could not be decoded cleanly.
bool DecodedInBands(std::span<const std::uint8_t> bytes, const jpeg_decompress_struct& header, Bitmap& bitmap) {
  const int threads = ThreadBudget();
  if (threads <= 1 || header.restart_interval == 0 || header.buffered_image) return false;
  const std::optional<JpegRestartLayout> layout = FindJpegRestarts(bytes);
  if (!layout) return false;
  const int bands = JpegBandCount(header, *layout, threads);
  return bands > 1 && DecodeJpegBands(bytes, header, *layout, bands, threads, bitmap.pixels.data(), bitmap.stride);
}

BitmapPtr ReadJpegPixels(const PictureFile& file, float* dpi) {
  // The library takes a size of its own type; no picture file comes near its limit.
  if (file.bytes.empty() || file.bytes.size() > ULONG_MAX) return nullptr;
  if (const JpegScanWork scans = MeasureJpegScans(file.bytes); JpegScansTooCostly(scans)) {
    SetFailureReason("'" + file.path + "' has " + std::to_string(scans.scans) + " scans, more than a picture needs");
    return nullptr;
  }
  auto reader = std::make_unique<JpegReader>();
  struct Destroyer {
    JpegReader* reader;
    ~Destroyer() { jpeg_destroy_decompress(&reader->info); }
  } destroyer{reader.get()};

  if (!ReadJpegHeader(reader.get(), file.bytes.data(), file.bytes.size())) {
    const jpeg_error_mgr& error = reader->error.base;
    if (error.msg_code == JERR_BAD_PRECISION && error.msg_parm.i[0] == 12)
      SetFailureReason("12-bit JPEG is not supported");
    return nullptr;
  }
  const jpeg_decompress_struct& info = reader->info;
  if (info.density_unit == 1)
    *dpi = static_cast<float>(info.X_density);
  else if (info.density_unit == 2)
    *dpi = DpiFromDotsPerCentimetre(info.X_density);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  if (!cmyk && info.output_components != 1 && info.output_components != 3) return nullptr;
  // Refused before the decoder allocates its own buffers for the picture.
  if (!PictureFitsInMemory(file.path, info.output_width, info.output_height)) return nullptr;

  // Zeroed pages cost nothing until written: a file that ends early touches only its rows.
  BitmapPtr bitmap = CreateBitmap(static_cast<std::int32_t>(info.output_width),
                                  static_cast<std::int32_t>(info.output_height), 24);
  if (!bitmap) return nullptr;
  if (DecodedInBands(file.bytes, info, *bitmap)) return bitmap;
  // Adobe's programs, which write the marker, store CMYK inverted.
  std::vector<std::uint8_t> profile;
  if (cmyk) {
    JOCTET* data = nullptr;
    unsigned int size = 0;
    if (ReadIccProfile(reader.get(), &data, &size)) profile.assign(data, data + size);
    std::free(data);
  }
  const CmykToBgr colour(profile, reader->info.saw_Adobe_marker != 0);
  if (!StartJpegDecoding(reader.get())) return nullptr;
  const JDIMENSION height = info.output_height;
  // A file of several scans has been read whole by now; a single scan is read as it is decoded.
  const bool scansRead = info.buffered_image != 0;
  const JDIMENSION wanted = scansRead && reader->end.dataMissing ? RowsBeforeEnd(&info, *reader) : height;
  // Told now, while the scans' record lives: finishing the output frees it.
  const bool scansWhole = scansRead && (!reader->end.fileEnded || NothingMissing(&info, *reader));
  const std::optional<JDIMENSION> decoded = wanted == 0 ? JDIMENSION{0} : DecodeJpegRows(reader.get(), cmyk ? &colour : nullptr, bitmap->pixels.data(), bitmap->stride, wanted);
  if (!decoded) return nullptr;
  const bool whole = scansRead ? scansWhole : !reader->end.dataMissing;
  if (whole && *decoded == height) return bitmap;
  const auto rows = static_cast<std::int32_t>(*decoded);
  RecordShortRead({rows, static_cast<std::int32_t>(height)});
  if (rows == 0) return nullptr;
  KeepTopRows(*bitmap, rows);
  return bitmap;
}

}  // namespace

LoadedPicture DecodeJpeg(const PictureFile& file) {
  LoadedPicture picture;
  picture.bitmap = ReadJpegPixels(file, &picture.dpi);
  if (!picture.bitmap) picture.dpi = 0.0f;
  if (picture.bitmap) picture.jpegCoding = ReadJpegCoding(file.bytes.data(), file.bytes.size());
  return picture;
}

namespace {

// Bands of about this many pixels (whole rows of blocks) are encoded side by side, a few a
// thread at a time, and joined in order.
constexpr std::int64_t kBandPixels = std::int64_t{1} << 18;
constexpr int kBandsPerThread = 4;
// The tallest row of blocks (vertical sampling 2): every band starts on a row of blocks.
constexpr std::int32_t kBlockRows = 16;
// Rows made as they are asked for (a rendering) are held for a round and the next one made ahead,
// so a round of them is kept to about this many bytes, and at least one band a thread.
constexpr std::size_t kMadeRoundBytes = std::size_t{16} << 20;

// One band's file as the library made it.
struct EncodedBand {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ~EncodedBand() { std::free(data); }
};

// Encodes rows [first, first + count) of the fetched `rows` as a file of their own.
bool EncodeBand(const RowSource& rows, std::int32_t first, std::int32_t count, const JpegSettings& settings,
                ColorRef backdropColour, EncodedBand* band) {
  std::free(band->data);
  band->data = nullptr;
  band->size = 0;
  std::vector<std::uint8_t> row;
  BackdropRows backdrop;
  try {
    row.resize(static_cast<std::size_t>(rows.Width()) * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (backdropColour != kNoColor && !backdrop.Prepare(rows.Width(), backdropColour)) return false;
  const JpegOutput out{nullptr, &band->data, &band->size};
  const JpegRowsFrom source{nullptr, &rows, first};
  auto writer = std::make_unique<JpegWriter>();
  const bool encoded = EncodeJpeg(writer.get(), &out, &source, rows.Format(), rows.Width(), count, row.data(),
                                  backdropColour != kNoColor ? &backdrop : nullptr, &settings);
  jpeg_destroy_compress(&writer->info);
  return encoded;
}

// Appends a band's entropy-coded data to the file: the first band with its header (the height
// made the picture's), each later one behind the restart marker that ends the band before, its
// own markers renumbered to follow on. `intervals` counts the intervals written so far.
bool AppendBand(EncodedBand& band, bool first, std::int32_t pictureHeight, std::size_t* intervals, std::FILE* out) {
  const std::span<std::uint8_t> bytes(band.data, band.size);
  const std::optional<JpegRestartLayout> layout = FindJpegRestarts(bytes);
  if (!layout) return false;
  std::size_t from = 0;
  if (first) {
    bytes[layout->frameHeight] = static_cast<std::uint8_t>(pictureHeight >> 8);
    bytes[layout->frameHeight + 1] = static_cast<std::uint8_t>(pictureHeight);
  } else {
    const std::uint8_t marker[2] = {0xFF, static_cast<std::uint8_t>(0xD0 + (*intervals - 1) % 8)};
    if (std::fwrite(marker, 1, 2, out) != 2) return false;
    from = layout->intervals.front();
  }
  for (std::size_t k = 1; k < layout->intervals.size(); ++k)
    bytes[layout->intervals[k] - 1] = static_cast<std::uint8_t>(0xD0 + (*intervals + k - 1) % 8);
  *intervals += layout->intervals.size();
  const std::size_t size = layout->dataEnd - from;
  return std::fwrite(band.data + from, 1, size, out) == size;
}

// The picture in bands on `threads` threads, joined into one file with a restart marker after
// every row of blocks: the blocks, and so the decoded pixels, are those of one encode.
bool EncodeJpegInBands(RowSource& rows, const JpegSettings& settings, ColorRef backdropColour, int threads,
                       std::int32_t bandRows, std::FILE* out) {
  const std::int32_t height = rows.Height();
  const std::int32_t bandCount = (height + bandRows - 1) / bandRows;
  int roundBands = threads * kBandsPerThread;
  if (rows.WholeBitmap() == nullptr) {
    const std::size_t bandBytes =
        static_cast<std::size_t>(bandRows) * static_cast<std::size_t>(rows.Width()) * rows.Format().BytesPerPixel();
    roundBands = static_cast<int>(std::clamp<std::size_t>(kMadeRoundBytes / std::max<std::size_t>(bandBytes, 1),
                                                          static_cast<std::size_t>(threads),
                                                          static_cast<std::size_t>(roundBands)));
  }
  roundBands = std::min(roundBands, bandCount);
  // A round being encoded and the one before, being written.
  std::vector<EncodedBand> slots[2];
  try {
    for (std::vector<EncodedBand>& slot : slots) slot = std::vector<EncodedBand>(static_cast<std::size_t>(roundBands));
  } catch (const std::bad_alloc&) {
    return false;
  }
  JpegSettings later = settings;
  later.metadata = nullptr;  // the first band's header is the file's
  std::size_t intervals = 0;
  const auto encode = [&](int slot, std::int32_t band) {
    const std::int32_t first = band * bandRows;
    return EncodeBand(rows, first, std::min(bandRows, height - first), band == 0 ? settings : later, backdropColour,
                      &slots[slot][static_cast<std::size_t>(band % roundBands)]);
  };
  const auto append = [&](int slot, std::int32_t firstBand, std::int32_t count) {
    for (std::int32_t band = firstBand; band < firstBand + count; ++band)
      if (!AppendBand(slots[slot][static_cast<std::size_t>(band % roundBands)], band == 0, height, &intervals, out))
        return false;
    return true;
  };
  if (!RunBandRounds(rows, BandRounds{bandRows, roundBands}, threads, encode, append)) return false;
  static const std::uint8_t kEndOfImage[2] = {0xFF, 0xD9};
  return std::fwrite(kEndOfImage, 1, 2, out) == 2;
}

// Rows a band holds, whole rows of blocks; 0 when the picture is better encoded in one go.
std::int32_t JpegBandRows(const RowSource& rows, const JpegSettings& settings, int threads) {
  if (threads <= 1 || settings.progressive) return 0;
  const std::int64_t wanted = (kBandPixels + rows.Width() - 1) / rows.Width();
  const auto bandRows = static_cast<std::int32_t>(std::min<std::int64_t>(
      (wanted + kBlockRows - 1) / kBlockRows * kBlockRows, std::int64_t{rows.Height()}));
  return bandRows < rows.Height() ? bandRows : 0;
}

}  // namespace

bool SaveJpeg(const std::string& path, RowSource& rows, const SaveOptions& options) {
  const int quality = options.jpegQuality;
  const float dpi = options.dpi;
  if (!IsWritableSource(rows)) return 0;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rows.Width()) * 3);

  JpegSettings settings{};
  settings.quality = quality;
  settings.sampling = options.jpegSampling;
  settings.progressive = options.jpegProgressive;
  settings.writeDensity = dpi > 0;
  settings.density = JfifDensityFromDpi(dpi);
  settings.metadata = options.metadata;
  // Only transparency needs the backdrop; lower depths are opaque.
  const bool blended = options.backdrop != kNoColor && rows.Format() == kBgra8;
  const int threads = ThreadBudget();
  const std::int32_t bandRows = JpegBandRows(rows, settings, threads);
  if (bandRows > 0) {
    settings.restartEveryRow = true;
    AtomicFile file(path);
    if (!file.Open()) return 0;
    if (!EncodeJpegInBands(rows, settings, blended ? options.backdrop : kNoColor, threads, bandRows, file.stream()))
      return 0;  // the AtomicFile drops the partial file
    return file.Commit() ? 1 : 0;
  }
  BackdropRows backdrop;
  if (blended && !backdrop.Prepare(rows.Width(), options.backdrop)) return 0;
  RowsInOrder source(rows);

  AtomicFile file(path);
  if (!file.Open()) return 0;
  auto writer = std::make_unique<JpegWriter>();
  const JpegOutput out{file.stream(), nullptr, nullptr};
  const JpegRowsFrom from{&source, nullptr, 0};
  const bool encoded = EncodeJpeg(writer.get(), &out, &from, rows.Format(), rows.Width(), rows.Height(), row.data(),
                                  blended ? &backdrop : nullptr, &settings);
  jpeg_destroy_compress(&writer->info);
  if (!encoded) return 0;  // the AtomicFile drops the partial file
  return file.Commit() ? 1 : 0;
}

StoredResolution JpegStoredResolution(float dpi) { return {JfifDensityFromDpi(dpi), 1}; }

bool StartsLikeJpeg(std::span<const std::uint8_t> head) {
  return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}
