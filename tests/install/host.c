/* A host converting a document with the installed library: the package is
   imported into a host document block, and the block exported to a package
   again.
     cc host.c $(pkg-config --cflags --libs qzdocx) -o host
     ./host IN.docx OUT.docx */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <qzdocx.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s IN.docx OUT.docx\n", argv[0]);
    return 64;
  }
  int in = open(argv[1], O_RDONLY);
  if (in < 0) {
    perror(argv[1]);
    return QZ_ERR_READ;
  }
  uint64_t io = 1800; /* in: the host version; out: the document's block */
  uint16_t code = QZ_Import(NULL, in, NULL, &io, NULL, NULL);
  close(in);
  if (code != QZ_OK) {
    fprintf(stderr, "import: result %u\n", (unsigned)code);
    return code;
  }
  QZ_HGLOBAL document = (QZ_HGLOBAL)(uintptr_t)io;
  printf("host document block: %zu bytes\n", QZ_GlobalSize(document));

  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    perror(argv[2]);
    QZ_GlobalFree(document);
    return QZ_ERR_WRITE;
  }
  uint32_t size = 0;
  code = QZ_Export(document, out, NULL, NULL, &size);
  QZ_GlobalFree(document);
  if (close(out) != 0 && code == QZ_OK) code = QZ_ERR_WRITE;
  if (code != QZ_OK) {
    fprintf(stderr, "export: result %u\n", (unsigned)code);
    return code;
  }
  printf("package: %u bytes\n", (unsigned)size);
  return 0;
}
