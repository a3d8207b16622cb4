/* Public interface of the DOCX filter library (libqzdocx.so).
 *
 * A host converts a WordprocessingML package into its binary document block
 * with QZ_Import and back with QZ_Export, and asks for the filter's
 * capabilities with GetFilterInfo.  Documents travel in global-memory blocks;
 * on Linux a host creates, locks, sizes and frees them with the QZ_Global*
 * functions below.  File handles are POSIX file descriptors (-1 is invalid).
 */
#ifndef QZDOCX_H
#define QZDOCX_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QZ_API __attribute__((visibility("default")))
#else
#define QZ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* QZ_HGLOBAL;   /* opaque global-memory handle */
typedef intptr_t QZ_HANDLE; /* file descriptor; QZ_INVALID_HANDLE when absent */

#define QZ_INVALID_HANDLE ((QZ_HANDLE)-1)

/* Global-memory flags, as the host format's interface uses them. */
#define QZ_GMEM_FIXED 0x0000u
#define QZ_GMEM_MOVEABLE 0x0002u
#define QZ_GMEM_ZEROINIT 0x0040u
#define QZ_GHND (QZ_GMEM_MOVEABLE | QZ_GMEM_ZEROINIT)

/* Result codes of QZ_Import and QZ_Export. */
enum {
  QZ_OK = 0,
  QZ_ERR_BAD_INPUT = 1,
  QZ_ERR_INVALID_CONTENT = 2,
  QZ_ERR_OUT_OF_MEMORY = 3,
  QZ_ERR_READ = 4,
  QZ_ERR_WRITE = 5,
  QZ_ERR_GENERAL = 9,
  QZ_ERR_VERSION = 10
};

/* Converts a package into a host document block.
 *   input:    global block holding the package, or NULL;
 *   file:     descriptor read from its current position to its end, used when
 *             input is NULL;
 *   memory:   the package in memory, used when input is NULL and file is
 *             QZ_INVALID_HANDLE;
 *   io:       in: host version in the low 16 bits; out: the QZ_HGLOBAL of the
 *             converted document;
 *   settings: optional settings record, read and written;
 *   reserved: NULL. */
QZ_API uint16_t QZ_Import(QZ_HGLOBAL input, QZ_HANDLE file, const void* memory,
                          uint64_t* io, void* settings, void* reserved);

/* Converts a host document block into a package.
 *   document: the host block (version 1800);
 *   file:     output descriptor, or QZ_INVALID_HANDLE for memory output;
 *   out:      receives the package's QZ_HGLOBAL for memory output;
 *   settings: optional settings record;
 *   size:     receives the package size in bytes. */
QZ_API uint16_t QZ_Export(QZ_HGLOBAL document, QZ_HANDLE file, QZ_HGLOBAL* out,
                          void* settings, uint32_t* size);

/* Fills at most 56 bytes of the record; its first 32-bit word is its size. */
QZ_API void GetFilterInfo(void* info);

/* Global memory shared between host and filter. */
QZ_API QZ_HGLOBAL QZ_GlobalAlloc(uint32_t flags, size_t bytes);
QZ_API void* QZ_GlobalLock(QZ_HGLOBAL block);
QZ_API int QZ_GlobalUnlock(QZ_HGLOBAL block);
QZ_API size_t QZ_GlobalSize(QZ_HGLOBAL block);
QZ_API QZ_HGLOBAL QZ_GlobalFree(QZ_HGLOBAL block);

#ifdef __cplusplus
}
#endif

#endif /* QZDOCX_H */
