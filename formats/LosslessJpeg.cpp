#include "formats/LosslessJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <jpeglib.h>
#include <turbojpeg.h>

#include "formats/detail/MetadataBlocks.h"
#include "formats/Orientation.h"
#include "formats/detail/Resolution.h"
#include "platform/AtomicFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One ICC chunk holds at most 65519 profile bytes: 65533 less the name, the number and the count.
constexpr std::size_t kIccChunk = 65519;

void PutBigEndian16(Bytes* out, std::size_t value) {
  out->push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  out->push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void PutSegment(Bytes* out, std::uint8_t marker, std::string_view header, const std::uint8_t* data, std::size_t size) {
  out->push_back(0xFF);
  out->push_back(marker);
  PutBigEndian16(out, 2 + header.size() + size);
  out->insert(out->end(), header.begin(), header.end());
  out->insert(out->end(), data, data + size);
}

// The JFIF header libjpeg writes: version 1.01, dots per inch when a resolution is known.
void PutJfif(Bytes* out, float dpi) {
  const std::uint16_t density = JfifDensityFromDpi(dpi);
  const std::uint8_t unit = density > 0 ? 1 : 0;
  const std::uint16_t value = density > 0 ? density : 1;
  const std::uint8_t body[] = {'J', 'F', 'I', 'F', 0, 1, 1, unit, static_cast<std::uint8_t>(value >> 8),
                               static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                               static_cast<std::uint8_t>(value), 0, 0};
  PutSegment(out, 0xE0, {}, body, sizeof body);
}

// Where the first segment after SOI that is not an application marker or comment starts.
std::size_t EndOfApplicationMarkers(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 2;
  while (at + 4 <= size && data[at] == 0xFF) {
    const std::uint8_t marker = data[at + 1];
    if (!((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE)) break;
    const std::size_t length = (std::size_t{data[at + 2]} << 8) | data[at + 3];
    if (length < 2 || at + 2 + length > size) break;
    at += 2 + length;
  }
  return at;
}

// The Adobe segments among them: the library writes one exactly when the colour transform of
// the written file needs saying (CMYK, YCCK).
Bytes AdobeSegments(const std::uint8_t* data, std::size_t end) {
  Bytes segments;
  std::size_t at = 2;
  while (at + 4 <= end) {
    const std::size_t length = (std::size_t{data[at + 2]} << 8) | data[at + 3];
    if (data[at + 1] == 0xEE) segments.insert(segments.end(), data + at, data + at + 2 + length);
    at += 2 + length;
  }
  return segments;
}

bool IsProgressive(const Bytes& source) {
  std::size_t at = 2;
  while (at + 4 <= source.size() && source[at] == 0xFF) {
    const std::uint8_t marker = source[at + 1];
    if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE) return true;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return false;
    if (marker == 0xDA) return false;
    const std::size_t length = (std::size_t{source[at + 2]} << 8) | source[at + 3];
    at += 2 + length;
  }
  return false;
}

// The Huffman table segments of a file, in order, up to its first scan.
Bytes HuffmanTables(const std::uint8_t* data, std::size_t size) {
  Bytes tables;
  std::size_t at = 2;
  while (at + 4 <= size && data[at] == 0xFF && data[at + 1] != 0xDA) {
    const std::size_t length = (std::size_t{data[at + 2]} << 8) | data[at + 3];
    if (length < 2 || at + 2 + length > size) break;
    if (data[at + 1] == 0xC4) tables.insert(tables.end(), data + at + 4, data + at + 2 + length);
    at += 2 + length;
  }
  return tables;
}

int TransformOf(int orientation) {
  static constexpr int kOps[9] = {TJXOP_NONE,      TJXOP_NONE,  TJXOP_HFLIP, TJXOP_ROT180, TJXOP_VFLIP,
                                  TJXOP_TRANSPOSE, TJXOP_ROT90, TJXOP_TRANSVERSE, TJXOP_ROT270};
  return kOps[NormalOrientation(orientation)];
}

// The transform writes the standard Huffman tables. A source coded with tables made for its
// data (as most cameras and editors write) would grow by 7 to 15 %; it is coded again with
// tables made for the turned coefficients, which are copied untouched, and keeps about its size.
// The setjmp lives in a function working on plain C data only: a long jump from libjpeg must
// not cross a frame holding objects with destructors.
struct Recoder {
  struct Error {
    jpeg_error_mgr base;  // first member: the library hands us a pointer to it
    std::jmp_buf recovery;
  } error;
  jpeg_decompress_struct in;
  jpeg_compress_struct out;
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
};

[[noreturn]] void JumpToRecovery(j_common_ptr info) {
  std::longjmp(reinterpret_cast<Recoder::Error*>(info->err)->recovery, 1);
}
void DropMessage(j_common_ptr) {}

bool RecodeWithOptimalTables(Recoder* r, const unsigned char* data, unsigned long size) {
  jpeg_std_error(&r->error.base);
  r->error.base.error_exit = JumpToRecovery;
  r->error.base.output_message = DropMessage;
  r->in.err = &r->error.base;
  r->out.err = &r->error.base;
  if (setjmp(r->error.recovery)) return false;
  jpeg_create_decompress(&r->in);
  jpeg_create_compress(&r->out);
  jpeg_mem_src(&r->in, data, size);
  jpeg_read_header(&r->in, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&r->in);
  jpeg_copy_critical_parameters(&r->in, &r->out);
  r->out.optimize_coding = TRUE;
  jpeg_mem_dest(&r->out, &r->output, &r->outputSize);
  jpeg_write_coefficients(&r->out, coefficients);
  jpeg_finish_compress(&r->out);
  jpeg_finish_decompress(&r->in);
  return true;
}

// The recoded file, or empty when it cannot be made (the transform's own bytes then serve).
Bytes WithOptimalTables(const unsigned char* data, unsigned long size) {
  auto recoder = std::make_unique<Recoder>();
  const bool ok = RecodeWithOptimalTables(recoder.get(), data, size);
  jpeg_destroy_compress(&recoder->out);
  jpeg_destroy_decompress(&recoder->in);
  Bytes recoded;
  if (ok && recoder->output != nullptr) recoded.assign(recoder->output, recoder->output + recoder->outputSize);
  std::free(recoder->output);
  return recoded;
}

struct TransformerCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};

}  // namespace

