/*
 * Builds compound files in memory, lists their contents in two independent ways and moves bytes in
 * and out of storages for the tests. A CfbTree collects entries by index and hands them to the
 * writer with a callback that supplies the stream contents. Both listing functions fill the same
 * kind of map, one through the project's reader and one through a Python script run in a temporary
 * directory, so a test can compare them with ==. Further helpers put a file on global memory and
 * open it, or fetch real files and return empty bytes when the source is absent.
 */
#include "storage/storage_fixture.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "package/zip.h"
#include "platform/globalmem.h"
#include "support/metafile_reader.h"

namespace qztest {

// The root takes index 0, so callers pass 0 as the parent of a top-level element.
CfbTree::CfbTree() {
  plat::cfb::WriteEntry root;
  root.name = u"Root Entry";
  root.type = plat::cfb::kTypeRoot;
  entries.push_back(root);
}

std::uint32_t CfbTree::AddStorage(std::uint32_t parent, const std::u16string& name) {
  plat::cfb::WriteEntry e;
  e.name = name;
  e.type = plat::cfb::kTypeStorage;
  // The size before the push is the new entry's index: the first element added to a fresh tree
  // gets 1. The parent is reached by index, not by a kept reference, because push_back may move
  // the entries.
  const auto index = static_cast<std::uint32_t>(entries.size());
  entries.push_back(e);
  entries[parent].children.push_back(index);
  return index;
}

std::uint32_t CfbTree::AddStream(std::uint32_t parent, const std::u16string& name, Bytes content) {
  plat::cfb::WriteEntry e;
  e.name = name;
  e.type = plat::cfb::kTypeStream;
  // The size has to be read before content is moved into the map below.
  e.size = content.size();
  const auto index = static_cast<std::uint32_t>(entries.size());
  entries.push_back(e);
  entries[parent].children.push_back(index);
  contents[index] = std::move(content);
  return index;
}

Bytes CfbTree::Write(std::uint16_t version) const {
  Bytes out;
  const HRESULT hr = plat::cfb::WriteToVector(
      entries, version,
      [&](std::uint32_t i, std::uint8_t* dst) {
        // at() throws for an index without content, so this relies on being asked for streams
        // only; AddStream registers content even for an empty one.
        const Bytes& c = contents.at(i);
        if (!c.empty()) std::memcpy(dst, c.data(), c.size());
        return true;
      },
      out);
  // A failed write gives an empty vector, so the caller sees no partial file and no error code.
  if (FAILED(hr)) out.clear();
  return out;
}

// A linear congruential generator whose bits 16 to 23 become the bytes, as its low bits repeat
// with short periods. Equal arguments give equal bytes, so a test can recompute what it expects
// instead of keeping it.
Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes b(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<std::uint8_t>(x >> 16);
  }
  return b;
}

std::string EscapeName(const std::u16string& name) {
  std::string s;
  for (char16_t c : name) {
    if (c >= 32 && c < 127) {
      s.push_back(static_cast<char>(c));
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, c < 256 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
      s += buf;
    }
  }
  return s;
}

std::string ClsidText(const CLSID& c) {
  if (c == CLSID_NULL) return "";
  // The text takes 36 characters, 32 digits and 4 dashes, plus the terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", c.Data1, c.Data2, c.Data3,
                c.Data4[0], c.Data4[1], c.Data4[2], c.Data4[3], c.Data4[4], c.Data4[5], c.Data4[6], c.Data4[7]);
  return buf;
}

