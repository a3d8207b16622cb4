// Byte arrays on global memory and the storages and streams opened on them;
// real storages (the corpus embedding, a .doc written by soffice) rebuilt
// with every stream, class, state and time kept.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/globalmem.h"
#include "platform/storage.h"
#include "storage/storage_fixture.h"

namespace {

using qztest::Bytes;
using namespace plat;

constexpr DWORD kReadWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

TEST(LockBytesOnGlobal, ReadWriteResize) {
  // The live-block count is compared again after the inner scope has released the byte array,
  // which shows whether the block was freed with it.
  const std::size_t live = GlobalLiveCount();
  {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 10);
    std::memcpy(GlobalLock(block), "0123456789", 10);
    GlobalUnlock(block);
    std::shared_ptr<LockBytes> bytes;
    ASSERT_EQ(CreateILockBytesOnHGlobal(block, TRUE, bytes), S_OK);
    char buf[16] = {};
    ULONG n = 0;
    // Only 3 of the 10 bytes lie at or after offset 7. A short read is a success, and so is the
    // read at 50, which returns none; the caller has to look at n.
    EXPECT_EQ(bytes->ReadAt(7, buf, 16, &n), S_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_EQ(bytes->ReadAt(50, buf, 4, &n), S_OK);
    EXPECT_EQ(n, 0u);
    // Writing 2 bytes at offset 12 makes the size 14, and bytes 10 and 11 are the gap.
    EXPECT_EQ(bytes->WriteAt(12, "ab", 2, &n), S_OK);  // grows, the gap zero
    EXPECT_EQ(bytes->Size(), 14u);
    EXPECT_EQ(GlobalSize(block), 14u);
    EXPECT_EQ(std::memcmp(bytes->Data() + 10, "\0\0ab", 4), 0);
    STATSTG st;
    EXPECT_EQ(bytes->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.type, STGTY_LOCKBYTES);
    EXPECT_EQ(st.cbSize, 14u);
    EXPECT_EQ(bytes->SetSize(4), S_OK);
    EXPECT_EQ(bytes->Size(), 4u);
    HGLOBAL back = nullptr;
    EXPECT_EQ(GetHGlobalFromILockBytes(bytes, &back), S_OK);
    // The handle is still the original one after growing to 14 bytes and shrinking to 4.
    EXPECT_EQ(back, block);
    EXPECT_EQ(bytes->ReadAt(0, nullptr, 1, &n), STG_E_INVALIDPOINTER);
  }
  EXPECT_EQ(GlobalLiveCount(), live);  // freed on release

  HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, 4);
  {
    std::shared_ptr<LockBytes> bytes;
    // With FALSE the block outlives the byte array, and the test has to free it itself.
    ASSERT_EQ(CreateILockBytesOnHGlobal(kept, FALSE, bytes), S_OK);
  }
  EXPECT_TRUE(IsGlobalHandle(kept));
  GlobalFree(kept);
  std::shared_ptr<LockBytes> bytes;
  EXPECT_EQ(CreateILockBytesOnHGlobal(kept, FALSE, bytes), E_INVALIDARG);  // freed handle
  // Without a handle the byte array starts empty. Nothing of it stays live after the reset below,
  // although the flag is FALSE.
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, FALSE, bytes), S_OK);
  EXPECT_EQ(bytes->Size(), 0u);
  bytes.reset();
  EXPECT_EQ(GlobalLiveCount(), live);
  EXPECT_EQ(GetHGlobalFromILockBytes(nullptr, &kept), E_INVALIDARG);
}

