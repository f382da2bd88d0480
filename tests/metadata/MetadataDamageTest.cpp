// Damaged and oversized metadata blocks never stop a picture from opening or saving: the block
// is dropped with a note, the rest is kept, and nothing large is allocated for a lying length.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include "tests/metadata/MetadataReadBack.h"
#include "tests/cli/CliRunner.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "platform/Diagnostics.h"
#include "session/Flows.h"
#include "session/Render.h"
#include "session/ScriptedPrompts.h"
#include "tests/support/ScratchDirTest.h"

// The largest single allocation while `tracking` is set, for the bounds tests. AddressSanitizer
// keeps its own operator new, so under it the bound is not measured.
namespace {
// Atomic because the replaced operator new serves the whole program and may run on any thread.
// Both variables are constant-initialized, so allocations made before main find them ready.
std::atomic<bool> tracking{false};
std::atomic<std::size_t> largest{0};
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasured = false;
#else
constexpr bool kMeasured = true;
#endif
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // The requested size is recorded before malloc is tried, so a huge request counts even if it
  // then fails.
  if (tracking.load(std::memory_order_relaxed) && size > largest.load(std::memory_order_relaxed)) largest = size;
  // malloc(0) may return null, which would look like exhaustion here, while operator new must
  // return a distinct pointer; hence at least one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The array form goes through the scalar one, so both kinds of allocation reach the same
// measurement.
void* operator new[](std::size_t size) { return operator new(size); }
// Memory now comes from malloc, so the delete forms have to be replaced along with new and hand it
// to free. The sized forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;


// Where the payload of the first segment with `marker` whose payload starts with `prefix` is.
std::size_t SegmentPayload(const Bytes& jpeg, std::uint8_t marker, const std::string& prefix) {
  std::size_t at = 2;
  // The walk ends at 0xDA, the start of scan, because the compressed data after it is no longer a
  // chain of segments with lengths.
  while (at + 4 < jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    // The big-endian length counts its own two bytes but not the two marker bytes, so the next
    // segment is 2 + length further on.
    const std::size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
    if (jpeg[at + 1] == marker && std::memcmp(&jpeg[at + 4], prefix.data(), prefix.size()) == 0) return at + 4;
    at += 2 + length;
  }
  // ADD_FAILURE rather than an ASSERT, which can only be used in a function returning void. The
  // test is marked failed, but the caller carries on with offset 0.
  ADD_FAILURE() << "no such segment";
  return 0;
}

struct DamageCase {
  const char* name;
  void (*damage)(Bytes& jpeg);
  // Only the start of the expected note: it ends at the opening parenthesis, so the reason that
  // follows is not compared.
  const char* note;
};

// The Exif case skips the six-byte identifier and overwrites the eight-byte TIFF header, leaving
// no byte order or directory offset to follow. Its prefix is built with an explicit length because
// a plain literal would end at the first NUL. The Icc case changes the sequence number, the byte
// after the 12-byte identifier, to 2, so that chunk 1 is absent.
const DamageCase kDamages[] = {
    {"Exif", [](Bytes& j) { std::memcpy(&j[SegmentPayload(j, 0xE1, std::string("Exif\0\0", 6)) + 6], "XXXXXXXX", 8); },
     "EXIF block dropped ("},
    {"Iptc",  // the first record's length runs past the block
     [](Bytes& j) {
       // 14 is "Photoshop 3.0" with its NUL; 12 is the header of the first resource: signature 4,
       // id 2, empty padded name 2, size 4.
       const std::size_t records = SegmentPayload(j, 0xED, "Photoshop 3.0") + 14 + 12;
       // An IPTC record is a marker byte, record number, dataset number and a two-byte length, so
       // bytes 3 and 4 now declare 0x7FFF = 32767 bytes. The top bit stays clear, since setting it
       // would mean an extended length.
       j[records + 3] = 0x7F;
       j[records + 4] = 0xFF;
     },
     "IPTC block dropped ("},
    {"Icc", [](Bytes& j) { j[SegmentPayload(j, 0xE2, "ICC_PROFILE") + 12] = 2; }, "ICC block dropped ("},
};

class DamagedBlock : public ScratchDirTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedBlock, IsDroppedWithANoteAndTheRestKept) {
  Bytes jpeg = FileBytes(MetadataData("phone.jpg"));
  GetParam().damage(jpeg);
  WriteFile(Path("in.jpg"), jpeg);
  (void)TakeNotes();
  AppState state;
  ScriptedPrompts prompts(true);
  ASSERT_EQ(OpenImageFile(state, prompts, Path("in.jpg")), 1);
  ASSERT_EQ(SaveImageFile(state, prompts, Path("out.jpg")), 1);
  const std::vector<std::string> notes = TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(notes[0].rfind(GetParam().note, 0), 0u) << notes[0];
  const ReadBack saved = ReadBackMetadata(Path("out.jpg"));
  const std::string kind = GetParam().name;
  // Comparing two booleans checks both directions: the block is missing in the case that damaged
  // it and present in the others. XMP is damaged by no case, so it must survive each time.
  EXPECT_EQ(saved.exif.empty(), kind == "Exif");
  EXPECT_FALSE(saved.xmp.empty());
  EXPECT_EQ(saved.iptc.empty(), kind == "Iptc");
  EXPECT_EQ(saved.icc.empty(), kind == "Icc");
}

