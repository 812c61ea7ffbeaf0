#pragma once
// The ZIP64 records (PKWARE APPNOTE 4.3.14, 4.3.15, 4.5.3): the end record
// and its locator, and the extra field that carries an entry's sizes and
// offset when the 32-bit fields hold the marker 0xFFFFFFFF. Pure checks over
// bytes; each says false for a record that cannot be trusted. The writers
// make what the checks take.

#include <cstddef>
#include <cstdint>
#include <string>

#include "container/zip_records.h"

constexpr uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr size_t kZip64EndRecordSize = 56;  // without extensible data
constexpr uint16_t kZip64ExtraId = 0x0001;
// A local header's ZIP64 block: id, length, size, compressed size.
constexpr size_t kLocalZip64BlockSize = 20;

// The locator (kZip64LocatorSize bytes): where the ZIP64 end record lies.
// False unless it names disk 0 of a one-disk archive.
bool ParseZip64Locator(const unsigned char* p, uint64_t* endRecordOffset);

// Takes the ZIP64 end record (kZip64EndRecordSize bytes) into `end`, whose
// classic fields it replaces. False when it is no such record, names other
// disks, or a classic field that holds no marker disagrees with it.
bool ApplyZip64EndRecord(const unsigned char* p, ZipEndRecord* end);

// The data of the first extra block with `id` in an extra field of `n`
// bytes; false when there is none before the blocks stop making sense.
bool FindExtraBlock(const unsigned char* extra, size_t n, uint16_t id, const unsigned char** data, size_t* size);

// Whether a central header needs the ZIP64 extra: one of its sizes or its
// offset holds the marker, or its disk number does.
bool NeedsZip64Extra(const ZipEntry& entry, uint16_t diskStart);

// Fills the central header's marked fields from the ZIP64 block of its extra
// field, in the order the format gives (size, compressed size, offset,
// disk). False when the block is missing or too short, or names a disk.
bool ApplyZip64Extra(const unsigned char* extra, size_t n, uint16_t diskStart, ZipEntry* entry);

// Whether a local header (kLocalHeaderSize bytes, then its extra field of
// `n` bytes) records the sizes that the central directory gives: its own
// 32-bit fields, or, where they hold the marker, its ZIP64 block. A header
// whose sizes follow the data (flag bit 3) records none and always agrees.
bool LocalSizesAgree(const unsigned char* local, const unsigned char* extra, size_t n, const ZipEntry& central);

// Whether the local header's sizes hold the marker, so that its extra field
// must be read to compare them.
bool LocalSizesMarked(const unsigned char* local);

// ---- Writing ----

// The ZIP64 extra block of a central header: each of the entry's size,
// compressed size and offset that does not fit its 32-bit field, in the
// format's order. Empty when every value fits.
std::string EncodeZip64Extra(const ZipEntry& entry);

// A local header's ZIP64 block (kLocalZip64BlockSize bytes): both sizes,
// the uncompressed one first.
std::string EncodeLocalZip64Block(uint64_t size, uint64_t compressedSize);

// The ZIP64 end record of a one-disk archive, then its locator, which says
// that the record starts at `recordOffset`.
std::string EncodeZip64End(const ZipEndRecord& end, uint64_t recordOffset);