std::uint32_t Crc32Of(const Bytes& bytes) {
  return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

namespace {

std::string Hex(const Bytes& b, std::size_t n) {
  std::string s;
  char buf[3];
  for (std::size_t i = 0; i < std::min(n, b.size()); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", b[i]);
    s += buf;
  }
  return s;
}

}  // namespace

std::string ListWithReader(const Bytes& file, Listing& out) {
  out.clear();
  plat::cfb::Reader reader;
  const HRESULT hr = reader.Open(file.data(), file.size());
  if (FAILED(hr)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "open failed: %08X", static_cast<unsigned>(hr));
    return buf;
  }
  const auto& entries = reader.Entries();
  // An entry fills in the paths of its children, so parents have to come before their children in
  // Entries(). The root keeps the empty path: its child Inner gets "Inner", and a child small of
  // that gets "Inner/small".
  std::vector<std::string> paths(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const plat::cfb::Entry& e = entries[i];
    for (std::uint32_t c : e.children)
      paths[c] = (paths[i].empty() ? "" : paths[i] + "/") + EscapeName(entries[c].name);
    ListedEntry l;
    l.type = e.type;
    l.clsid = ClsidText(e.clsid);
    l.stateBits = e.stateBits;
    l.created = e.created;
    l.modified = e.modified;
    // Storages and the root keep size, crc and head at their defaults, which matches what the
    // script prints when it has no data.
    if (e.type == plat::cfb::kTypeStream) {
      Bytes data(static_cast<std::size_t>(e.size));
      if (!reader.ReadStream(static_cast<std::uint32_t>(i), 0, data.data(), data.size())) return "read failed";
      l.size = e.size;
      l.crc = Crc32Of(data);
      l.head = Hex(data, 40);
    }
    out[paths[i]] = l;
  }
  return "";
}

