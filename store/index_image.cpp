/*
 * Turns a name index into one flat block of bytes and back, so that its memory can be given up for
 * a while. Encoding walks the tree in pre-order and replaces each entry's links with flags;
 * decoding rebuilds the shape from that order and those flags, allocating the entries afresh.
 * WithIndexSwappedOut writes the image, frees the tree, runs the caller's work and reads the image
 * back into the same NameIndex. Node numbers held from before the swap must not be used after it.
 */
#include "store/index_image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc_error.h"
#include "store/byte_order.h"
#include "store/index_file.h"
#include "store/store_internal.h"

namespace qdex {
namespace {

constexpr char kMagic[8] = {'Q', 'D', 'X', 'S', 'W', 'A', 'P', 1};
// Comes to 22 bytes; DecodeIndexImage reads the fields at the fixed offsets 8, 12, 16 and 20, so
// both must change together.
constexpr std::size_t kFixedPartSize = 8 + 4 + 4 + 4 + 2;
constexpr std::uint32_t kNoCursor = 0xFFFFFFFF;
constexpr std::uint8_t kHasLeft = 1;
constexpr std::uint8_t kHasRight = 2;
constexpr std::uint8_t kDamaged = 4;  // the entry's Damaged mark
constexpr std::size_t kReadChunk = 64 * 1024;
// An entry is the index file's record up to its link words, then the flags.
constexpr std::size_t kRecordPart = kImageEntrySize - 1;
static_assert(kRecordPart == 27, "the link words of a record start at byte 27");

// Fills a block of known size front to back.
class ImageWriter {
 public:
  // Nothing here checks bounds: the vector must already have its final size and must not be
  // resized while the writer is in use.
  explicit ImageWriter(std::vector<std::uint8_t>& out) : at_(out.data()) {}
  void Bytes(const void* bytes, std::size_t n) {
    if (n != 0) std::memcpy(at_, bytes, n);
    at_ += n;
  }
  void U8(std::uint8_t v) { *at_++ = v; }
  void U16(std::uint16_t v) {
    PutLe16(at_, v);
    at_ += 2;
  }
  void U32(std::uint32_t v) {
    PutLe32(at_, v);
    at_ += 4;
  }

 private:
  std::uint8_t* at_;
};

// Builds the tree from the entries while checking that their link flags
// describe one whole tree.
ImageStatus BuildTree(std::span<const std::uint8_t> entries, std::uint32_t count,
                      std::uint32_t cursor, NameIndex& index) {
  // Entries whose right subtree comes after their left one has been read.
  std::vector<NodeRef> awaiting_right;
  // The flags alone fix the shape. An entry that follows one with a left flag is its left child;
  // otherwise it is the right child of the latest entry still waiting for one. With A (flags 3), B
  // (0), C (0), B goes left of A, then C takes A from the stack and goes right of it.
  NodeRef previous = kNoNode;
  bool previous_has_left = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* in = &entries[std::size_t{i} * kImageEntrySize];
    std::uint8_t links = in[27];
    // A key holds at most 20 bytes, and 7 is the highest value the three flags can make.
    if (in[0] > 20 || links > (kHasLeft | kHasRight | kDamaged)) return ImageStatus::Malformed;

    NodeRef ref = index.Nodes.Allocate();
    if (ref == kNoNode) return ImageStatus::OutOfMemory;
    // Zeroed so that the link words, which the image does not carry, are defined when the whole
    // record is decoded.
    std::array<std::uint8_t, kIndexRecordSize> record{};
    std::copy_n(in, kRecordPart, record.begin());
    index[ref] = DecodeIndexRecord(record);
    IndexNode& node = index[ref];
    // Set after the decoded record is assigned, since that assignment replaces the whole node.
    node.Damaged = (links & kDamaged) != 0;

    if (previous == kNoNode) {
      index.Root = ref;
    } else if (previous_has_left) {
      index[previous].Left = ref;
      node.Parent = previous;
    } else {
      // The tree was already complete, as when two entries in a row both have flags 0.
      if (awaiting_right.empty()) return ImageStatus::Malformed;
      NodeRef parent = awaiting_right.back();
      awaiting_right.pop_back();
      index[parent].Right = ref;
      node.Parent = parent;
    }
    // Pushed only after the entry has found its own parent, or it could be taken as its own. The
    // last one pushed is the deepest, whose right subtree comes first in pre-order.
    if (links & kHasRight) awaiting_right.push_back(ref);
    if (i == cursor) index.Current = ref;
    previous = ref;
    previous_has_left = (links & kHasLeft) != 0;
  }
  // Every announced subtree must have come.
  if (previous_has_left || !awaiting_right.empty()) return ImageStatus::Malformed;
  // An image of no entries also ends here, with Root still kNoNode.
  return ImageStatus::Ok;
}

}  // namespace

std::vector<std::uint8_t> EncodeIndexImage(const NameIndex& index) {
  std::vector<NodeRef> order = PreOrder(index);
  std::uint32_t cursor = kNoCursor;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == index.Current) cursor = static_cast<std::uint32_t>(i);
  }
  // The length field has 16 bits, so a longer name is cut to 65535 bytes.
  std::size_t name_size = std::min<std::size_t>(index.FileName.size(), 0xFFFF);

  // Exactly what the writer fills: 3 entries and a name of 8 bytes take 22 + 8 + 84 = 114 bytes.
  std::vector<std::uint8_t> out(kFixedPartSize + name_size + order.size() * kImageEntrySize);
  ImageWriter put(out);
  put.Bytes(kMagic, sizeof kMagic);
  put.U32(static_cast<std::uint32_t>(order.size()));
  put.U32(cursor);
  // Stored apart from the number of entries, because AddKey leaves hole keys out of Count.
  put.U32(static_cast<std::uint32_t>(index.Count));
  put.U16(static_cast<std::uint16_t>(name_size));
  put.Bytes(index.FileName.data(), name_size);
  for (NodeRef at : order) {
    const IndexNode& node = index[at];
    std::array<std::uint8_t, kIndexRecordSize> record;
    EncodeIndexRecord(node, record);
    put.Bytes(record.data(), kRecordPart);
    std::uint8_t links = 0;
    if (node.Left != kNoNode) links |= kHasLeft;
    if (node.Right != kNoNode) links |= kHasRight;
    if (node.Damaged) links |= kDamaged;
    put.U8(links);
  }
  return out;
}

