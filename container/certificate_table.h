#pragma once
// Where a signed program file's own data ends. Code signing appends a
// certificate table behind everything else and names it in the Security entry
// of the PE data directory (entry 4: the table's file offset and size). The
// payload trailer then lies right before the table instead of at the file's
// end. Pure rule over the file's first bytes and its size (no Windows calls).

#include <cstddef>
#include <cstdint>

// How many of the file's first bytes a reader passes in: the DOS header, the
// PE headers and the section table of a program must lie within them.
constexpr size_t kHeaderBytes = 4096;

struct SecurityEntry {
  size_t entryOffset = 0;   // file offset of the 8-byte entry itself
  uint32_t tableStart = 0;  // what the entry names: the table's file offset
  uint32_t tableSize = 0;   // and its length in bytes
  uint64_t imageEnd = 0;    // end of the headers and of every section's data
};

// The machine that a PE image is built for (its file header's Machine),
// from the file's first `n` bytes; false when they are not a PE image's.
constexpr uint16_t kMachineI386 = 0x014C;  // 32-bit x86
bool ReadImageMachine(const unsigned char* headers, size_t n, uint16_t* machine);

// Reads the Security entry of a PE32 or PE32+ image from the file's first `n`
// bytes. False when they are not such an image or when the headers, the
// entry or the section table do not lie wholly within the n bytes.
bool ReadSecurityEntry(const unsigned char* headers, size_t n, SecurityEntry* entry);

// True when the entry names a certificate table that starts behind the image
// and ends exactly at the end of a file of `fileSize` bytes. A cleared entry,
// one that points outside the file, overlaps the image or leaves bytes behind
// the table names none.
bool NamesCertificateTable(const SecurityEntry& entry, uint64_t fileSize);

// Where the file's own data ends: the start of its certificate table when it
// carries one as above, else `fileSize`. Never more than `fileSize`.
uint64_t OwnDataEnd(const unsigned char* headers, size_t n, uint64_t fileSize);

// The header of a certificate table's first entry (WIN_CERTIFICATE): its
// length (header included), revision and type, 8 bytes.
constexpr size_t kCertificateHeaderSize = 8;

// True when the table's first entry is a code signature in the form that
// Windows checks (revision 2.0, PKCS #7 signed data) and lies within a table
// of `tableSize` bytes. `head` holds the table's first 8 bytes. Anything else
// is not handed to Windows' parser at all.
bool BeginsWithSignature(const unsigned char* head, uint32_t tableSize);