INSTANTIATE_TEST_SUITE_P(Blocks, DamagedBlock, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Other programs may read a packet the library cannot: it goes out as it came, with a note.
TEST_F(ScratchDirTest, AnUnparseableXmpPacketIsKeptByteForByte) {
  Bytes jpeg = FileBytes(MetadataData("phone.jpg"));
  // 29 is the 28-character namespace plus its NUL, so `at` is the first byte of the packet itself.
  const std::size_t at = SegmentPayload(jpeg, 0xE1, "http://ns.adobe.com/xap/1.0/") + 29;
  // A packet that opens with "<?" now opens with "<<", which is not well-formed XML.
  jpeg[at + 1] = '<';
  const std::size_t length = (jpeg[at - 29 - 2] << 8) | jpeg[at - 29 - 1];
  // Copied after the damage, so the search below looks for the broken bytes. The length field sits
  // 31 bytes before the packet and counts itself, so the segment ends at at - 31 + length.
  const Bytes packet(jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                     jpeg.begin() + static_cast<std::ptrdiff_t>(at - 29 - 2 + length));
  WriteFile(Path("in.jpg"), jpeg);
  for (const char* name : {"out.jpg", "out.png"}) {
    (void)TakeNotes();
    AppState state;
    ScriptedPrompts prompts(true);
    ASSERT_EQ(OpenImageFile(state, prompts, Path("in.jpg")), 1);
    (void)state.edit.Apply(state.edit.Params().WithAngle(0.3));
    // The angle is in radians, about 17 degrees, so the picture has to be encoded afresh; the
    // rendering must be updated before the save.
    UpdateRotatedImage(state);
    ASSERT_EQ(SaveImageFile(state, prompts, Path(name)), 1);
    const std::vector<std::string> notes = TakeNotes();
    ASSERT_EQ(notes.size(), 1u) << name;
    EXPECT_EQ(notes[0].rfind("XMP block kept unchanged (", 0), 0u) << notes[0];
    const Bytes saved = FileBytes(Path(name));
    // A plain byte search succeeds only if the packet is stored uncompressed and in one piece, in
    // the PNG as well.
    EXPECT_NE(std::search(saved.begin(), saved.end(), packet.begin(), packet.end()), saved.end()) << name;
  }
}

TEST_F(ScratchDirTest, TheCliNamesTheDroppedBlock) {
  Bytes jpeg = FileBytes(MetadataData("phone.jpg"));
  // Relies on the Exif case staying first in kDamages.
  kDamages[0].damage(jpeg);
  WriteFile(Path("in.jpg"), jpeg);
  const CliResult result = RunCli({"rotate", "--degrees", "1.5", Path("in.jpg"), Path("out.png")}, dir_);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("spindra-cli: '" + Path("in.jpg") + "': EXIF block dropped ("), std::string::npos)
      << result.err;
}

TEST_F(ScratchDirTest, CliMetadataOptions) {
  const std::string phone = MetadataData("phone.jpg");
  // 0 and 101 lie just outside the accepted qualities, and a quality for a PNG target is refused
  // too.
  EXPECT_EQ(RunCli({"rotate", "--quality", "0", phone, Path("a.jpg")}, dir_).status, 64);
  EXPECT_EQ(RunCli({"rotate", "--quality", "101", phone, Path("a.jpg")}, dir_).status, 64);
  EXPECT_EQ(RunCli({"rotate", "--quality", "90", phone, Path("a.png")}, dir_).status, 64);
  ASSERT_EQ(RunCli({"rotate", "--strip-metadata", "--degrees", "90", phone, Path("bare.jpg")}, dir_).status, 0);
  ReadBack saved = ReadBackMetadata(Path("bare.jpg"));
  EXPECT_TRUE(saved.exif.empty() && saved.xmp.empty() && saved.iptc.empty());
  // Stripping metadata leaves the ICC profile, which has its own option; the TIFF below checks the
  // reverse.
  EXPECT_FALSE(saved.icc.empty());
  ASSERT_EQ(RunCli({"rotate", "--strip-icc", phone, Path("kept.tif")}, dir_).status, 0);
  saved = ReadBackMetadata(Path("kept.tif"));
  EXPECT_TRUE(saved.icc.empty());
  EXPECT_EQ(saved.exif.at("Exif.Image.Make"), "Morvane");
  EXPECT_EQ(saved.exif.at("Exif.Image.Orientation"), "1");
  // A quality turns the lossless path off: the quarter turn is encoded afresh, smaller at 30.
  ASSERT_EQ(RunCli({"rotate", "--quality", "30", "--degrees", "90", phone, Path("q.jpg")}, dir_).status, 0);
  ASSERT_EQ(RunCli({"rotate", "--degrees", "90", phone, Path("l.jpg")}, dir_).status, 0);
  EXPECT_LT(FileBytes(Path("q.jpg")).size(), FileBytes(Path("l.jpg")).size());
}