ImageStatus DecodeIndexImage(std::span<const std::uint8_t> image, NameIndex& index) {
  FreeTree(index);
  // FreeTree leaves Count alone. Balanced is not in the image either and keeps the value index
  // has.
  index.Count = 0;
  if (image.size() < kFixedPartSize || std::memcmp(image.data(), kMagic, sizeof kMagic) != 0) {
    return ImageStatus::Malformed;
  }
  std::uint32_t count = GetLe32(&image[8]);
  std::uint32_t cursor = GetLe32(&image[12]);
  std::int32_t live = static_cast<std::int32_t>(GetLe32(&image[16]));
  std::size_t name_size = GetLe16(&image[20]);
  std::span<const std::uint8_t> rest = image.subspan(kFixedPartSize);
  // The first test keeps the subtraction from wrapping below zero. The length must match exactly,
  // so both a truncated image and trailing bytes are refused.
  if (rest.size() < name_size ||
      (rest.size() - name_size) != std::size_t{count} * kImageEntrySize ||
      (cursor != kNoCursor && cursor >= count)) {
    return ImageStatus::Malformed;
  }
  ImageStatus status = BuildTree(rest.subspan(name_size), count, cursor, index);
  if (status != ImageStatus::Ok) {
    FreeTree(index);
    return status;
  }
  index.Count = live;
  index.FileName.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(name_size));
  return ImageStatus::Ok;
}

int WriteIndexImage(const NameIndex& index, FileSystem& fs, const std::string& path,
                    std::uint32_t* size) {
  std::vector<std::uint8_t> image = EncodeIndexImage(index);
  int error = 0;
  // Made fresh, never through a link planted under its name; names and
  // addresses are for the owner's eyes only.
  auto file = CreateFreshFile(fs, path, &error);
  if (!file) return error;
  // The mode is set before any byte is written, and if that fails nothing is written.
  int moded = file->SetMode(0600);
  IoResult put = moded == 0 ? file->WriteAt(0, image) : IoResult{0, moded};
  // Closed even after a failed write, whose error is the one returned.
  int closed = file->Close();
  if (put.Error != 0) return put.Error;
  if (closed != 0) return closed;
  *size = static_cast<std::uint32_t>(image.size());
  return 0;
}

void ReadIndexImage(NameIndex& index, FileSystem& fs, const std::string& path, const char* place) {
  int error = 0;
  auto file = fs.Open(path, OpenMode::ReadOnly, &error);
  if (!file) FailHostError(place, error, IoKind::Read, path);
  // Reads stop at the size the file had when it was opened.
  std::int64_t size = file->Size(&error);
  if (size < 0) {
    file->Close();
    FailHostError(place, error, IoKind::Read, path);
  }
  std::vector<std::uint8_t> image;
  std::vector<std::uint8_t> chunk(kReadChunk);
  // Each turn continues where the image ends, so short reads are fine; 100000 bytes come as 65536
  // and then 34464 when reads are full.
  while (static_cast<std::int64_t>(image.size()) < size) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(chunk.size()), size - static_cast<std::int64_t>(image.size())));
    IoResult got =
        file->ReadAt(static_cast<std::int64_t>(image.size()), std::span(chunk).first(want));
    if (got.Error != 0) {
      file->Close();
      FailHostError(place, got.Error, IoKind::Read, path);
    }
    image.insert(image.end(), chunk.begin(),
                 chunk.begin() + static_cast<std::ptrdiff_t>(got.Count));
    // The file has become shorter since it was opened. Stopping avoids an endless loop, and
    // DecodeIndexImage judges what was read.
    if (got.Count == 0) break;
  }
  if (int rc = file->Close(); rc != 0) FailHostError(place, rc, IoKind::Other, path);
  switch (DecodeIndexImage(image, index)) {
    case ImageStatus::Ok:
      return;
    case ImageStatus::Malformed:
      FailPcError(place, kErrDiskRead, path);
    case ImageStatus::OutOfMemory:
      FailPcError(place, kErrNotEnoughMemory, path);
  }
}

bool WithIndexSwappedOut(NameIndex& index, FileSystem& fs, const std::string& path,
                         const char* place, const std::function<void()>& while_out) {
  std::uint32_t size = 0;
  if (WriteIndexImage(index, fs, path, &size) != 0) return false;
  // Freed only once the image is written and closed. Count and FileName stay in index meanwhile,
  // but entries added by while_out would be lost when the image is read back.
  FreeTree(index);
  try {
    while_out();
  } catch (...) {
    // Whatever ends the run from here must find its index again.
    ReadIndexImage(index, fs, path, place);
    throw;
  }
  ReadIndexImage(index, fs, path, place);
  return true;
}

bool WithIndexSwappedOut(Store& store, const std::string& path, const char* place,
                         const std::function<void()>& while_out) {
  StoreState& state = StateOf(store);
  // The entries come back under new numbers.
  NoteIndexChange(store);
  return WithIndexSwappedOut(state.Index, state.Files, path, place, while_out);
}

}  // namespace qdex
