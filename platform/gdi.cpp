#include "platform/gdi.h"

namespace plat {

BOOL DeleteObject(HGDIOBJ object) {
  if (object == nullptr) return FALSE;
  delete object;
  return TRUE;
}

BOOL DeleteMetaFile(HMETAFILE metafile) { return DeleteObject(metafile); }
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) { return DeleteObject(metafile); }

HMETAFILE CloseMetaFile(HDC dc) {
  if (dc == nullptr) return nullptr;
  HMETAFILE result = dc->CloseRecording();
  delete dc;
  return result;
}

}  // namespace plat