TEST(Storages, CreateWriteCommitReopen) {
  std::shared_ptr<LockBytes> bytes;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes), S_OK);
  std::shared_ptr<Storage> root;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, kReadWrite | STGM_CREATE, 0, root), S_OK);
  const CLSID cls{0xAABBCCDD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(root->SetClass(cls), S_OK);
  // The second argument is the mask of bits to change, so 0xF0 under 0xFF reads back as 0xF0.
  EXPECT_EQ(root->SetStateBits(0xF0, 0xFF), S_OK);
  // 6000 bytes lie above the format's 4096-byte limit for the mini stream and the 17 bytes of
  // small lie below it, so both ways of storing a stream are used.
  qztest::WriteStream(*root, u"Contents", qztest::Pattern(6000, 1));
  std::shared_ptr<Storage> sub;
  ASSERT_EQ(root->CreateStorage(u"Inner", kReadWrite, sub), S_OK);
  qztest::WriteStream(*sub, u"small", qztest::Pattern(17, 2));
  std::shared_ptr<Stream> s;
  // Without STGM_CREATE an existing name is refused instead of replaced.
  EXPECT_EQ(root->CreateStream(u"Contents", kReadWrite, s), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(root->CreateStream(u"a/b", kReadWrite, s), STG_E_INVALIDNAME);
  EXPECT_EQ(root->CreateStream(u"", kReadWrite, s), STG_E_INVALIDNAME);
  // A directory entry has room for 32 UTF-16 units including the terminator, so 31 characters are
  // the longest name.
  EXPECT_EQ(root->CreateStream(std::u16string(32, u'n'), kReadWrite, s), STG_E_INVALIDNAME);
  // The access part of a mode is 0, 1 or 2 for read, write and both; 3 is none of them.
  EXPECT_EQ(root->CreateStream(u"x", 3, s), STG_E_INVALIDFLAG);
  EXPECT_EQ(root->OpenStream(u"Inner", kReadWrite, s), STG_E_FILENOTFOUND);  // a storage
  EXPECT_EQ(root->OpenStorage(u"contents", kReadWrite, sub), STG_E_FILENOTFOUND);  // a stream
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);

  // BytesOf copies, so the second storage works on a block of its own while root is still open.
  // The copy must come after the commit, which brings the changes into the byte array.
  const Bytes file = qztest::BytesOf(*bytes);
  qztest::OpenedStorage again = qztest::OpenOnGlobal(file, STGM_READ | STGM_SHARE_EXCLUSIVE);
  ASSERT_EQ(again.hr, S_OK);
  STATSTG st;
  ASSERT_EQ(again.storage->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.name, u"Root Entry");
  EXPECT_EQ(st.type, STGTY_STORAGE);
  EXPECT_TRUE(st.clsid == cls);
  EXPECT_EQ(st.grfStateBits, 0xF0u);
  EXPECT_EQ(qztest::ReadStream(*again.storage, u"CONTENTS"), qztest::Pattern(6000, 1));  // any case
  std::shared_ptr<Storage> inner;
  ASSERT_EQ(again.storage->OpenStorage(u"Inner", STGM_READ | STGM_SHARE_EXCLUSIVE, inner), S_OK);
  EXPECT_EQ(qztest::ReadStream(*inner, u"small"), qztest::Pattern(17, 2));
  ASSERT_EQ(inner->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_NE(st.ctime.dwHighDateTime, 0u);  // a new storage gets its times
  std::vector<STATSTG> list;
  ASSERT_EQ(again.storage->EnumElements(list), S_OK);
  ASSERT_EQ(list.size(), 2u);
  // The format orders siblings by name length first: Inner has 5 characters and Contents 8,
  // although C sorts before I.
  EXPECT_EQ(list[0].name, u"Inner");  // shorter names first
  EXPECT_EQ(list[1].name, u"Contents");
  EXPECT_EQ(list[1].cbSize, 6000u);
  // Opened for reading: no writes.
  EXPECT_EQ(again.storage->CreateStream(u"new", kReadWrite, s), STG_E_ACCESSDENIED);
  EXPECT_EQ(again.storage->OpenStream(u"Contents", kReadWrite, s), STG_E_ACCESSDENIED);
  EXPECT_EQ(again.storage->Commit(STGC_DEFAULT), STG_E_ACCESSDENIED);
  ASSERT_EQ(again.storage->OpenStream(u"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, s), S_OK);
  ULONG n = 0;
  EXPECT_EQ(s->Write("x", 1, &n), STG_E_ACCESSDENIED);
  qztest::Listing listed;
  const std::string olefile = qztest::ListWithOlefile(file, listed);
  if (olefile != "skip") {
    EXPECT_EQ(olefile, "");
    EXPECT_EQ(listed["Inner/small"].crc, qztest::Crc32Of(qztest::Pattern(17, 2)));
  }
}

TEST(Storages, StreamsSeekAndResize) {
  std::shared_ptr<LockBytes> bytes;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes), S_OK);
  std::shared_ptr<Storage> root;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, kReadWrite, 0, root), S_OK);
  std::shared_ptr<Stream> s;
  ASSERT_EQ(root->CreateStream(u"data", kReadWrite, s), S_OK);
  ULONG n = 0;
  EXPECT_EQ(s->Write("hello world", 11, &n), S_OK);
  ULONGLONG pos = 0;
  // Five back from the end of 11 bytes is position 6, where "world" starts. The read then asks for
  // 8 bytes and gets 5.
  EXPECT_EQ(s->Seek(-5, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos, 6u);
  char buf[8] = {};
  EXPECT_EQ(s->Read(buf, 8, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "world");
  EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
  // 7 is not one of the seek origins.
  EXPECT_EQ(s->Seek(0, 7, &pos), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Seek(20, STREAM_SEEK_SET, &pos), S_OK);  // past the end: a write fills the gap
  EXPECT_EQ(s->Write("!", 1, &n), S_OK);
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  // The write at position 20 adds one byte, which makes 21.
  EXPECT_EQ(st.cbSize, 21u);
  EXPECT_TRUE(st.name.empty());
  EXPECT_EQ(s->SetSize(5), S_OK);
  // Sizes stop below 2^32. Seeking to 0xFFFFFFFF is still allowed, but one byte written there
  // would bring the size to 2^32, so the write is refused.
  EXPECT_EQ(s->SetSize(1ull << 32), STG_E_MEDIUMFULL);
  EXPECT_EQ(s->Seek(0xFFFFFFFFll, STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(s->Write("x", 1, &n), STG_E_MEDIUMFULL);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  // Five bytes remain from SetSize(5); the two refused calls after it changed nothing.
  EXPECT_EQ(qztest::ReadStream(*root, u"data"), Bytes({'h', 'e', 'l', 'l', 'o'}));
  // A destroyed element's open stream is gone.
  EXPECT_EQ(root->DestroyElement(u"data"), S_OK);
  EXPECT_EQ(s->Read(buf, 1, &n), STG_E_REVERTED);
  EXPECT_EQ(root->DestroyElement(u"data"), STG_E_FILENOTFOUND);
  // STGM_CREATE replaces an element.
  ASSERT_EQ(root->CreateStream(u"x", kReadWrite, s), S_OK);
  std::shared_ptr<Stream> replaced;
  // Names match regardless of case, so X replaces x, and the stream still open on the old element
  // reports that it was reverted.
  ASSERT_EQ(root->CreateStream(u"X", kReadWrite | STGM_CREATE, replaced), S_OK);
  EXPECT_EQ(s->Write("a", 1, &n), STG_E_REVERTED);
}

// Changes reach the byte array at the last release in direct mode, and are
// dropped in transacted mode.
TEST(Storages, DirectAndTransactedRelease) {
  qztest::CfbTree t;
  t.AddStream(0, u"A", qztest::Pattern(100, 1));
  const Bytes file = t.Write(3);
  for (bool transacted : {false, true}) {
    qztest::OpenedStorage o = qztest::OpenOnGlobal(file, kReadWrite | (transacted ? STGM_TRANSACTED : 0));
    ASSERT_EQ(o.hr, S_OK);
    qztest::WriteStream(*o.storage, u"B", qztest::Pattern(50, 2));
    // Only the storage is released. o.bytes keeps the block alive, so its content can be examined
    // afterwards.
    o.storage.reset();
    qztest::OpenedStorage back = qztest::OpenOnGlobal(qztest::BytesOf(*o.bytes), STGM_READ);
    ASSERT_EQ(back.hr, S_OK);
    // ReadStream returns empty bytes for a missing stream, so size 0 stands for a dropped B. A
    // must survive in both modes.
    EXPECT_EQ(qztest::ReadStream(*back.storage, u"B").size(), transacted ? 0u : 50u);
    EXPECT_EQ(qztest::ReadStream(*back.storage, u"A"), qztest::Pattern(100, 1));
  }
}

TEST(Storages, OpenChecksItsArguments) {
  qztest::CfbTree t;
  const Bytes file = t.Write(3);
  qztest::OpenedStorage o = qztest::OpenOnGlobal(file, kReadWrite);
  ASSERT_EQ(o.hr, S_OK);
  std::shared_ptr<Storage> s;
  int dummy = 0;
  // Each of these calls departs from a valid one in a single argument, so the code returned
  // belongs to that argument.
  EXPECT_EQ(StgOpenStorageOnILockBytes(o.bytes, o.storage.get(), kReadWrite, nullptr, 0, s), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(StgOpenStorageOnILockBytes(o.bytes, nullptr, kReadWrite, &dummy, 0, s), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(StgOpenStorageOnILockBytes(o.bytes, nullptr, kReadWrite, nullptr, 1, s), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(StgOpenStorageOnILockBytes(o.bytes, nullptr, 3, nullptr, 0, s), STG_E_INVALIDFLAG);
  EXPECT_EQ(StgOpenStorageOnILockBytes(nullptr, nullptr, kReadWrite, nullptr, 0, s), STG_E_INVALIDPOINTER);
  // Not a compound file, and a damaged one.
  EXPECT_EQ(qztest::OpenOnGlobal(Bytes(1000, 'x'), kReadWrite).hr, STG_E_FILEALREADYEXISTS);
  Bytes damaged = file;
  // 700 bytes keep the whole 512-byte header but cut the first sector after it. The signature
  // still matches, so the result is a corrupt file and not, as with the x bytes above, something
  // that is no compound file.
  damaged.resize(700);
  EXPECT_EQ(qztest::OpenOnGlobal(damaged, kReadWrite).hr, STG_E_DOCFILECORRUPT);
}

// Every stream, class, state word and time of a real storage survives its
// rebuild, as both our reader and olefile read them.
void ExpectRebuildKeepsEverything(const Bytes& original, const std::string& what) {
  qztest::Listing before, after, oleBefore;
  ASSERT_EQ(qztest::ListWithReader(original, before), "") << what;
  qztest::OpenedStorage o = qztest::OpenOnGlobal(original, kReadWrite);
  ASSERT_EQ(o.hr, S_OK) << what;
  // Nothing is changed between opening and committing, so a difference between the listings comes
  // from the rewrite itself.
  ASSERT_EQ(o.storage->Commit(STGC_DEFAULT), S_OK) << what;
  const Bytes rebuilt = qztest::BytesOf(*o.bytes);
  ASSERT_EQ(qztest::ListWithReader(rebuilt, after), "") << what;
  // The listings compare names, attributes and contents, not the file's layout, so the rebuilt
  // file may place its sectors differently.
  EXPECT_EQ(after, before) << what;
  const std::string ole = qztest::ListWithOlefile(original, oleBefore);
  if (ole == "skip") {
    std::printf("python3-olefile not installed: %s checked by our reader only\n", what.c_str());
    return;
  }
  ASSERT_EQ(ole, "") << what;
  EXPECT_EQ(oleBefore, before) << what;  // our reader reads the original as olefile does
  // Running olefile on the rebuilt file also has it check the structure that our writer produced,
  // which our own reader might accept by sharing a mistake.
  qztest::Listing oleAfter;
  ASSERT_EQ(qztest::ListWithOlefile(rebuilt, oleAfter), "") << what;
  EXPECT_EQ(oleAfter, oleBefore) << what;
}

TEST(RealStorages, CorpusEmbeddingRebuilds) {
  const Bytes vsd = qztest::CorpusEmbedding();
  if (vsd.empty()) GTEST_SKIP() << "corpus not found at " << QZ_CORPUS_DIR;
  ExpectRebuildKeepsEverything(vsd, "corpus embedding");
}

TEST(RealStorages, SofficeDocRebuilds) {
  std::string why;
  const Bytes doc = qztest::SofficeDoc(why);
  // An empty result means that there is nothing to test here, so the test is skipped with the
  // reason and does not fail.
  if (doc.empty()) GTEST_SKIP() << why;
  ExpectRebuildKeepsEverything(doc, "soffice .doc");
}

}  // namespace