Bytes JpegMetadataSegments(const SaveMetadata& blocks) {
  Bytes out;
  if (!blocks.exif.empty()) PutSegment(&out, 0xE1, kExifHeader, blocks.exif.data(), blocks.exif.size());
  if (!blocks.xmp.empty())
    PutSegment(&out, 0xE1, kXmpHeader, reinterpret_cast<const std::uint8_t*>(blocks.xmp.data()), blocks.xmp.size());
  for (const Bytes& chunk : blocks.extendedXmp) PutSegment(&out, 0xE1, kExtendedXmpHeader, chunk.data(), chunk.size());
  if (!blocks.photoshop.empty()) {
    PutSegment(&out, 0xED, kPhotoshopHeader, blocks.photoshop.data(), blocks.photoshop.size());
  } else if (!blocks.iptc.empty()) {
    Bytes resource{'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};
    const std::size_t size = blocks.iptc.size();
    for (int shift = 24; shift >= 0; shift -= 8) resource.push_back(static_cast<std::uint8_t>((size >> shift) & 0xFF));
    resource.insert(resource.end(), blocks.iptc.begin(), blocks.iptc.end());
    if (size % 2 != 0) resource.push_back(0);
    PutSegment(&out, 0xED, kPhotoshopHeader, resource.data(), resource.size());
  }
  const std::size_t chunks = (blocks.icc.size() + kIccChunk - 1) / kIccChunk;
  for (std::size_t i = 0; i < chunks && chunks <= 255; ++i) {
    const std::size_t begin = i * kIccChunk;
    const std::size_t length = std::min(kIccChunk, blocks.icc.size() - begin);
    Bytes chunk{static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(chunks)};
    chunk.insert(chunk.end(), blocks.icc.begin() + static_cast<std::ptrdiff_t>(begin),
                 blocks.icc.begin() + static_cast<std::ptrdiff_t>(begin + length));
    PutSegment(&out, 0xE2, kIccHeader, chunk.data(), chunk.size());
  }
  return out;
}

LosslessResult SaveJpegLossless(const std::string& path, const Bytes& source, int orientation, float dpi,
                                const SaveMetadata* blocks) try {
  if (source.size() < 4 || source.size() > 0xFFFFFFFFu) return LosslessResult::NotPossible;
  std::unique_ptr<void, TransformerCloser> transformer(tjInitTransform());
  if (!transformer) return LosslessResult::NotPossible;
  tjtransform transform{};
  transform.op = TransformOf(orientation);
  transform.options = TJXOPT_PERFECT | TJXOPT_COPYNONE | (IsProgressive(source) ? TJXOPT_PROGRESSIVE : 0);
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  const int status = tjTransform(transformer.get(), source.data(), static_cast<unsigned long>(source.size()), 1,
                                 &output, &outputSize, &transform, 0);
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(output, tjFree);
  if (status != 0 && std::string_view(tjGetErrorStr2(transformer.get())).find("not perfect") != std::string_view::npos)
    return LosslessResult::NotWholeBlocks;
  if (status != 0 || output == nullptr || outputSize < 4) return LosslessResult::NotPossible;
  // A progressive file's tables are made for its scans already; a source with the standard
  // tables keeps them.
  const bool standardTables = HuffmanTables(source.data(), source.size()) == HuffmanTables(output, outputSize);
  const Bytes recoded = IsProgressive(source) || standardTables ? Bytes{} : WithOptimalTables(output, outputSize);
  const std::uint8_t* coded = recoded.empty() ? output : recoded.data();
  const std::size_t codedSize = recoded.empty() ? outputSize : recoded.size();

  const std::size_t rest = EndOfApplicationMarkers(coded, codedSize);
  const Bytes adobe = AdobeSegments(coded, rest);
  Bytes head{0xFF, 0xD8};
  // JFIF speaks of YCbCr and grey only.
  if (adobe.empty()) PutJfif(&head, dpi);
  if (blocks != nullptr) {
    const Bytes segments = JpegMetadataSegments(*blocks);
    head.insert(head.end(), segments.begin(), segments.end());
  }
  head.insert(head.end(), adobe.begin(), adobe.end());

  AtomicFile file(path);
  if (!file.Open()) return LosslessResult::Failed;
  if (std::fwrite(head.data(), 1, head.size(), file.stream()) != head.size() ||
      std::fwrite(coded + rest, 1, codedSize - rest, file.stream()) != codedSize - rest)
    return LosslessResult::Failed;
  return file.Commit() ? LosslessResult::Written : LosslessResult::Failed;
} catch (const std::bad_alloc&) {
  // The picture is then encoded the usual way, which needs no copy of the file.
  return LosslessResult::NotPossible;
}
