// Helpers of the compound-file, storage and data-cache tests: trees of
// streams to write, a listing of a file through our reader and through
// python3-olefile (Debian python3-olefile) to compare them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/compound_file.h"
#include "platform/storage.h"

namespace qztest {

using Bytes = std::vector<std::uint8_t>;

// A tree to write, with the content of every stream.
struct CfbTree {
  std::vector<plat::cfb::WriteEntry> entries;
  std::map<std::uint32_t, Bytes> contents;

  CfbTree();  // the root alone
  // Adds a storage or a stream under `parent`; returns its index.
  std::uint32_t AddStorage(std::uint32_t parent, const std::u16string& name);
  std::uint32_t AddStream(std::uint32_t parent, const std::u16string& name, Bytes content);
  // Writes the tree (S_OK expected).
  Bytes Write(std::uint16_t version) const;
};

// Bytes of a recognisable pattern.
Bytes Pattern(std::size_t n, unsigned seed);

// One element of a file as a listing shows it.
struct ListedEntry {
  int type = 0;             // 1 storage, 2 stream, 5 root
  std::uint64_t size = 0;   // streams
  std::uint32_t crc = 0;    // of the stream's bytes
  std::string clsid;        // as olefile prints it: upper-case hex with dashes, "" for none
  std::uint32_t stateBits = 0;
  std::uint64_t created = 0;
  std::uint64_t modified = 0;
  std::string head;         // first 40 bytes of a stream in hex
  bool operator==(const ListedEntry&) const = default;
};
// Keyed by the element's path, names joined by '/', characters outside
// printable ASCII as \xNN; the root is "".
using Listing = std::map<std::string, ListedEntry>;

// The listing of a file through our reader ("" on success, else the error).
std::string ListWithReader(const Bytes& file, Listing& out);
// The listing through python3-olefile, which also checks the file (it
// refuses incorrect structures).  "skip" when python3-olefile is missing;
// "" on success; else olefile's complaint.
std::string ListWithOlefile(const Bytes& file, Listing& out);

std::string EscapeName(const std::u16string& name);
std::string ClsidText(const CLSID& clsid);
std::uint32_t Crc32Of(const Bytes& bytes);

// A byte array holding `file`, and the storage opened on it.
struct OpenedStorage {
  std::shared_ptr<plat::LockBytes> bytes;
  std::shared_ptr<plat::Storage> storage;
  HRESULT hr = E_FAIL;
};
OpenedStorage OpenOnGlobal(const Bytes& file, DWORD mode, bool deleteOnRelease = true);
// The bytes in a byte array.
Bytes BytesOf(const plat::LockBytes& bytes);

// Reads a whole stream of a storage.
Bytes ReadStream(plat::Storage& storage, const std::u16string& name);
void WriteStream(plat::Storage& storage, const std::u16string& name, const Bytes& content);

// The corpus embedding (empty when the corpus is absent).
Bytes CorpusEmbedding();
// A .doc written by soffice from the sample document (empty, with `why`
// set, when soffice is missing or fails).
Bytes SofficeDoc(std::string& why);

}  // namespace qztest
