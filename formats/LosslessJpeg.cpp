#include "formats/LosslessJpeg.h"

#include <memory>

#include <turbojpeg.h>

#include "formats/MetadataBlocks.h"
#include "formats/Orientation.h"
#include "formats/Resolution.h"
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

int TransformOf(int orientation) {
  static constexpr int kOps[9] = {TJXOP_NONE,      TJXOP_NONE,  TJXOP_HFLIP, TJXOP_ROT180, TJXOP_VFLIP,
                                  TJXOP_TRANSPOSE, TJXOP_ROT90, TJXOP_TRANSVERSE, TJXOP_ROT270};
  return kOps[NormalOrientation(orientation)];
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
  if (!blocks.iptc.empty()) {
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
                                const SaveMetadata* blocks) {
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
  if (status != 0 || output == nullptr || outputSize < 4) return LosslessResult::NotPossible;

  Bytes head{0xFF, 0xD8};
  PutJfif(&head, dpi);
  if (blocks != nullptr) {
    const Bytes segments = JpegMetadataSegments(*blocks);
    head.insert(head.end(), segments.begin(), segments.end());
  }
  const std::size_t rest = EndOfApplicationMarkers(output, outputSize);

  AtomicFile file(path);
  if (!file.Open()) return LosslessResult::Failed;
  if (std::fwrite(head.data(), 1, head.size(), file.stream()) != head.size() ||
      std::fwrite(output + rest, 1, outputSize - rest, file.stream()) != outputSize - rest)
    return LosslessResult::Failed;
  return file.Commit() ? LosslessResult::Written : LosslessResult::Failed;
}
