// GDI handles of metafiles and drawing objects.  A handle points to an object
// of the in-memory recorder; this header fixes only the handle types and the
// release calls, so that code can hold and free handles before the recorder
// fills them in.
#pragma once

#include "platform/types.h"

namespace plat {

// Base of everything a GDI handle points to.
class GdiObject {
 public:
  GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  virtual ~GdiObject() = default;
};

// A finished Windows metafile, an enhanced metafile.
class MetaFileObject : public GdiObject {};
class EnhMetaFileObject : public GdiObject {};

// A device context.  A recording metafile context returns its finished
// metafile from CloseRecording; other contexts return null.
class DeviceContext : public GdiObject {
 public:
  virtual MetaFileObject* CloseRecording() { return nullptr; }
};

using HGDIOBJ = GdiObject*;
using HMETAFILE = MetaFileObject*;
using HENHMETAFILE = EnhMetaFileObject*;
using HDC = DeviceContext*;

// Each deletes the object behind a non-null handle and returns TRUE; FALSE
// for a null handle.
BOOL DeleteObject(HGDIOBJ object);
BOOL DeleteMetaFile(HMETAFILE metafile);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
// Ends a recording: returns the finished metafile (null when the context does
// not record or is null) and releases the context.
HMETAFILE CloseMetaFile(HDC dc);

}  // namespace plat