// A small file declaring a 512 MB block: the block is skipped and nothing near that size is
// allocated on its behalf.
void AppendChunk(Bytes& png, const char* type, std::uint32_t declared, std::size_t real) {
  // PNG lengths are big-endian: 512 << 20 is 0x20000000, written as 20 00 00 00.
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(declared >> shift));
  png.insert(png.end(), type, type + 4);
  // Only `real` filler bytes follow and no CRC, so the file ends inside the declared chunk.
  png.insert(png.end(), real, 0x55);
}

class HugeDeclaredBlock : public ScratchDirTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HugeDeclaredBlock, InAPngAllocatesNothingLarge) {
  ASSERT_TRUE(SaveBitmap(SavePng, Path("small.png"), *PatternBitmap(8, 8), SaveOptions{}));
  Bytes png = FileBytes(Path("small.png"));
  // 33 = 8 for the signature, then 4 length, 4 type, 13 data and 4 CRC for IHDR.
  Bytes lying(png.begin(), png.begin() + 33);  // signature and IHDR
  AppendChunk(lying, GetParam(), 512u << 20, 900);
  WriteFile(Path("lying.png"), lying);
  // Reset before tracking starts, and tracking stops before the assertions, so only allocations
  // during ReadMetadata are measured.
  largest = 0;
  tracking = true;
  const PictureMetadata metadata = ReadMetadata(kFileTypePng, Path("lying.png"));
  tracking = false;
  EXPECT_TRUE(metadata.Empty());
  if (kMeasured) {
    EXPECT_LT(largest.load(), std::size_t{1} << 20);
  }
}

INSTANTIATE_TEST_SUITE_P(Chunks, HugeDeclaredBlock, ::testing::Values("eXIf", "iCCP", "iTXt"));

TEST_F(ScratchDirTest, ATiffTagDeclaringHugeDataAllocatesNothingLarge) {
  ASSERT_TRUE(SaveBitmap(SaveTiff, Path("t.tif"), *PatternBitmap(8, 8), SaveOptions{}));
  Bytes tiff = FileBytes(Path("t.tif"));
  // Turn the Software entry into an XMP packet of 512 MB past the end of the file.
  const std::size_t ifd = tiff[4] | (tiff[5] << 8) | (tiff[6] << 16) | (tiff[7] << 24);
  const int count = tiff[ifd] | (tiff[ifd + 1] << 8);
  bool found = false;
  for (int i = 0; i < count; ++i) {
    // Entries are 12 bytes each and follow the directory's two-byte count: tag 2, type 2, count 4,
    // value or offset 4.
    std::uint8_t* entry = &tiff[ifd + 2 + 12 * static_cast<std::size_t>(i)];
    if ((entry[0] | (entry[1] << 8)) != 305) continue;
    entry[0] = 0xBC;  // 700, XMLPacket
    entry[1] = 0x02;
    entry[2] = 1;  // BYTE
    entry[3] = 0;
    // For type BYTE the count is the size in bytes, so this alone declares 512 MB.
    const std::uint32_t huge = 512u << 20;
    std::memcpy(entry + 4, &huge, 4);
    found = true;
  }
  // Without a Software entry to alter, the file would stay honest and the checks below would prove
  // nothing.
  ASSERT_TRUE(found);
  WriteFile(Path("lying.tif"), tiff);
  largest = 0;
  tracking = true;
  const PictureMetadata metadata = ReadMetadata(kFileTypeTiff, Path("lying.tif"));
  tracking = false;
  EXPECT_TRUE(metadata.xmp.empty());
  if (kMeasured) {
    EXPECT_LT(largest.load(), std::size_t{1} << 20);
  }
}

}  // namespace