std::string ListWithOlefile(const Bytes& file, Listing& out) {
  out.clear();
  if (access("/usr/bin/python3", X_OK) != 0 ||
      std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") != 0)
    return "skip";
  const std::string dir = MakeTempDir("qz-ole");
  const std::string in = dir + "/file.bin";
  const std::string script = dir + "/list.py";
  const std::string listing = dir + "/listing.txt";
  WriteFileBytes(in, file);
  // Each printed line has nine tab-separated fields, in the order the parser below reads them. The
  // root is printed on its own because listdir does not return it.
  const char* py =
      "import sys, zlib, olefile\n"
      "ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
      "def esc(s):\n"
      "    return ''.join(c if 32 <= ord(c) < 127 else ('\\\\x%02x' % ord(c) if ord(c) < 256 else '\\\\u%04x' % ord(c)) for c in s)\n"
      "def line(path, e, data):\n"
      "    size = len(data) if data is not None else 0\n"
      "    crc = zlib.crc32(data) if data is not None else 0\n"
      "    head = data[:40].hex() if data is not None else ''\n"
      "    print('%s\\t%d\\t%d\\t%d\\t%s\\t%d\\t%d\\t%d\\t%s' % (path, e.entry_type, size, crc, e.clsid,\n"
      "          e.dwUserFlags, e.createTime, e.modifyTime, head))\n"
      "line('', ole.direntries[0], None)\n"
      "for p in ole.listdir(streams=True, storages=True):\n"
      "    e = ole.direntries[ole._find(p)]\n"
      "    data = ole.openstream(p).read() if e.entry_type == olefile.STGTY_STREAM else None\n"
      "    line('/'.join(esc(n) for n in p), e, data)\n";
  WriteFileBytes(script, Bytes(py, py + std::strlen(py)));
  // Errors go into the same file as the listing, so when Python exits with a traceback that text
  // becomes the returned complaint.
  const std::string cmd = "timeout 120 /usr/bin/python3 '" + script + "' '" + in + "' >'" + listing + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  // The listing lies inside dir and must be read before the directory is removed.
  const Bytes text = ReadFileBytes(listing);
  std::filesystem::remove_all(dir);
  const std::string s(text.begin(), text.end());
  if (rc != 0) return "olefile: " + s;
  std::istringstream lines(s);
  std::string ln;
  while (std::getline(lines, ln)) {
    std::vector<std::string> f;
    std::size_t start = 0;
    // Splitting by hand keeps empty fields: the root's line starts with a tab and yields "" as its
    // path. A tab within a name cannot upset the count, since esc turns it into \x09.
    for (std::size_t t; (t = ln.find('\t', start)) != std::string::npos; start = t + 1) f.push_back(ln.substr(start, t - start));
    f.push_back(ln.substr(start));
    if (f.size() != 9) return "bad listing line: " + ln;
    ListedEntry l;
    l.type = std::stoi(f[1]);
    l.size = std::stoull(f[2]);
    l.crc = static_cast<std::uint32_t>(std::stoul(f[3]));
    l.clsid = f[4];
    l.stateBits = static_cast<std::uint32_t>(std::stoul(f[5]));
    l.created = std::stoull(f[6]);
    l.modified = std::stoull(f[7]);
    l.head = f[8];
    out[f[0]] = l;
  }
  return "";
}

OpenedStorage OpenOnGlobal(const Bytes& file, DWORD mode, bool deleteOnRelease) {
  OpenedStorage o;
  HGLOBAL block = plat::GlobalAlloc(GMEM_MOVEABLE, file.size());
  if (!file.empty()) std::memcpy(plat::GlobalLock(block), file.data(), file.size());
  plat::GlobalUnlock(block);
  // With deleteOnRelease the block goes away with the byte array; otherwise freeing it stays with
  // the caller.
  o.hr = plat::CreateILockBytesOnHGlobal(block, deleteOnRelease ? TRUE : FALSE, o.bytes);
  if (FAILED(o.hr)) return o;
  o.hr = plat::StgOpenStorageOnILockBytes(o.bytes, nullptr, mode, nullptr, 0, o.storage);
  return o;
}

Bytes BytesOf(const plat::LockBytes& bytes) {
  return Bytes(bytes.Data(), bytes.Data() + bytes.Size());
}

// A stream that cannot be opened gives the same empty result as a stream of no bytes.
Bytes ReadStream(plat::Storage& storage, const std::u16string& name) {
  std::shared_ptr<plat::Stream> s;
  if (FAILED(storage.OpenStream(name, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, s))) return {};
  plat::STATSTG st;
  s->Stat(&st, plat::STATFLAG_NONAME);
  Bytes out(static_cast<std::size_t>(st.cbSize));
  ULONG read = 0;
  s->Read(out.data(), static_cast<ULONG>(out.size()), &read);
  out.resize(read);
  return out;
}

void WriteStream(plat::Storage& storage, const std::u16string& name, const Bytes& content) {
  std::shared_ptr<plat::Stream> s;
  // Returns without a report on failure, so a test notices it only by reading the content back.
  // STGM_CREATE lets the call replace an existing element.
  if (FAILED(storage.CreateStream(name, plat::STGM_CREATE | plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, s)))
    return;
  ULONG written = 0;
  s->Write(content.data(), static_cast<ULONG>(content.size()), &written);
}

Bytes CorpusEmbedding() {
  const std::filesystem::path path =
      std::filesystem::path(QZ_CORPUS_DIR) / "pandoc" / "docx" / "image_vml_as_object.docx";
  if (!std::filesystem::exists(path)) return {};
  const Bytes package = ReadFileBytes(path.string());
  ZipPackage zip;
  Part part;
  Bytes out;
  if (!zip.Open(package.data(), package.size()) ||
      !zip.FindPartUtf8("word/embeddings/Dessin_Microsoft_Visio_2003-2010111.vsd", part) ||
      part.ExtractData(out) != kZipOk)
    return {};
  return out;
}

Bytes SofficeDoc(std::string& why) {
  if (access("/usr/bin/soffice", X_OK) != 0) {
    why = "soffice not installed (Debian package libreoffice-writer-nogui)";
    return {};
  }
  const std::string dir = MakeTempDir("qz-doc");
  // The copy is named in.docx so that the result is in.doc, and the profile inside dir keeps the
  // run apart from the user's own office profile.
  const std::string cmd = "cd '" + dir + "' && cp '" QZ_SOURCE_DIR "/samples/sample.docx' in.docx && "
                          "timeout 180 /usr/bin/soffice -env:UserInstallation=file://" + dir +
                          "/profile --headless --convert-to doc --outdir '" + dir + "' in.docx >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  Bytes out = ReadFileBytes(dir + "/in.doc");
  std::filesystem::remove_all(dir);
  if (rc != 0 || out.empty()) why = "soffice did not write a .doc";
  return out;
}

}  // namespace qztest
